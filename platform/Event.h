/// @brief An event object: set, reset, and a wait with a time-out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace yv {

/// A manual-reset event stays set until Reset; an auto-reset event lets one
/// waiter through per Set and clears itself.
class Event {
 public:
  static constexpr std::int64_t kInfinite = -1;

  explicit Event(bool manualReset = true, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  /// Waits until the event is set or the time-out (milliseconds, kInfinite
  /// for none) runs out. True when the event was set.
  bool Wait(std::int64_t timeoutMs = kInfinite);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cond;
  const bool m_manualReset;
  bool m_set;
};

}  // namespace yv

/// @brief A counting semaphore with a maximum count.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "net/base/TimedWait.h"

namespace xnf::base {

/// A release at the maximum count leaves the count unchanged. Built on a
/// condition variable because the system semaphores have no maximum.
class Semaphore {
 public:
  /// Wait time that means no limit.
  static constexpr std::uint32_t kInfinite = kWaitForever;

  /// Throws ESemaphore when the counts cannot make a semaphore (a maximum
  /// below 1, an initial count below 0 or above the maximum).
  Semaphore(std::int32_t initialCount, std::int32_t maximumCount);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  virtual ~Semaphore();

  /// Takes one count, waiting up to ms milliseconds (kInfinite: no limit);
  /// throws ESemaphore when the time passes first.
  void wait(std::uint32_t ms);
  /// The same wait; true when a count was taken. Never throws.
  bool tryWait(std::uint32_t ms);
  void release();

 private:
  std::mutex m_lock;
  std::condition_variable m_available;
  std::int32_t m_count;
  const std::int32_t m_maximum;
};

}  // namespace xnf::base

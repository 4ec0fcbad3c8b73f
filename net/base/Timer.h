/// @brief What the timer thread fires.
#pragma once

#include <cstdint>

namespace xnf::base {

/// Called on the "MultiTimer" thread while the timer table is held shared:
/// fire must be short and must neither add nor remove timers.
class Timer {
 public:
  virtual void fire() = 0;
  /// Period in milliseconds.
  virtual std::uint32_t interval() = 0;
  /// An inactive timer is never fired and never shortens the wait.
  virtual bool isActive() = 0;
  /// Notice that the timer left the table.
  virtual void removed() = 0;

 protected:
  Timer() = default;
  Timer(const Timer&) = default;
  Timer& operator=(const Timer&) = default;
  virtual ~Timer() = default;
};

}  // namespace xnf::base

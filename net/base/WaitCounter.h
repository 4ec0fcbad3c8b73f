/// @brief The wake-up count of a consumer thread: no signal is ever lost.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "net/base/TimedWait.h"

namespace xnf::base {

/// Every signal wakes exactly one wait, whatever the number of waiters and
/// the order in which signals and waits come: a signal that finds nobody
/// waiting stays counted for the next wait.
///
/// A count under a condition variable rather than a single waiting flag and
/// a semaphore with a maximum of 2: with several waiters that design loses
/// signals, and the pipes' packet queues have several waiters.
class WaitCounter {
 public:
  /// Wait time that means no limit.
  static constexpr std::uint32_t kInfinite = kWaitForever;

  WaitCounter() = default;
  WaitCounter(const WaitCounter&) = delete;
  WaitCounter& operator=(const WaitCounter&) = delete;

  /// Adds one wake-up and wakes one waiter.
  void signal();
  /// Waits without limit until a wake-up is counted, then takes it.
  void wait();
  /// The same, waiting up to ms milliseconds (kInfinite: no limit); false
  /// when the time passed first, and then nothing was taken.
  bool wait(std::uint32_t ms);
  /// Wake-ups not yet taken.
  std::uint32_t count();

 protected:
  /// Waits, with the lock held by guard, until a wake-up is counted and
  /// takes it; false on a time-out.
  bool takeLocked(std::unique_lock<std::mutex>& guard, std::uint32_t ms);

  std::mutex m_lock;
  std::condition_variable m_signalled;
  std::uint32_t m_count = 0;
};

}  // namespace xnf::base

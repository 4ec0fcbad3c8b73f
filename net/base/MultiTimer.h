/// @brief The one timer thread of the process: fires every registered Timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "net/base/Mutex.h"
#include "net/base/ProcessWide.h"
#include "net/base/Thread.h"
#include "net/base/Timer.h"
#include "net/base/WaitCounter.h"

namespace xnf::base {

/// The thread starts at the first add and sleeps until the earliest expiry;
/// add and remove wake it to recompute. stop ends it for good: a later add
/// registers the timer but starts nothing.
///
/// Time is taken from a monotonic clock, not from the 32-bit wall-clock
/// milliseconds that stamp messages: with the wall clock, a clock step
/// backwards (time synchronisation, the user setting the date) held every
/// timer back for as long as the step, and its wrap fired timers early.
class MultiTimer : public Thread {
 public:
  /// Source of the timer's time: milliseconds from any fixed origin, never
  /// going back. Tests install one they drive by hand.
  class Clock {
   public:
    virtual std::uint64_t nowMs() = 0;

   protected:
    Clock() = default;
    ~Clock() = default;
  };

  /// The system's monotonic clock.
  static Clock& monotonicClock();

  /// The clock must outlive the timer.
  explicit MultiTimer(Clock& clock = monotonicClock());
  /// stop.
  ~MultiTimer() override;

  /// Registers the timer; a registered one gets a new entry, so its times
  /// restart from now. Waits while a pass is firing.
  void add(Timer* timer);
  /// Tells the timer removed, then drops its entry if it has one.
  void remove(Timer* timer);
  /// Stops the thread for good, telling every registered timer removed.
  /// Idempotent.
  void stop();
  /// Held by the owners of timers around their own add and remove calls;
  /// the timer thread never takes it.
  Mutex& clientLock() { return m_clientLock; }
  /// Makes the thread take the clock again at once; for a clock source that
  /// jumps, such as a test's.
  void wake();

  /// The process-wide instance on the monotonic clock.
  static ProcessWide<MultiTimer>& instance();

 protected:
  void body() override;

 private:
  struct TimerEntry {
    std::uint64_t lastFiring;
    std::uint64_t registration;
    std::uint64_t remaining;
  };

  /// Fires the timer when it is due; returns the milliseconds until it is
  /// due again, or WaitCounter::kInfinite when it is inactive.
  std::uint32_t check(Timer* timer, TimerEntry& entry);

  Clock& m_clock;
  WaitCounter m_wake;
  Mutex m_tableLock;
  std::map<Timer*, TimerEntry> m_table;
  Mutex m_clientLock;
  std::atomic<bool> m_enabled{true};
};

}  // namespace xnf::base

/// @brief The one timer thread of the process: fires every registered Timer.
#include "net/base/MultiTimer.h"

#include <algorithm>
#include <chrono>

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/SharedLockGuard.h"

namespace xnf::base {

namespace {

class MonotonicClock final : public MultiTimer::Clock {
 public:
  std::uint64_t nowMs() override {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint64_t>(ms.count());
  }
};

// Constant initialisation makes the clock usable before any dynamic initialiser runs.
constinit MonotonicClock g_monotonicClock;

MultiTimer* makeMultiTimer() { return new MultiTimer(); }

constinit ProcessWide<MultiTimer> g_instance(&makeMultiTimer);

}  // namespace

MultiTimer::Clock& MultiTimer::monotonicClock() { return g_monotonicClock; }

ProcessWide<MultiTimer>& MultiTimer::instance() { return g_instance; }

MultiTimer::MultiTimer(Clock& clock) : Thread("MultiTimer"), m_clock(clock) {}

MultiTimer::~MultiTimer() { stop(); }

void MultiTimer::add(Timer* timer) {
  checkPointer(timer);
  {
    LockGuard guard(m_tableLock);
    const std::uint64_t now = m_clock.nowMs();
    m_table[timer] = TimerEntry{now, now, timer->interval()};
  }
  {
    // The exclusive hold has ended here. After stop, m_enabled is false, so the entry stays in the
    // table and no thread is started.
    SharedLockGuard guard(m_tableLock);
    if (!m_table.empty() && m_enabled) run();
  }
  m_wake.signal();
}

void MultiTimer::remove(Timer* timer) {
  checkPointer(timer)->removed();
  bool remain = false;
  {
    // Waits for a running pass to end, so the thread no longer uses the pointer once the entry is
    // gone.
    LockGuard guard(m_tableLock);
    m_table.erase(timer);
    remain = !m_table.empty();
  }
  if (remain) m_wake.signal();
}

void MultiTimer::stop() {
  // The exchange lets one caller through; a concurrent second call returns at once, perhaps before
  // the thread has ended.
  if (!m_enabled.exchange(false)) return;
  m_wake.signal();
  {
    LockGuard guard(m_tableLock);
    for (const auto& [timer, entry] : m_table) timer->removed();
    m_table.clear();
  }
  // Joined with the table lock released, because the thread may still need it to finish its last
  // pass.
  join();
}

void MultiTimer::wake() { m_wake.signal(); }

std::uint32_t MultiTimer::check(Timer* timer, TimerEntry& entry) {
  const std::uint64_t now = m_clock.nowMs();
  if (!timer->isActive()) return WaitCounter::kInfinite;
  const std::uint64_t interval = timer->interval();
  // With lastFiring 1000 and interval 250, a pass at 1100 leaves 150 to wait; one at 1300 fires
  // and makes 1550 the next expiry, not 1500, so lateness shifts the later firings.
  if (now >= entry.lastFiring + interval) {
    timer->fire();
    entry.remaining = interval;
    entry.lastFiring = now;
  } else {
    entry.remaining = entry.lastFiring + interval - now;
  }
  return static_cast<std::uint32_t>(entry.remaining);
}

void MultiTimer::body() {
  while (m_enabled) {
    std::uint32_t nextWait = WaitCounter::kInfinite;
    {
      // The table stays held while timers fire, so a fire must not call add or remove on this
      // object: their exclusive lock would wait for this very hold.
      SharedLockGuard guard(m_tableLock);
      for (auto& [timer, entry] : m_table) {
        try {
          nextWait = std::min(nextWait, check(timer, entry));
        } catch (const Exception&) {
          // One failing timer must not stop the others.
        }
      }
    }
    // Sleeps without the table lock, which lets add and remove change the table meanwhile.
    m_wake.wait(nextWait);
  }
}

}  // namespace xnf::base

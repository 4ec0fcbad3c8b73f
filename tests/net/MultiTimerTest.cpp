#include "net/base/MultiTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/base/Stamp.h"
#include "net/base/Timer.h"
#include "tests/net/EventTestSupport.h"

using nettest::eventually;
using nettest::ManualClock;
using xnf::base::MultiTimer;
using xnf::base::Stamp;
using xnf::base::Timer;

namespace {

/// Records the clock at each firing, and how often it was looked at.
class ProbeTimer final : public Timer {
 public:
  ProbeTimer(MultiTimer::Clock& clock, std::uint32_t intervalMs, bool active = true)
      : m_clock(clock), m_interval(intervalMs), m_active(active) {}

  void fire() override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_firings.push_back(m_clock.nowMs());
  }
  std::uint32_t interval() override { return m_interval; }
  bool isActive() override {
    ++m_looks;
    return m_active;
  }
  void removed() override { ++m_removals; }

  std::vector<std::uint64_t> firings() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firings;
  }
  std::size_t fired() { return firings().size(); }
  int looks() const { return m_looks; }
  int removals() const { return m_removals; }

 private:
  MultiTimer::Clock& m_clock;
  const std::uint32_t m_interval;
  const bool m_active;
  std::mutex m_lock;
  std::vector<std::uint64_t> m_firings;
  std::atomic<int> m_looks{0};
  std::atomic<int> m_removals{0};
};

/// Lets the timer thread make a pass that has looked at the timer. A check
/// that something did NOT fire can only be helped by an older pass.
void pass(MultiTimer& timer, ProbeTimer& watched) {
  const int looks = watched.looks();
  timer.wake();
  ASSERT_TRUE(eventually([&] { return watched.looks() > looks; }));
}

/// Moves the clock on and waits until the timer has fired that many times in all.
void advanceUntilFired(ManualClock& clock, MultiTimer& timer, ProbeTimer& probe, std::uint64_t ms, std::size_t times) {
  clock.advance(ms);
  timer.wake();
  ASSERT_TRUE(eventually([&] { return probe.fired() == times; }));
}

}  // namespace

TEST(MultiTimer, ATimerFiresEachIntervalOnTheInjectedClockAndNeverEarly) {
  ManualClock clock;
  ProbeTimer tenSeconds(clock, 10000), inactive(clock, 1, false);
  MultiTimer timer(clock);  // after its timers: it tells them removed when it goes
  timer.add(&tenSeconds);  // at 1000
  timer.add(&inactive);
  clock.advance(9999);
  pass(timer, tenSeconds);
  EXPECT_EQ(tenSeconds.fired(), 0u);
  advanceUntilFired(clock, timer, tenSeconds, 1, 1);
  advanceUntilFired(clock, timer, tenSeconds, 10000, 2);
  EXPECT_EQ(tenSeconds.firings(), (std::vector<std::uint64_t>{11000, 21000}));
  pass(timer, inactive);
  EXPECT_EQ(inactive.fired(), 0u);
}

TEST(MultiTimer, AddingAgainRestartsTheTimesAndARemovedTimerIsToldAndStops) {
  ManualClock clock;
  ProbeTimer hundred(clock, 100), watch(clock, 1000000), stranger(clock, 5);
  MultiTimer timer(clock);
  timer.add(&watch);
  timer.add(&hundred);  // at 1000
  clock.advance(90);
  timer.add(&hundred);  // again at 1090: due at 1190
  clock.advance(20);
  pass(timer, hundred);
  EXPECT_EQ(hundred.fired(), 0u);
  advanceUntilFired(clock, timer, hundred, 80, 1);
  EXPECT_EQ(hundred.firings().front(), 1190u);

  timer.remove(&hundred);
  EXPECT_EQ(hundred.removals(), 1);
  clock.advance(1000);
  pass(timer, watch);
  EXPECT_EQ(hundred.fired(), 1u);

  timer.remove(&stranger);  // not registered: still told
  EXPECT_EQ(stranger.removals(), 1);
}

TEST(MultiTimer, StopTellsEveryTimerAndEndsTheThreadForGood) {
  ManualClock clock;
  ProbeTimer a(clock, 10), b(clock, 20);
  MultiTimer timer(clock);
  timer.add(&a);
  timer.add(&b);
  EXPECT_TRUE(timer.isRunning());
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(a.removals(), 1);
  EXPECT_EQ(b.removals(), 1);
  timer.add(&a);  // registers, starts nothing
  EXPECT_FALSE(timer.isRunning());
  timer.stop();
  EXPECT_EQ(a.removals(), 1);
}

TEST(MultiTimer, TheDefaultClockIsMonotonicNotTheStampWallClock) {
  // Stamps go backwards by an hour at each reading: the timer must not care.
  static std::atomic<std::uint32_t> wall{0x7FFFFFFFu};
  Stamp::setClock([] { return wall -= 3600000; });
  {
    ProbeTimer oneMs(MultiTimer::monotonicClock(), 1);
    MultiTimer timer;
    timer.add(&oneMs);
    EXPECT_TRUE(eventually([&] { return oneMs.fired() >= 3; }));
    const std::vector<std::uint64_t> firings = oneMs.firings();
    EXPECT_TRUE(std::is_sorted(firings.begin(), firings.end()));
  }
  Stamp::setClock(nullptr);
}

TEST(MultiTimer, TheProcessWideInstanceIsMadeAndDestroyedExplicitly) {
  EXPECT_EQ(MultiTimer::instance().get(), nullptr);
  MultiTimer& made = MultiTimer::instance().create();
  EXPECT_EQ(&MultiTimer::instance().create(), &made);
  ManualClock clock;
  ProbeTimer timer(clock, 1000);
  made.add(&timer);
  MultiTimer::instance().destroy();  // stops it: the timer is told
  MultiTimer::instance().destroy();
  EXPECT_EQ(timer.removals(), 1);
  EXPECT_EQ(MultiTimer::instance().get(), nullptr);
}

/// @brief Tests of the service timer and the event receiver it posts through.
#include "net/base/ServiceTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "net/base/BoundEvent.h"
#include "net/base/Event.h"
#include "net/base/EventReceiver.h"
#include "net/base/MultiTimer.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"

namespace {

using namespace xnf::base;
using nettest::eventually;
using nettest::ManualClock;

/// A service as the framework's are built: its tick only posts the real
/// handler, dropped when the queue is full.
class Service {
 public:
  Service(Event& event, MultiTimer& timers) : receiver(this, event), timer(this, &Service::tick, &timers) {}
  ~Service() {
    receiver.stop();
    timer.stop();
  }
  void tick() {
    ++ticks;
    BoundEvent::tryPost(receiver, &Service::threadTick);
  }
  void threadTick() { ++handled; }

  EventReceiver<Service> receiver;
  ServiceTimer timer;
  std::atomic<int> ticks{0};
  std::atomic<int> handled{0};
};

/// Moves the clock and lets the timer thread look at it.
void advance(ManualClock& clock, MultiTimer& timers, std::uint64_t ms) {
  clock.advance(ms);
  timers.wake();
}

TEST(ServiceTimer, AFullQueueDropsTicksInsteadOfHoldingTheTimerThread) {
  ManualClock clock;
  MultiTimer timers(clock);
  Event callback("callback", 2);
  Service service(callback, timers);
  nettest::Gate gate;
  gate.close(callback);
  service.timer.start(10);
  for (int i = 1; i <= 20; ++i) {
    advance(clock, timers, 10);
    ASSERT_TRUE(eventually([&] { return service.ticks == i; }));
  }
  gate.open();
  nettest::runAll(callback);
  EXPECT_EQ(service.handled, 2);  // what the queue had room for
}

TEST(ServiceTimer, StartingARunningTimerTakesTheNewPeriodFromNowAndStopUnregistersIt) {
  ManualClock clock;
  MultiTimer timers(clock);
  Event callback("callback", 1000);
  Service service(callback, timers);
  service.timer.start(100);
  advance(clock, timers, 60);
  service.timer.start(50);  // due 50 ms from now, not at the old 100
  EXPECT_EQ(service.timer.interval(), 50u);
  advance(clock, timers, 40);
  nettest::settle();
  EXPECT_EQ(service.ticks, 0);
  advance(clock, timers, 10);
  ASSERT_TRUE(eventually([&] { return service.ticks == 1; }));

  service.timer.stop();
  EXPECT_FALSE(service.timer.isActive());
  advance(clock, timers, 500);
  nettest::settle();
  EXPECT_EQ(service.ticks, 1);
}

}  // namespace

/*
 * Checks an event's timed waits: a default event stays set until Reset, while one built with false
 * gives each Set to a single waiter.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(Event, WaitTimesOutWhenNotSet) {
  yv::Event e;
  EXPECT_FALSE(e.Wait(20));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));  // manual reset: stays set
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, AutoResetLetsOneWaiterThroughPerSet) {
  yv::Event e(false);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { through += e.Wait(300) ? 1 : 0; });
  // Set may run before a thread waits, so the signal must stay pending.
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through, 1);
}

TEST(Event, SetWakesAWaiterOnAnotherThread) {
  yv::Event e;
  std::thread t([&] { e.Set(); });
  EXPECT_TRUE(e.Wait(5000));
  t.join();
}

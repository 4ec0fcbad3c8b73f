/*
 * Drives two blocking counters from worker threads, one counting bare signals and the other
 * pairing wakes with items. The blocking calls run as posted jobs that tally their outcome in
 * atomics, and the test thread polls the tallies with eventually before it checks exact totals.
 * The jobs hold the counter by reference, so it is declared before its workers and destroyed after
 * them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/ItemCounter.h"
#include "net/base/WaitCounter.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"

using nettest::eventually;
using nettest::settle;
using nettest::Worker;
using xnf::base::EPipe;
using xnf::base::ItemCounter;
using xnf::base::WaitCounter;

TEST(WaitCounter, EverySignalWakesOneWaiterAndNoneIsLost) {
  WaitCounter counter;
  // Signals that find nobody waiting stay counted.
  counter.signal();
  counter.signal();
  EXPECT_TRUE(counter.wait(0));
  EXPECT_TRUE(counter.wait(0));
  EXPECT_FALSE(counter.wait(0));
  EXPECT_FALSE(counter.wait(5));

  constexpr int kWaiters = 6;
  std::atomic<int> woken{0};
  std::vector<std::unique_ptr<Worker>> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.push_back(std::make_unique<Worker>());
    waiters.back()->post([&] {
      counter.wait();
      ++woken;
    });
  }
  for (int i = 0; i < 4; ++i) counter.signal();
  ASSERT_TRUE(eventually([&] { return woken == 4; }));
  // The poll ends as soon as four is seen; this pause lets a surplus fifth wake show.
  settle();
  EXPECT_EQ(woken, 4) << "one wake per signal";
  counter.signal();
  counter.signal();
  ASSERT_TRUE(eventually([&] { return woken == kWaiters; }));
  EXPECT_EQ(counter.count(), 0u);
}

TEST(ItemCounter, AWakeWithoutAnItemFailsExactlyOneTake) {
  ItemCounter counter;
  std::atomic<int> taken{0}, failed{0};
  Worker a, b;
  const auto take = [&] {
    try {
      counter.take();
      ++taken;
    } catch (const EPipe&) {
      ++failed;
    }
  };
  a.post(take);
  b.post(take);
  counter.put();
  counter.signal();
  ASSERT_TRUE(eventually([&] { return taken + failed == 2; }));
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(counter.items(), 0u);

  counter.put();
  counter.put();
  a.post(take);
  b.post(take);
  // The tallies carry over: one take from before plus two here makes 3.
  ASSERT_TRUE(eventually([&] { return taken == 3; }));
  EXPECT_EQ(failed, 1);
}

/*
 * Tests an event queue served by its own thread: order by priority, posts against a full queue,
 * sends and their time-outs, quitting, restarting and tasks that throw. A typical test closes a
 * gate, which parks the event thread inside one task, fills the queue while nothing can run, opens
 * the gate and calls runAll to drain it. A journal then shows the order of the runs, and a tap on
 * std::cout counts the traces that tell which path a post or send took. Tasks, journals and
 * semaphores are mostly locals captured by reference, so a test has to see its tasks finish before
 * it returns.
 */
#include "net/base/Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Semaphore.h"
#include "net/base/Thread.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"

using nettest::eventually;
using nettest::finishes;
using nettest::FunctionTask;
using nettest::Gate;
using nettest::isPending;
using nettest::Journal;
using nettest::runAll;
using nettest::settle;
using nettest::TraceTap;
using nettest::Worker;
using xnf::base::Event;
using xnf::base::EventTask;
using xnf::base::Semaphore;
using xnf::base::Thread;

namespace {

constexpr std::uint32_t kLong = 600000;  // a wait that, if it happened, would fail the test
// Searched for as a substring of the traced text, so it has to match the trace word for word. With
// a different wording the tests that expect a count of 0 would still pass and prove nothing.
const char* const kPastCapacity = "queue full, task queued past its capacity";

}  // namespace

TEST(Event, AHigherPriorityPassesLowerOnesOnlyWhenTheQueueIsNearlyFull) {
  struct Case {
    std::uint32_t capacity;
    int lowQueued;  // priority-1 tasks queued before the priority-100 one
    int index;      // where the priority-100 task runs among all of them
  };
  // With capacity 1000 and 950 tasks queued, the new one passes the last 49 and runs behind 901.
  // With 901 or just 1 queued it passes none and runs last, while at capacity 2 it passes the only
  // task there.
  for (const Case c : {Case{2, 1, 0}, Case{1000, 950, 901}, Case{1000, 901, 901}, Case{1000, 1, 1}}) {
    Event event("priorities", c.capacity);
    Gate gate;
    // Returns once the thread is inside the gate's task. That task has then left the queue and
    // takes up no capacity, and the whole order is settled before anything runs.
    gate.close(event);
    Journal journal;
    for (int i = 0; i < c.lowQueued; ++i) event.post(new FunctionTask([&journal, i] { journal.add(i); }, 1));
    event.post(new FunctionTask([&journal] { journal.add(-1); }, 100));
    gate.open();
    runAll(event);

    std::vector<int> ids = journal.ids();
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(c.lowQueued + 1));
    // The distance from the start is the number of priority-1 tasks that ran before the marker -1.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), -1) - ids.begin(), c.index) << c.capacity << "/" << c.lowQueued;
    // Without the marker the ids have to rise from 0, the order in which they were posted.
    ids.erase(std::find(ids.begin(), ids.end(), -1));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "equal priorities keep their order";
  }
}

TEST(Event, APostOnAFullQueueQueuesPastItsCapacityAfterTheTimeOut) {
  Event event("full", 1);
  // The first value limits how long a post waits for room, the second how long a send waits. A
  // limit of 1 makes the second post give up almost at once.
  event.setTimeouts(1, Event::kSendTimeoutMs);
  Gate gate;
  gate.close(event);
  Journal journal;
  event.post(new FunctionTask([&] { journal.add(1); }));
  {
    TraceTap traces;
    event.post(new FunctionTask([&] { journal.add(2); }));
    // Two tasks in a queue of capacity 1: the time-out neither drops the new task nor runs it in
    // the caller.
    EXPECT_EQ(event.getCount(), 2u);
    EXPECT_EQ(traces.count(kPastCapacity), 1);
  }
  gate.open();
  runAll(event);
  EXPECT_EQ(journal.ids(), (std::vector<int>{1, 2}));
}

TEST(Event, APostOnAFullQueueGoesInAsSoonAsTheThreadMakesRoom) {
  Event event("room", 1);
  event.setTimeouts(kLong, Event::kSendTimeoutMs);
  Gate gate;
  gate.close(event);
  Journal journal;
  event.post(new FunctionTask([&] { journal.add(1); }));
  TraceTap traces;
  Worker poster;
  // Posted from another thread because this one has to stay free to open the gate that makes the
  // room.
  auto posted = poster.post([&] { event.post(new FunctionTask([&] { journal.add(2); })); });
  settle();
  EXPECT_TRUE(isPending(posted));
  // The thread leaves the gate and takes task 1, which frees the only slot for the waiting post.
  gate.open();
  EXPECT_TRUE(finishes(posted));
  runAll(event);
  EXPECT_EQ(journal.ids(), (std::vector<int>{1, 2}));
  // Tells a post that found room from one that timed out, since both leave the same journal.
  EXPECT_EQ(traces.count(kPastCapacity), 0);
}

TEST(Event, PostersLetGoIntoAQueueThatRefilledWaitAgainRatherThanGoPastIt) {
  Event event("refill", 1);
  event.setTimeouts(kLong, Event::kSendTimeoutMs);
  Gate gate;
  gate.close(event);
  Journal journal;
  // Runs once both posters are let go; one takes the free slot, the other
  // must then wait for the next one.
  event.post(new FunctionTask([&] {
    // A count of 1 means that one poster has taken the freed slot. The pause after it gives the
    // other time to go past the capacity if it wrongly would. A failed assertion leaves only this
    // lambda, so 0 would then be missing from the journal as well.
    ASSERT_TRUE(eventually([&] { return event.getCount() == 1; }));
    settle();
    journal.add(0);
  }));
  TraceTap traces;
  Worker first, second;
  auto posted1 = first.post([&] { event.post(new FunctionTask([&] { journal.add(1); })); });
  auto posted2 = second.post([&] { event.post(new FunctionTask([&] { journal.add(1); })); });
  settle();
  EXPECT_TRUE(isPending(posted1));
  EXPECT_TRUE(isPending(posted2));
  gate.open();
  EXPECT_TRUE(finishes(posted1));
  EXPECT_TRUE(finishes(posted2));
  runAll(event);
  // Both posters add the same id because which of them gets the first slot is not fixed. The
  // leading 0 shows that neither task ran before the holding task ended.
  EXPECT_EQ(journal.ids(), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(traces.count(kPastCapacity), 0);
}

TEST(Event, APostThatMustNotWaitGoesPastAFullQueueAtOnce) {
  Event event("ui", 1);
  event.setTimeouts(kLong, Event::kSendTimeoutMs);
  Gate gate;
  gate.close(event);
  Journal journal;
  event.post(new FunctionTask([&] { journal.add(1); }));
  TraceTap traces;
  Worker poster;
  // The long post limit is still set, so a post that waited here would show up as one that does
  // not finish.
  auto posted = poster.post([&] { event.postWithoutWaiting(new FunctionTask([&] { journal.add(2); })); });
  // In while the thread is still held.
  EXPECT_TRUE(finishes(posted));
  EXPECT_EQ(event.getCount(), 2u);
  EXPECT_EQ(traces.count(kPastCapacity), 1);
  gate.open();
  runAll(event);
  EXPECT_EQ(journal.ids(), (std::vector<int>{1, 2}));
}

TEST(Event, TheEventThreadPostingToItsOwnFullQueueNeverWaits) {
  Event event("self", 1);
  event.setTimeouts(kLong, Event::kSendTimeoutMs);
  Journal journal;
  Semaphore posted(0, 1);
  TraceTap traces;
  event.post(new FunctionTask([&] {
    // The running task has already left the queue. Post 1 therefore takes the single slot, and
    // posts 2 and 3 go past the capacity, which gives the two traces counted below. Waiting would
    // be a deadlock, as only this thread can make room.
    for (int i = 1; i <= 3; ++i) event.post(new FunctionTask([&journal, i] { journal.add(i); }));
    posted.release();
  }));
  // Without this wait runAll could queue its last task ahead of the three and return before they
  // ran.
  ASSERT_TRUE(posted.tryWait(20000));
  runAll(event);
  EXPECT_EQ(journal.ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(traces.count(kPastCapacity), 2);
}

TEST(Event, TryPostDropsTheTaskWhenFullAndOtherwiseRunsItAtPriority1) {
  Event event("try", 1);
  Gate gate;
  gate.close(event);
  std::atomic<int> deletions{0};
  std::atomic<int> runs{0};
  event.post(new FunctionTask([] {}));
  // The gate keeps the one slot taken, so the task is deleted before tryPost returns and the count
  // stays at 1.
  event.tryPost(new FunctionTask([&] { ++runs; }, 100, &deletions));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(event.getCount(), 1u);
  gate.open();
  runAll(event);
  EXPECT_EQ(runs, 0);

  std::atomic<std::uint32_t> priority{0};
  FunctionTask* task = nullptr;
  // The lambda captures the pointer itself by reference, so it sees the address assigned after
  // construction. That is why the variable is declared first and why the task is posted only
  // afterwards.
  task = new FunctionTask([&] { priority = task->getPriority(); ++runs; }, 100, &deletions);
  event.tryPost(task);
  runAll(event);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(priority, EventTask::kLowPriority);
  // One deletion for the dropped task and one for the task that ran: the event owns what tryPost
  // receives in both cases.
  EXPECT_EQ(deletions, 2);
}

TEST(Event, SendRunsOnTheEventThreadAndFromTheEventThreadAtOnce) {
  Event event("send", 10);
  std::atomic<std::uint32_t> outerOn{0}, innerOn{0};
  // Starts at a value the queue never has here, so that the 0 expected below proves the inner task
  // ran.
  std::atomic<std::uint32_t> queuedDuringInner{99};
  FunctionTask outer([&] {
    outerOn = Thread::currentThreadId();
    FunctionTask inner([&] {
      innerOn = Thread::currentThreadId();
      queuedDuringInner = event.getCount();
    });
    event.send(inner);  // would deadlock if it were queued
  });
  // Sent tasks stay owned by the caller and may live on the stack, because send returns only after
  // they have run.
  event.send(outer);
  EXPECT_NE(outerOn, Thread::currentThreadId());
  EXPECT_EQ(innerOn, outerOn.load());
  EXPECT_EQ(queuedDuringInner, 0u);
}

TEST(Event, ASendThatTimesOutWhileQueuedRunsInTheCallerOnlyOnce) {
  Event event("sendq", 10);
  // With a send limit of 0 and the thread held in the gate, the send times out while its task is
  // still queued.
  event.setTimeouts(Event::kPostTimeoutMs, 0);
  Gate gate;
  gate.close(event);
  std::atomic<int> runs{0};
  std::atomic<std::uint32_t> ranOn{0};
  FunctionTask task([&] {
    ++runs;
    ranOn = Thread::currentThreadId();
  });
  {
    TraceTap traces;
    event.send(task);
    EXPECT_EQ(traces.count("Event\tsend\tWarning timeout"), 1);
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, Thread::currentThreadId());
  // The sender has taken its task back out of the queue. If it had stayed there, the thread would
  // run it again once the gate opens, which the last check would catch.
  EXPECT_EQ(event.getCount(), 0u);
  gate.open();
  // With no time for a send, runAll would run in this thread and return
  // while the event thread is still leaving the gate.
  event.setTimeouts(Event::kPostTimeoutMs, Event::kSendTimeoutMs);
  runAll(event);
  EXPECT_EQ(runs, 1);
}

TEST(Event, ASendThatTimesOutAfterTheThreadTookTheTaskWaitsForIt) {
  Event event("sendt", 10);
  event.setTimeouts(Event::kPostTimeoutMs, 0);
  Semaphore started(0, 1), finish(0, 1);
  std::atomic<int> runs{0};
  std::atomic<std::uint32_t> ranOn{0};
  FunctionTask task([&] {
    ++runs;
    ranOn = Thread::currentThreadId();
    started.release();
    finish.wait(Semaphore::kInfinite);
  });
  // The sender is frozen in its time-out trace until the thread has taken the task.
  TraceTap traces("Warning timeout");
  Worker sender;
  std::atomic<std::uint32_t> senderId{0};
  auto sent = sender.post([&] {
    senderId = Thread::currentThreadId();
    event.send(task);
  });
  ASSERT_TRUE(traces.waitHeld());
  // The semaphore keeps the signal, so it does not matter whether the thread took the task before
  // or after the sender reached its trace.
  ASSERT_TRUE(started.tryWait(20000));
  traces.release();
  settle();
  // The sender has timed out but finds its task taken. It has to wait for the end of the run,
  // neither running the task a second time nor returning while the thread still uses it.
  EXPECT_TRUE(isPending(sent));
  finish.release();
  EXPECT_TRUE(finishes(sent));
  EXPECT_EQ(runs, 1);
  EXPECT_NE(ranOn, senderId.load());
}

TEST(Event, QuitRunsWhatIsLeftInTheCallerInQueueOrderAndLetsBlockedPostersGo) {
  auto event = std::make_unique<Event>("quit", 3);
  event->setTimeouts(kLong, Event::kSendTimeoutMs);
  Semaphore entered(0, 1);
  // Holds the thread until quit has stopped it: the loop then ends at once.
  event->post(new FunctionTask([&] {
    entered.release();
    while (!event->isStopped()) std::this_thread::yield();
  }));
  ASSERT_TRUE(entered.tryWait(20000));
  Journal journal;
  std::atomic<std::uint32_t> quitRanOn{0};
  // These three fill the queue to its capacity of 3, so a fourth post has no room.
  for (int i = 1; i <= 3; ++i) {
    event->post(new FunctionTask([&, i] {
      journal.add(i);
      quitRanOn = Thread::currentThreadId();
    }));
  }
  Worker poster;
  auto blocked = poster.post([&] { event->post(new FunctionTask([&] { journal.add(4); })); });

  TraceTap traces;
  event->quit();
  EXPECT_TRUE(finishes(blocked));
  // One trace for each of the three tasks still queued. The fourth never entered the queue and is
  // not counted.
  EXPECT_EQ(traces.count("Event\tquit\tsome event are not executed"), 3);
  EXPECT_EQ(quitRanOn, Thread::currentThreadId());
  std::vector<int> ids = journal.ids();
  ASSERT_EQ(ids.size(), 4u);
  // Task 4 comes from another thread, so its place among the others is not fixed. It is taken out
  // before the order of the rest is compared.
  ids.erase(std::find(ids.begin(), ids.end(), 4));
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));

  // Stopped for good: posts and sends run at once in the caller.
  std::atomic<std::uint32_t> ranOn{0};
  event->post(new FunctionTask([&] { ranOn = Thread::currentThreadId(); }));
  EXPECT_EQ(ranOn, Thread::currentThreadId());
  FunctionTask sent([&] { journal.add(5); });
  event->send(sent);
  EXPECT_EQ(journal.ids().back(), 5);
  EXPECT_EQ(traces.count("can't launch thread"), 3);  // the blocked poster's, the post's, the send's
  // Destroys the event while the journal, the poster and the tap still exist. Left to the end of
  // the scope it would go last, being declared first.
  event.reset();
}

TEST(Event, ALoopThatEndsIsStartedAgainByTheNextPost) {
  Event event("restart", 10);
  event.post(nullptr);  // wakes the thread, which finds nothing and ends
  event.join();
  EXPECT_FALSE(event.isRunning());
  // A post racing the loop's exit must never be left queued with no thread;
  // the spin moves the second post across the moment the loop leaves.
  for (int i = 0; i < 1000; ++i) {
    event.post(nullptr);
    std::atomic<int> spin{0};
    // The spin grows by 20 steps a round, from 0 in round 0 to 3980 in round 199, and starts over
    // at round 200. The 1000 rounds thus sweep the range five times.
    while (spin.fetch_add(1, std::memory_order_relaxed) < i % 200 * 20) {
    }
    Semaphore done(0, 1);
    event.post(new FunctionTask([&] { done.release(); }));
    ASSERT_TRUE(done.tryWait(20000)) << "round " << i;
  }
}

TEST(Event, AFailingTaskNeverStopsItsThread) {
  Event event("failing", 10);
  Journal journal;
  event.post(new FunctionTask([] { throw xnf::base::EPacket(); }));
  FunctionTask sent([] { throw xnf::base::ESocket(); });
  // The exception stays on the event's side: send returns normally, and the task posted next still
  // runs.
  event.send(sent);
  event.post(new FunctionTask([&] { journal.add(1); }));
  runAll(event);
  EXPECT_EQ(journal.ids(), std::vector<int>{1});
}

TEST(Event, AnotherExceptionEndsTheThreadButLeavesNoSenderWaiting) {
  Event event("foreign", 10);
  FunctionTask sent([] { throw std::runtime_error("not a framework exception"); });
  event.send(sent);  // returns although the thread ends
  // Waits until the thread is really gone, so that the post below has to start a new one.
  event.join();
  EXPECT_FALSE(event.isRunning());
  Semaphore done(0, 1);
  event.post(new FunctionTask([&] { done.release(); }));
  EXPECT_TRUE(done.tryWait(20000));
}

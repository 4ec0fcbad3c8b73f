/*
 * Checks calls to member functions that are queued on an event thread, the count of pending calls
 * that protects their owner while it is destroyed, and the deletion of objects on a recycle
 * thread. A Gate holds the event thread still while a test fills the queue, and runAll or a
 * semaphore lets the test wait before it reads what the calls left behind. The owners are given
 * short drain times, so that the paths after a time-out are reached quickly.
 */
#include "net/base/BoundEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/base/Event.h"
#include "net/base/EventReceiver.h"
#include "net/base/EventTarget.h"
#include "net/base/Exception.h"
#include "net/base/Recycle.h"
#include "net/base/Semaphore.h"
#include "net/base/String.h"
#include "net/base/Thread.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/NetTestSupport.h"

using nettest::finishes;
using nettest::FunctionTask;
using nettest::Gate;
using nettest::isPending;
using nettest::Journal;
using nettest::runAll;
using nettest::settle;
using nettest::TraceTap;
using nettest::Worker;
using xnf::base::BoundEvent;
using xnf::base::Event;
using xnf::base::EventReceiver;
using xnf::base::EventTarget;
using xnf::base::recycle;
using xnf::base::recycleThread;
using xnf::base::Semaphore;
using xnf::base::String;
using xnf::base::Thread;

namespace {

// Outside the Owner, so that it can still be read once the owner is deleted.
std::atomic<int> g_callsRun{0};

/// A service-like owner: its calls write its members, so a call that ran
/// against a destroyed owner is a use after free that the sanitizer reports.
class Owner {
 public:
  Owner(Event& event, std::uint32_t drainMs = EventTarget::kDrainTimeoutMs) : receiver(this, event, drainMs) {}
  // The stop must come in the destructor body: members are destroyed in reverse order, so seen
  // would be gone before the receiver, while a call could still be writing to it.
  ~Owner() { receiver.stop(); }

  void threadNothing() {
    ++g_callsRun;
    seen.push_back("nothing");
    ranOn = Thread::currentThreadId();
  }
  void threadFive(int number, String text, const String& other, Owner* self, bool flag) {
    ++g_callsRun;
    seen.push_back(std::to_string(number) + text.data() + other.data() + (self == this ? "self" : "?") +
                   (flag ? "1" : "0"));
  }
  void threadBlock(Semaphore* entered, Semaphore* open) {
    // Tells the test that the call is running, then holds it there; the write after the wait needs
    // an owner that is still alive.
    entered->release();
    open->wait(Semaphore::kInfinite);
    seen.push_back("after the wait");
  }
  void threadDeleteMe(Semaphore* done) {
    // After this line only the parameter may be used; the semaphore belongs to the test, not to
    // the owner.
    delete this;
    done->release();
  }

  EventReceiver<Owner> receiver;
  // Has no lock, so a test reads it only after a send or runAll has let the calls finish.
  std::vector<std::string> seen;
  std::uint32_t ranOn = 0;
};

}  // namespace

TEST(BoundEvent, ACallRunsOnTheEventThreadWithCopiesOfItsArguments) {
  Event event("callback", 1000);
  Owner owner(event);
  String text("abc");
  BoundEvent::post(owner.receiver, &Owner::threadNothing);
  BoundEvent::post(owner.receiver, &Owner::threadFive, 7, text, "def", &owner, true);
  text = "changed after the post";
  // Unlike post, send returns only after the call has run. The two earlier calls run before it, so
  // all three results can be read on the next line.
  BoundEvent::send(owner.receiver, &Owner::threadFive, 8, "x", text, &owner, false);
  EXPECT_EQ(owner.seen, (std::vector<std::string>{"nothing", "7abcdefself1", "8xchanged after the postself0"}));
  EXPECT_NE(owner.ranOn, 0u);
  EXPECT_NE(owner.ranOn, Thread::currentThreadId());
  EXPECT_EQ(owner.receiver.getTarget().getPending(), 0u);
}

TEST(BoundEvent, PostedCallsHavePriority100AndTickCallsAreDroppedWhenFull) {
  // Room for two: while the gate holds the thread, the task and the first bound call fill the
  // queue, and the third is dropped without being counted as pending.
  Event event("small", 2);
  Owner owner(event);
  Gate gate;
  gate.close(event);
  Journal journal;
  // Runs after the bound call when that call passed it.
  event.post(new FunctionTask([&] { journal.add(static_cast<int>(owner.seen.size())); }, 1));
  BoundEvent::post(owner.receiver, &Owner::threadNothing);
  BoundEvent::tryPost(owner.receiver, &Owner::threadNothing);  // queue full: dropped
  EXPECT_EQ(owner.receiver.getTarget().getPending(), 1u);
  gate.open();
  runAll(event);
  // The task was queued first but saw one entry in seen, so the bound call overtook it; in order
  // of arrival it would have noted 0.
  EXPECT_EQ(journal.ids(), std::vector<int>{1});
  EXPECT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(owner.receiver.getTarget().getPending(), 0u);
}

TEST(EventTarget, WaitPendingReturnsWhenTheCountReachesZero) {
  EventTarget target(0);
  // The ten minutes are only an upper limit: if the wait ran to its end here, the test would
  // visibly hang.
  target.waitPending(600000);  // nothing pending: at once
  target.addPending();
  target.waitPending(1);  // pending: after the time
  Worker waiter;
  auto waited = waiter.post([&] { target.waitPending(600000); });
  settle();
  EXPECT_TRUE(isPending(waited));
  target.removePending();
  EXPECT_TRUE(finishes(waited));
}

TEST(EventTarget, AnOwnerDestroyedWithQueuedCallsDropsThemAfterTheDrainTimeOut) {
  g_callsRun = 0;
  Event event("callback", 1000);
  Gate gate;
  gate.close(event);
  // A drain time of 1 ms, since the closed gate keeps the calls from running and the wait cannot
  // succeed.
  auto* owner = new Owner(event, 1);
  for (int i = 0; i < 3; ++i) BoundEvent::post(owner->receiver, &Owner::threadNothing);
  delete owner;  // waits 1 ms twice, then closes its target
  gate.open();
  // Lets the thread take the leftover events from the queue; only then does a count of 0 prove
  // that they were dropped and not just late.
  runAll(event);
  EXPECT_EQ(g_callsRun, 0);
}

TEST(EventTarget, AnOwnerDestroyedDuringItsCallWaitsForTheCallToEnd) {
  Event event("callback", 1000);
  auto* owner = new Owner(event, 1);
  Semaphore entered(0, 1), open(0, 1);
  BoundEvent::post(owner->receiver, &Owner::threadBlock, &entered, &open);
  // The call must have started before the delete, or it would be dropped like a queued one and the
  // test would prove nothing.
  ASSERT_TRUE(entered.tryWait(20000));
  Worker destroyer;
  auto destroyed = destroyer.post([&] { delete owner; });
  settle();
  // The drain time of 1 ms has long passed, yet the delete still waits: a time-out gives up queued
  // calls, not one that is running.
  EXPECT_TRUE(isPending(destroyed));
  open.release();  // the call goes on to write the owner's members
  EXPECT_TRUE(finishes(destroyed));
}

TEST(EventTarget, AnOwnerDeletedByItsOwnCallDoesNotWaitForItself) {
  Event event("callback", 1000);
  auto* owner = new Owner(event, 1);
  Semaphore done(0, 1);
  BoundEvent::post(owner->receiver, &Owner::threadDeleteMe, &done);
  // The release follows the delete inside the call, so it comes only if the destructor returned
  // instead of waiting for the very call it runs in.
  EXPECT_TRUE(done.tryWait(20000));
}

namespace {

/// Records its deletion; one of them throws a framework exception from its destructor.
class Doomed {
 public:
  Doomed(int id, Journal& journal, std::vector<std::uint32_t>& threads, bool fails = false)
      : m_id(id), m_journal(journal), m_threads(threads), m_fails(fails) {}
  // Destructors are noexcept by default, and the throw would then end the program. The deletion is
  // noted before the throw, so the failing object is counted too.
  ~Doomed() noexcept(false) {
    m_journal.add(m_id);
    m_threads.push_back(Thread::currentThreadId());
    if (m_fails) throw xnf::base::EPacket();
  }

 private:
  int m_id;
  Journal& m_journal;
  std::vector<std::uint32_t>& m_threads;
  bool m_fails;
};

}  // namespace

TEST(Recycle, ObjectsAreDeletedLaterOnTheRecycleThreadInOrder) {
  Event& thread = recycleThread().create();
  EXPECT_EQ(&recycleThread().create(), &thread);
  Journal journal;
  std::vector<std::uint32_t> threads;
  // Object 1 throws while it is deleted; 2, 3 and 4 must still follow on the same thread.
  for (int i = 0; i < 5; ++i) recycle(new Doomed(i, journal, threads, i == 1));
  runAll(thread);
  EXPECT_EQ(journal.ids(), (std::vector<int>{0, 1, 2, 3, 4}));
  for (std::uint32_t id : threads) EXPECT_NE(id, Thread::currentThreadId());

  // Shut down with deletions still queued: they run in the caller.
  Gate gate;
  gate.close(thread);
  recycle(new Doomed(5, journal, threads));
  Worker opener;
  // The gate opens only once the thread is marked as stopped, so object 5 is still queued when the
  // shutdown begins. This runs on a Worker because the test's own thread is inside destroy at that
  // time.
  opener.post([&] {
    while (!thread.isStopped()) std::this_thread::yield();
    gate.open();
  });
  recycleThread().destroy();
  // A second destroy has nothing left to do and must be harmless.
  recycleThread().destroy();
  EXPECT_EQ(recycleThread().get(), nullptr);
  EXPECT_EQ(journal.ids().back(), 5);
  EXPECT_EQ(threads.back(), Thread::currentThreadId());

  // Without the thread an object is deleted at once, in the caller.
  TraceTap traces;
  recycle(new Doomed(6, journal, threads));
  EXPECT_EQ(journal.ids().back(), 6);
  // The post fails and leaves one trace, but the object is deleted all the same and does not leak.
  EXPECT_EQ(traces.count("Event\tpost\tcan't launch thread"), 1);
}

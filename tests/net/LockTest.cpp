/*
 * Exercises the semaphore, the reentrant shared and exclusive mutex, the scope guards and the null
 * check. Calls expected to block are posted to a Worker, because a hold belongs to the thread that
 * took it and the test thread must stay free to release. After post(), settle() gives the job 50
 * ms to reach its wait and isPending() shows it has not returned; once the blocking hold or count
 * changes, finishes() allows it 20 s.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Mutex.h"
#include "net/base/Semaphore.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/UnlockGuard.h"
#include "tests/net/NetTestSupport.h"

using nettest::finishes;
using nettest::isPending;
using nettest::settle;
using nettest::Worker;
using xnf::base::EMutex;
using xnf::base::ESemaphore;
using xnf::base::Lockable;
using xnf::base::Mutex;
using xnf::base::Semaphore;

TEST(Semaphore, AReleaseAtTheMaximumChangesNothing) {
  Semaphore semaphore(0, 2);
  // The count goes 1, 2, 2: the third release is dropped without an error, so exactly two waits
  // succeed below.
  for (int i = 0; i < 3; ++i) semaphore.release();
  EXPECT_TRUE(semaphore.tryWait(0));
  EXPECT_TRUE(semaphore.tryWait(0));
  EXPECT_FALSE(semaphore.tryWait(0));
  // On an empty semaphore wait() reports the timeout by throwing, where tryWait() returns false.
  EXPECT_THROW(semaphore.wait(0), ESemaphore);
  EXPECT_FALSE(semaphore.tryWait(10));
}

TEST(Semaphore, CountsThatMakeNoSemaphoreThrow) {
  struct Case {
    std::int32_t initial;
    std::int32_t maximum;
  };
  // Each pair breaks one rule: a maximum of zero, a negative initial count, an initial count above
  // the maximum.
  for (const Case& c : {Case{0, 0}, Case{-1, 2}, Case{3, 2}}) {
    EXPECT_THROW(Semaphore(c.initial, c.maximum), ESemaphore) << c.initial << "/" << c.maximum;
  }
  Semaphore full(2, 2);
  EXPECT_TRUE(full.tryWait(0));
}

TEST(Semaphore, AWaitWithoutLimitEndsWithAReleaseFromAnotherThread) {
  Semaphore semaphore(0, 1);
  // Declared after the semaphore, so its destructor joins the thread while the semaphore still
  // exists.
  Worker waiter;
  auto waited = waiter.post([&] { semaphore.wait(Semaphore::kInfinite); });
  settle();
  EXPECT_TRUE(isPending(waited));
  semaphore.release();
  EXPECT_TRUE(finishes(waited));
}

TEST(Mutex, SharedHoldersRunTogetherAndTheLastReleaseAdmitsTheExclusiveLocker) {
  Mutex mutex;
  Worker a, b, c, d, writer;
  // Each holder takes the lock shared and returns while the others hold it.
  ASSERT_TRUE(a.run([&] { mutex.lockShared(); }));  // takes it for the group
  ASSERT_TRUE(b.run([&] { mutex.lockShared(); }));
  ASSERT_TRUE(c.run([&] { mutex.lockShared(); }));

  auto locked = writer.post([&] { mutex.lock(); });
  settle();
  EXPECT_TRUE(isPending(locked));
  // Joining a holding group never blocks, even with an exclusive locker waiting.
  ASSERT_TRUE(d.run([&] { mutex.lockShared(); }));

  // Four holds are out. These three releases, beginning with the thread that took the lock for the
  // group, leave only c's, so the writer must go on waiting.
  ASSERT_TRUE(a.run([&] { mutex.unlockShared(); }));
  ASSERT_TRUE(d.run([&] { mutex.unlockShared(); }));
  ASSERT_TRUE(b.run([&] { mutex.unlockShared(); }));
  settle();
  EXPECT_TRUE(isPending(locked));
  ASSERT_TRUE(c.run([&] { mutex.unlockShared(); }));  // not the thread that took it for the group
  EXPECT_TRUE(finishes(locked));

  auto shared = a.post([&] { mutex.lockShared(); });
  settle();
  EXPECT_TRUE(isPending(shared));
  ASSERT_TRUE(writer.run([&] { mutex.unlock(); }));
  EXPECT_TRUE(finishes(shared));
  ASSERT_TRUE(a.run([&] { mutex.unlockShared(); }));
}

TEST(Mutex, AnExclusiveHolderTakesItAgainWithoutLettingOthersIn) {
  Mutex mutex;
  Worker other;
  mutex.lock();
  auto shared = other.post([&] { mutex.lockShared(); });
  settle();  // the other thread now waits for the exclusive hold to end
  EXPECT_TRUE(isPending(shared));

  mutex.lock();
  mutex.lockShared();  // nested: neither blocks nor admits the waiting thread
  // The exclusive holds go first, leaving this thread's shared one. That does not turn the lock
  // into a shared one open to others: the waiting thread gets in only after the last hold is
  // released.
  mutex.unlock();
  mutex.unlock();
  settle();
  EXPECT_TRUE(isPending(shared));
  mutex.unlockShared();
  EXPECT_TRUE(finishes(shared));

  // The shared holder now keeps the exclusive locker out.
  Worker writer;
  auto locked = writer.post([&] { mutex.lock(); });
  settle();
  EXPECT_TRUE(isPending(locked));
  ASSERT_TRUE(other.run([&] { mutex.unlockShared(); }));
  EXPECT_TRUE(finishes(locked));
  ASSERT_TRUE(writer.run([&] { mutex.unlock(); }));
}

TEST(Mutex, ReleasingAHoldThatTheThreadDoesNotHaveThrows) {
  Mutex mutex;
  EXPECT_THROW(mutex.unlock(), EMutex);
  EXPECT_THROW(mutex.unlockShared(), EMutex);

  mutex.lock();
  Worker other;
  // The throws are checked inside the job because run() only tells that it ended; an exception
  // leaving it would stay unread in the future.
  ASSERT_TRUE(other.run([&] {
    EXPECT_THROW(mutex.unlock(), EMutex);
    EXPECT_THROW(mutex.unlockShared(), EMutex);
  }));
  // Still held: another locker waits.
  auto locked = other.post([&] { mutex.lock(); });
  settle();
  EXPECT_TRUE(isPending(locked));
  mutex.unlock();
  EXPECT_TRUE(finishes(locked));
  ASSERT_TRUE(other.run([&] { mutex.unlock(); }));
}

namespace {

// Never blocks, so a guard that makes the wrong calls shows up as a different string and not as a
// hang.
class RecordingLock : public Lockable {
 public:
  void lockShared() override { calls += "lockShared "; }
  void lock() override { calls += "lock "; }
  void unlockShared() override { calls += "unlockShared "; }
  void unlock() override { calls += "unlock "; }
  std::string calls;
};

}  // namespace

TEST(Guards, EachGuardPairsItsCalls) {
  RecordingLock lock;
  {
    xnf::base::LockGuard exclusive(lock);
    // The bar marks the guard's body, separating what its constructor called from what its
    // destructor calls.
    lock.calls += "| ";
    {
      xnf::base::UnlockGuard open(lock);
      lock.calls += "| ";
    }
  }
  {
    xnf::base::SharedLockGuard shared(lock);
    lock.calls += "| ";
  }
  EXPECT_EQ(lock.calls, "lock | unlock | lock unlock lockShared | unlockShared ");
}

TEST(Guards, UnlockGuardLetsAnotherThreadInDuringAWait) {
  Mutex mutex;
  Worker other;
  // Declared after the worker, so the mutex is released before the worker's destructor joins its
  // thread.
  xnf::base::LockGuard held(mutex);
  std::future<void> entered;
  {
    xnf::base::UnlockGuard open(mutex);
    entered = other.post([&] {
      xnf::base::LockGuard inner(mutex);
    });
    // Must be waited for inside this block, since the end of the block takes the mutex back.
    EXPECT_TRUE(finishes(entered));
  }
}

TEST(CheckPointer, NullThrowsAndAnythingElsePassesThrough) {
  int value = 3;
  EXPECT_EQ(xnf::base::checkPointer(&value), &value);
  int* none = nullptr;
  EXPECT_THROW(xnf::base::checkPointer(none), xnf::base::ENullPtr);
}

/// @brief The lock of an event queue: held for a few pointer moves, it spins briefly before sleeping.
#include "net/base/QueueLock.h"

#include <cerrno>
#include <ctime>

namespace xnf::base {

// Wraps a pthread mutex and the conditions that sleep on it. A wait gives up the mutex and goes to
// sleep as one step, so a change made under the lock cannot slip in unnoticed between the waiter's
// test and its sleep.
QueueLock::QueueLock() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&m_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

QueueLock::~QueueLock() { pthread_mutex_destroy(&m_mutex); }

void QueueLock::lock() { pthread_mutex_lock(&m_mutex); }

void QueueLock::unlock() { pthread_mutex_unlock(&m_mutex); }

QueueLock::Condition::Condition() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Time-outs must not follow changes of the wall clock.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&m_condition, &attributes);
  pthread_condattr_destroy(&attributes);
}

QueueLock::Condition::~Condition() { pthread_cond_destroy(&m_condition); }

void QueueLock::Condition::wait(QueueLock& lock) { pthread_cond_wait(&m_condition, &lock.m_mutex); }

bool QueueLock::Condition::waitFor(QueueLock& lock, std::uint32_t ms) {
  timespec deadline{};
  // The deadline is absolute, so it must be read from the same clock the constructor gave the
  // condition.
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // One carry is enough: 1500 ms from 10.7 s gives 11 s and 1200000000 ns, which becomes 12.2 s.
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  // A wake-up without a notify also returns true, so the caller tests its own state again.
  return pthread_cond_timedwait(&m_condition, &lock.m_mutex, &deadline) != ETIMEDOUT;
}

void QueueLock::Condition::notifyOne() { pthread_cond_signal(&m_condition); }

void QueueLock::Condition::notifyAll() { pthread_cond_broadcast(&m_condition); }

}  // namespace xnf::base

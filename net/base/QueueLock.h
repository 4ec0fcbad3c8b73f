/// @brief The lock of an event queue: held for a few pointer moves, it spins briefly before sleeping.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace xnf::base {

/// Posters and the event thread take it for a handful of instructions, many
/// times a second: a thread that finds it held spins a little (the system's
/// adaptive mutex) instead of going to sleep at once, which under load cost
/// a sleep and a wake-up system call per task. Usable with std::unique_lock.
class QueueLock {
 public:
  QueueLock();
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  ~QueueLock();

  void lock();
  void unlock();

  /// A condition waited for under the lock, on the monotonic clock.
  class Condition {
   public:
    Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;
    ~Condition();

    /// Called with the lock held; returns with it held.
    void wait(QueueLock& lock);
    /// The same, for ms milliseconds at most; false on a time-out.
    bool waitFor(QueueLock& lock, std::uint32_t ms);
    void notifyOne();
    void notifyAll();

   private:
    pthread_cond_t m_condition;
  };

 private:
  pthread_mutex_t m_mutex;
};

}  // namespace xnf::base

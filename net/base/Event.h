/// @brief An event thread: runs, one at a time, the tasks posted to its bounded priority queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "net/base/EventQueue.h"
#include "net/base/EventTask.h"
#include "net/base/QueueLock.h"
#include "net/base/String.h"
#include "net/base/Thread.h"

namespace xnf::base {

/// The thread starts at the first post or send, ends when its loop takes a
/// wake-up with nothing queued, and starts again at the next post; quit
/// stops it for good. A framework exception thrown by a task is dropped
/// wherever the task runs; other exceptions end the thread.
///
/// Any thread may post, send or tryPost. When the thread cannot run (after
/// quit) the task runs at once in the caller, with a trace.
class Event : public Thread {
 public:
  /// How long a poster waits for room in a full queue before it queues past
  /// the capacity anyway.
  static constexpr std::uint32_t kPostTimeoutMs = 5000;
  /// How long a sender waits before it takes a still-queued task back.
  static constexpr std::uint32_t kSendTimeoutMs = 30000;

  Event(const String& name, std::uint32_t capacity);
  /// quit, then the queue and the thread.
  ~Event() override;

  /// Queues the task, which then belongs to the queue; null only wakes the
  /// thread. On a full queue a poster other than the event thread waits up
  /// to the post time-out for room, then queues past the capacity with a
  /// trace; the event thread itself never waits. EThread from the start of
  /// the thread reaches the caller; the task is then deleted without running.
  void post(EventTask* task);
  /// As post, but a full queue takes the task past its capacity at once: for
  /// a poster the event thread may itself be waiting for (the program's
  /// user-interface thread, which the thread's tasks send to), which must
  /// therefore never wait for room.
  void postWithoutWaiting(EventTask* task);
  /// Runs the task on the event thread and returns when it has run; from the
  /// event thread itself it runs at once. After the send time-out a task
  /// still queued is taken back and run in the caller; one the thread has
  /// already taken is waited for without limit: a task never runs twice.
  void send(EventTask& task);
  /// Deletes the task when the queue is full; otherwise queues it with
  /// priority 1. Never waits.
  void tryPost(EventTask* task);
  /// Stops the thread for good, lets blocked posters go and runs what is
  /// left in the calling thread, in queue order. Called by the owner only.
  void quit();

  /// Replaces the two waits above (tests use short ones).
  void setTimeouts(std::uint32_t postMs, std::uint32_t sendMs);

  std::uint32_t getCount();
  std::uint32_t getCapacity() const { return m_queue.capacity(); }
  bool isStopped();
  /// True on the thread of any event loop: work there must never wait on
  /// the network, since every task queued behind it waits too.
  static bool onEventThread();

 protected:
  void body() override;

 private:
  enum class WhenFull { wait, pass, drop };

  void enqueue(EventTask* task, const char* method, WhenFull whenFull);
  void startThread();
  /// One wait, with the lock held, until blocked posters are let go, the
  /// thread is stopped or the time has passed.
  void waitForRoom(std::chrono::steady_clock::duration left);
  /// After a task left the queue: lets blocked posters go once the queue
  /// has drained to the room mark.
  void madeRoomLocked();
  void letPostersGoLocked();
  static void runTask(EventTask* task);
  static void executeDroppingErrors(EventTask& task);

  QueueLock m_lock;  // guards everything below but the time-outs
  // The wake-up count lives under the queue's own lock, so that taking a
  // wake-up, finding the queue empty and deciding to leave are one step: a
  // post can never slip in between and be left with no thread to run it.
  QueueLock::Condition m_wake;
  QueueLock::Condition m_room;
  EventQueue m_queue;
  std::uint32_t m_wakes = 0;
  bool m_takerWaiting = false;
  // Blocked posters are let go together, once a quarter of the queue is
  // free again, rather than one per task taken: waking a poster for every
  // single slot costs the event thread a system call per task under load.
  // Below a capacity of 8 this is the first free slot.
  const std::uint32_t m_roomMark;
  std::uint32_t m_blockedPosters = 0;  // waiting for room and not yet let go
  std::uint32_t m_roomRound = 0;       // changes each time they are let go
  bool m_looping = false;  // a loop runs, or is being started
  bool m_stopped = false;  // set by quit, never cleared

  std::mutex m_startLock;  // one start (or the final join) at a time
  std::atomic<std::uint32_t> m_postTimeoutMs{kPostTimeoutMs};
  std::atomic<std::uint32_t> m_sendTimeoutMs{kSendTimeoutMs};
};

}  // namespace xnf::base

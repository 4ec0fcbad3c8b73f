/// @brief An event thread: runs, one at a time, the tasks posted to its bounded priority queue.
#include "net/base/Event.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <mutex>

#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/TimedWait.h"

namespace xnf::base {

/// The signal a sender waits on until its task has run.
class EventTask::Completion {
 public:
  void signal() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_done = true;
    m_signalled.notify_all();
  }

  /// False when the time passed first.
  bool wait(std::uint32_t ms) {
    std::unique_lock<std::mutex> guard(m_lock);
    return waitUpTo(m_signalled, guard, ms, [this] { return m_done; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_signalled;
  bool m_done = false;
};

Event::Event(const String& name, std::uint32_t capacity)
    : Thread(name), m_queue(capacity), m_roomMark(capacity - std::max<std::uint32_t>(1, capacity / 4)) {}

Event::~Event() { quit(); }

void Event::setTimeouts(std::uint32_t postMs, std::uint32_t sendMs) {
  m_postTimeoutMs = postMs;
  m_sendTimeoutMs = sendMs;
}

std::uint32_t Event::getCount() {
  std::lock_guard<QueueLock> guard(m_lock);
  return m_queue.count();
}

bool Event::isStopped() {
  std::lock_guard<QueueLock> guard(m_lock);
  return m_stopped;
}

void Event::post(EventTask* task) { enqueue(task, "post", WhenFull::wait); }

void Event::postWithoutWaiting(EventTask* task) { enqueue(task, "post", WhenFull::pass); }

void Event::tryPost(EventTask* task) {
  if (task == nullptr) return;
  task->setPriority(EventTask::kLowPriority);
  enqueue(task, "post", WhenFull::drop);
}

void Event::enqueue(EventTask* task, const char* method, WhenFull whenFull) {
  const bool posted = task == nullptr || !task->m_completion;
  std::unique_lock<QueueLock> guard(m_lock);
  // Set at the first wait for room: a poster waits at most this long in all,
  // and goes past the capacity only once it has passed.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  for (;;) {
    if (m_stopped) {
      guard.unlock();
      Log::trace("Event", method, "can't launch thread");
      if (task != nullptr) runTask(task);
      return;
    }
    if (!m_looping) {
      // This caller starts the loop; others queue behind it meanwhile.
      m_looping = true;
      guard.unlock();
      try {
        startThread();
      } catch (...) {
        guard.lock();
        m_looping = false;
        guard.unlock();
        if (posted) delete task;
        throw;
      }
      guard.lock();
      continue;
    }
    if (task != nullptr && m_queue.isFull()) {
      if (whenFull == WhenFull::drop) {
        guard.unlock();
        delete task;
        return;
      }
      if (whenFull == WhenFull::wait && !isCurrentThread()) {
        const auto now = std::chrono::steady_clock::now();
        if (!deadline) deadline = now + std::chrono::milliseconds(m_postTimeoutMs.load());
        if (now < *deadline) {
          waitForRoom(*deadline - now);
          continue;  // let go, timed out or stopped: look again
        }
      }
    }
    break;
  }
  const bool pastCapacity = task != nullptr && m_queue.isFull();
  if (task != nullptr) m_queue.insert(task);
  ++m_wakes;
  const bool wakeTaker = m_takerWaiting;
  m_takerWaiting = false;
  guard.unlock();
  if (wakeTaker) m_wake.notifyOne();
  // Queues may grow past their capacity by design (producers are slowed,
  // never refused); say so each time it happens.
  if (pastCapacity) Log::trace("Event", method, getName() + " queue full, task queued past its capacity");
}

void Event::waitForRoom(std::chrono::steady_clock::duration left) {
  const std::uint32_t round = m_roomRound;
  ++m_blockedPosters;
  m_room.waitFor(m_lock, static_cast<std::uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  if (m_roomRound == round) --m_blockedPosters;  // not let go (a time-out or a spurious wake)
}

void Event::startThread() {
  std::lock_guard<std::mutex> start(m_startLock);
  {
    // quit may have come between the decision to start and here.
    std::lock_guard<QueueLock> guard(m_lock);
    if (m_stopped) return;
  }
  join();  // the previous loop has left: wait until its body has returned
  run();
}

void Event::send(EventTask& task) {
  if (isStopped()) {
    Log::trace("Event", "send", "can't launch thread");
    executeDroppingErrors(task);
    return;
  }
  if (isCurrentThread()) {
    executeDroppingErrors(task);
    return;
  }
  const auto completion = std::make_shared<EventTask::Completion>();
  task.m_completion = completion;
  try {
    enqueue(&task, "send", WhenFull::wait);
  } catch (...) {
    task.m_completion.reset();
    throw;
  }
  if (completion->wait(m_sendTimeoutMs)) {
    task.m_completion.reset();
    return;
  }
  Log::trace("Event", "send", "Warning timeout");
  bool stillQueued = false;
  {
    std::lock_guard<QueueLock> guard(m_lock);
    stillQueued = task.m_queued;
    if (stillQueued) {
      m_queue.remove(&task);
      --m_wakes;
      madeRoomLocked();
    }
  }
  if (stillQueued) {
    task.m_completion.reset();
    executeDroppingErrors(task);
    return;
  }
  completion->wait(kWaitForever);
  task.m_completion.reset();
}

void Event::quit() {
  {
    std::lock_guard<QueueLock> guard(m_lock);
    m_stopped = true;
    if (m_looping) {
      // The loop ends after the task it takes next, if any.
      m_looping = false;
      ++m_wakes;
      m_wake.notifyOne();
    }
  }
  {
    std::lock_guard<std::mutex> start(m_startLock);
    join();
  }
  {
    std::lock_guard<QueueLock> guard(m_lock);
    letPostersGoLocked();  // they see the stop and run their tasks themselves
  }
  for (;;) {
    EventTask* task = nullptr;
    {
      std::lock_guard<QueueLock> guard(m_lock);
      task = m_queue.takeHead();
    }
    if (task == nullptr) break;
    Log::trace("Event", "quit", "some event are not executed");
    runTask(task);
  }
}

namespace {

/// Set on the threads of event loops.
thread_local bool t_onEventThread = false;

}  // namespace

bool Event::onEventThread() { return t_onEventThread; }

void Event::body() {
  t_onEventThread = true;
  std::unique_lock<QueueLock> guard(m_lock);
  try {
    while (m_looping) {
      while (m_wakes == 0) {
        m_takerWaiting = true;
        m_wake.wait(m_lock);
      }
      m_takerWaiting = false;
      --m_wakes;
      EventTask* task = m_queue.takeHead();
      if (task == nullptr) break;  // nothing queued, under the lock: leave
      madeRoomLocked();
      guard.unlock();
      runTask(task);
      guard.lock();
    }
  } catch (...) {
    // Not a framework exception: the thread ends, and the next post starts
    // a new one.
    if (!guard.owns_lock()) guard.lock();
    m_looping = false;
    throw;
  }
  m_looping = false;
}

void Event::madeRoomLocked() {
  if (m_blockedPosters > 0 && m_queue.count() <= m_roomMark) letPostersGoLocked();
}

void Event::letPostersGoLocked() {
  ++m_roomRound;
  m_blockedPosters = 0;
  m_room.notifyAll();
}

void Event::executeDroppingErrors(EventTask& task) {
  try {
    task.execute();
  } catch (const Exception&) {
    // A failing task never stops its thread.
  }
}

void Event::runTask(EventTask* task) {
  // A sent task is its sender's: signal it, never touch it afterwards. A
  // posted one is deleted. Both also when execute throws something that is
  // not a framework exception, so that no sender waits for ever.
  struct Finish {
    EventTask* task;
    ~Finish() {
      const std::shared_ptr<EventTask::Completion> completion = task->m_completion;
      if (completion) {
        completion->signal();
      } else {
        delete task;
      }
    }
  } finish{task};
  executeDroppingErrors(*task);
}

}  // namespace xnf::base

/// @brief ThreadDispatcher: a task queue and the thread that drains it.
#include "platform/ThreadDispatcher.h"

#include "platform/Event.h"

namespace yv {

ThreadDispatcher::ThreadDispatcher(bool queuedNotices) : m_bQueuedNotices(queuedNotices), m_thread([this] { Loop(); }) {}

ThreadDispatcher::~ThreadDispatcher() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_cond.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(m_mutex);
    left.swap(m_tasks);
  }
  left.clear();  // dropped tasks release whoever waits for them
}

bool ThreadDispatcher::IsDispatchThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

void ThreadDispatcher::Dispatch(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;  // the task is destroyed here, releasing its sender
    m_tasks.push_back(std::move(task));
  }
  m_cond.notify_one();
}

void ThreadDispatcher::RunAndWait(const std::function<void()>& task) {
  if (IsDispatchThread()) {
    task();
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
  }
  Event done;
  Dispatch([&] {
    task();
    done.Set();
  });
  done.Wait();
}

void ThreadDispatcher::Loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      m_cond.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
      if (m_tasks.empty()) return;  // stopping, and everything queued ran
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
}

}  // namespace yv

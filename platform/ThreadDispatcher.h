/// @brief A dispatcher that owns one thread and runs queued tasks on it in
/// order: the stand-in for a user-interface thread where there is none.
#pragma once

#include "platform/Messages.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace yv {

class ThreadDispatcher : public Dispatcher {
 public:
  /// With queuedNotices, its receivers take the model's notices through the
  /// base's queue, as the program's user-interface thread does.
  explicit ThreadDispatcher(bool queuedNotices = false);
  /// Stops the thread after the tasks already queued; tasks queued later are
  /// dropped (which releases their senders).
  ~ThreadDispatcher() override;

  bool IsDispatchThread() const override;
  void Dispatch(std::function<void()> task) override;
  bool TakesQueuedNotices() const override { return m_bQueuedNotices; }

  /// Runs a task on the thread and waits for it.
  void RunAndWait(const std::function<void()>& task);

 private:
  void Loop();

  const bool m_bQueuedNotices;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<std::function<void()>> m_tasks;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace yv

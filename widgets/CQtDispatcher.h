/// @brief The dispatcher of the user-interface thread: the receivers of the
/// program's windows run their handlers there.
#pragma once

#include "platform/Messages.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

/// One instance, made on the application's thread right after the
/// QApplication and destroyed before it.
///
/// With the receiver registry this gives the sending rules the model and the
/// peer plug-in rely on: a send from the user-interface thread calls the
/// handler directly (inside a nested event loop such as a modal dialog's
/// too), a send from another thread blocks until the handler has run here,
/// a post is queued. A task that never runs (the dispatcher destroyed while
/// it is queued, or queued afterwards) is destroyed unrun, which releases a
/// waiting sender with 0 and hands a posted message to its unhandled-message
/// handler.
class CQtDispatcher : public yv::Dispatcher {
 public:
  CQtDispatcher();
  ~CQtDispatcher() override;
  CQtDispatcher(const CQtDispatcher&) = delete;
  CQtDispatcher& operator=(const CQtDispatcher&) = delete;

  /// The living instance, or null.
  static CQtDispatcher* Instance();

  bool IsDispatchThread() const override;
  void Dispatch(std::function<void()> task) override;
  /// The model's notices from workers and the peer plug-in come through
  /// their base's queue: no sender waits for this thread.
  bool TakesQueuedNotices() const override { return true; }

 private:
  std::thread::id m_thread;
  std::mutex m_mutex;  // held while a task is queued, so the context cannot go away meanwhile
  bool m_stopped = false;
  std::unique_ptr<QObject> m_context;
};

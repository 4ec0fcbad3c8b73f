/// @brief CQtDispatcher: tasks queued to a context object of the
/// user-interface thread.
#include "widgets/CQtDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>

namespace {
std::atomic<CQtDispatcher*> g_instance{nullptr};
}

CQtDispatcher::CQtDispatcher() : m_thread(std::this_thread::get_id()), m_context(std::make_unique<QObject>()) {
  g_instance = this;
}

CQtDispatcher::~CQtDispatcher() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  CQtDispatcher* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
  // Destroying the context removes the tasks still queued to it; each is
  // destroyed unrun. Outside the lock: what that releases may dispatch again.
  m_context.reset();
}

CQtDispatcher* CQtDispatcher::Instance() { return g_instance; }

bool CQtDispatcher::IsDispatchThread() const { return std::this_thread::get_id() == m_thread; }

void CQtDispatcher::Dispatch(std::function<void()> task) {
  std::unique_lock lock(m_mutex);
  if (m_stopped) {
    lock.unlock();
    return;  // the task is destroyed here, unrun
  }
  QMetaObject::invokeMethod(m_context.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

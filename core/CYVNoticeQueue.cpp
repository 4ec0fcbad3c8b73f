/// @brief CYVNoticeQueue: queueing, delivery on the window's thread, dropping.
#include "core/CYVNoticeQueue.h"

#include "core/CYVItem.h"
#include "platform/Messages.h"

#include <chrono>
#include <utility>
#include <vector>

namespace {

bool CarriesText(UINT msg) {
  switch (msg) {
    case WM_YV_LOG_TEXT:
    case WM_YV_STATUS_TEXT:
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE: return true;
    default: return false;
  }
}

// Which parameters name items of the base: 1 wParam, 2 lParam.
int ItemsNamed(UINT msg) {
  switch (msg) {
    case WM_YV_ITEM_ADDED:
    case WM_YV_QUERY_STOPPED:
    case WM_YV_CATEGORY_UPDATE: return 1;
    case WM_YV_SON_ATTACHED:
    case WM_YV_SON_DETACHED:
    case WM_YV_DOCUMENT_INSERTED:
    case WM_YV_QUERY_ALERT: return 1 | 2;
    default: return 0;
  }
}

// The deliveries a thread's CBatch holds back, asked for when it goes.
struct CHeldDeliveries {
  int depth = 0;
  std::vector<std::pair<std::shared_ptr<CYVNoticeQueue>, HWND>> queues;
};
thread_local CHeldDeliveries t_held;

}  // namespace

CYVNoticeQueue::CBatch::CBatch() { ++t_held.depth; }

CYVNoticeQueue::CBatch::~CBatch() {
  if (--t_held.depth > 0) return;
  std::vector<std::pair<std::shared_ptr<CYVNoticeQueue>, HWND>> queues;
  queues.swap(t_held.queues);
  for (auto& [queue, window] : queues) queue->Schedule(window);
}

// The delivery asked of the window's thread; destroyed unrun (the
// dispatcher gone), it tells the queue to ask again next time.
struct CYVNoticeQueue::CDeliveryTask {
  explicit CDeliveryTask(std::shared_ptr<CYVNoticeQueue> q) : queue(std::move(q)) {}
  CDeliveryTask(const CDeliveryTask&) = delete;
  CDeliveryTask& operator=(const CDeliveryTask&) = delete;
  ~CDeliveryTask() {
    if (!ran) queue->Unschedule();
  }
  std::shared_ptr<CYVNoticeQueue> queue;
  bool ran = false;
};

bool CYVNoticeQueue::IsQueued(UINT msg) {
  switch (msg) {
    case WM_YV_LOG_TEXT:
    case WM_YV_STATUS_TEXT:
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE:
    case WM_YV_P2P_CONNECTED:
    case WM_YV_P2P_DISCONNECTED:
    case WM_YV_ITEM_ADDED:
    case WM_YV_SON_ATTACHED:
    case WM_YV_SON_DETACHED:
    case WM_YV_DOCUMENT_INSERTED:
    case WM_YV_QUERY_STOPPED:
    case WM_YV_QUERY_ALERT:
    case WM_YV_CATEGORY_UPDATE:
    case WM_YV_UPDATE_DONE:
    case WM_YV_ITEM_PROGRESS: return true;
    default: return false;
  }
}

void CYVNoticeQueue::Push(CYVWorkSpace* base, HWND window, UINT msg, WPARAM wParam, LPARAM lParam,
                          std::shared_ptr<void> keep) {
  CNotice notice;
  notice.window = window;
  notice.msg = msg;
  notice.wParam = wParam;
  notice.lParam = lParam;
  if (CarriesText(msg) && wParam != 0) {
    notice.hasText = true;
    notice.text = *reinterpret_cast<const std::string*>(wParam);
  }
  notice.keep = std::move(keep);
  // Pinned before the queue's lock is taken: a pin takes the base's.
  const int named = ItemsNamed(msg);
  if ((named & 1) != 0 && wParam != 0) notice.pinW.emplace(base, reinterpret_cast<CYVItem*>(wParam));
  if ((named & 2) != 0 && lParam != 0) notice.pinL.emplace(base, reinterpret_cast<CYVItem*>(lParam));
  bool schedule = false;
  {
    std::lock_guard lock(m_mutex);
    m_notices.push_back(std::move(notice));
    schedule = !std::exchange(m_bScheduled, true);
  }
  if (!schedule) return;
  if (t_held.depth > 0) {
    t_held.queues.emplace_back(shared_from_this(), window);
    return;
  }
  Schedule(window);
}

void CYVNoticeQueue::Schedule(HWND window) {
  auto task = std::make_shared<CDeliveryTask>(shared_from_this());
  if (yv::RunOnWindowThread(window, [task] {
        task->ran = true;
        task->queue->Deliver(false);
      }))
    return;
  // No receiver to take them: what waits would never be handled.
  task->ran = true;
  std::deque<CNotice> gone;
  {
    std::lock_guard lock(m_mutex);
    gone.swap(m_notices);
    m_bScheduled = false;
  }
}

void CYVNoticeQueue::Unschedule() {
  std::lock_guard lock(m_mutex);
  m_bScheduled = false;
}

void CYVNoticeQueue::Deliver(bool all) {
  const auto end = std::chrono::steady_clock::now() + kSlice;
  {
    std::lock_guard lock(m_mutex);
    if (m_bDelivering) return;  // a handler of this very loop asked for it
    m_bDelivering = true;
  }
  for (;;) {
    std::lock_guard deliver(m_deliverMutex);
    std::optional<CNotice> notice;
    HWND later = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_notices.empty()) {
        m_bScheduled = false;
        m_bDelivering = false;
        return;
      }
      if (!all && std::chrono::steady_clock::now() > end) {
        // The window's loop has its turn (its paints, the user's input)
        // after a slice; the notices that came meanwhile wait for it.
        m_bDelivering = false;
        later = m_notices.front().window;
      } else {
        notice.emplace(std::move(m_notices.front()));
        m_notices.pop_front();
      }
    }
    if (later != 0) {
      Schedule(later);
      return;
    }
    const WPARAM wParam = notice->hasText ? reinterpret_cast<WPARAM>(&notice->text) : notice->wParam;
    {
      yv::CDeliveredScope delivered;
      yv::SendMessage(notice->window, notice->msg, wParam, notice->lParam);
    }
    notice.reset();  // its pins go while a Drop elsewhere still waits
  }
}

void CYVNoticeQueue::DropItemNotices() {
  std::lock_guard deliver(m_deliverMutex);
  std::deque<CNotice> gone;
  {
    std::lock_guard lock(m_mutex);
    std::deque<CNotice> kept;
    for (CNotice& notice : m_notices)
      (ItemsNamed(notice.msg) != 0 || notice.keep != nullptr ? gone : kept).push_back(std::move(notice));
    m_notices.swap(kept);
  }
}

bool CYVNoticeQueue::Waiting() const {
  std::lock_guard lock(m_mutex);
  return !m_notices.empty();
}

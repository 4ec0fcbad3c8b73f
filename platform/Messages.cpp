/// @brief The receiver registry and the send, post and broadcast rules.
#include "platform/Messages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace yv {
namespace {

struct SendState;

struct Receiver {
  Dispatcher* dispatcher = nullptr;
  MessageHandler handler;
  // The senders of other threads waiting for this receiver, released with 0
  // when it is unregistered before their turn.
  std::mutex pendingMutex;
  std::vector<std::weak_ptr<SendState>> pending;
};

// One registry per process. It lives in the model library only (the program
// and the plug-ins reach it through that library), so every deliverable sees
// the same handles.
struct Registry {
  std::shared_mutex mutex;
  std::map<WindowId, std::shared_ptr<Receiver>> receivers;
  WindowId next = 1;

  std::mutex namesMutex;
  std::map<std::string, UINT> names;
  UINT nextName = 0xC000;

  std::mutex unhandledMutex;
  std::map<UINT, UnhandledMessageHandler> unhandled;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: senders may run at exit
  return *r;
}

std::shared_ptr<Receiver> find(WindowId window) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  auto it = r.receivers.find(window);
  return it == r.receivers.end() ? nullptr : it->second;
}

// State shared by a blocked sender and the task that runs its handler.
struct SendState {
  std::mutex mutex;
  std::condition_variable done;
  bool started = false;  // the task began on the receiver's thread
  bool finished = false;
  LRESULT result = 0;

  void start() {
    std::lock_guard lock(mutex);
    started = true;
  }
  // The receiver is gone: a sender whose message was not taken yet stops
  // waiting. One whose handler runs (a nested loop destroyed the receiver)
  // waits for it, since the handler may still read what it was sent.
  void abandon() {
    {
      std::lock_guard lock(mutex);
      if (started || finished) return;
      finished = true;
      result = 0;
    }
    done.notify_all();
  }

  void finish(LRESULT value) {
    {
      std::lock_guard lock(mutex);
      if (finished) return;
      finished = true;
      result = value;
    }
    done.notify_all();
  }
  LRESULT wait() {
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return finished; });
    return result;
  }
};

void Unhandled(UINT msg, WPARAM wParam, LPARAM lParam) {
  UnhandledMessageHandler handler;
  {
    Registry& r = registry();
    std::lock_guard lock(r.unhandledMutex);
    auto it = r.unhandled.find(msg);
    if (it != r.unhandled.end()) handler = it->second;
  }
  if (handler) handler(wParam, lParam);
}

// Calls the receiver's handler; a receiver gone by now leaves the message
// unhandled.
LRESULT Deliver(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam, bool reportUnhandled) {
  std::shared_ptr<Receiver> receiver = find(window);
  if (receiver) return receiver->handler(msg, wParam, lParam);
  if (reportUnhandled) Unhandled(msg, wParam, lParam);
  return 0;
}

// The depth of the handlers running on this thread for messages queued
// from other threads.
thread_local int t_queuedDepth = 0;

struct QueuedScope {
  QueuedScope() { ++t_queuedDepth; }
  ~QueuedScope() { --t_queuedDepth; }
  QueuedScope(const QueuedScope&) = delete;
  QueuedScope& operator=(const QueuedScope&) = delete;
};

// A message queued to its receiver's thread. Whatever becomes of the task
// that carries it, the message goes once to its receiver or, when the task
// finds none or is destroyed unrun, to the unhandled-message handler.
struct QueuedMessage {
  QueuedMessage(WindowId w, UINT m, WPARAM wp, LPARAM lp, bool report)
      : window(w), msg(m), wParam(wp), lParam(lp), reportUnhandled(report) {}
  QueuedMessage(const QueuedMessage&) = delete;
  QueuedMessage& operator=(const QueuedMessage&) = delete;
  ~QueuedMessage() {
    if (!delivered && reportUnhandled) Unhandled(msg, wParam, lParam);
  }
  LRESULT Run() {
    delivered = true;
    QueuedScope queued;
    return Deliver(window, msg, wParam, lParam, reportUnhandled);
  }

  WindowId window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool reportUnhandled;
  // Only the task's run and the destruction of its last copy touch it; the
  // shared pointer's count orders them.
  bool delivered = false;
};

// Releases the sender when the task is destroyed without having run.
struct SendGuard {
  explicit SendGuard(std::shared_ptr<SendState> s) : state(std::move(s)) {}
  SendGuard(const SendGuard&) = delete;
  SendGuard& operator=(const SendGuard&) = delete;
  ~SendGuard() { state->finish(0); }
  std::shared_ptr<SendState> state;
};

// SendMessage's rules; a broadcast does not report the receivers it misses
// (nothing that changes hands is broadcast, and another receiver may have it).
LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, bool reportUnhandled) {
  std::shared_ptr<SendState> state;
  {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.receivers.find(window);
    if (it == r.receivers.end()) {
      lock.unlock();
      if (reportUnhandled) Unhandled(msg, wParam, lParam);
      return 0;
    }
    Receiver& receiver = *it->second;
    Dispatcher* dispatcher = receiver.dispatcher;
    if (!dispatcher->IsDispatchThread()) {
      state = std::make_shared<SendState>();
      {
        std::lock_guard pendingLock(receiver.pendingMutex);
        std::erase_if(receiver.pending, [](const std::weak_ptr<SendState>& p) { return p.expired(); });
        receiver.pending.push_back(state);
      }
      auto guard = std::make_shared<SendGuard>(state);
      auto message = std::make_shared<QueuedMessage>(window, msg, wParam, lParam, reportUnhandled);
      // Queued while the registry is held, so the dispatcher cannot go away
      // between the lookup and the queueing.
      dispatcher->Dispatch([guard, message] {
        guard->state->start();
        guard->state->finish(message->Run());
      });
    }
  }
  if (!state) return Deliver(window, msg, wParam, lParam, reportUnhandled);
  return state->wait();
}

// The sends a thread keeps while a CHeldSends lives on it.
struct HeldSend {
  HWND window;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::size_t text;  // index of the copied text, or npos
};
struct HeldState {
  int depth = 0;
  std::vector<HeldSend> sends;
  std::deque<std::string> texts;  // a deque: the copies stay where they are
};
thread_local HeldState t_held;

bool IsTextMessage(UINT msg) {
  switch (msg) {
    case WM_YV_CATEGORIZER_LOG:
    case WM_YV_LOG_TEXT:
    case WM_YV_CONTACT_ONLINE:
    case WM_YV_CONTACT_OFFLINE:
    case WM_YV_STATUS_TEXT: return true;
    default: return false;
  }
}

// True when the send was kept for later.
bool Hold(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (t_held.depth == 0) return false;
  std::size_t text = std::string::npos;
  if (IsTextMessage(msg) && wParam != 0) {
    text = t_held.texts.size();
    t_held.texts.push_back(*reinterpret_cast<const std::string*>(wParam));
  }
  t_held.sends.push_back({window, msg, wParam, lParam, text});
  return true;
}

}  // namespace

CHeldSends::CHeldSends() { ++t_held.depth; }

CHeldSends::~CHeldSends() {
  if (--t_held.depth > 0) return;
  std::vector<HeldSend> sends;
  std::deque<std::string> texts;
  sends.swap(t_held.sends);
  texts.swap(t_held.texts);
  for (const HeldSend& held : sends) {
    WPARAM wParam = held.text != std::string::npos ? reinterpret_cast<WPARAM>(&texts[held.text]) : held.wParam;
    SendMessage(held.window, held.msg, wParam, held.lParam);
  }
}

bool IsDeliveredFromAnotherThread() { return t_queuedDepth > 0; }

CDeliveredScope::CDeliveredScope() { ++t_queuedDepth; }

CDeliveredScope::~CDeliveredScope() { --t_queuedDepth; }

bool QueuesNoticesFor(HWND window) {
  if (window == 0 || window == HWND_BROADCAST) return false;
  std::shared_ptr<Receiver> receiver = find(window);
  return receiver != nullptr && receiver->dispatcher->TakesQueuedNotices() &&
         !receiver->dispatcher->IsDispatchThread();
}

bool RunOnWindowThread(HWND window, std::function<void()> task) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  auto it = window == HWND_BROADCAST ? r.receivers.end() : r.receivers.find(window);
  if (it == r.receivers.end()) return false;
  // Queued while the registry is held, as a send is.
  it->second->dispatcher->Dispatch(std::move(task));
  return true;
}

WindowId RegisterReceiver(Dispatcher& dispatcher, MessageHandler handler) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  if (r.next == HWND_BROADCAST) return 0;  // every identifier was handed out
  WindowId id = r.next++;
  auto receiver = std::make_shared<Receiver>();
  receiver->dispatcher = &dispatcher;
  receiver->handler = std::move(handler);
  r.receivers.emplace(id, std::move(receiver));
  return id;
}

void UnregisterReceiver(WindowId window) {
  std::shared_ptr<Receiver> gone;
  {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.receivers.find(window);
    if (it == r.receivers.end()) return;
    gone = std::move(it->second);
    r.receivers.erase(it);
  }
  // A sender blocked on this receiver must not wait for the user-interface
  // thread to serve its queue again: that thread may be about to wait for
  // the sender's own thread (a plug-in unloaded at exit joins its threads).
  std::vector<std::weak_ptr<SendState>> pending;
  {
    std::lock_guard lock(gone->pendingMutex);
    pending.swap(gone->pending);
  }
  for (const auto& weak : pending) {
    if (auto state = weak.lock()) state->abandon();
  }
}

bool IsReceiver(WindowId window) {
  return window != 0 && find(window) != nullptr;
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Hold(window, msg, wParam, lParam)) return 0;
  if (window == HWND_BROADCAST) {
    BroadcastMessage(msg, wParam, lParam);
    return 0;
  }
  return Send(window, msg, wParam, lParam, true);
}

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = window == HWND_BROADCAST ? r.receivers.end() : r.receivers.find(window);
    if (it != r.receivers.end()) {
      auto message = std::make_shared<QueuedMessage>(window, msg, wParam, lParam, true);
      it->second->dispatcher->Dispatch([message] { message->Run(); });
      return true;
    }
  }
  Unhandled(msg, wParam, lParam);
  return false;
}

void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::vector<WindowId> windows;
  {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto& entry : r.receivers) windows.push_back(entry.first);
  }
  for (WindowId window : windows) Send(window, msg, wParam, lParam, false);
}

void SetUnhandledMessageHandler(UINT msg, UnhandledMessageHandler handler) {
  Registry& r = registry();
  std::lock_guard lock(r.unhandledMutex);
  if (handler)
    r.unhandled[msg] = std::move(handler);
  else
    r.unhandled.erase(msg);
}

UINT RegisterWindowMessage(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  Registry& r = registry();
  std::lock_guard lock(r.namesMutex);
  auto [it, inserted] = r.names.emplace(name, r.nextName);
  if (inserted) {
    if (r.nextName == 0xFFFF) {  // the range is full
      r.names.erase(it);
      return 0;
    }
    ++r.nextName;
  }
  return it->second;
}

}  // namespace yv

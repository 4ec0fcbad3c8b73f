/// @brief The receiver registry and the send, post and broadcast rules.
#include "platform/Messages.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace yv {
namespace {

struct Receiver {
  Dispatcher* dispatcher;
  MessageHandler handler;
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
  bool finished = false;
  LRESULT result = 0;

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
    Dispatcher* dispatcher = it->second->dispatcher;
    if (!dispatcher->IsDispatchThread()) {
      state = std::make_shared<SendState>();
      auto guard = std::make_shared<SendGuard>(state);
      auto message = std::make_shared<QueuedMessage>(window, msg, wParam, lParam, reportUnhandled);
      // Queued while the registry is held, so the dispatcher cannot go away
      // between the lookup and the queueing.
      dispatcher->Dispatch([guard, message] { guard->state->finish(message->Run()); });
    }
  }
  if (!state) return Deliver(window, msg, wParam, lParam, reportUnhandled);
  return state->wait();
}

}  // namespace

WindowId RegisterReceiver(Dispatcher& dispatcher, MessageHandler handler) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  if (r.next == HWND_BROADCAST) return 0;  // every identifier was handed out
  WindowId id = r.next++;
  r.receivers.emplace(id, std::make_shared<Receiver>(Receiver{&dispatcher, std::move(handler)}));
  return id;
}

void UnregisterReceiver(WindowId window) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.receivers.erase(window);
}

bool IsReceiver(WindowId window) {
  return window != 0 && find(window) != nullptr;
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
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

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

// Releases the sender when the task is destroyed without having run.
struct SendGuard {
  explicit SendGuard(std::shared_ptr<SendState> s) : state(std::move(s)) {}
  SendGuard(const SendGuard&) = delete;
  SendGuard& operator=(const SendGuard&) = delete;
  ~SendGuard() { state->finish(0); }
  std::shared_ptr<SendState> state;
};

LRESULT call(WindowId window, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Receiver> receiver = find(window);
  return receiver ? receiver->handler(msg, wParam, lParam) : 0;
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

bool IsReceiver(WindowId window) { return window != 0 && find(window) != nullptr; }

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window == 0) return 0;
  if (window == HWND_BROADCAST) {
    BroadcastMessage(msg, wParam, lParam);
    return 0;
  }
  std::shared_ptr<SendState> state;
  {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.receivers.find(window);
    if (it == r.receivers.end()) return 0;
    Dispatcher* dispatcher = it->second->dispatcher;
    if (!dispatcher->IsDispatchThread()) {
      state = std::make_shared<SendState>();
      auto guard = std::make_shared<SendGuard>(state);
      // Queued while the registry is held, so the dispatcher cannot go away
      // between the lookup and the queueing.
      dispatcher->Dispatch([guard, window, msg, wParam, lParam] {
        guard->state->finish(call(window, msg, wParam, lParam));
      });
    }
  }
  if (!state) return call(window, msg, wParam, lParam);
  return state->wait();
}

bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (window == 0 || window == HWND_BROADCAST) return false;
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  auto it = r.receivers.find(window);
  if (it == r.receivers.end()) return false;
  it->second->dispatcher->Dispatch([window, msg, wParam, lParam] { call(window, msg, wParam, lParam); });
  return true;
}

void BroadcastMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  std::vector<WindowId> windows;
  {
    Registry& r = registry();
    std::shared_lock lock(r.mutex);
    for (const auto& entry : r.receivers) windows.push_back(entry.first);
  }
  for (WindowId window : windows) SendMessage(window, msg, wParam, lParam);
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

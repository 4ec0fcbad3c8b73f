/// @brief The framework's process-wide objects: made in a fixed order, destroyed by an explicit shut-down.
#include "net/base/ProcessObjects.h"

#include "net/base/TaskMemory.h"

#include <mutex>

#include "net/base/CallbackThread.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/MultiTimer.h"
#include "net/base/Ping.h"
#include "net/base/Pong.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "net/base/SocketUDP.h"
#include "net/base/User.h"

namespace xnf::base {

namespace {

constinit std::mutex g_lock;
bool g_started = false;

/// The objects kept to the end of the process, in the order they were made
/// (a fixed table: nothing here may be destroyed when the process ends).
struct Kept {
  void* object;
  void (*destroy)(void*);
};
constexpr int kMaxKept = 32;
constinit std::mutex g_keptLock;
Kept g_kept[kMaxKept] = {};
int g_keptCount = 0;

}  // namespace

void ProcessObjects::startup() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_started) return;
  Log::instance();
  Ping::instance();
  Pong::instance();
  emptyUser();
  Socket::getProxy();
  Socket::getMutex();
  try {
    Socket::init();
  } catch (const Exception&) {
    // Every socket then raises ESocketNotInitialised.
  }
  defaultLocalPeer();
  recycleThread().create();
  callbackThread().create();
  MultiTimer::instance().create();
  g_started = true;
}

void ProcessObjects::shutdown() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_started) return;
  g_started = false;
  // Every thread blocked in a socket call returns, and none starts another.
  Socket::shutdownAll();
  Socket::cancelAll();
  if (MultiTimer* const timer = MultiTimer::instance().get()) timer->stop();
  // "recycle" first: what "callback" still runs may hand objects to it,
  // which a stopped thread then deletes at once in the caller.
  if (Event* const recycling = recycleThread().get()) recycling->quit();
  if (Event* const callback = callbackThread().get()) callback->quit();
  MultiTimer::instance().destroy();
  callbackThread().destroy();
  recycleThread().destroy();
  Socket::release();
  Socket::resetProxy();
  TaskMemory::releaseFree();
}

void ProcessObjects::enlist(void* object, void (*destroy)(void*)) {
  std::lock_guard<std::mutex> guard(g_keptLock);
  // Past the table an object is kept without being freed at release.
  if (g_keptCount < kMaxKept) g_kept[g_keptCount++] = Kept{object, destroy};
}

void ProcessObjects::release() {
  std::lock_guard<std::mutex> guard(g_keptLock);
  while (g_keptCount > 0) {
    const Kept kept = g_kept[--g_keptCount];
    kept.destroy(kept.object);
  }
}

bool ProcessObjects::isStarted() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_started;
}

}  // namespace xnf::base

/// @brief The framework's lock: re-entrant exclusive holders, a shared group.
#include "net/base/Mutex.h"

#include "net/base/Exception.h"

namespace xnf::base {

void Mutex::lockShared() {
  std::unique_lock<std::mutex> guard(m_monitor);
  const std::thread::id self = std::this_thread::get_id();
  // A free lock has the default id, which equals no running thread, so this matches only a real
  // nested hold.
  if (m_owner == self) {
    // Nested inside the caller's exclusive hold: the lock stays exclusive.
    ++m_depth;
    return;
  }
  m_released.wait(guard, [this] { return m_depth == 0; });
  ++m_shared;
}

void Mutex::lock() {
  std::unique_lock<std::mutex> guard(m_monitor);
  const std::thread::id self = std::this_thread::get_id();
  if (m_owner == self) {
    ++m_depth;
    return;
  }
  // There is no upgrade: a thread that calls lock while in the shared group waits for its own
  // hold.
  m_released.wait(guard, [this] { return m_depth == 0 && m_shared == 0; });
  m_owner = self;
  m_depth = 1;
}

void Mutex::unlockShared() {
  std::lock_guard<std::mutex> guard(m_monitor);
  // Nested holds of both kinds share one depth: lock then lockShared gives 2, unlockShared leaves
  // 1, and unlock frees the lock.
  if (m_owner == std::this_thread::get_id()) {
    if (--m_depth == 0) {
      m_owner = std::thread::id();
      m_released.notify_all();
    }
    return;
  }
  if (m_shared == 0) throw EMutex();
  if (--m_shared == 0) m_released.notify_all();
}

void Mutex::unlock() {
  std::lock_guard<std::mutex> guard(m_monitor);
  if (m_owner != std::this_thread::get_id()) throw EMutex();
  if (--m_depth == 0) {
    m_owner = std::thread::id();
    // Wakes all, since several shared lockers may enter together.
    m_released.notify_all();
  }
}

// The answer stays true after the guard ends, as only the caller can change its own ownership.
bool Mutex::isHeldByCurrentThread() {
  std::lock_guard<std::mutex> guard(m_monitor);
  return m_owner == std::this_thread::get_id();
}

}  // namespace xnf::base

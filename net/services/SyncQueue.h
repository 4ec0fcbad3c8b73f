/// @brief A first-in first-out list of pointers with its own lock.
#pragma once

#include <cstdint>
#include <deque>

#include "net/base/LockGuard.h"
#include "net/base/Mutex.h"
#include "net/base/SharedLockGuard.h"

namespace xnf::framework {

/// Holds pointers, owns nothing: whoever pops an entry takes it.
template <class T>
class SyncQueue {
 public:
  SyncQueue() = default;
  SyncQueue(const SyncQueue&) = delete;
  SyncQueue& operator=(const SyncQueue&) = delete;

  void push(T* entry) {
    xnf::base::LockGuard guard(m_lock);
    m_entries.push_back(entry);
  }

  /// The oldest entry; null when the queue is empty (callers pop only what
  /// they pushed, so that is a caller's fault, not a crash).
  T* pop() {
    xnf::base::LockGuard guard(m_lock);
    if (m_entries.empty()) return nullptr;
    T* const entry = m_entries.front();
    m_entries.pop_front();
    return entry;
  }

  std::int32_t size() {
    xnf::base::SharedLockGuard guard(m_lock);
    return static_cast<std::int32_t>(m_entries.size());
  }

 private:
  xnf::base::Mutex m_lock;
  std::deque<T*> m_entries;
};

}  // namespace xnf::framework

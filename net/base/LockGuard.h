/// @brief Takes the lock exclusively for its scope: the common guard of the framework.
#pragma once

#include "net/base/Lockable.h"

namespace xnf::base {

class LockGuard {
 public:
  explicit LockGuard(Lockable& lock) : m_lock(lock) { m_lock.lock(); }
  ~LockGuard() { m_lock.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lockable& m_lock;
};

}  // namespace xnf::base

/// @brief Holds the lock shared for its scope.
#pragma once

#include "net/base/Lockable.h"

namespace xnf::base {

class SharedLockGuard {
 public:
  explicit SharedLockGuard(Lockable& lock) : m_lock(lock) { m_lock.lockShared(); }
  ~SharedLockGuard() { m_lock.unlockShared(); }
  SharedLockGuard(const SharedLockGuard&) = delete;
  SharedLockGuard& operator=(const SharedLockGuard&) = delete;

 private:
  Lockable& m_lock;
};

}  // namespace xnf::base

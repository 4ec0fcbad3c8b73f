/// @brief Releases an exclusive hold for its scope and takes it again at its end.
#pragma once

#include "net/base/Lockable.h"

namespace xnf::base {

/// Used around blocking waits inside a region that holds the lock exclusively.
class UnlockGuard {
 public:
  explicit UnlockGuard(Lockable& lock) : m_lock(lock) { m_lock.unlock(); }
  ~UnlockGuard() { m_lock.lock(); }
  UnlockGuard(const UnlockGuard&) = delete;
  UnlockGuard& operator=(const UnlockGuard&) = delete;

 private:
  Lockable& m_lock;
};

}  // namespace xnf::base

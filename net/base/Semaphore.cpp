/// @brief A counting semaphore with a maximum count.
#include "net/base/Semaphore.h"

#include "net/base/Exception.h"
#include "net/base/TimedWait.h"

namespace xnf::base {

// Keeps a count between 0 and the maximum under one mutex; a wait takes one from it, a release
// gives one back and wakes a waiter.
Semaphore::Semaphore(std::int32_t initialCount, std::int32_t maximumCount)
    : m_count(initialCount), m_maximum(maximumCount) {
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) throw ESemaphore();
}

Semaphore::~Semaphore() = default;

void Semaphore::wait(std::uint32_t ms) {
  if (!tryWait(ms)) throw ESemaphore();
}

bool Semaphore::tryWait(std::uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (!waitUpTo(m_available, guard, ms, [this] { return m_count > 0; })) return false;
  // Still under the lock of the test, so two waiters cannot both take the last count.
  --m_count;
  return true;
}

void Semaphore::release() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // With a maximum of 1, a second release in a row wakes nobody.
    if (m_count >= m_maximum) return;
    ++m_count;
  }
  m_available.notify_one();
}

}  // namespace xnf::base

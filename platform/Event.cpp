/// @brief Event over a mutex and a condition variable.
#include "platform/Event.h"

#include <chrono>

namespace yv {

// Threads block in Wait until Set raises a flag that one mutex guards, so a Set made before the
// Wait still counts.
Event::Event(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet) {}

void Event::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_set = true;
  }
  // Notified after the mutex is released, so a woken waiter need not block on it.
  if (m_manualReset)
    m_cond.notify_all();
  else
    m_cond.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

bool Event::Wait(std::int64_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return m_set; };
  if (timeoutMs < 0)
    m_cond.wait(lock, ready);
  else if (!m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
    return false;
  // Cleared under the same lock, so one waiter takes each auto-reset Set.
  if (!m_manualReset) m_set = false;
  return true;
}

}  // namespace yv

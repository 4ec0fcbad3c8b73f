/// @brief The wake-up count of a consumer thread: no signal is ever lost.
#include "net/base/WaitCounter.h"

namespace xnf::base {

void WaitCounter::signal() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_count;
  m_signalled.notify_one();
}

void WaitCounter::wait() { wait(kInfinite); }

bool WaitCounter::wait(std::uint32_t ms) {
  std::unique_lock<std::mutex> guard(m_lock);
  return takeLocked(guard, ms);
}

std::uint32_t WaitCounter::count() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_count;
}

bool WaitCounter::takeLocked(std::unique_lock<std::mutex>& guard, std::uint32_t ms) {
  if (!waitUpTo(m_signalled, guard, ms, [this] { return m_count > 0; })) return false;
  --m_count;
  return true;
}

}  // namespace xnf::base

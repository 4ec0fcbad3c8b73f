/// @brief A wake-up count that also counts the items a queue holds.
#include "net/base/ItemCounter.h"

#include "net/base/Exception.h"

namespace xnf::base {

void ItemCounter::put() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_items;
  ++m_count;
  m_signalled.notify_one();
}

void ItemCounter::take() {
  std::unique_lock<std::mutex> guard(m_lock);
  takeLocked(guard, kInfinite);
  if (m_items == 0) throw EPipe();
  --m_items;
}

std::uint32_t ItemCounter::items() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_items;
}

}  // namespace xnf::base

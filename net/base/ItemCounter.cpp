/// @brief A wake-up count that also counts the items a queue holds.
#include "net/base/ItemCounter.h"

#include <algorithm>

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

bool ItemCounter::tryTake() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_items == 0 || m_count == 0) return false;
  --m_items;
  --m_count;
  return true;
}

void ItemCounter::discard(std::uint32_t count) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A taker may already hold the wake-up of one of these items: it then
  // finds the queue empty and fails, as a take woken for nothing does.
  const std::uint32_t gone = std::min({count, m_items, m_count});
  m_items -= gone;
  m_count -= gone;
}

std::uint32_t ItemCounter::items() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_items;
}

}  // namespace xnf::base

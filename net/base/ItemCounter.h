/// @brief A wake-up count that also counts the items a queue holds.
#pragma once

#include <cstdint>

#include "net/base/WaitCounter.h"

namespace xnf::base {

/// Each put adds an item and one wake-up; signal (inherited) adds a wake-up
/// alone, so that exactly one take fails. Both counts change under one lock.
class ItemCounter : public WaitCounter {
 public:
  ItemCounter() = default;

  /// One more item, and one waiter woken for it.
  void put();
  /// Waits without limit for a wake-up, then takes an item; throws EPipe when
  /// the wake-up came without an item.
  void take();
  /// Takes an item and its wake-up when one is available, without waiting.
  bool tryTake();
  /// Forgets up to count items and their wake-ups, as a queue does when it
  /// is emptied; a wake-up without an item stays.
  void discard(std::uint32_t count);
  std::uint32_t items();

 private:
  std::uint32_t m_items = 0;
};

}  // namespace xnf::base

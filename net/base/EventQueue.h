/// @brief The bounded priority queue of an event thread.
#pragma once

#include <cstdint>

#include "net/base/EventTask.h"

namespace xnf::base {

/// A list of tasks linked through the tasks themselves. It takes no lock:
/// its Event guards it. The capacity is what posters wait for; the list
/// itself may hold more.
class EventQueue {
 public:
  explicit EventQueue(std::uint32_t capacity) : m_capacity(capacity) {}
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  /// Links the task by the insertion rule: walking from the tail, it passes
  /// a queued task only while its priority exceeds that task's priority plus
  /// the free slots plus the tasks already passed. Equal priorities keep
  /// their order, a lower one never passes a higher one, and a higher one
  /// passes lower ones only when the queue is nearly full.
  void insert(EventTask* task);
  /// The head, unlinked, or null when empty.
  EventTask* takeHead();
  /// Unlinks a queued task wherever it is.
  void remove(EventTask* task);

  std::uint32_t count() const { return m_count; }
  std::uint32_t capacity() const { return m_capacity; }
  bool isFull() const { return m_count >= m_capacity; }

 private:
  const std::uint32_t m_capacity;
  std::uint32_t m_count = 0;
  EventTask* m_head = nullptr;
  EventTask* m_tail = nullptr;
};

}  // namespace xnf::base

/// @brief The bounded priority queue of an event thread.
#include "net/base/EventQueue.h"

namespace xnf::base {

void EventQueue::insert(EventTask* task) {
  // 64 bits: a priority near the 32-bit maximum plus the free slots must not wrap.
  std::uint64_t free = m_count < m_capacity ? m_capacity - m_count : 0;
  EventTask* ahead = m_tail;
  while (ahead != nullptr && task->m_priority > ahead->m_priority + free) {
    ++free;
    ahead = ahead->m_ahead;
  }
  task->m_ahead = ahead;
  task->m_behind = ahead != nullptr ? ahead->m_behind : m_head;
  if (ahead != nullptr) {
    ahead->m_behind = task;
  } else {
    m_head = task;
  }
  if (task->m_behind != nullptr) {
    task->m_behind->m_ahead = task;
  } else {
    m_tail = task;
  }
  task->m_queued = true;
  ++m_count;
}

EventTask* EventQueue::takeHead() {
  EventTask* head = m_head;
  if (head != nullptr) remove(head);
  return head;
}

void EventQueue::remove(EventTask* task) {
  if (task->m_ahead != nullptr) {
    task->m_ahead->m_behind = task->m_behind;
  } else {
    m_head = task->m_behind;
  }
  if (task->m_behind != nullptr) {
    task->m_behind->m_ahead = task->m_ahead;
  } else {
    m_tail = task->m_ahead;
  }
  task->m_ahead = nullptr;
  task->m_behind = nullptr;
  task->m_queued = false;
  --m_count;
}

}  // namespace xnf::base

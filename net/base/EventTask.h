/// @brief What an event thread runs: a task with a priority, linked into a queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/base/TaskMemory.h"

namespace xnf::base {

/// Anything queued on an Event. A posted task belongs to the queue until it
/// has run and is then deleted; a sent task stays its sender's.
class EventTask {
 public:
  /// Priority of bound calls.
  static constexpr std::uint32_t kNormalPriority = 100;
  /// Priority of recycle jobs and of tasks handed to Event::tryPost.
  static constexpr std::uint32_t kLowPriority = 1;

  explicit EventTask(std::uint32_t priority = kNormalPriority) : m_priority(priority) {}
  EventTask(const EventTask&) = delete;
  EventTask& operator=(const EventTask&) = delete;
  virtual ~EventTask() = default;

  virtual void execute() = 0;

#if !defined(__SANITIZE_ADDRESS__)
  // Posted tasks are freed on another thread than the one that made them.
  // Sanitizer builds keep the C allocator, which sees each task's lifetime.
  static void* operator new(std::size_t size) { return TaskMemory::allocate(size); }
  static void operator delete(void* task, std::size_t size) { TaskMemory::release(task, size); }
#endif

  /// Larger runs earlier, within the limits of the queue's insertion rule.
  std::uint32_t getPriority() const { return m_priority; }
  void setPriority(std::uint32_t priority) { m_priority = priority; }

 private:
  friend class EventQueue;
  friend class Event;
  class Completion;

  std::uint32_t m_priority;
  EventTask* m_ahead = nullptr;   // toward the head
  EventTask* m_behind = nullptr;  // toward the tail
  bool m_queued = false;
  // Present only while Event::send waits for the task; shared by the sender
  // and the thread that runs the task, so it lives until both are done.
  std::shared_ptr<Completion> m_completion;
};

}  // namespace xnf::base

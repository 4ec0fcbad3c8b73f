/// @brief Deletes objects later, on the process-wide "recycle" event thread.
#pragma once

#include "net/base/Event.h"
#include "net/base/EventTask.h"
#include "net/base/ProcessWide.h"

namespace xnf::base {

/// The job of priority 1 that deletes one object. A framework exception
/// from the object's destructor is dropped.
class RecycleEvent final : public EventTask {
 public:
  template <class T>
  explicit RecycleEvent(T* object)
      : EventTask(kLowPriority), m_object(object), m_delete([](void* doomed) { delete static_cast<T*>(doomed); }) {}

  void execute() override;

 private:
  void* const m_object;
  void (*const m_delete)(void*);
};

/// The "recycle" event thread (capacity 1000): null until created and after
/// destroyed; destroying it runs the deletions still queued in the caller.
ProcessWide<Event>& recycleThread();

/// Hands a deletion to the recycle thread.
void recycle(RecycleEvent* job);

/// Deletes the object later on the "recycle" thread, never on the caller's:
/// objects that run or call back on a thread of their own are handed here
/// instead of being deleted in place. Without a recycle thread (before it is
/// made or after the shut-down) the object is deleted at once in the caller,
/// as a stopped event thread would.
template <class T>
void recycle(T* object) {
  if (object != nullptr) recycle(new RecycleEvent(object));
}

}  // namespace xnf::base

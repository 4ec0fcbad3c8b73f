/// @brief Deletes objects later, on the process-wide "recycle" event thread.
#include "net/base/Recycle.h"

#include "net/base/Exception.h"
#include "net/base/Log.h"

namespace xnf::base {

namespace {

constexpr std::uint32_t kRecycleCapacity = 1000;

Event* makeRecycleThread() { return new Event("recycle", kRecycleCapacity); }

constinit ProcessWide<Event> g_recycleThread(&makeRecycleThread);

}  // namespace

void RecycleEvent::execute() {
  try {
    m_delete(m_object);
  } catch (const Exception&) {
    // A failing destructor must not stop the thread that recycles for everyone.
  }
}

ProcessWide<Event>& recycleThread() { return g_recycleThread; }

void recycle(RecycleEvent* job) {
  if (Event* const thread = g_recycleThread.get()) {
    thread->post(job);
    return;
  }
  Log::trace("Event", "post", "can't launch thread");
  job->execute();
  delete job;
}

}  // namespace xnf::base

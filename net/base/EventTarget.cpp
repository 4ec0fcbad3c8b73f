/// @brief Counts the calls still pending for one object, so that its destruction can wait for them.
#include "net/base/EventTarget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace xnf::base {

// Counts are atomics so that posting and running a bound call take no lock
// of the target; the lock and the condition variable serve only the threads
// that wait (waitPending, close). The counts that posters touch and those
// that the running thread touches sit on cache lines of their own.
struct EventTargetState {
  // One reference for the target while it lives, one per pending call: the
  // pending count is references - 1 until the target goes.
  alignas(64) std::atomic<std::uint32_t> references{1};
  alignas(64) std::atomic<std::uint32_t> running{0};
  std::atomic<bool> closed{false};
  std::atomic<std::uint32_t> waiters{0};
  std::mutex lock;
  std::condition_variable changed;

  void acquire() { ++references; }

  /// Drops one reference; the last one frees the state.
  void release() {
    std::uint32_t before = references.load();
    // While two or more other references remain nobody can be waiting for
    // the count to reach zero: no lock needed.
    while (before > 2) {
      if (references.compare_exchange_weak(before, before - 1)) return;
    }
    {
      // Possibly the last pending call: counted off under the lock, so that a
      // waiter sees it either before its test or through the notification,
      // and nothing here is touched after another thread may free it.
      std::lock_guard<std::mutex> guard(lock);
      before = references.fetch_sub(1);
      if (before == 2) changed.notify_all();
    }
    if (before == 1) delete this;
  }

  void notifyWaiters() {
    if (waiters.load() == 0) return;
    // Taking the lock orders this with a waiter between its test and its wait.
    std::lock_guard<std::mutex> guard(lock);
    changed.notify_all();
  }
};

thread_local EventTarget::PendingCall::Frame* EventTarget::PendingCall::t_innermost = nullptr;

EventTarget::EventTarget(std::uint32_t drainTimeoutMs)
    : m_state(new EventTargetState()), m_drainTimeoutMs(drainTimeoutMs) {}

EventTarget::~EventTarget() {
  waitPending(m_drainTimeoutMs);
  close();
  m_state->release();
}

void EventTarget::addPending() { m_state->acquire(); }

void EventTarget::removePending() { m_state->release(); }

std::uint32_t EventTarget::getPending() const { return m_state->references - 1; }

void EventTarget::waitPending(std::uint32_t ms) {
  EventTargetState& state = *m_state;
  std::unique_lock<std::mutex> guard(state.lock);
  state.changed.wait_for(guard, std::chrono::milliseconds(ms), [&state] { return state.references == 1; });
}

void EventTarget::close() {
  EventTargetState& state = *m_state;
  std::uint32_t own = 0;
  for (const PendingCall::Frame* frame = PendingCall::t_innermost; frame != nullptr; frame = frame->outer) {
    if (frame->state == &state) ++own;
  }
  std::unique_lock<std::mutex> guard(state.lock);
  ++state.waiters;
  state.closed = true;
  // No limit: a call that runs on uses the object, which must outlive it.
  state.changed.wait(guard, [&state, own] { return state.running <= own; });
  --state.waiters;
}

EventTarget::PendingCall::PendingCall(EventTarget& target) : m_state(target.m_state) { m_state->acquire(); }

EventTarget::PendingCall::~PendingCall() { m_state->release(); }

bool EventTarget::PendingCall::enter(Frame& frame) {
  EventTargetState& state = *m_state;
  ++state.running;
  // Counted before the test: a close either sees this call running and
  // waits for it, or this call sees the close and backs out.
  if (state.closed) {
    --state.running;
    state.notifyWaiters();
    return false;
  }
  frame.state = &state;
  frame.outer = t_innermost;
  t_innermost = &frame;
  return true;
}

void EventTarget::PendingCall::leave(Frame& frame) {
  t_innermost = frame.outer;
  --m_state->running;
  m_state->notifyWaiters();
}

}  // namespace xnf::base

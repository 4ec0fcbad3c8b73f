/// @brief RequestEvent: signal, wait, abandon and the answering side's guard.
#include "platform/RequestEvent.h"

#include <chrono>

namespace yv {

RequestEvent::Guard::Guard(RequestEvent* event) : m_pEvent(event) {
  if (m_pEvent) m_pEvent->m_mutex.lock();
}

RequestEvent::Guard::~Guard() {
  if (m_pEvent) m_pEvent->m_mutex.unlock();
}

bool RequestEvent::Guard::Active() const {
  // Needs no lock of its own: the constructor took the mutex and holds it until the destructor.
  return m_pEvent == nullptr || !m_pEvent->m_bAbandoned;
}

void RequestEvent::Guard::Set() {
  if (m_pEvent) m_pEvent->Set();
}

RequestEvent* RequestEvent::Create() {
  return new RequestEvent;
}

void RequestEvent::AddRef() {
  m_nRefs.fetch_add(1, std::memory_order_relaxed);
}

void RequestEvent::Release() {
  // fetch_sub returns the count before the decrement, so 1 means the last reference; acq_rel makes
  // the other holders' earlier writes visible before the delete.
  if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void RequestEvent::Set() {
  std::lock_guard lock(m_mutex);
  if (m_bAbandoned) return;
  m_bSignalled = true;
  m_cond.notify_all();
  if (m_waker) m_waker();
}

void RequestEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_bSignalled = false;
}

bool RequestEvent::Wait(std::int64_t timeoutMs) {
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return m_bSignalled || m_bAbandoned; };
  if (timeoutMs < 0) {
    // Waiting unlocks the recursive mutex by one level only, so a Guard held by this thread would
    // keep setters on other threads out.
    m_cond.wait(lock, ready);
  } else {
    m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  if (m_bAbandoned || !m_bSignalled) return false;
  // Consumes the signal, so one Set lets a single waiter through although notify_all wakes them
  // all.
  m_bSignalled = false;
  return true;
}

void RequestEvent::Abandon() {
  std::lock_guard lock(m_mutex);
  m_bAbandoned = true;
  m_bSignalled = false;
  m_waker = nullptr;
  m_cond.notify_all();
}

bool RequestEvent::IsAbandoned() const {
  std::lock_guard lock(m_mutex);
  return m_bAbandoned;
}

void RequestEvent::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(m_mutex);
  // After Abandon the waker is not stored, so the event keeps nothing it captured.
  if (!m_bAbandoned) m_waker = std::move(waker);
}

}  // namespace yv

/// @brief A timer of the process-wide timer thread that calls a member of its owner at a fixed period.
#include "net/base/ServiceTimer.h"

#include "net/base/LockGuard.h"
#include "net/base/MultiTimer.h"

namespace xnf::base {

ServiceTimer::~ServiceTimer() { stop(); }

MultiTimer* ServiceTimer::timers() const { return m_timers != nullptr ? m_timers : MultiTimer::instance().get(); }

void ServiceTimer::start(std::uint32_t periodMs) {
  MultiTimer* const thread = timers();
  if (thread == nullptr) {
    m_period = periodMs;
    m_running = true;
    return;
  }
  LockGuard guard(thread->clientLock());
  // A running timer leaves the table before its period changes: the timer
  // thread may be checking it at this moment, and the new period measured
  // from the old firing time would make it fire early.
  thread->remove(this);
  m_period = periodMs;
  m_running = true;
  thread->add(this);
}

void ServiceTimer::stop() {
  m_running = false;
  if (MultiTimer* const thread = timers()) {
    LockGuard guard(thread->clientLock());
    thread->remove(this);
  }
}

void ServiceTimer::fire() { m_callback(); }

}  // namespace xnf::base

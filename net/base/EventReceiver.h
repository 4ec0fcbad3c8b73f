/// @brief The three members through which an object receives bound calls.
#pragma once

#include <cstdint>

#include "net/base/Event.h"
#include "net/base/EventTarget.h"

namespace xnf::base {

/// The event thread on which the owner's bound calls run, the owner, and the
/// count of its pending calls. It owns the count, neither the thread nor the
/// owner. Owners embed it and call stop first in their destructors, then
/// stop their timers (ServiceTimer); the receiver itself, destroyed with
/// the owner, waits once more for calls still pending. The services run on
/// the process-wide "callback" thread; the UDP socket gives its own.
template <class Owner>
class EventReceiver {
 public:
  EventReceiver(Owner* owner, Event& event, std::uint32_t drainTimeoutMs = EventTarget::kDrainTimeoutMs)
      : m_event(event), m_owner(owner), m_target(drainTimeoutMs) {}
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;

  Event& getEvent() const { return m_event; }
  Owner* getOwner() const { return m_owner; }
  EventTarget& getTarget() { return m_target; }

  void addPending() { m_target.addPending(); }
  void removePending() { m_target.removePending(); }

  /// Waits up to the drain time-out for the calls posted for the owner.
  /// Then no further call starts: the owner is being destroyed, and a call
  /// still queued is dropped when its thread takes it; one that runs at
  /// this moment is waited for, since it uses the owner.
  void stop() {
    m_target.waitPending(m_target.getDrainTimeout());
    m_target.close();
  }

 private:
  Event& m_event;
  Owner* const m_owner;
  EventTarget m_target;
};

}  // namespace xnf::base

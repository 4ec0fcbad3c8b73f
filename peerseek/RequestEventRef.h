/// @brief One reference to a request event, held by whatever carries the request: a bound call, a request in progress.
#pragma once

#include <utility>

#include "platform/RequestEvent.h"

/// Copying adds a reference, destruction lets one go, so a request's event
/// stays alive exactly as long as something of the plug-in may still
/// signal it, and a bound call that is dropped unrun still lets its
/// reference go. A null event is allowed (a request nobody waits for).
class RequestEventRef {
 public:
  RequestEventRef() = default;
  /// Takes a reference of its own (the caller keeps its own).
  static RequestEventRef Share(yv::RequestEvent* event) {
    if (event != nullptr) event->AddRef();
    return RequestEventRef(event);
  }
  RequestEventRef(const RequestEventRef& other) : m_pEvent(other.m_pEvent) {
    if (m_pEvent != nullptr) m_pEvent->AddRef();
  }
  RequestEventRef(RequestEventRef&& other) noexcept : m_pEvent(std::exchange(other.m_pEvent, nullptr)) {}
  RequestEventRef& operator=(RequestEventRef other) noexcept {
    std::swap(m_pEvent, other.m_pEvent);
    return *this;
  }
  ~RequestEventRef() { Reset(); }

  yv::RequestEvent* Get() const { return m_pEvent; }
  /// Lets the reference go now.
  void Reset() {
    if (m_pEvent != nullptr) m_pEvent->Release();
    m_pEvent = nullptr;
  }

 private:
  explicit RequestEventRef(yv::RequestEvent* event) : m_pEvent(event) {}

  yv::RequestEvent* m_pEvent = nullptr;
};

/// @brief RequestEvent: the event of a request to the central server, shared
/// by the program that waits for the answer and the plug-in thread that
/// writes it.
///
/// The waiter may give up (its wait timed out) while the answer is on its
/// way; after that the answer must neither touch the waiter's record nor
/// signal. So the answering side writes its results and signals under a
/// Guard, which does nothing once the waiter has called Abandon:
///
///   // waiter (the program)
///   yv::RequestEvent* event = yv::RequestEvent::Create();
///   user.m_nRequestStatus = -2;
///   fConnectP2Pnetwork(&user, event);      // takes its own reference
///   if (!event->Wait(5000)) event->Abandon();
///   event->Release();
///
///   // answering side (the plug-in's thread)
///   {
///     yv::RequestEvent::Guard guard(event);
///     if (guard.Active()) {
///       user->m_nRequestStatus = 1;
///       guard.Set();
///     }
///   }
///   event->Release();
///
/// Abandon waits for a guard that is held, so once it returns no answer is
/// being written and none will be. Reference counted because either side may
/// be the last to let go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace yv {

class RequestEvent {
 public:
  /// Under the event's lock, the answering side's right to write the
  /// waiter's record and to signal: Active() is false once the waiter has
  /// abandoned the request. A null event is never abandoned (nobody waits;
  /// the answer is written and nothing is signalled).
  class Guard {
   public:
    explicit Guard(RequestEvent* event);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool Active() const;
    /// Signals the event (nothing for a null or abandoned one).
    void Set();

   private:
    RequestEvent* m_pEvent;
  };

  /// A new event, not signalled, holding one reference.
  static RequestEvent* Create();

  RequestEvent(const RequestEvent&) = delete;
  RequestEvent& operator=(const RequestEvent&) = delete;

  void AddRef();
  /// Lets one reference go; the last one frees the event.
  void Release();

  /// Signals the event and then runs the waker, on the caller's thread;
  /// nothing once the event is abandoned. May be called inside a Guard.
  void Set();
  void Reset();
  /// Waits at most timeoutMs milliseconds (negative: no limit) for the
  /// signal; true when it came, and the event is then reset. False at once
  /// for an abandoned event. Never call it while holding a Guard.
  bool Wait(std::int64_t timeoutMs);
  /// The waiter gives up: later answers write nothing and signal nothing.
  /// Returns only when no Guard is held.
  void Abandon();
  bool IsAbandoned() const;

  /// Called by Set after signalling, inside the event's lock (it must not
  /// block nor use this event), on the setter's thread: the program wakes its
  /// event loop with it. Once Abandon has returned no waker runs.
  void SetWaker(std::function<void()> waker);

 private:
  RequestEvent() = default;
  ~RequestEvent() = default;

  // Recursive: Set may be called by the holder of a Guard.
  mutable std::recursive_mutex m_mutex;
  std::condition_variable_any m_cond;
  std::function<void()> m_waker;
  bool m_bSignalled = false;
  bool m_bAbandoned = false;
  std::atomic<int> m_nRefs{1};
};

}  // namespace yv

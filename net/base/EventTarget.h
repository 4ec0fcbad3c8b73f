/// @brief Counts the calls still pending for one object, so that its destruction can wait for them.
#pragma once

#include <cstdint>
#include <utility>

namespace xnf::base {

struct EventTargetState;

/// The count lives in a state that every pending call holds a reference to,
/// so a call that outlives its target (after the drain time-out) still
/// uncounts itself safely; the last of them frees the state. Once the target is closed no pending call starts: such
/// calls are dropped when their thread takes them, and never run against
/// the object being destroyed.
class EventTarget {
 public:
  /// How long the destructor waits for pending calls.
  static constexpr std::uint32_t kDrainTimeoutMs = 5000;

  explicit EventTarget(std::uint32_t drainTimeoutMs = kDrainTimeoutMs);
  EventTarget(const EventTarget&) = delete;
  EventTarget& operator=(const EventTarget&) = delete;
  /// waitPending with the drain time-out, then close.
  ~EventTarget();

  void addPending();
  void removePending();
  /// Returns when no call is pending or after ms milliseconds, whichever
  /// comes first; never throws.
  void waitPending(std::uint32_t ms);
  std::uint32_t getPending() const;
  std::uint32_t getDrainTimeout() const { return m_drainTimeoutMs; }

  /// From now on no pending call starts. Returns once no call of this
  /// target runs, leaving out the calls that the calling thread itself is
  /// inside (an object destroyed from one of its own calls). Idempotent.
  void close();

  /// One pending call: counted from its construction to its destruction.
  class PendingCall {
   public:
    explicit PendingCall(EventTarget& target);
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall();

    /// Calls call() unless the target was closed; false when it was.
    template <class Call>
    bool run(Call&& call) {
      Frame frame;
      if (!enter(frame)) return false;
      struct Leave {
        PendingCall& pending;
        Frame& frame;
        ~Leave() { pending.leave(frame); }
      } leave{*this, frame};
      std::forward<Call>(call)();
      return true;
    }

   private:
    /// A running call, on its thread's list of the calls it is inside.
    struct Frame {
      const void* state = nullptr;
      Frame* outer = nullptr;
    };

    bool enter(Frame& frame);
    void leave(Frame& frame);

    friend class EventTarget;
    /// The innermost running call of the calling thread.
    static thread_local Frame* t_innermost;

    EventTargetState* const m_state;
  };

 private:
  EventTargetState* const m_state;
  const std::uint32_t m_drainTimeoutMs;
};

}  // namespace xnf::base

/// @brief A member call with copies of its arguments, run later on the receiver's event thread.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "net/base/EventReceiver.h"
#include "net/base/EventTask.h"
#include "net/base/EventTarget.h"

namespace xnf::base {

/// The job of one bound call, priority 100. It counts as pending on its
/// target from construction to destruction and calls the member only while
/// the target is open. It keeps the owner pointer and the shared count, not
/// the receiver, which may be gone when a dropped job is deleted.
template <class Owner, class Base, class Result, class... Params>
class BoundEventTask final : public EventTask {
 public:
  using Method = Result (Base::*)(Params...);

  template <class... Args>
  BoundEventTask(EventTarget& target, Owner* owner, Method method, Args&&... args)
      : m_pending(target), m_owner(owner), m_method(method), m_arguments(std::forward<Args>(args)...) {
    static_assert(std::is_base_of_v<Base, Owner>, "the member must belong to the owner");
    static_assert(sizeof...(Params) <= 5, "a bound call takes at most 5 arguments");
  }

  void execute() override {
    m_pending.run([this] { call(std::index_sequence_for<Params...>()); });
  }

 private:
  template <std::size_t... I>
  void call(std::index_sequence<I...>) {
    // Each copy is handed over as the member's parameter asks: moved into a
    // by-value parameter, bound to a reference one. A job runs once.
    (m_owner->*m_method)(std::forward<Params>(std::get<I>(m_arguments))...);
  }

  EventTarget::PendingCall m_pending;
  Owner* const m_owner;
  const Method m_method;
  std::tuple<std::decay_t<Params>...> m_arguments;
};

/// Call sites read like the member call with an extra hop:
///   BoundEvent::post(m_receiver, &Router::threadAdd, user);
/// The arguments (0 to 5) are copied into the job, as the types of the
/// member's parameters, when the call is made.
class BoundEvent {
 public:
  /// Allocates the job and posts it on the receiver's event thread.
  template <class Owner, class Base, class Result, class... Params, class... Args>
  static void post(EventReceiver<Owner>& receiver, Result (Base::*method)(Params...), Args&&... args) {
    receiver.getEvent().post(
        new BoundEventTask<Owner, Base, Result, Params...>(receiver.getTarget(), receiver.getOwner(), method,
                                                           std::forward<Args>(args)...));
  }

  /// The same through Event::postWithoutWaiting: never waits for room.
  template <class Owner, class Base, class Result, class... Params, class... Args>
  static void postWithoutWaiting(EventReceiver<Owner>& receiver, Result (Base::*method)(Params...), Args&&... args) {
    receiver.getEvent().postWithoutWaiting(
        new BoundEventTask<Owner, Base, Result, Params...>(receiver.getTarget(), receiver.getOwner(), method,
                                                           std::forward<Args>(args)...));
  }

  /// The same through Event::tryPost: priority 1, dropped when the queue is full.
  template <class Owner, class Base, class Result, class... Params, class... Args>
  static void tryPost(EventReceiver<Owner>& receiver, Result (Base::*method)(Params...), Args&&... args) {
    receiver.getEvent().tryPost(
        new BoundEventTask<Owner, Base, Result, Params...>(receiver.getTarget(), receiver.getOwner(), method,
                                                           std::forward<Args>(args)...));
  }

  /// Runs the call on the receiver's event thread and returns when it has
  /// run (Event::send); the job lives on the caller's stack.
  template <class Owner, class Base, class Result, class... Params, class... Args>
  static void send(EventReceiver<Owner>& receiver, Result (Base::*method)(Params...), Args&&... args) {
    BoundEventTask<Owner, Base, Result, Params...> task(receiver.getTarget(), receiver.getOwner(), method,
                                                        std::forward<Args>(args)...);
    receiver.getEvent().send(task);
  }
};

}  // namespace xnf::base

/// @brief A timer of the process-wide timer thread that calls a member of its owner at a fixed period.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "net/base/Mutex.h"
#include "net/base/Timer.h"

namespace xnf::base {

class MultiTimer;

/// The tick member runs on the "MultiTimer" thread, so it should do one
/// thing only: post the real handler to its owner's EventReceiver with
/// BoundEvent::tryPost, which drops the tick when the queue is full rather
/// than hold the timer thread. A tick posted before stop still runs.
class ServiceTimer : public Timer {
 public:
  /// Stopped. The timer thread is the process-wide one unless another is
  /// given (tests drive their own on a clock of their own).
  template <class Owner, class Base>
  ServiceTimer(Owner* owner, void (Base::*tick)(), MultiTimer* timers = nullptr)
      : m_callback([owner, tick] { (owner->*tick)(); }), m_timers(timers) {
    static_assert(std::is_base_of_v<Base, Owner>, "the tick must be a member of the owner");
  }
  ServiceTimer(const ServiceTimer&) = delete;
  ServiceTimer& operator=(const ServiceTimer&) = delete;
  /// stop: destruction always leaves the timer unregistered.
  ~ServiceTimer() override;

  /// Sets the period and registers the timer; a running timer keeps
  /// running with the new period, its count restarted from now.
  void start(std::uint32_t periodMs);
  /// Unregisters the timer.
  void stop();
  bool isRunning() const { return m_running; }

  void fire() override;
  std::uint32_t interval() override { return m_period; }
  bool isActive() override { return m_running; }
  void removed() override {}
  Mutex& getMutex() { return m_mutex; }

 private:
  /// The timer thread in use; null when the process has none (before the
  /// start-up, after the shut-down), and then nothing fires.
  MultiTimer* timers() const;

  std::atomic<bool> m_running{false};
  std::atomic<std::uint32_t> m_period{0};
  const std::function<void()> m_callback;
  MultiTimer* const m_timers;
  Mutex m_mutex;
};

}  // namespace xnf::base

/// @brief The pipes of refused joins, held until their refusal is out and the joining node hangs up.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "net/base/PipeListener.h"

namespace xnf::framework {

/// A refused join is answered with why, so that its node can tell its user
/// and do what the refusal asks (a fresh wake-up). A pipe recycled at once
/// could lose that answer before its writer put it on the socket, so the
/// pipe is held until the node hangs up, which it does on reading the
/// answer. A node that never hangs up is let go after kHoldMs (its owner
/// calls expire now and then), or sooner when kMaxHeld newer refusals need
/// the room: a storm of joins holds no more pipes, and so no more threads,
/// than that.
class RefusedJoins final : public xnf::base::PipeListener {
 public:
  static constexpr std::size_t kMaxHeld = 32;
  static constexpr std::chrono::milliseconds kHoldMs{5000};

  RefusedJoins() = default;
  RefusedJoins(const RefusedJoins&) = delete;
  RefusedJoins& operator=(const RefusedJoins&) = delete;
  /// Lets go of every pipe still held.
  ~RefusedJoins();

  /// Takes the pipe (its refusal already sent) and becomes its listener.
  void hold(xnf::base::Pipe* pipe);
  /// Lets go of the pipes held for kHoldMs; the number still held.
  std::size_t expire();
  std::size_t held();

  void onCantConnect(xnf::base::Pipe* pipe) override { release(pipe); }
  void onConnect(xnf::base::Pipe*) override {}
  void onClose(xnf::base::Pipe* pipe) override { release(pipe); }
  void onReceived(xnf::base::Pipe*) override {}
  void onActivity(xnf::base::Pipe*) override {}

 private:
  using Clock = std::chrono::steady_clock;
  void release(xnf::base::Pipe* pipe);
  static void letGo(xnf::base::Pipe* pipe);

  std::mutex m_lock;
  std::deque<std::pair<xnf::base::Pipe*, Clock::time_point>> m_pipes;
};

}  // namespace xnf::framework

/// @brief A trace line that stands for many events: at most one a period, with the count since the last one.
#pragma once

#include <chrono>
#include <cstdint>

namespace xnf::base {

/// What a hostile peer can make happen thousands of times a second (a
/// dropped packet, a refused sender) is traced through one of these, so
/// that the trace says it happens without the log growing as fast as the
/// flood. Used on one thread.
class TraceThrottle {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  explicit TraceThrottle(std::chrono::steady_clock::duration period = kPeriod) : m_period(period) {}

  /// Counts one event. True when its trace is due: the first event, then
  /// the first of each later period; events then holds how many it stands
  /// for (itself and those left untraced since the last trace).
  bool count(std::uint32_t& events) {
    ++m_untraced;
    const auto now = std::chrono::steady_clock::now();
    if (m_traced && now - m_last < m_period) return false;
    m_traced = true;
    m_last = now;
    events = m_untraced;
    m_untraced = 0;
    return true;
  }

 private:
  const std::chrono::steady_clock::duration m_period;
  std::chrono::steady_clock::time_point m_last;
  bool m_traced = false;
  std::uint32_t m_untraced = 0;
};

}  // namespace xnf::base

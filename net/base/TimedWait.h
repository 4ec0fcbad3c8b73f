/// @brief A wait on a condition variable for some milliseconds or without limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace xnf::base {

/// The framework's waits take milliseconds, with this value for no limit.
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

/// Waits with the lock held by guard until done() holds or ms milliseconds
/// have passed; true when done() holds.
template <class Done>
bool waitUpTo(std::condition_variable& condition, std::unique_lock<std::mutex>& guard, std::uint32_t ms, Done done) {
  if (ms == kWaitForever) {
    condition.wait(guard, done);
    return true;
  }
  return condition.wait_for(guard, std::chrono::milliseconds(ms), done);
}

}  // namespace xnf::base

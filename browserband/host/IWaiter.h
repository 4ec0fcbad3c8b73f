/// @brief Waiting in the host's event loop while it keeps serving the bus.
#pragma once

#include <functional>

namespace yvband {

class IWaiter {
 public:
  virtual ~IWaiter() = default;
  /// Runs the event loop (bus call-backs, replies, the browser's messages)
  /// until done() holds, timeoutMs have passed or the browser has gone.
  /// Returns done().
  virtual bool WaitUntil(const std::function<bool()>& done, int timeoutMs) = 0;
  /// The browser has closed the host's input: waits end at once.
  virtual bool Ended() const = 0;
  /// Something a waiter may be waiting for has happened.
  virtual void Wake() = 0;
};

}  // namespace yvband

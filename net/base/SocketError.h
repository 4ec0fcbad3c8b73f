/// @brief The table that turns a system error number into a socket exception.
#pragma once

namespace xnf::base {

/// Keeps the framework's classes: each error that has a class of its own
/// raises it, every other one a plain ESocket. What depends on the state of
/// the socket (a cancelled socket, a local shutdown, a blocking call's
/// time-out) is decided by the socket before it comes here.
class SocketError {
 public:
  [[noreturn]] static void raise(int error);
};

}  // namespace xnf::base

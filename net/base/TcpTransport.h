/// @brief The transport of stream sockets: whole requests over TCP.
#pragma once

#include <cstdint>

#include "net/base/Transport.h"

namespace xnf::base {

/// Each operation transfers the whole length, however many system calls it
/// takes, and never a byte more, so that what follows (the next message)
/// stays in the socket; with the socket's read-ahead on, the bytes read
/// beyond stay in the socket object for its next reads. Length 0 returns at
/// once. Each system call waits at
/// most the socket's 10 s time-out, and the whole request at most the
/// socket's request time-out (ESocketTimedOut). A receive that finds the
/// connection closed raises ESocketNullByteRecv.
class TcpTransport : public Transport {
 public:
  static const TcpTransport& instance();

  std::int32_t receive(Socket& socket, void* buffer, std::int32_t length) const override;
  std::int32_t send(Socket& socket, const void* buffer, std::int32_t length) const override;

 private:
  TcpTransport() = default;
};

}  // namespace xnf::base

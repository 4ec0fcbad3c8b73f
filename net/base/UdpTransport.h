/// @brief The transport of datagram sockets: one datagram per operation.
#pragma once

#include <cstdint>

#include "net/base/Transport.h"

namespace xnf::base {

/// Receives one datagram and makes its sender the socket's peer; sends one
/// datagram to the socket's peer (0.0.0.0: the broadcast address) and
/// returns what the system returns, raising nothing.
class UdpTransport : public Transport {
 public:
  static const UdpTransport& instance();

  std::int32_t receive(Socket& socket, void* buffer, std::int32_t length) const override;
  std::int32_t send(Socket& socket, const void* buffer, std::int32_t length) const override;

 private:
  UdpTransport() = default;
};

}  // namespace xnf::base

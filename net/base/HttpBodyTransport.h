/// @brief The transport of http sockets: bytes carried in the bodies of HTTP messages.
#pragma once

#include <cstdint>

#include "net/base/Transport.h"

namespace xnf::base {

/// A receive takes bytes from the body of the message being read and,
/// when that body runs out, reads the next message's header through the
/// socket's tunnel and goes on with its body; empty bodies are passed
/// over. Every failure of a receive is a plain ESocket. A send hands the
/// bytes to the socket's tunnel, which sends them as one message.
class HttpBodyTransport : public Transport {
 public:
  static const HttpBodyTransport& instance();

  std::int32_t receive(Socket& socket, void* buffer, std::int32_t length) const override;
  std::int32_t send(Socket& socket, const void* buffer, std::int32_t length) const override;

 private:
  HttpBodyTransport() = default;
};

}  // namespace xnf::base

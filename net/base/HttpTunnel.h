/// @brief The two ends of the HTTP tunnel: the side that connected and the side that accepted.
#pragma once

#include <cstdint>

#include "net/base/Transport.h"

namespace xnf::base {

class String;

/// Each write travels as the body of one message: a POST to the socket's
/// peer from the connecting side, a 200 answer from the accepting side,
/// header and body in one TCP send. A read takes the next message's header
/// (its request or status line is not looked at), then its body.
class HttpTunnel : public Transport {
 public:
  /// The tunnel of sockets made by connecting.
  static const HttpTunnel& client();
  /// The tunnel of accepted sockets.
  static const HttpTunnel& server();

  /// Reads the next message's header and sets the socket's remaining body
  /// bytes to its Content-Length; any failure is a plain ESocket.
  void nextMessage(Socket& socket) const;

  std::int32_t receive(Socket& socket, void* buffer, std::int32_t length) const override;
  /// The bytes sent, header included.
  std::int32_t send(Socket& socket, const void* buffer, std::int32_t length) const override;
  /// The message that send writes for the bytes.
  String message(const Socket& socket, const void* buffer, std::int32_t length) const;

 private:
  explicit HttpTunnel(bool accepting) : m_accepting(accepting) {}
  /// Takes a whole header from the bytes the socket read ahead; false when
  /// they hold none.
  static bool takeBufferedHeader(Socket& socket, String& header);

  bool m_accepting;
};

}  // namespace xnf::base

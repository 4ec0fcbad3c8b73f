/// @brief The two ends of the HTTP tunnel: the side that connected and the side that accepted.
#include "net/base/HttpTunnel.h"

#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/HttpBodyTransport.h"
#include "net/base/Socket.h"
#include "net/base/String.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

const HttpTunnel& HttpTunnel::client() {
  static const HttpTunnel tunnel(false);
  return tunnel;
}

const HttpTunnel& HttpTunnel::server() {
  static const HttpTunnel tunnel(true);
  return tunnel;
}

void HttpTunnel::nextMessage(Socket& socket) const {
  try {
    String header;
    http::readHeader([&socket](void* bytes, std::int32_t count) { TcpTransport::instance().receive(socket, bytes, count); },
                     header);
    socket.m_remainingBody = static_cast<std::uint32_t>(http::contentLength(header));
  } catch (const Exception&) {
    throw ESocket();
  }
}

std::int32_t HttpTunnel::receive(Socket& socket, void* buffer, std::int32_t length) const {
  nextMessage(socket);
  return HttpBodyTransport::instance().receive(socket, buffer, length);
}

std::int32_t HttpTunnel::send(Socket& socket, const void* buffer, std::int32_t length) const {
  if (length < 0) throw ESocket();
  const String message = m_accepting ? http::response(200, buffer, length)
                                     : http::request(socket.getPeer().getHost().toString(), buffer, length);
  return TcpTransport::instance().send(socket, message.data(), message.length());
}

}  // namespace xnf::base

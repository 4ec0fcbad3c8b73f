/// @brief The transport of http sockets: bytes carried in the bodies of HTTP messages.
#include "net/base/HttpBodyTransport.h"

#include <algorithm>

#include "net/base/Exception.h"
#include "net/base/HttpTunnel.h"
#include "net/base/Socket.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

const HttpBodyTransport& HttpBodyTransport::instance() {
  static const HttpBodyTransport transport;
  return transport;
}

std::int32_t HttpBodyTransport::receive(Socket& socket, void* buffer, std::int32_t length) const {
  if (length <= 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  try {
    // A loop rather than a call back into the tunnel for each header, so
    // that a peer sending empty messages without end cannot exhaust the
    // stack.
    std::int32_t done = 0;
    while (done < length) {
      if (socket.m_remainingBody == 0) {
        socket.m_tunnel->nextMessage(socket);
        continue;
      }
      const auto take =
          static_cast<std::int32_t>(std::min<std::uint32_t>(socket.m_remainingBody, static_cast<std::uint32_t>(length - done)));
      TcpTransport::instance().receive(socket, bytes + done, take);
      socket.m_remainingBody -= static_cast<std::uint32_t>(take);
      done += take;
    }
  } catch (const Exception&) {
    throw ESocket();
  }
  return length;
}

std::int32_t HttpBodyTransport::send(Socket& socket, const void* buffer, std::int32_t length) const {
  return socket.m_tunnel->send(socket, buffer, length);
}

}  // namespace xnf::base

/// @brief The transport of datagram sockets: one datagram per operation.
#include "net/base/UdpTransport.h"

#include "net/base/Socket.h"

namespace xnf::base {

const UdpTransport& UdpTransport::instance() {
  static const UdpTransport transport;
  return transport;
}

std::int32_t UdpTransport::receive(Socket& socket, void* buffer, std::int32_t length) const {
  return socket.recvFrom(buffer, length, socket.m_peer);
}

std::int32_t UdpTransport::send(Socket& socket, const void* buffer, std::int32_t length) const {
  return socket.sendTo(buffer, length, socket.m_peer);
}

}  // namespace xnf::base

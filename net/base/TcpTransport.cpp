/// @brief The transport of stream sockets: whole requests over TCP.
#include "net/base/TcpTransport.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/base/Exception.h"
#include "net/base/Socket.h"

namespace xnf::base {

const TcpTransport& TcpTransport::instance() {
  static const TcpTransport transport;
  return transport;
}

// The request's deadline replaces a bound on the number of system calls,
// which bounded nothing in time: a byte every few seconds kept a thread for
// a day.

std::int32_t TcpTransport::receive(Socket& socket, void* buffer, std::int32_t length) const {
  if (length <= 0) return 0;
  socket.checkUsable();
  auto* bytes = static_cast<char*>(buffer);
  const auto deadline = socket.requestDeadline();
  std::int32_t done = 0;
  while (done < length) {
    if (done > 0) socket.awaitProgress(POLLIN, deadline);
    const ssize_t received = ::recv(socket.m_handle, bytes + done, static_cast<std::size_t>(length - done), 0);
    if (received > 0) {
      done += static_cast<std::int32_t>(received);
      continue;
    }
    if (received == 0) {
      // A shutdown from this side also ends a blocked receive with 0 bytes.
      socket.checkUsable();
      if (socket.m_shutDown) throw ESocketShutDown();
      throw ESocketNullByteRecv();
    }
    if (errno == EINTR && !socket.m_cancelled) continue;
    socket.raiseIo(errno);
  }
  return length;
}

std::int32_t TcpTransport::send(Socket& socket, const void* buffer, std::int32_t length) const {
  if (length <= 0) return 0;
  socket.checkUsable();
  const auto* bytes = static_cast<const char*>(buffer);
  const auto deadline = socket.requestDeadline();
  std::int32_t done = 0;
  while (done < length) {
    if (done > 0) socket.awaitProgress(POLLOUT, deadline);
    // MSG_NOSIGNAL: on Linux a write to a connection the peer has closed
    // raises SIGPIPE, which would end the whole program.
    const ssize_t sent =
        ::send(socket.m_handle, bytes + done, static_cast<std::size_t>(length - done), MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::int32_t>(sent);
      continue;
    }
    if (sent == 0) throw ESocket();
    if (errno == EINTR && !socket.m_cancelled) continue;
    socket.raiseIo(errno);
  }
  return length;
}

}  // namespace xnf::base

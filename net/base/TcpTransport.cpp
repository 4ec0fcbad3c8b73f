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
  std::int32_t done = socket.takeReadAhead(bytes, length);
  if (done == length) return length;
  const auto deadline = socket.requestDeadline(true);
  // A deadline nearer than the system call's own time-out is waited for
  // here, so that a silent peer cannot hold the call past it.
  const bool nearDeadline = Socket::beforeIoTimeout(deadline);
  while (done < length) {
    if (done > 0 || nearDeadline) socket.awaitProgress(POLLIN, deadline);
    // A short read goes through the read-ahead buffer, so that one system
    // call serves many of them; a long one lands in place.
    const std::int32_t wanted = length - done;
    const bool ahead = socket.m_readAheadSize > wanted;
    char* const into = ahead ? socket.m_readAhead.get() : bytes + done;
    const auto room = static_cast<std::size_t>(ahead ? socket.m_readAheadSize : wanted);
    const ssize_t received = ::recv(socket.m_handle, into, room, 0);
    if (received > 0) {
      if (ahead) {
        socket.m_readAheadStart = 0;
        socket.m_readAheadEnd = static_cast<std::int32_t>(received);
        done += socket.takeReadAhead(bytes + done, wanted);
      } else {
        done += static_cast<std::int32_t>(received);
      }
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
  const auto deadline = socket.requestDeadline(false);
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

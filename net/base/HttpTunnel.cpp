/// @brief The two ends of the HTTP tunnel: the side that connected and the side that accepted.
#include "net/base/HttpTunnel.h"

#include <string.h>

#include <algorithm>

#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/HttpBodyTransport.h"
#include "net/base/Socket.h"
#include "net/base/String.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

// Frames outgoing bytes as HTTP messages and strips the headers from incoming ones; the two shared
// instances differ in the message they build. All reading state lives in the socket: nextMessage
// consumes a header, from the read-ahead bytes or through the TCP transport, and records the body
// length that HttpBodyTransport then counts down.
const HttpTunnel& HttpTunnel::client() {
  static const HttpTunnel tunnel(false);
  return tunnel;
}

const HttpTunnel& HttpTunnel::server() {
  static const HttpTunnel tunnel(true);
  return tunnel;
}

bool HttpTunnel::takeBufferedHeader(Socket& socket, String& header) {
  // A whole header already read ahead is taken at once; otherwise the
  // header is read the careful way, which serves itself from the same bytes
  // first.
  const char* const start = socket.m_readAhead.get() + socket.m_readAheadStart;
  const auto held = static_cast<std::size_t>(socket.getReadAheadCount());
  if (held == 0) return false;
  // The search stops at the limit readHeader enforces, so a longer header falls through to that
  // read and fails there.
  const void* const end = memmem(start, std::min(held, static_cast<std::size_t>(http::kMaximumHeaderLength)), "\r\n\r\n", 4);
  if (end == nullptr) return false;
  // The 4 takes in the terminator: found at offset 60, it gives a 64-byte header, and the body's
  // first byte stays buffered.
  const auto length = static_cast<std::int32_t>(static_cast<const char*>(end) - start + 4);
  header = String(start, length);
  socket.m_readAheadStart += length;
  if (socket.m_readAheadStart == socket.m_readAheadEnd) socket.m_readAheadStart = socket.m_readAheadEnd = 0;
  return true;
}

void HttpTunnel::nextMessage(Socket& socket) const {
  try {
    String header;
    if (!takeBufferedHeader(socket, header)) {
      http::readHeader(
          [&socket](void* bytes, std::int32_t count) { TcpTransport::instance().receive(socket, bytes, count); }, header);
    }
    socket.m_remainingBody = static_cast<std::uint32_t>(http::contentLength(header));
  } catch (const Exception&) {
    throw ESocket();
  }
}

// Call at a message boundary: nextMessage overwrites the remaining body count, so unread body
// bytes would be parsed as a header.
std::int32_t HttpTunnel::receive(Socket& socket, void* buffer, std::int32_t length) const {
  nextMessage(socket);
  return HttpBodyTransport::instance().receive(socket, buffer, length);
}

String HttpTunnel::message(const Socket& socket, const void* buffer, std::int32_t length) const {
  // The builders treat a negative length as NUL-terminated text, which would cut binary data at
  // its first zero byte.
  if (length < 0) throw ESocket();
  return m_accepting ? http::response(200, buffer, length)
                     : http::request(socket.getPeer().getHost().toString(), buffer, length);
}

std::int32_t HttpTunnel::send(Socket& socket, const void* buffer, std::int32_t length) const {
  const String framed = message(socket, buffer, length);
  return TcpTransport::instance().send(socket, framed.data(), framed.length());
}

}  // namespace xnf::base

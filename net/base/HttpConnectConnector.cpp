/// @brief The connector through an HTTP proxy's CONNECT method.
#include "net/base/HttpConnectConnector.h"

#include "net/base/Exception.h"
#include "net/base/Http.h"
#include "net/base/Log.h"
#include "net/base/ProxySetting.h"
#include "net/base/Socket.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

// Connects to the proxy, asks it to reach the socket's peer, and returns normally when the
// answer's status is 200. The peer must be set beforehand, since the request names it while the
// TCP connection goes to the proxy.
const HttpConnectConnector& HttpConnectConnector::instance() {
  static const HttpConnectConnector connector;
  return connector;
}

void HttpConnectConnector::connect(Socket& socket, const ProxySetting& setting) const {
  Log::trace("Socket", "connect", "CONNECT method proxy");
  socket.createHandle();
  socket.connectTo(setting.host, setting.timeout);
  const TcpTransport& tcp = TcpTransport::instance();
  const String request = http::connectRequest(socket.getPeer().getHost().toString(), setting.user, setting.password);
  tcp.send(socket, request.data(), request.length());
  if (!socket.waitReadable(kAnswerSeconds, 0)) throw ESocketHTTPProxy();
  String header;
  try {
    http::readHeader([&socket, &tcp](void* bytes, std::int32_t count) { tcp.receive(socket, bytes, count); }, header);
  } catch (const http::EParser&) {
    throw ESocketHTTPProxy();
  }
  // Outside the try, so a malformed status line leaves as EParser. An answer of "HTTP/1.0 407
  // Denied" yields 407 and is refused.
  if (http::statusCode(header) != 200) throw ESocketHTTPProxy();
}

}  // namespace xnf::base

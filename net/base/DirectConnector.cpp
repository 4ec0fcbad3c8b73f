/// @brief The connector without a proxy.
#include "net/base/DirectConnector.h"

#include "net/base/Log.h"
#include "net/base/Socket.h"

namespace xnf::base {

const DirectConnector& DirectConnector::instance() {
  // Built on the first call, and only once even when several threads arrive together.
  static const DirectConnector connector;
  return connector;
}

void DirectConnector::connect(Socket& socket, const ProxySetting& /*setting*/) const {
  Log::trace("Socket", "connect", "No proxy, direct connection");
  // The handle is created before the connect call; the proxy setting plays no part.
  socket.createHandle();
  socket.connectTo(socket.getPeer().getHost(), socket.getConnectTimeout());
}

}  // namespace xnf::base

/// @brief The connector through a SOCKS4 proxy.
#include "net/base/Socks4Connector.h"

#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/ProxySetting.h"
#include "net/base/Socket.h"
#include "net/base/TcpTransport.h"

namespace xnf::base {

const Socks4Connector& Socks4Connector::instance() {
  static const Socks4Connector connector;
  return connector;
}

String Socks4Connector::request(const Host& target) {
  NetworkBuffer out;
  out.writeUChar(4);
  out.writeUChar(1);
  out.writeWord(target.getPort().get());
  out.writeDword(target.getIp().get());
  out.writeUChar(0);
  return out.getBuffer();
}

void Socks4Connector::connect(Socket& socket, const ProxySetting& setting) const {
  Log::trace("Socket", "connect", "Socks4 proxy");
  // These two calls stay outside the try block, so a failure to reach the proxy keeps its own
  // exception type.
  socket.createHandle();
  socket.connectTo(setting.host, setting.timeout);
  const TcpTransport& tcp = TcpTransport::instance();
  try {
    // The target is the socket's own peer, not the proxy host connected to above.
    const String bytes = request(socket.getPeer().getHost());
    tcp.send(socket, bytes.data(), bytes.length());
    if (!socket.waitReadable(kAnswerSeconds, 0)) throw ESocketSOCKS4();
    unsigned char answer[8];
    // All eight bytes are read though only the second is tested; any left over would be taken for
    // the peer's first data.
    tcp.receive(socket, answer, sizeof answer);
    if (answer[1] != 90) throw ESocketSOCKS4();
  } catch (const ESocketSOCKS4&) {
    throw;
  } catch (const Exception&) {
    // A failed send or receive ends like a refusal, so callers see one framework exception type
    // once the proxy is reached.
    throw ESocketSOCKS4();
  }
}

}  // namespace xnf::base

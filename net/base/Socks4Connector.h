/// @brief The connector through a SOCKS4 proxy.
#pragma once

#include "net/base/Host.h"
#include "net/base/ProxyConnector.h"
#include "net/base/String.h"

namespace xnf::base {

/// Sends the 9-byte request for the peer and accepts an 8-byte answer whose
/// second byte is 90. Any other outcome after reaching the proxy raises
/// ESocketSOCKS4.
class Socks4Connector : public ProxyConnector {
 public:
  static const Socks4Connector& instance();
  void connect(Socket& socket, const ProxySetting& setting) const override;

  /// 4, 1 (CONNECT), the port, the address, an empty user identifier.
  static String request(const Host& target);

 private:
  Socks4Connector() = default;
};

}  // namespace xnf::base

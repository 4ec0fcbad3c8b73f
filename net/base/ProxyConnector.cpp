/// @brief How a client socket opens its TCP connection: directly or through a proxy.
#include "net/base/ProxyConnector.h"

#include "net/base/DirectConnector.h"
#include "net/base/HttpConnectConnector.h"
#include "net/base/ProxySetting.h"
#include "net/base/Socks4Connector.h"
#include "net/base/Socks5Connector.h"

namespace xnf::base {

const ProxyConnector* ProxyConnector::forMode(std::int32_t mode) {
  switch (mode) {
    case ProxySetting::kDirect:
      return &DirectConnector::instance();
    case ProxySetting::kSocks4:
      return &Socks4Connector::instance();
    case ProxySetting::kSocks5:
      return &Socks5Connector::instance();
    case ProxySetting::kHttpConnect:
      return &HttpConnectConnector::instance();
    default:
      return nullptr;
  }
}

}  // namespace xnf::base

/// @brief The connector without a proxy.
#pragma once

#include "net/base/ProxyConnector.h"

namespace xnf::base {

/// Connects straight to the socket's peer within the socket's connect
/// time-out.
class DirectConnector : public ProxyConnector {
 public:
  static const DirectConnector& instance();
  void connect(Socket& socket, const ProxySetting& setting) const override;

 private:
  DirectConnector() = default;
};

}  // namespace xnf::base

/// @brief The connector through an HTTP proxy's CONNECT method.
#pragma once

#include "net/base/ProxyConnector.h"

namespace xnf::base {

/// Sends CONNECT for the peer (with Basic authorisation when a user is
/// set) and accepts an answer of status 200, reading nothing after its
/// header. Another status, no answer or a header without its end raise
/// ESocketHTTPProxy; a status line that does not parse raises EParser.
class HttpConnectConnector : public ProxyConnector {
 public:
  static const HttpConnectConnector& instance();
  void connect(Socket& socket, const ProxySetting& setting) const override;

 private:
  HttpConnectConnector() = default;
};

}  // namespace xnf::base

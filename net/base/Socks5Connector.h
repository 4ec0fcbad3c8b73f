/// @brief The connector through a SOCKS5 proxy, with an optional user name and password.
#pragma once

#include <cstdint>

#include "net/base/Host.h"
#include "net/base/ProxyConnector.h"
#include "net/base/ReadExactly.h"
#include "net/base/String.h"

namespace xnf::base {

/// Offers no authentication and the user name and password login, logs in
/// when the proxy asks for it (only when credentials were given), then asks
/// for the connection. Any failure after reaching the proxy raises
/// ESocketSOCKS5.
class Socks5Connector : public ProxyConnector {
 public:
  /// Seconds to wait for the answer to the login.
  static constexpr std::int32_t kLoginAnswerSeconds = 20;
  /// The user and the password each travel behind a one-byte length.
  static constexpr std::int32_t kMaximumCredentialLength = 255;

  static const Socks5Connector& instance();
  void connect(Socket& socket, const ProxySetting& setting) const override;

  /// 5, 2, 0, 2: version 5, two methods, none and user name and password.
  static String greeting();
  /// 1, the user's length and bytes, the password's length and bytes. A
  /// user or password longer than 255 bytes raises ESocketSOCKS5: its
  /// length would wrap and the proxy would read a different request.
  static String loginRequest(const String& user, const String& password);
  /// 5, 1, 0, then type 1 and the 4 address bytes (the address
  /// 255.255.255.255 goes as type 3, its dotted text), then the port.
  static String connectRequest(const Host& target);
  /// Reads the connect answer and raises ESocketSOCKS5 unless it grants the
  /// connection. The answer is read to its end by its address type (4, 16
  /// or a counted name), so that none of it is left for the stream that
  /// follows; an unknown type raises ESocketSOCKS5.
  static void readConnectReply(const ReadExactly& read);

 private:
  Socks5Connector() = default;
};

}  // namespace xnf::base

/// @brief How a client socket opens its TCP connection: directly or through a proxy.
#pragma once

#include <cstdint>

namespace xnf::base {

class Socket;
struct ProxySetting;

/// Opens the socket's connection to the socket's peer, creating its handle.
/// Stateless: one instance per mode serves the whole process. A failure is
/// any framework exception; Socket::connect then falls back to a direct
/// connection.
class ProxyConnector {
 public:
  virtual void connect(Socket& socket, const ProxySetting& setting) const = 0;

  /// The connector of a mode (0 direct, 1 SOCKS4, 2 SOCKS5, 3 HTTP CONNECT),
  /// or null for any other mode.
  static const ProxyConnector* forMode(std::int32_t mode);

  /// Seconds to wait for a proxy's answer.
  static constexpr std::int32_t kAnswerSeconds = 30;

 protected:
  ProxyConnector() = default;
  ProxyConnector(const ProxyConnector&) = default;
  ProxyConnector& operator=(const ProxyConnector&) = default;
  ~ProxyConnector() = default;
};

}  // namespace xnf::base

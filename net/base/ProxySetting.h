/// @brief The process-wide proxy setting, as one connection reads it.
#pragma once

#include <cstdint>

#include "net/base/Host.h"
#include "net/base/String.h"

namespace xnf::base {

class ProxyConnector;

/// A connection takes a copy of the whole setting when it starts, so that a
/// settings change made meanwhile on another thread never mixes an old
/// value with a new one. The password comes from the user's options: it is
/// sent to the proxy and never written anywhere else.
struct ProxySetting {
  static constexpr std::int32_t kDirect = 0;
  static constexpr std::int32_t kSocks4 = 1;
  static constexpr std::int32_t kSocks5 = 2;
  static constexpr std::int32_t kHttpConnect = 3;

  Host host;
  String user;
  String password;
  std::int32_t mode = kDirect;
  bool credentialsGiven = false;
  /// Seconds for reaching the proxy itself; 0 leaves it to the system.
  std::int32_t timeout = 0;
  /// The connector chosen for the mode; a mode outside the four keeps the
  /// one chosen before.
  const ProxyConnector* connector = nullptr;
};

}  // namespace xnf::base

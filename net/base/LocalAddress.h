/// @brief How the process decides its own IPv4 address, the one peers are told.
#pragma once

#include <vector>

#include "net/base/IpAddress.h"
#include "net/base/String.h"

namespace xnf::base {

/// One IPv4 address of a network interface.
struct NetworkInterface {
  String name;
  IpAddress address;
  bool up = false;
};

/// The address is the first IPv4 address of an interface that is up and
/// lies outside 127.0.0.0/8, else 0.0.0.0. A host-name lookup would give
/// 127.0.1.1 on a stock Debian host, which is no use to a peer. The setting
/// YV_LOCAL_IP, a dotted address, overrides the rule (tests, hosts with
/// several interfaces); the address is then fixed, and outgoing connections
/// no longer refresh it.
class LocalAddress {
 public:
  static constexpr const char* kSettingName = "YV_LOCAL_IP";

  using InterfaceLister = std::vector<NetworkInterface> (*)();

  static bool isLoopback(const IpAddress& address) { return (address.get() >> 24) == 127; }

  /// The rule over a list of interfaces, in the list's order.
  static IpAddress choose(const std::vector<NetworkInterface>& interfaces);
  /// The address of the setting; false when it is absent or not a dotted
  /// IPv4 address (a bad value is traced and ignored).
  static bool fromSetting(IpAddress& address);
  /// What the local address becomes after an outgoing connection whose
  /// local end had the given address: only a real interface address
  /// replaces it, and never a fixed one.
  static IpAddress refreshed(const IpAddress& current, bool fixed, const IpAddress& localEnd);

  /// The machine's interfaces, from the system.
  static std::vector<NetworkInterface> systemInterfaces();
  /// Where the start-up takes the interfaces from; null restores the
  /// system's list. For tests, which must not depend on the machine.
  static void setInterfaceLister(InterfaceLister lister);
  static std::vector<NetworkInterface> interfaces();
};

}  // namespace xnf::base

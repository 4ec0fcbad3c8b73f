/// @brief How the process decides its own IPv4 address, the one peers are told.
#include "net/base/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "net/base/Log.h"

namespace xnf::base {

namespace {

std::atomic<LocalAddress::InterfaceLister> g_lister{nullptr};

}  // namespace

IpAddress LocalAddress::choose(const std::vector<NetworkInterface>& interfaces) {
  for (const NetworkInterface& entry : interfaces) {
    if (entry.up && !entry.address.isAny() && !isLoopback(entry.address)) return entry.address;
  }
  return anyIp;
}

bool LocalAddress::fromSetting(IpAddress& address) {
  const char* value = std::getenv(kSettingName);
  if (value == nullptr || *value == '\0') return false;
  // Strict dotted form: the setting is read at start-up, where a typing
  // error must not turn into a name lookup.
  in_addr parsed;
  if (inet_pton(AF_INET, value, &parsed) != 1) {
    Log::trace("Socket", "startup", String("Ignored ") + kSettingName + ": not an IPv4 address");
    return false;
  }
  address = IpAddress(parsed.s_addr, false);
  return true;
}

IpAddress LocalAddress::refreshed(const IpAddress& current, bool fixed, const IpAddress& localEnd) {
  // A connection to this machine's loopback says nothing about the address
  // other machines reach it on.
  if (fixed || localEnd.isAny() || isLoopback(localEnd)) return current;
  return localEnd;
}

std::vector<NetworkInterface> LocalAddress::systemInterfaces() {
  std::vector<NetworkInterface> found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    sockaddr_in address;
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    NetworkInterface item;
    item.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
    item.address = IpAddress(address.sin_addr.s_addr, false);
    item.up = (entry->ifa_flags & IFF_UP) != 0;
    found.push_back(item);
  }
  freeifaddrs(list);
  return found;
}

void LocalAddress::setInterfaceLister(InterfaceLister lister) { g_lister = lister; }

std::vector<NetworkInterface> LocalAddress::interfaces() {
  const InterfaceLister lister = g_lister;
  return lister != nullptr ? lister() : systemInterfaces();
}

}  // namespace xnf::base

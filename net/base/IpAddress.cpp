/// @brief An IPv4 address with its binary form, its lenient text parser and its order.
#include "net/base/IpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// Made before any dynamic initialisation, so that no other object built at
// load time can see them unset.
constinit const IpAddress loopbackIp(127, 0, 0, 1);
constinit const IpAddress anyIp;

IpAddress::IpAddress(std::uint32_t value, bool hostOrder) : m_value(hostOrder ? value : ntohl(value)) {}

IpAddress::IpAddress(const String& text) { parse(text); }

void IpAddress::set(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { *this = IpAddress(a, b, c, d); }

void IpAddress::setNetworkOrder(std::uint32_t value) { m_value = ntohl(value); }

std::uint32_t IpAddress::getNetworkOrder() const { return htonl(m_value); }

String& IpAddress::toString(String& text) const {
  // Formatted here: the platform's own conversion returns a shared buffer.
  char dotted[16];
  std::snprintf(dotted, sizeof dotted, "%" PRIu32 ".%" PRIu32 ".%" PRIu32 ".%" PRIu32, m_value >> 24,
                (m_value >> 16) & 0xFF, (m_value >> 8) & 0xFF, m_value & 0xFF);
  text = static_cast<const char*>(dotted);
  return text;
}

String IpAddress::toString() const {
  String text;
  return toString(text);
}

void IpAddress::parse(const String& text) {
  const String bare = String::removeAll(text, " ");
  const in_addr_t converted = inet_addr(bare.data());
  if (converted != INADDR_NONE) {
    m_value = ntohl(converted);
    return;
  }
  // The text 255.255.255.255 also lands here, and the lookup gives it back.
  const std::vector<IpAddress> found = resolve(bare);
  m_value = found.empty() ? 0 : found.front().m_value;
}

std::vector<IpAddress> IpAddress::resolve(const String& name) {
  // getaddrinfo rather than gethostbyname: the latter returns a buffer
  // shared by every thread, and names are parsed on any thread.
  std::vector<IpAddress> addresses;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
  addrinfo* results = nullptr;
  if (getaddrinfo(name.data(), nullptr, &hints, &results) != 0) return addresses;
  for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    sockaddr_in address;
    std::memcpy(&address, entry->ai_addr, sizeof address);
    addresses.emplace_back(address.sin_addr.s_addr, false);
  }
  freeaddrinfo(results);
  return addresses;
}

void IpAddress::writeText(TextWriter& out) const { out.child("ip").writeString(toString()); }

void IpAddress::writeBinary(Writer& out) const { out.writeDword(m_value); }

void IpAddress::readText(TextReader& in) {
  String text;
  in.child("ip").readString(text);
  parse(text);
}

void IpAddress::readBinary(Reader& in) { in.readDword(m_value); }

}  // namespace xnf::base

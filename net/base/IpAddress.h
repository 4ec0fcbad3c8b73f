/// @brief An IPv4 address with its binary form, its lenient text parser and its order.
#pragma once

#include <cstdint>
#include <vector>

#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// The address is kept in host byte order: the first octet of the dotted
/// text is the most significant byte, so addresses order as their octets
/// read from left to right. Binary form: the value as a dword; text form:
/// child "ip" holding the dotted text.
class IpAddress : public Serialisable {
 public:
  /// 0.0.0.0, the any-address.
  constexpr IpAddress() = default;
  constexpr IpAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
      : m_value((static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
                (static_cast<std::uint32_t>(c) << 8) | d) {}
  /// A value in network order when hostOrder is false.
  IpAddress(std::uint32_t value, bool hostOrder);
  /// Parsed as parse does.
  explicit IpAddress(const String& text);
  constexpr IpAddress(const IpAddress& other) = default;
  IpAddress& operator=(const IpAddress& other) = default;

  void set(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
  void setNetworkOrder(std::uint32_t value);
  /// The host-order value.
  std::uint32_t get() const { return m_value; }
  std::uint32_t getNetworkOrder() const;
  bool isAny() const { return m_value == 0; }

  /// The dotted text, such as 192.168.0.7, into text; returns text.
  String& toString(String& text) const;
  String toString() const;

  /// Never fails. With the spaces removed, a text the platform's dotted
  /// conversion accepts (its lenient forms too: 1.2.3 is 1.2.0.3) gives
  /// that address; anything else is looked up as a host name, and a name
  /// that does not resolve gives 0.0.0.0. The lookup blocks the caller for
  /// as long as the name service takes.
  void parse(const String& text);

  /// The IPv4 addresses of a host name, in the name service's order; empty
  /// when it has none. Safe from any thread.
  static std::vector<IpAddress> resolve(const String& name);

  bool operator==(const IpAddress& other) const { return m_value == other.m_value; }
  bool operator!=(const IpAddress& other) const { return m_value != other.m_value; }
  bool operator<(const IpAddress& other) const { return m_value < other.m_value; }
  bool operator>(const IpAddress& other) const { return m_value > other.m_value; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  std::uint32_t m_value = 0;
};

/// 127.0.0.1 and 0.0.0.0, fixed for the whole process.
extern const IpAddress loopbackIp;
extern const IpAddress anyIp;

}  // namespace xnf::base

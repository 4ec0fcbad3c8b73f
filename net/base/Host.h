/// @brief An IPv4 address and a port.
#pragma once

#include "net/base/IpAddress.h"
#include "net/base/Port.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Binary form: the address, then the port; text form: child "host"
/// holding the text address:port. Ordered by address, then port.
class Host : public Serialisable {
 public:
  /// 0.0.0.0 port 0.
  constexpr Host() = default;
  constexpr Host(const IpAddress& ip, const Port& port) : m_ip(ip), m_port(port) {}
  /// 0.0.0.0:0, then parsed.
  explicit Host(const String& text);
  constexpr Host(const Host& other) = default;
  Host& operator=(const Host& other) = default;

  void setIp(const IpAddress& ip) { m_ip = ip; }
  void setPort(const Port& port) { m_port = port; }
  void set(const IpAddress& ip, const Port& port);
  const IpAddress& getIp() const { return m_ip; }
  const Port& getPort() const { return m_port; }
  /// Address 0.0.0.0 and port 0.
  bool isNull() const { return m_ip.isAny() && m_port.isNull(); }

  /// The address text, then ":" and the port.
  String toString() const;
  /// Never fails. With the spaces removed and split at runs of ':', exactly
  /// two parts set the address and the port (10.0.0.1::80 is 10.0.0.1:80);
  /// any other number of parts leaves the Host unchanged.
  void parse(const String& text);

  bool operator==(const Host& other) const { return m_ip == other.m_ip && m_port == other.m_port; }
  bool operator!=(const Host& other) const { return !(*this == other); }
  bool operator<(const Host& other) const {
    return m_ip != other.m_ip ? m_ip < other.m_ip : m_port < other.m_port;
  }
  bool operator>(const Host& other) const { return other < *this; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  IpAddress m_ip;
  Port m_port;
};

}  // namespace xnf::base

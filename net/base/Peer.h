/// @brief An address with its transport protocol: where a node is reached.
#pragma once

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/Serialisable.h"
#include "net/base/String.h"

namespace xnf::base {

/// Binary form: the Host, then the Protocol; text form: child "peer"
/// holding address:port:protocol. Ordered by Host, then protocol number. A
/// Peer is null when its address is 0.0.0.0 and its port 0, whatever its
/// protocol.
class Peer : public Serialisable {
 public:
  /// 0.0.0.0 port 0, tcp.
  constexpr Peer() = default;
  constexpr Peer(const Host& host, const Protocol& protocol) : m_host(host), m_protocol(protocol) {}
  /// The default Peer, then parsed; whether the text made a Peer is not
  /// reported (a text with only an address and a port gives a tcp Peer).
  explicit Peer(const String& text);
  constexpr Peer(const Peer& other) = default;
  Peer& operator=(const Peer& other) = default;

  Peer& setIp(const IpAddress& ip);
  Peer& setPort(const Port& port);
  Peer& setProtocol(const Protocol& protocol);
  void set(const Host& host, const Protocol& protocol);
  const Host& getHost() const { return m_host; }
  const IpAddress& getIp() const { return m_host.getIp(); }
  const Port& getPort() const { return m_host.getPort(); }
  const Protocol& getProtocol() const { return m_protocol; }
  bool isNull() const { return m_host.isNull(); }

  /// address:port:protocol, such as 192.168.0.7:5467:udp (an unnamed
  /// protocol gives nothing after the second colon), into text; returns it.
  String& toString(String& text) const;
  String toString() const;
  /// Never fails. With the spaces removed and split at runs of ':': one
  /// part sets the port alone; two or more set the address and the port;
  /// exactly three also parse the protocol (an unknown name keeps it).
  /// Returns true unless the Peer is now null.
  bool parse(const String& text);

  bool operator==(const Peer& other) const { return m_host == other.m_host && m_protocol == other.m_protocol; }
  bool operator!=(const Peer& other) const { return !(*this == other); }
  bool operator<(const Peer& other) const {
    return m_host != other.m_host ? m_host < other.m_host : m_protocol < other.m_protocol;
  }
  bool operator>(const Peer& other) const { return other < *this; }

  void writeText(TextWriter& out) const override;
  void writeBinary(Writer& out) const override;
  void readText(TextReader& in) override;
  void readBinary(Reader& in) override;

 private:
  Host m_host;
  Protocol m_protocol;
};

}  // namespace xnf::base

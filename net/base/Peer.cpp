/// @brief An address with its transport protocol: where a node is reached.
#include "net/base/Peer.h"

#include "net/base/Reader.h"
#include "net/base/StringList.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// Turns a host and protocol pair into text or binary and back. The text constructor and readText
// both go through parse, and writeText through toString, so the two must agree on the format. The
// binary pair bypasses text and passes each member to the stream in turn.
Peer::Peer(const String& text) { parse(text); }

Peer& Peer::setIp(const IpAddress& ip) {
  m_host.setIp(ip);
  return *this;
}

Peer& Peer::setPort(const Port& port) {
  m_host.setPort(port);
  return *this;
}

Peer& Peer::setProtocol(const Protocol& protocol) {
  m_protocol = protocol;
  return *this;
}

void Peer::set(const Host& host, const Protocol& protocol) {
  m_host = host;
  m_protocol = protocol;
}

String& Peer::toString(String& text) const {
  text = m_host.toString();
  text += ":";
  text += m_protocol.toString();
  return text;
}

String Peer::toString() const {
  String text;
  // The returned reference names the local, so the result is copied out before it goes.
  return toString(text);
}

bool Peer::parse(const String& text) {
  StringList parts;
  String::removeAll(text, " ").split(':', parts);
  // Parts not given keep their old values: "5467" changes just the port, and empty text changes
  // nothing.
  if (parts.size() == 1) {
    m_host.setPort(Port(parts[0]));
  } else if (parts.size() >= 2) {
    m_host.set(IpAddress(parts[0]), Port(parts[1]));
    if (parts.size() == 3) m_protocol.parse(parts[2]);
  }
  return !isNull();
}

void Peer::writeText(TextWriter& out) const { out.child("peer").writeString(toString()); }

void Peer::writeBinary(Writer& out) const {
  out.writeObject(m_host);
  out.writeObject(m_protocol);
}

void Peer::readText(TextReader& in) {
  String text;
  in.child("peer").readString(text);
  parse(text);
}

void Peer::readBinary(Reader& in) {
  // Same order as writeBinary, or the host would be read from protocol bytes.
  in.readObject(m_host);
  in.readObject(m_protocol);
}

}  // namespace xnf::base

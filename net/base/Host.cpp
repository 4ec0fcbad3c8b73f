/// @brief An IPv4 address and a port.
#include "net/base/Host.h"

#include "net/base/Reader.h"
#include "net/base/StringList.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// Text enters through parse and leaves through toString, which the constructor and the text
// serialisation share, so readText can take back what writeText wrote. The binary pair bypasses
// text and must keep the address before the port in both directions.
Host::Host(const String& text) { parse(text); }

void Host::set(const IpAddress& ip, const Port& port) {
  m_ip = ip;
  m_port = port;
}

String Host::toString() const {
  String text = m_ip.toString();
  text += ":";
  text += static_cast<std::uint32_t>(m_port.get());
  return text;
}

void Host::parse(const String& text) {
  StringList parts;
  String::removeAll(text, " ").split(':', parts);
  if (parts.size() != 2) return;
  m_ip.parse(parts[0]);
  m_port.parse(parts[1]);
}

void Host::writeText(TextWriter& out) const { out.child("host").writeString(toString()); }

void Host::writeBinary(Writer& out) const {
  out.writeObject(m_ip);
  out.writeObject(m_port);
}

void Host::readText(TextReader& in) {
  String text;
  in.child("host").readString(text);
  parse(text);
}

void Host::readBinary(Reader& in) {
  in.readObject(m_ip);
  in.readObject(m_port);
}

}  // namespace xnf::base

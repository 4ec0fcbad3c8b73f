/// @brief The transport protocol of an address: udp, tcp or http.
#include "net/base/Protocol.h"

#include <cstring>

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// Made before any dynamic initialisation, so that addresses built at load
// time in other files can use them.
constinit const Protocol Protocol::udp(udpNumber);
constinit const Protocol Protocol::tcp(tcpNumber);
constinit const Protocol Protocol::http(httpNumber);

namespace {

struct Name {
  std::uint16_t number;
  const char* text;
};

constexpr Name kNames[] = {{Protocol::udpNumber, "udp"}, {Protocol::tcpNumber, "tcp"}, {Protocol::httpNumber, "http"}};

}  // namespace

String Protocol::toString() const {
  for (const Name& name : kNames) {
    if (name.number == m_number) return String(name.text);
  }
  return String();
}

void Protocol::parse(const String& text) {
  const String bare = String::removeAll(text, " ");
  for (const Name& name : kNames) {
    // Compared over the whole length: a text with a NUL inside is no name.
    if (bare.length() == String::textLength(name.text) && std::memcmp(bare.data(), name.text, bare.length()) == 0) {
      m_number = name.number;
      return;
    }
  }
}

void Protocol::writeText(TextWriter& out) const { out.child("protocol").writeString(toString()); }

void Protocol::writeBinary(Writer& out) const { out.writeWord(m_number); }

void Protocol::readText(TextReader& in) {
  String text;
  in.child("protocol").readString(text);
  parse(text);
}

void Protocol::readBinary(Reader& in) { in.readWord(m_number); }

}  // namespace xnf::base

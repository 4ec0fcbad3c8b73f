/// @brief A 16-bit port with its binary form, its lenient text parser and its order.
#include "net/base/Port.h"

#include <arpa/inet.h>

#include "net/base/Reader.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// With hostOrder false, a little-endian machine swaps the bytes: 0x3B15 is kept as 0x153B, port
// 5435.
Port::Port(std::uint16_t value, bool hostOrder) : m_value(hostOrder ? value : ntohs(value)) {}

Port::Port(const String& text) { parse(text); }

std::uint16_t Port::getNetworkOrder() const { return htons(m_value); }

String Port::toString() const {
  String text;
  text += static_cast<std::uint32_t>(m_value);
  return text;
}

void Port::parse(const String& text) {
  // Spaces go from the middle too, so "80 80" gives 8080.
  m_value = static_cast<std::uint16_t>(String::removeAll(text, " ").toInt() & 0xFFFF);
}

void Port::writeText(TextWriter& out) const { out.child("port").writeString(toString()); }

// Hands over the host-order value, not getNetworkOrder(); readBinary stores the word unconverted,
// so both must change together.
void Port::writeBinary(Writer& out) const { out.writeWord(m_value); }

void Port::readText(TextReader& in) {
  String text;
  in.child("port").readString(text);
  // Out-of-range text wraps instead of failing: "65536" becomes 0, which isNull() reports as null.
  parse(text);
}

void Port::readBinary(Reader& in) { in.readWord(m_value); }

}  // namespace xnf::base

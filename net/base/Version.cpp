/// @brief A protocol version: four 16-bit numbers, compatible only when equal.
#include "net/base/Version.h"

#include "net/base/Reader.h"
#include "net/base/StringList.h"
#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"
#include "net/base/Writer.h"

namespace xnf::base {

// Converts four 16-bit numbers to and from dotted text and binary words; the text constructor and
// readText share parse, while writeText relies on toString.
Version::Version(const String& text) { parse(text); }

void Version::parse(const String& text) {
  StringList parts;
  text.split('.', parts);
  // Any other part count leaves the numbers untouched: zeros during construction, the previous
  // version during readText.
  if (parts.size() != 4) return;
  // The cast keeps the low 16 bits, so a part converted to 65537 is stored as 1.
  for (int i = 0; i < 4; ++i) m_numbers[i] = static_cast<std::uint16_t>(parts[i].toInt());
}

void Version::set(const Version& other) { *this = other; }

bool Version::operator==(const Version& other) const {
  for (int i = 0; i < 4; ++i) {
    if (m_numbers[i] != other.m_numbers[i]) return false;
  }
  return true;
}

bool Version::operator!=(const Version& other) const { return !(*this == other); }

String Version::toString() const {
  String text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += ".";
    text += static_cast<std::uint32_t>(m_numbers[i]);
  }
  return text;
}

void Version::writeText(TextWriter& out) const { out.child("version").writeString(toString()); }

void Version::writeBinary(Writer& out) const {
  for (std::uint16_t number : m_numbers) out.writeWord(number);
}

void Version::readText(TextReader& in) {
  String text;
  in.child("version").readString(text);
  parse(text);
}

// Takes the words in writeBinary's order, index 0 first; no count precedes them, so both loops
// must cover the same array.
void Version::readBinary(Reader& in) {
  for (std::uint16_t& number : m_numbers) in.readWord(number);
}

}  // namespace xnf::base

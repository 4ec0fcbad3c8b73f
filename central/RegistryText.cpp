/// @brief The text forms of the registry file: escaped fields, hexadecimal bytes, decimal numbers.
#include "central/RegistryText.h"

namespace yvcentral {

namespace {

// Converts between the registry's values and their text forms. The readers are stricter than a
// plain conversion, since they decide whether a stored file is accepted: each returns false for
// malformed input and assigns its output only at the end, so a failure leaves the caller's value
// as it was.
constexpr const char* kDigits = "0123456789abcdef";

bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string escapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a Latin-1 byte such as 0xE9 is negative: it would pass for a control
    // byte. The digit lookup needs the unsigned value too.
    const auto byte = static_cast<unsigned char>(c);
    if (needsEscape(byte)) {
      out += "\\x";
      // High digit first: a tab, 0x09, gives 0 and 9 and becomes "\x09".
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

bool unescapeField(const std::string& field, std::string& text) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte != '\\') {
      if (needsEscape(byte)) return false;
      out += field[i];
      continue;
    }
    // An escape takes 4 characters, so a field ending in "\x0" is refused here before anything
    // past its end is read.
    if (field.size() - i < 4 || field[i + 1] != 'x') return false;
    const int high = hexValue(field[i + 2]);
    const int low = hexValue(field[i + 3]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    // Skips the "x" and both digits; the loop's own step skips the backslash.
    i += 3;
  }
  text = out;
  return true;
}

std::string toHex(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

bool fromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  std::string out;
  out.reserve(hex.size() / 2);
  // The even length tested above makes i + 1 a valid index.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hexValue(hex[i]);
    const int low = hexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  bytes = out;
  return true;
}

std::vector<std::string> splitFields(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    if (end == std::string::npos) {
      // The rest after the last separator is a part even when empty. An empty line therefore gives
      // one empty part, and callers may read the first part without a test.
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

bool parseNumber(const std::string& text, std::uint32_t& value) {
  // Ten digits hold the largest 32-bit number, 4294967295, and cannot overflow the 64-bit sum.
  // 4294967296 also has ten digits and is refused by the range test after the loop.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace yvcentral

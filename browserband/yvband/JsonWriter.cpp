/// @brief JSON text for the host's messages.
#include "browserband/yvband/JsonWriter.h"

#include <charconv>

namespace yvband {
namespace {

// Builds JSON text in one growing string. Values and keys first pass through Separate, which
// decides on a comma from the innermost container's entry in m_first, and strings are escaped by
// EscapeInto. The caller keeps Begin and End calls paired, as each End pops the entry its Begin
// pushed.
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence starting at text[i], 0 when
// it is not one.
std::size_t Utf8Sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  std::size_t n;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; min = 0x10000; }
  else return 0;
  if (i + n > text.size()) return 0;
  // Keeps the payload bits of the lead byte: for E2 82 AC, 0xE2 & 0x0F is 2, and the loop makes it
  // 0x82, then 0x20AC.
  unsigned cp = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms such as E0 80 80, and the UTF-16 surrogates, which UTF-8 excludes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The sink receives the literal in pieces, so appending and measuring share one set of escaping
// rules and the measured size matches the written text.
template <typename Sink>
void EscapeInto(std::string_view text, Sink&& sink) {
  static constexpr char kHex[] = "0123456789abcdef";
  sink(std::string_view("\""));
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': sink(std::string_view("\\\"")); break;
        case '\\': sink(std::string_view("\\\\")); break;
        case '\n': sink(std::string_view("\\n")); break;
        case '\r': sink(std::string_view("\\r")); break;
        case '\t': sink(std::string_view("\\t")); break;
        default:
          if (c < 0x20) {
            const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            sink(std::string_view(esc, 6));
          } else {
            sink(text.substr(i, 1));
          }
      }
      ++i;
      continue;
    }
    const std::size_t n = Utf8Sequence(text, i);
    if (n == 0) {
      sink(std::string_view(kReplacement));
      // Only one byte is passed over, so a valid character after a broken lead byte is kept; a
      // text ending in a cut-off E2 82 gives two replacements.
      ++i;
    } else {
      sink(text.substr(i, n));
      i += n;
    }
  }
  sink(std::string_view("\""));
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  EscapeInto(text, [&](std::string_view s) { out.append(s); });
}

std::size_t JsonStringSize(std::string_view text) {
  std::size_t size = 0;
  EscapeInto(text, [&](std::string_view s) { size += s.size(); });
  return size;
}

void JsonWriter::Separate() {
  if (m_afterKey) {
    // The value after a key takes no comma, and the key has already cleared the container's first
    // flag.
    m_afterKey = false;
    return;
  }
  if (!m_first.empty()) {
    if (!m_first.back()) m_out.push_back(',');
    m_first.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  Separate();
  m_out.push_back('{');
  m_first.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  m_out.push_back('}');
  m_first.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Separate();
  m_out.push_back('[');
  m_first.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  m_out.push_back(']');
  m_first.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(m_out, key);
  m_out.push_back(':');
  m_afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  Separate();
  AppendJsonString(m_out, value);
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  Separate();
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars has room for
  // any input.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  m_out.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Separate();
  m_out.append(value ? "true" : "false");
  return *this;
}

}  // namespace yvband

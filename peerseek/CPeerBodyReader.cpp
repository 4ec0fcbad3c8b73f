/// @brief CPeerBodyReader: reads the fields of a received peer message body, never past its end.
#include "peerseek/CPeerBodyReader.h"

#include <charconv>
#include <cstring>

#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerMessage.h"
#include "platform/Text.h"

namespace {

/// White space as the C locale's isspace has it.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// White space, a sign, then at least one digit, all before end; a NUL
/// stops the scan like the end of a C text. The magnitude wraps modulo
/// 2^32, as the scan's conversion to a 32-bit value does.
bool scanDecimal(const char* p, const char* end, bool& negative, std::uint32_t& magnitude) {
  while (p < end && isSpace(*p)) ++p;
  negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !isDigit(*p)) return false;
  std::uint32_t v = 0;
  for (; p < end && isDigit(*p); ++p) v = v * 10u + static_cast<std::uint32_t>(*p - '0');
  magnitude = v;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CPeerBodyReader::CPeerBodyReader(const char* body, std::size_t length)
    : m_body(new char[length + 1]), m_length(length) {
  if (length > 0) std::memcpy(m_body.get(), body, length);
  m_body[length] = '\0';
}

bool CPeerBodyReader::scanUnsigned(const char* text, std::size_t width, std::uint32_t& value) {
  bool negative = false;
  std::uint32_t magnitude = 0;
  if (!scanDecimal(text, text + width, negative, magnitude)) return false;
  value = negative ? 0u - magnitude : magnitude;
  return true;
}

bool CPeerBodyReader::scanSigned(const char* text, std::size_t width, std::int32_t& value) {
  bool negative = false;
  std::uint32_t magnitude = 0;
  if (!scanDecimal(text, text + width, negative, magnitude)) return false;
  value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

const char* CPeerBodyReader::slot(std::size_t width) {
  if (width > remaining()) return nullptr;
  const char* const at = m_body.get() + m_cursor;
  m_cursor += width;
  return at;
}

bool CPeerBodyReader::readRange(std::size_t width, std::uint32_t maximum, std::uint32_t& value) {
  const char* const at = slot(width);
  std::int32_t read = 0;
  // Read signed so that "-1" is a negative number out of range rather
  // than its complement; no field's largest value reaches 2^31.
  if (at == nullptr || !scanSigned(at, width, read) || read < 0) return false;
  if (static_cast<std::uint32_t>(read) > maximum) return false;
  value = static_cast<std::uint32_t>(read);
  return true;
}

bool CPeerBodyReader::readU8(std::uint32_t& value) {
  return readRange(CPeerBodyWriter::kU8Size, CPeerBodyWriter::kMaxU8, value);
}

bool CPeerBodyReader::readRange(std::size_t width, std::uint32_t maximum, std::int32_t& value) {
  std::uint32_t read = 0;
  if (!readRange(width, maximum, read)) return false;
  value = static_cast<std::int32_t>(read);
  return true;
}

bool CPeerBodyReader::readI8(std::int32_t& value) {
  return readRange(CPeerBodyWriter::kU8Size, CPeerBodyWriter::kMaxU8, value);
}

bool CPeerBodyReader::readN4(std::int32_t& value) {
  return readRange(CPeerBodyWriter::kN4Size, CPeerBodyWriter::kMaxN4, value);
}

bool CPeerBodyReader::readD1(std::int32_t& value) {
  return readRange(CPeerBodyWriter::kD1Size, CPeerBodyWriter::kMaxD1, value);
}

bool CPeerBodyReader::readRef(std::uint32_t& reference) {
  const char* p = slot(CPeerBodyWriter::kRefSize);
  if (p == nullptr) return false;
  const char* const end = p + CPeerBodyWriter::kRefSize;
  // "%x": white space, a sign, an optional 0x, at least one digit.
  while (p < end && isSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
  if (p == end || hexDigit(*p) < 0) return false;
  std::uint32_t v = 0;
  for (; p < end && hexDigit(*p) >= 0; ++p) v = (v << 4) | static_cast<std::uint32_t>(hexDigit(*p));
  reference = negative ? 0u - v : v;
  return true;
}

bool CPeerBodyReader::readReal(double& weight) {
  const char* const at = slot(CPeerBodyWriter::kRealSize);
  if (at == nullptr) return false;
  // Nine bytes and a NUL of our own: a slot filled to its last byte ends
  // there, not in the next field ("37.000000" then "e3" is 37, not 37e3).
  char text[CPeerBodyWriter::kRealSize + 1];
  std::memcpy(text, at, CPeerBodyWriter::kRealSize);
  text[CPeerBodyWriter::kRealSize] = '\0';
  const char* p = text;
  const char* const end = text + std::strlen(text);
  while (p < end && isSpace(*p)) ++p;
  // The scan takes a plus sign that the conversion below does not.
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return false;
  }
  double value = 0;
  const std::from_chars_result result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return false;
  // Out of range, the conversion leaves the value alone where the scan
  // gives an infinity or a zero: the C library's own conversion decides.
  weight = result.ec == std::errc() ? value : yv::ParseDouble(p);
  return true;
}

bool CPeerBodyReader::readText(std::string& text, std::size_t maximum) {
  const char* const start = m_body.get() + m_cursor;
  const void* const nul = std::memchr(start, '\0', remaining());
  if (nul == nullptr) return false;
  const auto n = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
  if (n > maximum) return false;
  text.assign(start, n);
  m_cursor += n + 1;
  return true;
}

bool CPeerBodyReader::readTextPlus(std::string& text, std::size_t maximum) {
  const std::size_t before = m_cursor;
  if (!readText(text, maximum)) return false;
  if (!text.empty()) return true;
  m_cursor = before;
  return false;
}

bool CPeerBodyReader::readWord(std::string& word, std::size_t maximum) {
  const char* const start = m_body.get() + m_cursor;
  const char* const end = m_body.get() + m_length;
  const char* p = start;
  while (p < end && isSpace(*p)) ++p;
  const char* const first = p;
  while (p < end && *p != '\0' && !isSpace(*p)) ++p;
  const auto n = static_cast<std::size_t>(p - first);
  // An empty word, one longer than the reader holds, or one whose field
  // does not end inside the body.
  if (n == 0 || n > maximum || p == end) return false;
  word.assign(first, n);
  m_cursor += n + 1;
  return true;
}

bool CPeerBodyReader::readUncutCount(std::size_t listed, std::uint32_t& uncut, std::size_t limit,
                                     std::size_t largestEntry) {
  uncut = 0;
  if (atEnd()) return true;
  const bool full = listed >= limit || m_length + largestEntry > CPeerMessage::kBodyBufferSize;
  return readU8(uncut) && uncut > listed && full;
}

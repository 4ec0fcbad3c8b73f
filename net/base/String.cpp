/// @brief The framework's growable byte string, also an in-memory byte stream.
#include "net/base/String.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "net/base/Exception.h"
#include "net/base/StringList.h"

namespace xnf::base {

namespace {

// The limit as a size_t, so that sizes are compared unsigned and before they are narrowed to 32
// bits.
constexpr std::size_t kMaximum = static_cast<std::size_t>(String::kMaximumCapacity);

}  // namespace

// Storage -------------------------------------------------------------------

char* String::allocate(std::size_t capacity) {
  // Tested before the addition below, which makes room for the NUL beyond the capacity. A string
  // may therefore hold exactly m_capacity bytes.
  if (capacity > kMaximum) throw Exception();
  try {
    // Zeroed, so that bytes a caller has not filled yet are never garbage.
    return new char[capacity + 1]();
  } catch (const std::bad_alloc&) {
    throw Exception();
  }
}

// Gives 32 for 31 bytes, 64 for 32 and 200 for 100. Above 1073741823 doubling would pass the
// limit, so the limit itself is returned.
std::int32_t String::initialCapacity(std::size_t n) {
  if (n > kMaximum) throw Exception();
  if (n < static_cast<std::size_t>(kMinimumCapacity)) return kMinimumCapacity;
  // Doubled, but never past the largest storage a 32-bit size can describe.
  return static_cast<std::int32_t>(n > kMaximum / 2 ? kMaximum : 2 * n);
}

String::String() : m_data(allocate(kMinimumCapacity)), m_capacity(kMinimumCapacity) {}

String::String(const char* text) : m_data(nullptr) { init(text, text == nullptr ? 0 : std::strlen(text)); }

String::String(const void* bytes, std::int32_t count) : m_data(nullptr) {
  if (count < 0) throw Exception();
  init(bytes, static_cast<std::size_t>(count));
}

// Serves constructors only: it overwrites m_data without freeing it. No NUL is written, because
// allocate returns zeroed storage with one byte more than the capacity.
void String::init(const void* bytes, std::size_t n) {
  m_capacity = initialCapacity(n);
  m_data = allocate(static_cast<std::size_t>(m_capacity));
  if (n > 0) std::memcpy(m_data, bytes, n);
  m_length = static_cast<std::int32_t>(n);
}

String::String(const String& other)
    : Stream(other),
      m_data(allocate(static_cast<std::size_t>(other.m_capacity))),
      m_length(other.m_length),
      m_capacity(other.m_capacity),
      m_readPosition(other.m_readPosition) {
  // The extra byte is the NUL, so the copy ends properly whatever its bytes are.
  std::memcpy(m_data, other.m_data, static_cast<std::size_t>(m_length) + 1);
}

String::~String() { delete[] m_data; }

void String::assign(const char* bytes, std::size_t n) {
  // A text of exactly m_capacity bytes also gets new storage, so an assigned text leaves at least
  // one spare byte, except at the maximum capacity.
  if (n >= static_cast<std::size_t>(m_capacity)) {
    // The new storage is filled before the old one goes: the bytes may be ours.
    const std::int32_t capacity = initialCapacity(n);
    char* fresh = allocate(static_cast<std::size_t>(capacity));
    std::memcpy(fresh, bytes, n);
    delete[] m_data;
    m_data = fresh;
    m_capacity = capacity;
  } else {
    // The text may lie inside this string, as in s = s.data() + 3; memmove allows that overlap
    // where memcpy does not.
    std::memmove(m_data, bytes, n);
    m_data[n] = '\0';
  }
  m_length = static_cast<std::int32_t>(n);
}

String& String::operator=(const char* text) {
  if (text == nullptr) text = "";
  assign(text, std::strlen(text));
  return *this;
}

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  // Allocated before the old storage is freed, so a failed allocation leaves this string as it
  // was.
  char* fresh = allocate(static_cast<std::size_t>(other.m_capacity));
  std::memcpy(fresh, other.m_data, static_cast<std::size_t>(other.m_length) + 1);
  delete[] m_data;
  m_data = fresh;
  m_capacity = other.m_capacity;
  m_length = other.m_length;
  // An empty source always gives position 0, even if its own position stayed further on after a
  // clear.
  m_readPosition = other.m_length == 0 ? 0 : other.m_readPosition;
  return *this;
}

String& String::operator=(std::int32_t value) {
  // The longest text, -2147483648, takes 11 characters and the NUL.
  char text[16];
  std::snprintf(text, sizeof text, "%" PRIi32, value);
  return *this = static_cast<const char*>(text);
}

// Grows to exactly n, without doubling. Nothing is shrunk when n is smaller than the present
// capacity.
void String::reserveBytes(std::size_t n) {
  if (n <= static_cast<std::size_t>(m_capacity)) return;
  char* fresh = allocate(n);
  std::memcpy(fresh, m_data, static_cast<std::size_t>(m_length) + 1);
  delete[] m_data;
  m_data = fresh;
  m_capacity = static_cast<std::int32_t>(n);
}

// All appends and writes end here. The bytes may hold NULs, since count and not a terminator
// limits them. Growth is exact, so a long run of small appends copies the whole string again and
// again unless the caller reserves first, as toBase64 does.
void String::appendBytes(const void* bytes, std::size_t count, std::size_t slack) {
  const auto length = static_cast<std::size_t>(m_length);
  const std::size_t total = length + count;
  // Checked before anything is changed, so a string that would become too long keeps its contents.
  if (total > kMaximum) throw Exception();
  // Appending grows the capacity to exactly what is needed (plus the slack
  // that text appends ask for); only constructors and assignments double it.
  if (total + 1 >= static_cast<std::size_t>(m_capacity) && total + slack > static_cast<std::size_t>(m_capacity)) {
    // The bytes may be our own: copy them before the old storage goes.
    char* fresh = allocate(total + slack);
    std::memcpy(fresh, m_data, length);
    if (count > 0) std::memcpy(fresh + length, bytes, count);
    delete[] m_data;
    m_data = fresh;
    m_capacity = static_cast<std::int32_t>(total + slack);
  } else if (count > 0) {
    std::memmove(m_data + length, bytes, count);
  }
  // Written in both cases, because storage in use may hold old bytes here.
  m_data[total] = '\0';
  m_length = static_cast<std::int32_t>(total);
}

void String::reserve(std::int32_t n) {
  // A negative n is never larger than the capacity, so it does nothing and cannot reach the cast
  // as a huge size.
  if (n > m_capacity) reserveBytes(static_cast<std::size_t>(n));
}

void String::resize(std::int32_t n) {
  if (n < 0) throw Exception();
  // With capacity 32, resize(31) keeps the storage and its bytes, while resize(32) moves to zeroed
  // storage of capacity 64. Within the old storage, bytes past the former length are not cleared:
  // they hold whatever was there before.
  if (n >= m_capacity) {
    const std::int32_t capacity = initialCapacity(static_cast<std::size_t>(n));
    char* fresh = allocate(static_cast<std::size_t>(capacity));
    delete[] m_data;
    m_data = fresh;
    m_capacity = capacity;
  }
  m_length = n;
  m_data[n] = '\0';
}

void String::clear() {
  // The read position stays, so after a clear at position 8 a reader gets only the last 4 of 12
  // newly written bytes.
  m_length = 0;
  m_data[0] = '\0';
}

char& String::operator[](std::int32_t index) {
  // The index equal to the length is allowed and reaches the NUL; writing another value there
  // would break the rule that the data ends with one. The check is gone in builds that define
  // NDEBUG.
  assert(index >= 0 && index <= m_length);
  return m_data[index];
}

char String::operator[](std::int32_t index) const {
  assert(index >= 0 && index <= m_length);
  return m_data[index];
}

// Text ----------------------------------------------------------------------

std::size_t String::textEnd() const { return std::strlen(m_data); }

bool String::operator==(const String& other) const { return std::strcmp(m_data, other.m_data) == 0; }

bool String::operator!=(const String& other) const { return !(*this == other); }

std::int32_t String::compareText(const char* a, const char* b) {
  // Null counts as an empty text, so null and "" are equal.
  return std::strcmp(a == nullptr ? "" : a, b == nullptr ? "" : b) == 0 ? 0 : -666;
}

std::int32_t String::textLength(const char* text) {
  return text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text));
}

const char* String::findText(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr || *text == '\0' || *pattern == '\0') return nullptr;
  return std::strstr(text, pattern);
}

std::int32_t String::find(const String& pattern, std::int32_t start) const { return find(pattern.m_data, start); }

std::int32_t String::find(const char* pattern, std::int32_t start) const {
  // Without this bound the search could begin behind the first NUL, in bytes that are not part of
  // the text. A start equal to the end passes, but findText then finds nothing.
  if (start < 0 || static_cast<std::size_t>(start) > textEnd()) return -1;
  const char* found = findText(m_data + start, pattern);
  // Counted from the beginning of the data, not from start, so the result can be passed on to
  // substr or erase.
  return found == nullptr ? -1 : static_cast<std::int32_t>(found - m_data);
}

std::int32_t String::findChar(char c, std::int32_t start) const {
  const std::size_t end = textEnd();
  if (start < 0 || static_cast<std::size_t>(start) >= end) return -1;
  // The range ends before the NUL, so searching for a NUL byte gives -1.
  const void* found = std::memchr(m_data + start, c, end - static_cast<std::size_t>(start));
  return found == nullptr ? -1 : static_cast<std::int32_t>(static_cast<const char*>(found) - m_data);
}

String String::substr(std::int32_t position, std::int32_t count) const {
  // Callers pass positions from find or the length; out-of-range values are
  // clamped to the data rather than read past it.
  if (position < 0) position = 0;
  if (position > m_length) position = m_length;
  // Compared by subtraction, as position + count could overflow. For length 10, position 7 and
  // count 5 become 3 bytes.
  if (count < 0 || count > m_length - position) count = m_length - position;
  return String(m_data + position, count);
}

void String::erase(std::int32_t position, std::int32_t count) {
  // The sum is taken in 64 bits, because a large count would overflow 32 and seem to fit.
  if (count < 1 || position < 0 || position >= m_length ||
      static_cast<std::int64_t>(position) + count > m_length) {
    return;
  }
  // Moves the tail together with its NUL: erase(1, 2) on "abcdef" moves the 4 bytes of "def" and
  // the NUL, giving "adef". The read position is not adjusted.
  std::memmove(m_data + position, m_data + position + count,
               static_cast<std::size_t>(m_length - position - count) + 1);
  m_length -= count;
}

String& String::operator+=(const String& other) {
  // Appends all counted bytes, including any NULs, whereas the overload for a plain text stops at
  // the first one.
  appendBytes(other.m_data, static_cast<std::size_t>(other.m_length), 0);
  return *this;
}

String& String::operator+=(const char* text) {
  if (text != nullptr) appendBytes(text, std::strlen(text), 1);
  return *this;
}

String& String::operator+=(std::int32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%" PRIi32, value);
  appendBytes(text, static_cast<std::size_t>(n), 1);
  return *this;
}

String& String::operator+=(std::uint32_t value) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%" PRIu32, value);
  appendBytes(text, static_cast<std::size_t>(n), 1);
  return *this;
}

void String::append(char c) { appendBytes(&c, 1, 1); }

// Separators are skipped before and after each part, so ",a,,b," gives "a" and "b". An empty
// string never enters the loop and leaves the list empty.
void String::split(char separator, StringList& list) const {
  list.clear();
  std::int32_t i = 0;
  while (i < m_length) {
    while (i < m_length && m_data[i] == separator) ++i;
    // For a string of separators only, the skip above has reached the end, so start equals the
    // length and one empty part is added.
    const std::int32_t start = i;
    while (i < m_length && m_data[i] != separator) ++i;
    list.push_back(String(m_data + start, i - start));
    while (i < m_length && m_data[i] == separator) ++i;
  }
}

String String::toLower() const {
  // The copy also takes over the capacity and the read position.
  String lower(*this);
  for (std::int32_t i = 0; i < lower.m_length; ++i) {
    if (lower.m_data[i] >= 'A' && lower.m_data[i] <= 'Z') lower.m_data[i] = static_cast<char>(lower.m_data[i] + 0x20);
  }
  return lower;
}

// Leading spaces are not skipped, so " 5" gives 0. For "-12x" the loop stops at x with 12, and the
// negation gives -12. "4294967297" wraps to 1.
std::int32_t String::toInt() const {
  const char* p = m_data;
  bool negative = false;
  if (*p == '+') {
    ++p;
  } else if (*p == '-') {
    negative = true;
    ++p;
  }
  // Unsigned arithmetic wraps where signed overflow would be undefined; the
  // final conversion gives the 32-bit two's complement result.
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

String String::removeAll(const String& text, const String& pattern) {
  // An empty pattern returns a full copy, including bytes behind a NUL. Otherwise the result ends
  // at the first NUL of the text.
  if (pattern.m_data[0] == '\0') return text;
  const std::size_t patternLength = pattern.textEnd();
  String result;
  const char* rest = text.m_data;
  for (const char* found = findText(rest, pattern.m_data); found != nullptr; found = findText(rest, pattern.m_data)) {
    result.appendBytes(rest, static_cast<std::size_t>(found - rest), 0);
    // The search goes on behind the match and never looks at the joined result again: removing
    // "ab" from "aabb" leaves "ab".
    rest = found + patternLength;
  }
  result += rest;
  return result;
}

char* String::copyText(char* destination, const char* text) {
  // The caller's buffer holds the text and its NUL.
  return static_cast<char*>(std::memcpy(destination, text, std::strlen(text) + 1));
}

char* String::copyText(char* destination, const char* text, std::int32_t n) {
  if (n <= 0) return destination;
  // Writes no NUL when the text has n or more bytes; the caller must then end the text itself.
  return std::strncpy(destination, text, static_cast<std::size_t>(n));
}

String String::toBase64() const {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Read as unsigned, since a negative char would spread its sign bits over the neighbouring bytes
  // of the group.
  const auto* in = reinterpret_cast<const unsigned char*>(m_data);
  const std::size_t n = textEnd();
  String out;
  // The exact final size, 8 for 5 bytes, so none of the appends below has to move the storage.
  out.reserveBytes((n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes form 24 bits, which are cut into four 6-bit indexes: "Man" becomes "TWFu".
    const std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    const char quad[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63], kAlphabet[(group >> 6) & 63],
                          kAlphabet[group & 63]};
    out.appendBytes(quad, 4, 0);
  }
  // One or two bytes left over are filled up with zero bits, and = marks each missing byte: "Ma"
  // gives "TWE=" and "M" gives "TQ==".
  if (n - i == 2) {
    const std::uint32_t group = (in[i] << 16) | (in[i + 1] << 8);
    const char quad[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63], kAlphabet[(group >> 6) & 63],
                          '='};
    out.appendBytes(quad, 4, 0);
  } else if (n - i == 1) {
    const std::uint32_t group = in[i] << 16;
    const char quad[4] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63], '=', '='};
    out.appendBytes(quad, 4, 0);
  }
  return out;
}

std::string String::toCString() const { return std::string(m_data); }

String operator+(const String& a, const String& b) {
  // The sum starts as a copy of a and so has its read position too.
  String sum(a);
  sum += b;
  return sum;
}

std::ostream& operator<<(std::ostream& out, const String& value) { return out << value.data(); }

// Writer --------------------------------------------------------------------

void String::writeLittleEndian(std::uint64_t value, int width) {
  unsigned char bytes[8];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  appendBytes(bytes, static_cast<std::size_t>(width), 0);
}

void String::writeRaw(const void* bytes, std::int32_t count) {
  // A negative count would turn into a huge size in the cast.
  if (count < 0) throw Exception();
  appendBytes(bytes, static_cast<std::size_t>(count), 0);
}

void String::writeString(const String& value) {
  // Read the bytes after the length is written: when the value is this
  // string, its first n bytes are still the ones to copy, wherever they live.
  const std::int32_t n = value.m_length;
  writeDword(static_cast<std::uint32_t>(n));
  appendBytes(value.m_data, static_cast<std::size_t>(n), 0);
}

void String::writeDouble(double value) {
  std::uint64_t bits;
  // Copies the bit pattern; reading the double through an integer pointer would be undefined
  // behaviour.
  std::memcpy(&bits, &value, sizeof bits);
  writeLittleEndian(bits, 8);
}

void String::writeFloat(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  writeLittleEndian(bits, 4);
}

void String::writeChar(std::int8_t value) { writeLittleEndian(static_cast<std::uint8_t>(value), 1); }
void String::writeUChar(std::uint8_t value) { writeLittleEndian(value, 1); }
void String::writeBool(bool value) { writeLittleEndian(value ? 1 : 0, 1); }
void String::writeLong(std::int32_t value) { writeLittleEndian(static_cast<std::uint32_t>(value), 4); }
void String::writeShort(std::int16_t value) { writeLittleEndian(static_cast<std::uint16_t>(value), 2); }
void String::writeDword(std::uint32_t value) { writeLittleEndian(value, 4); }
void String::writeWord(std::uint16_t value) { writeLittleEndian(value, 2); }

// Reader --------------------------------------------------------------------

std::size_t String::remaining() const {
  // The position can lie beyond the length after clear, erase, resize or the assignment of a
  // shorter text. A plain difference would then be negative and become a huge size.
  return m_readPosition >= m_length ? 0 : static_cast<std::size_t>(m_length - m_readPosition);
}

void String::take(void* bytes, std::size_t count) {
  // Checked before the copy, so a failed read changes neither the target nor the position.
  if (count > remaining()) throw Exception();
  if (count > 0) std::memcpy(bytes, m_data + m_readPosition, count);
  m_readPosition += static_cast<std::int32_t>(count);
}

std::uint64_t String::readLittleEndian(int width) {
  unsigned char bytes[8];
  take(bytes, static_cast<std::size_t>(width));
  std::uint64_t value = 0;
  // Starts with the last byte, the most significant one, undoing writeLittleEndian.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void String::readRaw(void* bytes, std::int32_t count) {
  if (count < 0) throw Exception();
  take(bytes, static_cast<std::size_t>(count));
}

void String::readString(String& value) {
  const auto length = static_cast<std::uint32_t>(readLittleEndian(4));
  // The received length is compared, unsigned, with what is left before
  // anything is allocated for it; a short body leaves the 4 length bytes taken.
  if (length > remaining()) throw Exception();
  // Copied first, because value may be this very string, whose storage the assignment below
  // replaces.
  const String body(m_data + m_readPosition, static_cast<std::int32_t>(length));
  m_readPosition += static_cast<std::int32_t>(length);
  // Comes after the move of the position, so a string read into itself ends with the new body and
  // position 0.
  value = body;
}

void String::readDouble(double& value) {
  const std::uint64_t bits = readLittleEndian(8);
  std::memcpy(&value, &bits, sizeof value);
}

void String::readFloat(float& value) {
  const auto bits = static_cast<std::uint32_t>(readLittleEndian(4));
  std::memcpy(&value, &bits, sizeof value);
}

void String::readChar(std::int8_t& value) { value = static_cast<std::int8_t>(readLittleEndian(1)); }
void String::readUChar(std::uint8_t& value) { value = static_cast<std::uint8_t>(readLittleEndian(1)); }
// Any byte other than 0 counts as true, though writeBool only writes 0 or 1.
void String::readBool(bool& value) { value = readLittleEndian(1) != 0; }
void String::readLong(std::int32_t& value) { value = static_cast<std::int32_t>(readLittleEndian(4)); }
void String::readShort(std::int16_t& value) { value = static_cast<std::int16_t>(readLittleEndian(2)); }
void String::readDword(std::uint32_t& value) { value = static_cast<std::uint32_t>(readLittleEndian(4)); }
void String::readWord(std::uint16_t& value) { value = static_cast<std::uint16_t>(readLittleEndian(2)); }

}  // namespace xnf::base

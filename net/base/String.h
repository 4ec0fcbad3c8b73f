/// @brief The framework's growable byte string, also an in-memory byte stream.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "net/base/Stream.h"

namespace xnf::base {

class StringList;

/// Bytes of any value, always followed by one NUL that is not counted. The
/// text operations (comparison, searching, toInt, toBase64, the length of a
/// text argument) read the data as text up to its first NUL byte.
///
/// As a Writer it appends at the end, numbers as their raw bytes with the
/// least significant first, a string as a 4-byte length and its bytes. As a
/// Reader it takes bytes from the read position; a read that finds fewer
/// bytes than it needs throws Exception and does not move (but readString,
/// whose 4 length bytes stay taken when the body is short).
///
/// Sizes are 32-bit signed numbers, as the wire forms have them; every size
/// is computed in size_t, and one that would not fit throws Exception like
/// any allocation failure, leaving the contents as they were.
class String : public Stream {
 public:
  /// Capacity of a new string of fewer bytes than this.
  static constexpr std::int32_t kMinimumCapacity = 32;
  /// Largest capacity: the storage (capacity + 1 bytes) must fit a 32-bit size.
  static constexpr std::int32_t kMaximumCapacity = 0x7FFFFFFE;

  String();
  String(const char* text);  // NOLINT(google-explicit-constructor): texts stand for Strings everywhere
  String(const void* bytes, std::int32_t count);
  String(const String& other);
  ~String() override;

  /// Storage replaced (capacity 2n) only when the text does not fit; the
  /// read position is kept.
  String& operator=(const char* text);
  /// Takes the other's capacity, bytes and read position.
  String& operator=(const String& other);
  /// The decimal text of the value.
  String& operator=(std::int32_t value);

  std::int32_t length() const { return m_length; }
  std::int32_t capacity() const { return m_capacity; }
  std::int32_t readPosition() const { return m_readPosition; }
  const char* data() const { return m_data; }
  char* data() { return m_data; }

  /// Equal when both texts, up to their first NUL, hold the same bytes.
  bool operator==(const String& other) const;
  bool operator!=(const String& other) const;
  /// 0 when the texts are equal, else -666: no order.
  static std::int32_t compareText(const char* a, const char* b);
  static std::int32_t textLength(const char* text);
  /// First occurrence of the pattern, or null; an empty pattern or an empty
  /// text finds nothing.
  static const char* findText(const char* text, const char* pattern);
  /// Position of the first occurrence at or after start, or -1.
  std::int32_t find(const String& pattern, std::int32_t start = 0) const;
  std::int32_t find(const char* pattern, std::int32_t start = 0) const;
  /// Position of the first byte equal to c at or after start, or -1.
  std::int32_t findChar(char c, std::int32_t start = 0) const;

  /// count bytes from position, or the rest when count is -1.
  String substr(std::int32_t position, std::int32_t count = -1) const;
  /// Removes the bytes when they all lie within the data; otherwise nothing.
  void erase(std::int32_t position, std::int32_t count);
  /// Length 0; storage and read position kept.
  void clear();
  /// Length n. When n does not fit, the storage is replaced (capacity 2n)
  /// and the old bytes are not kept: the caller fills them.
  void resize(std::int32_t n);
  /// Grows the capacity to n, keeping the bytes.
  void reserve(std::int32_t n);
  char& operator[](std::int32_t index);
  char operator[](std::int32_t index) const;

  String& operator+=(const String& other);
  String& operator+=(const char* text);
  /// Decimal texts.
  String& operator+=(std::int32_t value);
  String& operator+=(std::uint32_t value);
  /// A char would append its number: append one byte with append instead.
  String& operator+=(char) = delete;
  void append(char c);

  /// Clears the list and fills it with the parts between runs of the
  /// separator; a text of separators only gives one empty part.
  void split(char separator, StringList& list) const;
  /// Copy with A to Z made small; every other byte unchanged.
  String toLower() const;
  /// Optional sign, then decimal digits up to the first other byte; 0 when
  /// there is none. Wraps modulo 2^32 like the 32-bit sum it stands for.
  std::int32_t toInt() const;
  /// Copy of the text with every occurrence of the pattern removed.
  static String removeAll(const String& text, const String& pattern);
  /// Copies the text with its NUL.
  static char* copyText(char* destination, const char* text);
  /// Copies at most n bytes and fills the rest of the n with zeros.
  static char* copyText(char* destination, const char* text, std::int32_t n);
  /// Standard Base64 on one line.
  String toBase64() const;
  /// The text as the model's string type.
  std::string toCString() const;

  // Writer
  void writeRaw(const void* bytes, std::int32_t count) override;
  void writeString(const String& value) override;
  void writeDouble(double value) override;
  void writeFloat(float value) override;
  void writeChar(std::int8_t value) override;
  void writeUChar(std::uint8_t value) override;
  void writeBool(bool value) override;
  void writeLong(std::int32_t value) override;
  void writeShort(std::int16_t value) override;
  void writeDword(std::uint32_t value) override;
  void writeWord(std::uint16_t value) override;

  // Reader
  void readRaw(void* bytes, std::int32_t count) override;
  void readString(String& value) override;
  void readDouble(double& value) override;
  void readFloat(float& value) override;
  void readChar(std::int8_t& value) override;
  void readUChar(std::uint8_t& value) override;
  void readBool(bool& value) override;
  void readLong(std::int32_t& value) override;
  void readShort(std::int16_t& value) override;
  void readDword(std::uint32_t& value) override;
  void readWord(std::uint16_t& value) override;

 private:
  static char* allocate(std::size_t capacity);
  static std::int32_t initialCapacity(std::size_t n);
  void init(const void* bytes, std::size_t n);
  void assign(const char* bytes, std::size_t n);
  void appendBytes(const void* bytes, std::size_t count, std::size_t slack);
  void reserveBytes(std::size_t n);
  std::size_t textEnd() const;
  std::size_t remaining() const;
  void take(void* bytes, std::size_t count);
  void writeLittleEndian(std::uint64_t value, int width);
  std::uint64_t readLittleEndian(int width);

  char* m_data;
  std::int32_t m_length = 0;
  std::int32_t m_capacity = 0;
  std::int32_t m_readPosition = 0;
};

/// Copy of a with b appended.
String operator+(const String& a, const String& b);
/// Writes the text to a standard stream.
std::ostream& operator<<(std::ostream& out, const String& value);

}  // namespace xnf::base

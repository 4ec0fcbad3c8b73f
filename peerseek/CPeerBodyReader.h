/// @brief CPeerBodyReader: reads the fields of a received peer message body, never past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// Each field is taken as the C formatted scan takes it ("%u", "%d", "%x",
/// "%f", "%s", a text up to its NUL), with the cursor then moved on by the
/// field's fixed width, or by the text's length and its NUL, as the senders
/// expect. Unlike a scan over the received text, every field is read from
/// its own bytes only: a number from its slot (a REAL of nine characters
/// and no NUL no longer runs into the next field), a text up to a NUL that
/// lies inside the body. The body is copied with a NUL after its last byte,
/// and a field that does not end inside it does not read.
///
/// A read that fails answers false; the record reading it then rejects the
/// whole body. A number also fails when it lies outside what its field can
/// carry (a negative or a too large value comes only from a forged body),
/// so that every record that reads can be written back.
class CPeerBodyReader {
 public:
  /// Longest text field a reader holds: 1023 bytes (9999 in the query
  /// answers); a longer one rejects the body.
  static constexpr std::size_t kTextMax = 1023;

  CPeerBodyReader(const char* body, std::size_t length);

  bool readU8(std::uint32_t& value);
  bool readI8(std::int32_t& value);
  bool readN4(std::int32_t& value);
  bool readD1(std::int32_t& value);
  /// The eight hexadecimal digits of a REF slot.
  bool readRef(std::uint32_t& reference);
  /// The "%f" number at the start of the 9-byte slot.
  bool readReal(double& weight);
  /// A text that may be empty.
  bool readText(std::string& text, std::size_t maximum = kTextMax);
  /// A text that must not be empty.
  bool readTextPlus(std::string& text, std::size_t maximum = kTextMax);
  /// One white-space-delimited word ("%s"); the cursor then moves on by
  /// the word's length and one, from where the field began: a word
  /// followed by a blank leaves the rest of its field to the next one.
  bool readWord(std::string& word, std::size_t maximum = kTextMax);

  /// The count a list cut short to fit one message ends its body with, as
  /// a U8 larger than the entries listed; 0 when the body ends there, as it
  /// does in the older form and for a whole list. A writer cuts a list only
  /// where its count field is full (limit entries) or where the next entry
  /// (at most largestEntry bytes, the longest a reader takes) would not
  /// have fitted the body buffer: a count after a body that had room for
  /// any entry more is not believed, and the read fails.
  bool readUncutCount(std::size_t listed, std::uint32_t& uncut, std::size_t limit, std::size_t largestEntry);

  /// Offset of the cursor in the body, and the bytes after it.
  std::size_t position() const { return m_cursor; }
  std::size_t remaining() const { return m_length - m_cursor; }
  bool atEnd() const { return m_cursor == m_length; }

  /// "%u" and "%d" of the width bytes at text alone (white space, a sign,
  /// at least one digit; a NUL ends the slot early): false when no number
  /// is there. "%u" of a negative number gives its 32-bit complement.
  static bool scanUnsigned(const char* text, std::size_t width, std::uint32_t& value);
  static bool scanSigned(const char* text, std::size_t width, std::int32_t& value);

 private:
  /// The next width bytes as a slot, or null when the body ends first.
  const char* slot(std::size_t width);
  /// The number of the next width bytes, when it lies in 0..maximum.
  bool readRange(std::size_t width, std::uint32_t maximum, std::uint32_t& value);
  bool readRange(std::size_t width, std::uint32_t maximum, std::int32_t& value);

  std::unique_ptr<char[]> m_body;
  const std::size_t m_length;
  std::size_t m_cursor = 0;
};

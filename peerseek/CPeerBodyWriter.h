/// @brief CPeerBodyWriter: writes the fields of a peer message body, each followed by its NUL, into a fixed buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "peerseek/CPeerMessage.h"

/// The field encodings, with the bytes each takes on the wire:
///   U8    "%8.8u" and its NUL, 9 bytes: values 0 to 99,999,999
///   I8    "%8.8i" and its NUL, 9 bytes: values 0 to 99,999,999
///   N4    "%4.4i" and its NUL, 5 bytes: values 0 to 9999
///   D1    "%1.1i" and its NUL, 2 bytes: values 0 to 9
///   REF   "%08X" and its NUL in a 10-byte slot whose tenth byte is a
///         NUL too
///   REAL  "%f" cut to a 9-byte slot: a weight below 10 leaves its NUL as
///         the ninth byte, one from 10 to 99 fills all nine; larger ones
///         keep their whole part up to 99,999,999 and are written as that
///         beyond it
///   TEXT, TEXT+, WORD  the bytes up to the text's first NUL, and a NUL
/// A value its field cannot hold, or a field that would run past the
/// buffer, makes the whole body unwritable instead of corrupting the
/// fields after it: finish then answers 0 and the core sends nothing. A
/// list whose count is an N4 is cut by its record to kMaxN4 entries before
/// it is written; the serial of the header wraps at 10^8.
class CPeerBodyWriter {
 public:
  /// Largest values of the digit fields.
  static constexpr std::uint32_t kMaxU8 = 99999999;
  static constexpr std::int32_t kMaxN4 = 9999;
  static constexpr std::int32_t kMaxD1 = 9;
  /// Bytes of each fixed-width field.
  static constexpr std::size_t kU8Size = 9;
  static constexpr std::size_t kN4Size = 5;
  static constexpr std::size_t kD1Size = 2;
  static constexpr std::size_t kRefSize = 10;
  static constexpr std::size_t kRealSize = 9;

  /// The buffer holds capacity bytes (the core's buffer of
  /// CPeerMessage::kBodyBufferSize).
  explicit CPeerBodyWriter(char* buffer, std::size_t capacity = CPeerMessage::kBodyBufferSize);

  void writeU8(std::uint32_t value);
  void writeI8(std::int32_t value);
  void writeN4(std::int32_t value);
  void writeD1(std::int32_t value);
  void writeRef(std::uint32_t reference);
  /// NaN is written as 0.
  void writeReal(double weight);
  /// TEXT and TEXT+ (whose emptiness only the reader checks).
  void writeText(const std::string& text);
  void writeWord(const std::string& word) { writeText(word); }
  /// Marks the body unwritable (a record's own rule, e.g. a list too long).
  void fail() { m_ok = false; }

  bool ok() const { return m_ok; }
  /// Bytes written so far, and the bytes the buffer still holds.
  std::size_t length() const { return m_length; }
  std::size_t left() const { return m_ok ? m_capacity - m_length : 0; }

  /// Bytes a text field takes: the text up to its first NUL, and a NUL.
  static std::size_t textSize(const std::string& text);
  /// Cuts a record's parallel lists to their first kept entries, where a
  /// list of whole entries did not fit (entriesThatFit), and notes the
  /// whole count in uncut unless a count is there already (a cut list read
  /// and written again).
  template <class... Lists>
  static void cutLists(std::size_t kept, std::size_t whole, std::uint32_t& uncut, Lists&... lists) {
    if (uncut == 0) uncut = static_cast<std::uint32_t>(whole < kMaxU8 ? whole : kMaxU8);
    (lists.resize(kept), ...);
  }
  /// How many of a list's n entries go in the bytes left, size(i) being
  /// the bytes of entry i, with other bytes kept for the list's other
  /// fields: all n, when they fit with after bytes kept and n is at most
  /// limit (what its count field holds); otherwise as many of the first
  /// ones as fit, at most limit, with after + tail bytes kept (a list cut
  /// short ends with the whole list's count).
  template <class Size>
  std::size_t entriesThatFit(std::size_t n, std::size_t limit, std::size_t after, std::size_t tail, Size size) const {
    const std::size_t room = left();
    if (n <= limit) {
      std::size_t total = after;
      std::size_t i = 0;
      for (; i < n && total <= room; ++i) total += size(i);
      if (i == n && total <= room) return n;
    }
    std::size_t used = after + tail;
    if (used > room) return 0;
    std::size_t k = 0;
    for (const std::size_t most = n < limit ? n : limit; k < most; ++k) {
      const std::size_t entry = size(k);
      if (entry > room - used) break;
      used += entry;
    }
    return k;
  }
  /// The body's length, or 0 when it could not be written.
  unsigned finish() const { return m_ok ? static_cast<unsigned>(m_length) : 0u; }

  /// The value's last width decimal digits, zero-padded, without a NUL.
  static void putDigits(char* out, std::uint32_t value, std::size_t width);

 private:
  /// The next n bytes of the buffer, or null (and the body failed) when
  /// they do not fit or an earlier field failed.
  char* room(std::size_t n);
  void writeDigits(std::uint32_t value, std::size_t width);

  char* const m_buffer;
  const std::size_t m_capacity;
  std::size_t m_length = 0;
  bool m_ok;
};

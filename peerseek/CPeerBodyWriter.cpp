/// @brief CPeerBodyWriter: writes the fields of a peer message body, each followed by its NUL, into a fixed buffer.
#include "peerseek/CPeerBodyWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Text.h"

CPeerBodyWriter::CPeerBodyWriter(char* buffer, std::size_t capacity)
    : m_buffer(buffer), m_capacity(capacity), m_ok(buffer != nullptr) {}

char* CPeerBodyWriter::room(std::size_t n) {
  if (!m_ok || n > m_capacity - m_length) {
    m_ok = false;
    return nullptr;
  }
  char* const at = m_buffer + m_length;
  m_length += n;
  return at;
}

void CPeerBodyWriter::putDigits(char* out, std::uint32_t value, std::size_t width) {
  for (std::size_t i = width; i > 0; --i) {
    out[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

void CPeerBodyWriter::writeDigits(std::uint32_t value, std::size_t width) {
  char* const at = room(width + 1);
  if (at == nullptr) return;
  putDigits(at, value, width);
  at[width] = '\0';
}

void CPeerBodyWriter::writeU8(std::uint32_t value) {
  // "%8.8u" of a larger value takes nine or ten characters and would shift
  // every later field.
  if (value > kMaxU8) {
    m_ok = false;
    return;
  }
  writeDigits(value, kU8Size - 1);
}

void CPeerBodyWriter::writeI8(std::int32_t value) {
  // A negative value would print a sign before its eight digits.
  if (value < 0 || static_cast<std::uint32_t>(value) > kMaxU8) {
    m_ok = false;
    return;
  }
  writeDigits(static_cast<std::uint32_t>(value), kU8Size - 1);
}

void CPeerBodyWriter::writeN4(std::int32_t value) {
  if (value < 0 || value > kMaxN4) {
    m_ok = false;
    return;
  }
  writeDigits(static_cast<std::uint32_t>(value), kN4Size - 1);
}

void CPeerBodyWriter::writeD1(std::int32_t value) {
  if (value < 0 || value > kMaxD1) {
    m_ok = false;
    return;
  }
  writeDigits(static_cast<std::uint32_t>(value), kD1Size - 1);
}

void CPeerBodyWriter::writeRef(std::uint32_t reference) {
  // Eight hexadecimal digits of the program's 32-bit reference: a pointer's
  // text would not fit the slot on a 64-bit system. The tenth byte, which
  // no reader looks at, is cleared too: the core's buffer is reused, and it
  // would otherwise carry a byte of the message written before.
  char* const at = room(kRefSize);
  if (at == nullptr) return;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i) {
    at[i] = kHex[reference & 0xF];
    reference >>= 4;
  }
  at[8] = '\0';
  at[9] = '\0';
}

void CPeerBodyWriter::writeReal(double weight) {
  char* const at = room(kRealSize);
  if (at == nullptr) return;
  // The slot keeps the first nine characters of "%f": the whole part of a
  // weight stays intact up to eight digits, so larger weights are written
  // as the largest of those.
  const double largest = kMaxU8;
  if (std::isnan(weight)) weight = 0;
  if (weight > largest) weight = largest;
  if (weight < -largest) weight = -largest;
  char text[48];
  std::size_t n = 0;
  if (weight == std::trunc(weight)) {
    // Whole numbers (every profile weight): the digits and ".000000".
    std::uint32_t whole = static_cast<std::uint32_t>(std::fabs(weight));
    if (weight < 0) text[n++] = '-';
    char digits[10];
    std::size_t d = 0;
    do {
      digits[d++] = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
    while (d > 0) text[n++] = digits[--d];
    std::memcpy(text + n, ".000000", 7);
    n += 7;
  } else {
    const std::string formatted = yv::FormatC("%f", weight);
    n = std::min(formatted.size(), sizeof text);
    std::memcpy(text, formatted.data(), n);
  }
  if (n >= kRealSize) {
    std::memcpy(at, text, kRealSize);
  } else {
    std::memcpy(at, text, n);
    at[n] = '\0';
  }
}

std::size_t CPeerBodyWriter::textSize(const std::string& text) {
  return std::strlen(text.c_str()) + 1;
}

void CPeerBodyWriter::writeText(const std::string& text) {
  // As a C text: up to its first NUL, which would end the field anyway.
  const std::size_t n = std::strlen(text.c_str());
  char* const at = room(n + 1);
  if (at == nullptr) return;
  std::memcpy(at, text.data(), n);
  at[n] = '\0';
}

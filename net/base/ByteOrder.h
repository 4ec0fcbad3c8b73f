/// @brief Explicit byte orders for the wire forms, whatever the host's own.
#pragma once

#include <cstdint>
#include <cstring>

namespace xnf::base::byteorder {

// Shifts rather than htonl and friends, so that the bytes are written
// straight into a buffer without alignment concerns.

inline void putBig16(unsigned char* out, std::uint16_t value) {
  out[0] = static_cast<unsigned char>(value >> 8);
  out[1] = static_cast<unsigned char>(value);
}

inline void putBig32(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value >> 24);
  out[1] = static_cast<unsigned char>(value >> 16);
  out[2] = static_cast<unsigned char>(value >> 8);
  out[3] = static_cast<unsigned char>(value);
}

inline std::uint16_t getBig16(const unsigned char* in) { return static_cast<std::uint16_t>((in[0] << 8) | in[1]); }

inline std::uint32_t getBig32(const unsigned char* in) {
  return (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
         (static_cast<std::uint32_t>(in[2]) << 8) | static_cast<std::uint32_t>(in[3]);
}

/// Floats and doubles travel as their raw IEEE bytes in the order of the
/// platforms the network was born on (least significant first); writing that
/// order explicitly keeps the wire the same on any host.
inline void putLittle(unsigned char* out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint64_t getLittle(const unsigned char* in, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

inline void putFloat(unsigned char* out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putLittle(out, bits, 4);
}

inline void putDouble(unsigned char* out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  putLittle(out, bits, 8);
}

inline float getFloat(const unsigned char* in) {
  const auto bits = static_cast<std::uint32_t>(getLittle(in, 4));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline double getDouble(const unsigned char* in) {
  const std::uint64_t bits = getLittle(in, 8);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace xnf::base::byteorder

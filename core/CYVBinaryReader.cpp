/// @brief CYVBinaryReader: little-endian numbers and the in-memory reader.
#include "core/CYVBinaryReader.h"

#include <bit>
#include <cstring>

std::uint8_t CYVBinaryReader::ReadByte() {
  std::uint8_t b = 0;
  Read(&b, 1);
  return b;
}

std::int32_t CYVBinaryReader::ReadInt32() {
  unsigned char b[4];
  Read(b, sizeof b);
  // Widened to unsigned first, since a byte of 0x80 or more shifted by 24 would overflow int; FE
  // FF FF FF gives -2.
  std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return static_cast<std::int32_t>(u);
}

float CYVBinaryReader::ReadFloat() {
  // Reuses the integer's byte order, then keeps the bits: 00 00 80 3F becomes 1.0.
  return std::bit_cast<float>(static_cast<std::uint32_t>(ReadInt32()));
}

void CYVMemoryReader::Read(void* buffer, std::size_t size) {
  if (size > GetRemaining()) {
    // A short read copies nothing, yet uses up the rest.
    m_nPos = m_bytes.size();
    throw CYVFileError("unexpected end of file");
  }
  // memcpy must not get a null pointer, even for zero bytes.
  if (size != 0) std::memcpy(buffer, m_bytes.data() + m_nPos, size);
  m_nPos += size;
}

/// @brief CYVBinaryWriter: the byte output of the legacy binary form, kept
/// because a query plug-in's object still declares its writer.
#pragma once

#include <cstddef>
#include <cstdint>

/// Sequential binary output. The program no longer writes legacy bases, so
/// nothing in the model library provides one; a plug-in that is given one
/// writes its numbers little-endian, as the legacy reader reads them.
class CYVBinaryWriter {
 public:
  CYVBinaryWriter() = default;
  virtual ~CYVBinaryWriter() = default;
  CYVBinaryWriter(const CYVBinaryWriter&) = delete;
  CYVBinaryWriter& operator=(const CYVBinaryWriter&) = delete;

  /// Writes the bytes as they are; false when they could not be written.
  virtual bool Write(const void* data, std::size_t size) = 0;

  bool WriteInt32(std::int32_t value) {
    std::uint32_t u = static_cast<std::uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    return Write(b, sizeof b);
  }
};

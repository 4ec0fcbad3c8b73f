/// @brief CYVBinaryReader: the byte input that the legacy base reader and the
/// query plug-ins read the legacy binary form from, and its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

/// Raised when a reader cannot give the bytes asked for (the file ends
/// early, or cannot be read). It reaches the base's loader, which treats the
/// file as damaged.
class CYVFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Sequential binary input. Numbers are little-endian whatever the machine.
class CYVBinaryReader {
 public:
  CYVBinaryReader() = default;
  virtual ~CYVBinaryReader() = default;
  CYVBinaryReader(const CYVBinaryReader&) = delete;
  CYVBinaryReader& operator=(const CYVBinaryReader&) = delete;

  /// Reads exactly size bytes into buffer, or throws CYVFileError.
  virtual void Read(void* buffer, std::size_t size) = 0;
  /// Bytes left to read, so that a caller can check a stored count against
  /// them before it allocates anything.
  virtual std::size_t GetRemaining() const = 0;

  std::uint8_t ReadByte();
  std::int32_t ReadInt32();
  float ReadFloat();
};

/// A reader over bytes in memory (a legacy base, decompressed when it came
/// compressed). The bytes must outlive the reader.
class CYVMemoryReader : public CYVBinaryReader {
 public:
  explicit CYVMemoryReader(std::string_view bytes) : m_bytes(bytes) {}
  /// Not over a temporary: the reader keeps no copy.
  explicit CYVMemoryReader(std::string&&) = delete;

  void Read(void* buffer, std::size_t size) override;
  std::size_t GetRemaining() const override { return m_bytes.size() - m_nPos; }

 private:
  std::string_view m_bytes;
  std::size_t m_nPos = 0;
};

/// @brief A Writer that builds values in network byte order in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/base/String.h"
#include "net/base/Writer.h"

namespace xnf::base {

/// Appends each value to a String the way the socket sends it: words and
/// shorts as 2 bytes and dwords and longs as 4, most significant first; a
/// bool as the word 0 or 1; a char as 1 byte; a float and a double as their
/// 4 and 8 raw bytes (least significant first); a String as its bytes
/// alone, with no length; an object through its own binary form. The socket
/// builds each value here first so that it reaches the transport in one
/// write.
class NetworkBuffer : public Writer {
 public:
  NetworkBuffer() = default;
  NetworkBuffer(const NetworkBuffer&) = default;
  NetworkBuffer& operator=(const NetworkBuffer&) = default;
  ~NetworkBuffer() override;

  /// The bytes written so far.
  const String& getBuffer() const { return m_buffer; }
  /// Empties the buffer, keeping its storage.
  void clear() { m_buffer.clear(); }
  /// Room for n bytes in all: the values appended up to it are copied once.
  void reserve(std::int32_t n) { m_buffer.reserve(n); }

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

 private:
  void append(const void* bytes, std::size_t count);

  String m_buffer;
};

}  // namespace xnf::base

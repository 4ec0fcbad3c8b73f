/// @brief A Writer that builds values in network byte order in memory.
#include "net/base/NetworkBuffer.h"

#include <cstring>

#include "net/base/ByteOrder.h"
#include "net/base/Exception.h"

namespace xnf::base {

NetworkBuffer::~NetworkBuffer() = default;

void NetworkBuffer::append(const void* bytes, std::size_t count) {
  // A String grows to exactly what an append needs; a packet is built here
  // from many small appends, so the buffer doubles its room itself and
  // copies into it directly.
  const auto length = static_cast<std::size_t>(m_buffer.length());
  const auto limit = static_cast<std::size_t>(String::kMaximumCapacity);
  // One byte stays free for the NUL, so the length never reaches the capacity.
  if (count >= limit - length) throw Exception();
  const std::size_t needed = length + count;
  if (needed >= static_cast<std::size_t>(m_buffer.capacity())) {
    const std::size_t doubled = 2 * static_cast<std::size_t>(m_buffer.capacity());
    const std::size_t room = needed + 1 > doubled ? needed + 1 : doubled;
    m_buffer.reserve(static_cast<std::int32_t>(room < limit ? room : limit));
  }
  if (count > 0) std::memcpy(m_buffer.data() + length, bytes, count);
  m_buffer.resize(static_cast<std::int32_t>(needed));  // within the capacity: sets the length and the NUL
}

void NetworkBuffer::writeRaw(const void* bytes, std::int32_t count) {
  if (count < 0) throw Exception();
  append(bytes, static_cast<std::size_t>(count));
}

void NetworkBuffer::writeString(const String& value) {
  append(value.data(), static_cast<std::size_t>(value.length()));
}

void NetworkBuffer::writeDouble(double value) {
  unsigned char bytes[8];
  byteorder::putDouble(bytes, value);
  append(bytes, sizeof bytes);
}

void NetworkBuffer::writeFloat(float value) {
  unsigned char bytes[4];
  byteorder::putFloat(bytes, value);
  append(bytes, sizeof bytes);
}

void NetworkBuffer::writeChar(std::int8_t value) { append(&value, 1); }

void NetworkBuffer::writeUChar(std::uint8_t value) { append(&value, 1); }

void NetworkBuffer::writeBool(bool value) { writeWord(value ? 1 : 0); }

void NetworkBuffer::writeLong(std::int32_t value) { writeDword(static_cast<std::uint32_t>(value)); }

void NetworkBuffer::writeShort(std::int16_t value) { writeWord(static_cast<std::uint16_t>(value)); }

void NetworkBuffer::writeDword(std::uint32_t value) {
  unsigned char bytes[4];
  byteorder::putBig32(bytes, value);
  append(bytes, sizeof bytes);
}

void NetworkBuffer::writeWord(std::uint16_t value) {
  unsigned char bytes[2];
  byteorder::putBig16(bytes, value);
  append(bytes, sizeof bytes);
}

}  // namespace xnf::base

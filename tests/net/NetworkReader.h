/// @brief A Reader over bytes in network order, as a socket delivers them.
#pragma once

#include <cstdint>
#include <cstring>

#include "net/base/ByteOrder.h"
#include "net/base/Exception.h"
#include "net/base/Reader.h"
#include "net/base/String.h"

namespace nettest {

/// Reads what a NetworkBuffer wrote, the way the socket reads it: numbers
/// most significant byte first, floats and doubles as raw bytes, a string
/// up to and including its first NUL. Running dry throws Exception. It lets
/// the tests, the fuzz target and the benchmark decode the network form of
/// a packet without a socket.
class NetworkReader : public xnf::base::Reader {
 public:
  NetworkReader(const void* bytes, std::size_t size) : m_bytes(static_cast<const unsigned char*>(bytes)), m_size(size) {}
  explicit NetworkReader(const xnf::base::String& bytes)
      : NetworkReader(bytes.data(), static_cast<std::size_t>(bytes.length())) {}
  /// The reader keeps a pointer to the bytes: they must outlive it.
  explicit NetworkReader(xnf::base::String&&) = delete;

  std::size_t consumed() const { return m_position; }
  /// The largest single raw read asked for: what a reader that allocates
  /// per request would have allocated at most.
  std::size_t largestRaw() const { return m_largestRaw; }

  void readRaw(void* bytes, std::int32_t count) override {
    const auto n = static_cast<std::size_t>(count);
    if (n > m_largestRaw) m_largestRaw = n;
    const unsigned char* from = take(n);
    if (n > 0) std::memcpy(bytes, from, n);
  }
  void readString(xnf::base::String& value) override {
    value.clear();
    for (;;) {
      const char c = static_cast<char>(*take(1));
      value.append(c);
      if (c == '\0') return;
    }
  }
  void readDouble(double& value) override { value = xnf::base::byteorder::getDouble(take(8)); }
  void readFloat(float& value) override { value = xnf::base::byteorder::getFloat(take(4)); }
  void readChar(std::int8_t& value) override { value = static_cast<std::int8_t>(*take(1)); }
  void readUChar(std::uint8_t& value) override { value = *take(1); }
  void readBool(bool& value) override {
    std::uint16_t word = 0;
    readWord(word);
    value = word != 0;
  }
  void readLong(std::int32_t& value) override { value = static_cast<std::int32_t>(xnf::base::byteorder::getBig32(take(4))); }
  void readShort(std::int16_t& value) override { value = static_cast<std::int16_t>(xnf::base::byteorder::getBig16(take(2))); }
  void readDword(std::uint32_t& value) override { value = xnf::base::byteorder::getBig32(take(4)); }
  void readWord(std::uint16_t& value) override { value = xnf::base::byteorder::getBig16(take(2)); }

 private:
  const unsigned char* take(std::size_t n) {
    if (n > m_size - m_position) throw xnf::base::Exception();
    const unsigned char* at = m_bytes + m_position;
    m_position += n;
    return at;
  }

  const unsigned char* m_bytes;
  std::size_t m_size;
  std::size_t m_position = 0;
  std::size_t m_largestRaw = 0;
};

}  // namespace nettest

/// @brief The framework's output byte stream interface.
#pragma once

#include <cstdint>

namespace xnf::base {

class SerialOutput;
class String;

/// Values write themselves only through these slots, so the byte order and
/// the form of a string belong to the stream, not to the value. Every number
/// has a fixed width: "long" and "dword" are 32 bits, "short" and "word" 16.
class Writer {
 public:
  virtual ~Writer();

  virtual void writeRaw(const void* bytes, std::int32_t count) = 0;
  /// Makes the object write its binary form into this stream.
  virtual void writeObject(const SerialOutput& object);
  virtual void writeString(const String& value) = 0;
  virtual void writeDouble(double value) = 0;
  virtual void writeFloat(float value) = 0;
  virtual void writeChar(std::int8_t value) = 0;
  virtual void writeUChar(std::uint8_t value) = 0;
  virtual void writeBool(bool value) = 0;
  virtual void writeLong(std::int32_t value) = 0;
  virtual void writeShort(std::int16_t value) = 0;
  virtual void writeDword(std::uint32_t value) = 0;
  virtual void writeWord(std::uint16_t value) = 0;

  /// Chainable writes, in the order of the chain.
  Writer& operator<<(std::uint16_t word);
  Writer& operator<<(std::uint32_t dword);
  Writer& operator<<(const SerialOutput& object);

 protected:
  Writer() = default;
  Writer(const Writer&) = default;
  Writer& operator=(const Writer&) = default;
};

}  // namespace xnf::base

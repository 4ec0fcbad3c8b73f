/// @brief The framework's input byte stream interface.
#pragma once

#include <cstdint>

namespace xnf::base {

class SerialInput;
class String;

/// The mirror of Writer: the same slots in the same order, each filling the
/// value it is given.
class Reader {
 public:
  virtual ~Reader();

  virtual void readRaw(void* bytes, std::int32_t count) = 0;
  /// Makes the object read its binary form from this stream.
  virtual void readObject(SerialInput& object);
  virtual void readString(String& value) = 0;
  virtual void readDouble(double& value) = 0;
  virtual void readFloat(float& value) = 0;
  virtual void readChar(std::int8_t& value) = 0;
  virtual void readUChar(std::uint8_t& value) = 0;
  virtual void readBool(bool& value) = 0;
  virtual void readLong(std::int32_t& value) = 0;
  virtual void readShort(std::int16_t& value) = 0;
  virtual void readDword(std::uint32_t& value) = 0;
  virtual void readWord(std::uint16_t& value) = 0;

 protected:
  Reader() = default;
  Reader(const Reader&) = default;
  Reader& operator=(const Reader&) = default;
};

}  // namespace xnf::base

/// @brief Default object slots and chainable writes of the stream interfaces.
#include "net/base/Stream.h"

#include "net/base/Serialisable.h"

namespace xnf::base {

Writer::~Writer() = default;

void Writer::writeObject(const SerialOutput& object) { object.writeBinary(*this); }

Writer& Writer::operator<<(std::uint16_t word) {
  writeWord(word);
  return *this;
}

Writer& Writer::operator<<(std::uint32_t dword) {
  writeDword(dword);
  return *this;
}

Writer& Writer::operator<<(const SerialOutput& object) {
  writeObject(object);
  return *this;
}

Reader::~Reader() = default;

void Reader::readObject(SerialInput& object) { object.readBinary(*this); }

}  // namespace xnf::base

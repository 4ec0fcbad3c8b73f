/// @brief A received component message: a Reader over its packet, with who sent it and by which neighbour.
#include "net/services/MessageReader.h"

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Packet.h"

namespace xnf::framework {

using xnf::base::ERouterRead;
using xnf::base::Exception;
using xnf::base::Packet;
using xnf::base::User;

// Passes each read on to a packet that it shares by reference count. This constructor and the copy
// constructor add a reference, the TakeReference one adopts the caller's, and the destructor gives
// it back. Typed reads run through forward, so a caller sees a failed read as ERouterRead,
// whichever Exception the packet threw.
MessageReader::MessageReader(Packet* packet, const User& sender, const User& neighbour)
    : m_packet(xnf::base::checkPointer(packet)), m_sender(sender), m_neighbour(neighbour) {
  m_packet->addRef();
}

// No addRef here: the caller's own reference passes to the reader, so the caller must not release
// it as well.
MessageReader::MessageReader(Packet* packet, const User& sender, const User& neighbour, TakeReference)
    : m_packet(xnf::base::checkPointer(packet)), m_sender(sender), m_neighbour(neighbour) {}

// The copy reads from the same packet, and so shares its position: a read or rewind through one
// moves the other too.
MessageReader::MessageReader(const MessageReader& other)
    : Reader(other), m_packet(other.m_packet), m_sender(other.m_sender), m_neighbour(other.m_neighbour) {
  m_packet->addRef();
}

// Matches the one reference that each constructor added or took over.
MessageReader::~MessageReader() { m_packet->release(); }

template <class Operation>
void MessageReader::forward(Operation operation) {
  try {
    operation();
  } catch (const Exception&) {
    // The first exception's type and details are lost here; anything not derived from Exception
    // passes through unchanged.
    throw ERouterRead();
  }
}

void MessageReader::readRaw(void* bytes, std::int32_t count) {
  forward([&] { m_packet->readRaw(bytes, count); });
}
void MessageReader::readObject(xnf::base::SerialInput& object) {
  forward([&] { m_packet->readObject(object); });
}
void MessageReader::readString(xnf::base::String& value) {
  forward([&] { m_packet->readString(value); });
}
void MessageReader::readDouble(double& value) {
  forward([&] { m_packet->readDouble(value); });
}
void MessageReader::readFloat(float& value) {
  forward([&] { m_packet->readFloat(value); });
}
void MessageReader::readChar(std::int8_t& value) {
  forward([&] { m_packet->readChar(value); });
}
void MessageReader::readUChar(std::uint8_t& value) {
  forward([&] { m_packet->readUChar(value); });
}
void MessageReader::readBool(bool& value) {
  forward([&] { m_packet->readBool(value); });
}
void MessageReader::readLong(std::int32_t& value) {
  forward([&] { m_packet->readLong(value); });
}
void MessageReader::readShort(std::int16_t& value) {
  forward([&] { m_packet->readShort(value); });
}
void MessageReader::readDword(std::uint32_t& value) {
  forward([&] { m_packet->readDword(value); });
}
void MessageReader::readWord(std::uint16_t& value) {
  forward([&] { m_packet->readWord(value); });
}

// Runs outside forward, so an exception from the packet would keep its own type.
void MessageReader::rewind() { m_packet->rewind(); }

}  // namespace xnf::framework

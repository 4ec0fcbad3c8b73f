/// @brief A component message being written: a Writer over a new packet, and the route it will take.
#include "net/services/MessageWriter.h"

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/services/Route.h"
#include "net/services/Router.h"

namespace xnf::framework {

using xnf::base::ERouterWrite;
using xnf::base::Exception;
using xnf::base::Packet;

MessageWriter::MessageWriter(Router* router, ActivityListener* owner)
    : m_router(router), m_owner(owner), m_packet(nullptr), m_route(nullptr) {
  fresh();
}

MessageWriter::~MessageWriter() {
  if (m_packet != nullptr) m_packet->release();
  if (m_route != nullptr) m_route->release();
}

template <class Operation>
void MessageWriter::forward(Operation operation) {
  try {
    operation();
  } catch (const Exception&) {
    throw ERouterWrite();
  }
}

void MessageWriter::writeRaw(const void* bytes, std::int32_t count) {
  forward([&] { fresh()->writeRaw(bytes, count); });
}
void MessageWriter::writeObject(const xnf::base::SerialOutput& object) {
  forward([&] { fresh()->writeObject(object); });
}
void MessageWriter::writeString(const xnf::base::String& value) {
  forward([&] { fresh()->writeString(value); });
}
void MessageWriter::writeDouble(double value) {
  forward([&] { fresh()->writeDouble(value); });
}
void MessageWriter::writeFloat(float value) {
  forward([&] { fresh()->writeFloat(value); });
}
void MessageWriter::writeChar(std::int8_t value) {
  forward([&] { fresh()->writeChar(value); });
}
void MessageWriter::writeUChar(std::uint8_t value) {
  forward([&] { fresh()->writeUChar(value); });
}
void MessageWriter::writeBool(bool value) {
  forward([&] { fresh()->writeBool(value); });
}
void MessageWriter::writeLong(std::int32_t value) {
  forward([&] { fresh()->writeLong(value); });
}
void MessageWriter::writeShort(std::int16_t value) {
  forward([&] { fresh()->writeShort(value); });
}
void MessageWriter::writeDword(std::uint32_t value) {
  forward([&] { fresh()->writeDword(value); });
}
void MessageWriter::writeWord(std::uint16_t value) {
  forward([&] { fresh()->writeWord(value); });
}

void MessageWriter::addTarget(const xnf::base::User& user) {
  forward([&] {
    fresh();
    m_route->addTarget(user);
  });
}

void MessageWriter::send() {
  forward([&] {
    Packet* const packet = fresh();
    Route* const route = m_route;
    m_packet = nullptr;
    m_route = nullptr;
    // The writer's references go with the message.
    m_router->sendTaking(route, packet);
  });
}

Packet* MessageWriter::fresh() {
  // The next packet and route of a writer that has sent are made when it is
  // used again: most writers are deleted right after their one send.
  if (m_packet == nullptr) {
    m_packet = new Packet;
    try {
      m_route = new Route(m_owner);
    } catch (...) {
      m_packet->release();
      m_packet = nullptr;
      throw;
    }
  }
  return m_packet;
}

}  // namespace xnf::framework

/// @brief A component message being written: a Writer over a new packet, and the route it will take.
#pragma once

#include <cstdint>

#include "net/base/Writer.h"

namespace xnf::base {
class Packet;
class User;
}  // namespace xnf::base

namespace xnf::framework {

class ActivityListener;
class Route;
class Router;

/// Made by the Router for the component that starts a message; the tree
/// writes the path, the component its payload, and one send operation of
/// the tree sends and deletes it. Every failure of the packet is
/// ERouterWrite.
class MessageWriter : public xnf::base::Writer {
 public:
  /// An empty packet and a broadcast route for the owner.
  MessageWriter(Router* router, ActivityListener* owner);
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;
  ~MessageWriter() override;

  void writeRaw(const void* bytes, std::int32_t count) override;
  void writeObject(const xnf::base::SerialOutput& object) override;
  void writeString(const xnf::base::String& value) override;
  void writeDouble(double value) override;
  void writeFloat(float value) override;
  void writeChar(std::int8_t value) override;
  void writeUChar(std::uint8_t value) override;
  void writeBool(bool value) override;
  void writeLong(std::int32_t value) override;
  void writeShort(std::int16_t value) override;
  void writeDword(std::uint32_t value) override;
  void writeWord(std::uint16_t value) override;

  /// The route stops being a broadcast and gains the user as a target.
  void addTarget(const xnf::base::User& user);
  /// Hands the packet and the route to the Router; the next use starts a
  /// fresh packet and a fresh broadcast route for the same owner.
  void send();

  Router* getRouter() const { return m_router; }
  ActivityListener* getOwner() const { return m_owner; }
 private:
  /// The current packet, made with its route when the writer has sent.
  xnf::base::Packet* fresh();

  template <class Operation>
  void forward(Operation operation);

  Router* const m_router;
  ActivityListener* const m_owner;
  xnf::base::Packet* m_packet;
  Route* m_route;
};

}  // namespace xnf::framework

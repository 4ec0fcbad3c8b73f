/// @brief A received component message: a Reader over its packet, with who sent it and by which neighbour.
#pragma once

#include <cstdint>

#include "net/base/Reader.h"
#include "net/base/User.h"

namespace xnf::base {
class Packet;
}  // namespace xnf::base

namespace xnf::framework {

/// Every failure of the packet is ERouterRead. A copy shares the packet
/// (one more reference) and reads on from where the original stood.
class MessageReader : public xnf::base::Reader {
 public:
  /// Takes a reference of its own to the packet.
  MessageReader(xnf::base::Packet* packet, const xnf::base::User& sender, const xnf::base::User& neighbour);
  /// Takes over a reference the caller holds.
  enum TakeReference { kTakeReference };
  MessageReader(xnf::base::Packet* packet, const xnf::base::User& sender, const xnf::base::User& neighbour,
                TakeReference);
  MessageReader(const MessageReader& other);
  MessageReader& operator=(const MessageReader&) = delete;
  ~MessageReader() override;

  void readRaw(void* bytes, std::int32_t count) override;
  void readObject(xnf::base::SerialInput& object) override;
  void readString(xnf::base::String& value) override;
  void readDouble(double& value) override;
  void readFloat(float& value) override;
  void readChar(std::int8_t& value) override;
  void readUChar(std::uint8_t& value) override;
  void readBool(bool& value) override;
  void readLong(std::int32_t& value) override;
  void readShort(std::int16_t& value) override;
  void readDword(std::uint32_t& value) override;
  void readWord(std::uint16_t& value) override;

  /// Back to the packet's first field.
  void rewind();

  /// Who started the message.
  const xnf::base::User& getSender() const { return m_sender; }
  /// The user at the other end of the pipe the message came through.
  const xnf::base::User& getNeighbour() const { return m_neighbour; }
  xnf::base::Packet& getPacket() const { return *m_packet; }

 private:
  template <class Operation>
  static void forward(Operation operation);

  xnf::base::Packet* const m_packet;
  const xnf::base::User m_sender;
  const xnf::base::User m_neighbour;
};

}  // namespace xnf::framework

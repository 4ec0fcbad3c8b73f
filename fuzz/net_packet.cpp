/// @brief Decodes arbitrary bytes as a packet, in the network framing of a
/// socket and in the little-endian framing of a String.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/base/Exception.h"
#include "net/base/NetworkBuffer.h"
#include "net/base/Packet.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "tests/net/NetworkReader.h"

namespace {

using xnf::base::EPacket;
using xnf::base::Exception;
using xnf::base::NetworkBuffer;
using xnf::base::Packet;
using xnf::base::String;
using xnf::base::User;

void check(bool ok) {
  if (!ok) std::abort();
}

/// What a receiver does with a packet: every field forward, a user from the
/// front and the trailer from the back. Only EPacket may come out.
void walk(Packet& packet) {
  String value;
  for (std::int32_t i = 0; i < packet.getFieldCount(); ++i) packet.readString(value);
  packet.rewind();
  try {
    User user;
    packet.readObject(user);
  } catch (const EPacket&) {
  }
  try {
    User user;
    packet.popUser(user);
    for (;;) packet.popDword();
  } catch (const EPacket&) {
  }
}

/// A packet decoded from the bytes writes back exactly the bytes it took,
/// and then stands up to what a receiver does with it.
void check(Packet& packet, const String& again, const std::uint8_t* data, std::size_t consumed) {
  check(static_cast<std::size_t>(again.length()) == consumed);
  check(std::memcmp(again.data(), data, consumed) == 0);
  walk(packet);
}

void network(const std::uint8_t* data, std::size_t size) {
  nettest::NetworkReader reader(data, size);
  Packet packet;
  try {
    reader.readObject(packet);
  } catch (const Exception&) {
    return;
  }
  NetworkBuffer again;
  again.writeObject(packet);
  check(packet, again.getBuffer(), data, reader.consumed());
}

void string(const std::uint8_t* data, std::size_t size) {
  String input(data, static_cast<std::int32_t>(size));
  Packet packet;
  try {
    input.readObject(packet);
  } catch (const Exception&) {
    return;
  }
  String again;
  again.writeObject(packet);
  check(packet, again, data, static_cast<std::size_t>(input.readPosition()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(String::kMaximumCapacity)) return 0;
  network(data, size);
  string(data, size);
  return 0;
}

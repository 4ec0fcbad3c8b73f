/// @brief A relay in a process of its own joining two pipes: 10,000 packets each way, then either end leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Packet.h"
#include "net/services/ConnectionId.h"
#include "net/services/PipeShuntFactory.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/RelayTestSupport.h"
#include "tests/net/ServerProcess.h"

namespace {

using nettest::RelayEnd;
using xnf::base::Packet;
using xnf::service::ConnectionId;
using xnf::service::PipeShuntFactory;

// Doubles as the success value of receiveAll: a mismatch is reported by its index, at most 9999,
// so 10000 can only mean that all arrived in order.
constexpr std::uint32_t kPackets = 10000;

/// Packet n of one direction: fields of every width, so that a field cut,
/// reordered or mixed with another packet's shows.
Packet* numbered(std::uint32_t n, std::uint16_t direction) {
  // The caller gets the new packet with a reference of its own and must release it.
  auto* packet = new Packet;
  packet->writeWord(direction);
  packet->writeDword(n);
  // The length runs from 0 to 199 and the letter cycles separately: n = 0 writes an empty string,
  // n = 227 writes 27 times 't'.
  packet->writeString(std::string(n % 200, static_cast<char>('a' + n % 26)).c_str());
  packet->writeDouble(n * 0.5);
  packet->writeChar(static_cast<std::int8_t>(n));
  return packet;
}

std::string wireOf(std::uint32_t n, std::uint16_t direction) {
  Packet* packet = numbered(n, direction);
  std::string wire = nettest::wireBytes(*packet);
  packet->release();
  return wire;
}

void sendAll(RelayEnd& end, std::uint16_t direction) {
  for (std::uint32_t n = 0; n < kPackets; ++n) {
    Packet* packet = numbered(n, direction);
    end.sendPacket(packet);
    packet->release();
  }
}

/// The first packet that is not the expected one, or kPackets.
std::uint32_t receiveAll(RelayEnd& end, std::uint16_t direction) {
  for (std::uint32_t n = 0; n < kPackets; ++n) {
    Packet* packet = end.next();
    // With no packet to be had, n is also the number that arrived intact before it.
    if (packet == nullptr) return n;
    const bool same = nettest::wireBytes(*packet) == wireOf(n, direction);
    packet->release();
    if (!same) return n;
  }
  return kPackets;
}

// Polls the log the relay process writes, for about 20 seconds at least, and returns 0 if no
// complete port line shows up.
std::uint16_t relayPort(const nettest::TempFolder& folder) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = folder.read("relay.log");
    const std::size_t at = text.find("port ");
    // The newline must be there too: a read in the middle of a write could otherwise take "port
    // 41" for the start of "port 4123".
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      return static_cast<std::uint16_t>(std::stoul(text.substr(at + 5)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// The two users are the same each time, so ids differ by their number alone.
ConnectionId connection(std::uint32_t number) {
  ConnectionId id(nettest::makeUser("alice"), nettest::makeUser("bob"));
  id.setNumber(number);
  return id;
}

}  // namespace

TEST(RelayTwoProcesses, JoinsTwoPipesPassesTenThousandPacketsEachWayAndDissolvesWhenEitherEndCloses) {
  nettest::ProcessScope process;
  nettest::TempFolder folder;
  nettest::ServerProcess host({YV_RELAY_HOST, "10"}, folder.path("relay.log"));
  const std::uint16_t port = relayPort(folder);
  ASSERT_NE(port, 0) << folder.read("relay.log");
  const xnf::base::Peer relay = nettest::loopbackPeer(port);

  for (const bool firstCloses : {true, false}) {
    SCOPED_TRACE(firstCloses ? "first end closes" : "second end closes");
    const ConnectionId id = connection(firstCloses ? 1 : 2);
    RelayEnd first(relay);
    // The order matters: the first to ask for an id is told it is reserved, the second completes
    // the pair, and only then does the first hear that the shunt exists.
    ASSERT_EQ(first.ask(id, PipeShuntFactory::SHUNT_RESERVED), "");
    RelayEnd second(relay);
    ASSERT_EQ(second.ask(id, PipeShuntFactory::SHUNT_CREATED), "");
    ASSERT_EQ(first.answer(PipeShuntFactory::SHUNT_CREATED, id), "");

    if (firstCloses) {
      // Each sender has its own thread, so both directions are under way while this thread
      // receives. Both are joined before the close below, as they use the ends by reference.
      std::thread forth([&] { sendAll(first, 1); });
      std::thread back([&] { sendAll(second, 2); });
      EXPECT_EQ(receiveAll(second, 1), kPackets);
      EXPECT_EQ(receiveAll(first, 2), kPackets);
      forth.join();
      back.join();
    } else {
      first.sendText("one");
      EXPECT_EQ(second.text(), "one");
    }
    (firstCloses ? first : second).close();
    // The end that did not close must see its own pipe end, which shows the relay passing the
    // close on.
    EXPECT_TRUE((firstCloses ? second : first).closed());
  }
  // Both shunts are gone from the relay: the first id is reserved anew.
  RelayEnd again(relay);
  EXPECT_EQ(again.ask(connection(1), PipeShuntFactory::SHUNT_RESERVED), "");
}

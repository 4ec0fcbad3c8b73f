/// @brief Tests of the UDP socket: its port range, one packet per datagram, bad datagrams, closing, broadcast.
#include "net/base/SocketUDP.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/SocketUDPListener.h"
#include "net/base/String.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using namespace xnf::base;
using nettest::cpuTime;
using nettest::eventually;
using nettest::loopbackPeer;
using nettest::PrivateNetwork;
using nettest::ProcessScope;
using nettest::TraceTap;

/// Keeps the first word of each packet and its sender; a packet whose first
/// word is 666 makes it throw.
class Inbox : public SocketUDPListener {
 public:
  void received(Packet* packet, Peer sender) override {
    std::uint16_t word = 0;
    try {
      packet->readWord(word);
    } catch (const Exception&) {
    }
    packet->release();
    std::lock_guard<std::mutex> guard(m_lock);
    m_words.push_back(word);
    m_senders.push_back(sender);
    if (word == 666) throw EPacket();
  }
  std::vector<std::uint16_t> words() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_words;
  }
  Peer lastSender() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_senders.back();
  }

 private:
  std::mutex m_lock;
  std::vector<std::uint16_t> m_words;
  std::vector<Peer> m_senders;
};

/// A data packet whose binary form in a byte string is the given length:
/// a word, then one field filling the rest.
Packet* packetOfLength(std::int32_t length) {
  Packet* packet = nettest::wordPacket({1});
  const std::int32_t header = 4 + 2 + 2 + 2 + 4;  // kind, count, two letters, the word, a field length
  packet->writeString(String(std::string(static_cast<std::size_t>(length - header), 'x').c_str()));
  String form;
  packet->writeBinary(form);
  EXPECT_EQ(form.length(), length);
  return packet;
}

/// Sends raw bytes as one datagram to a loopback port.
void sendRaw(std::uint16_t port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in to = nettest::loopbackAddress(port);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(fd);
}

/// The binary form of a packet of words as a byte string holds it.
std::string datagramOf(std::initializer_list<std::uint16_t> words) {
  Packet* packet = nettest::wordPacket(words);
  String form;
  packet->writeBinary(form);
  packet->release();
  return std::string(form.data(), static_cast<std::size_t>(form.length()));
}

#define ENTER_PRIVATE_NETWORK(network) \
  PrivateNetwork network;              \
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason()

TEST(SocketUDP, SocketsTakeTheFirstFreePortsFrom5467AndOpenOnlyOnce) {
  ENTER_PRIVATE_NETWORK(network);
  ProcessScope process;
  Inbox inbox;
  SocketUDP first(&inbox, 1024);
  SocketUDP second(&inbox, 1024);
  first.init(30);
  second.init(30);
  EXPECT_EQ(first.getLocalAddress(), Peer(String("0.0.0.0:5467:udp")));
  EXPECT_EQ(second.getLocalAddress(), Peer(String("0.0.0.0:5468:udp")));

  TraceTap traces;
  EXPECT_THROW(first.init(30), ESocketUDP);
  SocketUDP third(&inbox, 1024);
  EXPECT_THROW(third.init(1), ESocketUDP);  // 5467 alone, taken
  EXPECT_EQ(third.getLocalAddress().getPort().get(), 0);
  EXPECT_EQ(traces.count("TRACE\tSocketUDP\tinit\tError\n"), 2);
}

TEST(SocketUDP, APacketTravelsAsOneDatagramOfAtMostTheBufferSize) {
  ENTER_PRIVATE_NETWORK(network);
  ProcessScope process;
  Inbox inbox;
  SocketUDP sender(nullptr, 1024);
  SocketUDP receiver(&inbox, 1024);
  sender.init(30);
  receiver.init(30);
  const Peer to = loopbackPeer(receiver.getLocalAddress().getPort().get(), Protocol::udp);

  Packet* fits = packetOfLength(1024);
  Packet* tooLong = packetOfLength(1025);
  sender.sendTo(fits, to);
  EXPECT_THROW(sender.sendTo(tooLong, to), ESocketUDP);
  fits->release();
  tooLong->release();
  ASSERT_TRUE(eventually([&] { return inbox.words().size() == 1; }));
  EXPECT_EQ(inbox.words()[0], 1);
  EXPECT_EQ(inbox.lastSender().getPort(), sender.getLocalAddress().getPort());
  EXPECT_EQ(inbox.lastSender().getProtocol(), Protocol::udp);

  SocketUDP unopened(nullptr, 1024);
  Packet* small = nettest::wordPacket({2});
  EXPECT_THROW(unopened.sendTo(small, to), ESocketUDP);
  small->release();
}

TEST(SocketUDP, BadDatagramsAreDroppedAndReceptionGoesOn) {
  ENTER_PRIVATE_NETWORK(network);
  ProcessScope process;
  Inbox inbox;
  SocketUDP receiver(&inbox, 1024);
  receiver.init(30);
  const std::uint16_t port = receiver.getLocalAddress().getPort().get();
  sendRaw(port, std::string(1500, 'x'));                      // longer than the buffer
  sendRaw(port, std::string("\x00\x00\x00\x00\x03\x00", 6));  // three fields announced, none there
  sendRaw(port, "");                                           // empty
  sendRaw(port, datagramOf({666}));                            // the listener throws
  sendRaw(port, datagramOf({7}));
  ASSERT_TRUE(eventually([&] { return inbox.words().size() == 2; }));
  EXPECT_EQ(inbox.words(), (std::vector<std::uint16_t>{666, 7}));

  receiver.clearListener();
  sendRaw(port, datagramOf({8}));  // nobody listens: dropped
  nettest::settle();
  EXPECT_TRUE(receiver.isReceiving());
  EXPECT_EQ(inbox.words().size(), 2u);
}

TEST(SocketUDP, CloseEndsReceptionWithoutSpinningAndDestructionWakesTheLoop) {
  ENTER_PRIVATE_NETWORK(network);
  ProcessScope process;
  Inbox inbox;
  SocketUDP closed(&inbox, 1024);
  closed.init(30);
  closed.close();
  ASSERT_TRUE(eventually([&] { return !closed.isReceiving(); }));
  // After a shutdown the system returns empty datagrams at once: a loop
  // that took them for traffic would burn a core.
  const auto before = cpuTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(cpuTime() - before, std::chrono::milliseconds(150));

  auto blocked = std::make_unique<SocketUDP>(&inbox, 1024);
  blocked->init(30);
  nettest::Worker owner;
  EXPECT_TRUE(owner.run([&] { blocked.reset(); }));
}

TEST(SocketUDP, ABroadcastReachesTheOtherHostOnTheCable) {
  nettest::NamespacePair hosts;
  if (!hosts.ok()) GTEST_SKIP() << "no network namespaces: " << hosts.reason();
  ProcessScope process;
  Inbox inbox;
  std::unique_ptr<SocketUDP> sender;
  std::unique_ptr<SocketUDP> receiver;
  {
    nettest::NamespacePair::Inside inside(hosts.name(1));
    ASSERT_TRUE(inside.ok());
    receiver = std::make_unique<SocketUDP>(&inbox, 1024);
    receiver->init(30);
  }
  {
    nettest::NamespacePair::Inside inside(hosts.name(0));
    ASSERT_TRUE(inside.ok());
    sender = std::make_unique<SocketUDP>(nullptr, 1024);
    sender->init(30);
  }
  // To 0.0.0.0:5467: the broadcast address at the default port.
  Packet* announce = nettest::wordPacket({42});
  sender->sendTo(announce, defaultLocalPeer());
  announce->release();
  ASSERT_TRUE(eventually([&] { return inbox.words().size() == 1; }));
  EXPECT_EQ(inbox.words()[0], 42);
  EXPECT_EQ(inbox.lastSender(), Peer(String("10.77.0.1:5467:udp")));
}

}  // namespace

/// @brief Tests of the server connection: the join and its wire exchange, the accepting side, retries and loss.
#include "net/services/ServerConnection.h"

#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator, whose own header the compiler does not ship.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Server.h"
#include "net/services/NodeID.h"
#include "net/services/Reconnection.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/ServiceNodes.h"

namespace {

using namespace xnf::base;
using nettest::drainCallback;
using nettest::eventually;
using nettest::makeCentral;
using nettest::ProcessScope;
using nettest::ServiceNode;
using nettest::TestClock;
using nettest::TraceTap;
using xnf::framework::NodeID;
using xnf::framework::Reconnection;

TEST(ServerConnection, ANodeJoinsTheServerOverTcpAndTheTunnelThenBothRoutersKnowEachOther) {
  for (const Protocol* protocol : {&Protocol::tcp, &Protocol::http}) {
    SCOPED_TRACE(protocol->toString().toCString());
    TraceTap traces;
    ProcessScope process;
    TestClock clock;
    auto central = makeCentral(*protocol);
    const User server = central->user();
    ServiceNode node("YV-lab/1", clock, server.getPeer());
    node.connection.connect();
    ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(server); }));
    ASSERT_TRUE(eventually([&] { return central->domain().getRouter().hasPipeTo(node.user()); }));
    EXPECT_EQ(node.connection.getReconnection().getServerUser(), server);
    User joined;
    EXPECT_TRUE(node.domain.getDomainInfo().getServerUser(joined));
    EXPECT_EQ(joined, server);
    ASSERT_TRUE(eventually([&] { return traces.count("\tserver found") == 1; }));
    EXPECT_EQ(traces.count("\tReconnection\tthreadRetry\ttry to connect to the server"), 1);
    EXPECT_EQ(traces.count("\tServerConnection\tgetNewPipe\t" + server.getPeer().toString().toCString()), 1);
    // The join pings every user; the server answers, which the node's
    // Router counts as the server's activity.
    ASSERT_TRUE(eventually([&] {
      for (const User& u : node.probe.active()) {
        if (u == server) return true;
      }
      return false;
    }));
    node.shutDown();
  }
}

/// The node's side of the wire, read from a bare socket that plays the
/// server.
TEST(ServerConnection, TheGreetingPrecedesTheHelloAndTheAnswerHandsThePipeToTheRouter) {
  ProcessScope process;
  TestClock clock;
  nettest::Listener listener;
  ServiceNode node("YV-lab/1", clock, nettest::loopbackPeer(listener.port()));
  node.connection.connect();
  const int fd = listener.accept();
  ASSERT_GE(fd, 0);
  const std::string greeting("\x00\x00\x00\x00\x00\x02WS\x03\x04\x00\x00\x00\x10ServerConnection", 30);
  EXPECT_EQ(nettest::readExactly(fd, 30), greeting);

  Packet hello;
  hello.writeObject(NodeID("Reconnection"));
  hello.writeObject(node.user());
  // The proof of a wake-up: none here.
  hello.writeString(xnf::base::String());
  const std::string helloBytes = nettest::wireBytes(hello);
  EXPECT_EQ(nettest::readExactly(fd, helloBytes.size()), helloBytes);

  User server = nettest::makeUser("YVServer", nettest::loopbackPeer(listener.port()));
  Packet answer;
  answer.writeObject(server);
  nettest::writeAll(fd, nettest::wireBytes(answer));
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(server); }));
  EXPECT_FALSE(node.connection.getReconnection().isPending());
  node.shutDown();
  ::close(fd);
}

/// The accepting side, as a raw pipe sees it: only the greeting followed
/// by the hello joins; the server then answers with its own user.
TEST(ServerConnection, OnlyTheGreetingWithItsCodeAndNameIsTakenAndTheHelloIsAnsweredWithTheServersUser) {
  ProcessScope process;
  auto central = makeCentral();
  const User server = central->user();
  const User joiner = nettest::makeUser("YV-lab/9", nettest::loopbackPeer(9));
  struct Case {
    std::uint16_t code;
    const char* name;
    bool joins;
  };
  for (const Case& c : {Case{0x0304, "ServerConnection", true}, Case{0x0305, "ServerConnection", false},
                        Case{0x0304, "ServerConnectio", false}}) {
    SCOPED_TRACE(c.name);
    nettest::Recorder events;
    Pipe pipe(server.getPeer(), &events, 30, 5);
    pipe.writeWord(c.code);
    pipe.writeObject(NodeID(c.name));
    pipe.send();
    pipe.writeObject(NodeID("Reconnection"));
    pipe.writeObject(joiner);
    pipe.send();
    if (c.joins) {
      ASSERT_TRUE(events.waitFor(nettest::Recorder::kReceived));
      pipe.nextMessage();
      User answered;
      pipe.readObject(answered);
      EXPECT_EQ(answered, server);
      EXPECT_TRUE(eventually([&] { return central->domain().getRouter().hasPipeTo(joiner); }));
    } else {
      // Nobody takes it: the acceptor recycles it.
      EXPECT_TRUE(events.waitFor(nettest::Recorder::kClosed));
      EXPECT_EQ(events.count(nettest::Recorder::kReceived), 0);
    }
  }
}

/// Bytes the process's allocator holds for it now, freed blocks aside.
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

/// The join a node's login pipe writes (greeting, then hello) claiming the
/// login, on a bare socket left open.
int join(std::uint16_t port, const std::string& login) {
  const int fd = nettest::connectLoopback(port);
  nettest::writeAll(fd, nettest::joinBytes(login));
  return fd;
}

/// True when the server answered the join with its user, false when it
/// closed the connection instead.
bool answered(int fd) {
  char byte = 0;
  return nettest::readable(fd, 20000) && ::recv(fd, &byte, 1, 0) == 1;
}

TEST(ServerConnection, AJoinWhoseLoginPassesItsCapIsRefusedAndLeavesNoMemoryBehind) {
  ProcessScope process;
  TraceTap traces;
  auto central = makeCentral();
  const std::uint16_t port = central->user().getPeer().getPort().get();
  xnf::framework::Router& router = central->domain().getRouter();
  const auto settled = [&] {
    // Every pipe refused is gone, through the callback and recycle threads.
    EXPECT_TRUE(eventually([&] { return central->domain().getServer().getWaitingCount() == 0; }));
    for (int i = 0; i < 3; ++i) {
      drainCallback();
      nettest::runAll(*recycleThread().get());
    }
  };
  // A login the server takes (one of nobody's) is answered; one past the
  // cap is refused before anything else is asked of it.
  const int atCap = join(port, "YV-lab/5");
  EXPECT_TRUE(answered(atCap));
  const int overCap = join(port, std::string(User::kMaxLoginBytes + 1, 'o'));
  EXPECT_FALSE(answered(overCap));
  EXPECT_EQ(traces.count("\tReconnection\tthreadAcceptPipe\tRefused a pipe whose login is 1025 bytes long"), 1);
  EXPECT_EQ(router.getUserCount(), 1);

  // Logins of megabytes, their connections left open: what the process
  // holds meanwhile is not their size. The first one pays for what a first
  // refusal makes once.
  const std::string huge(4 << 20, 'h');
  const int first = join(port, huge);
  EXPECT_FALSE(answered(first));
  settled();
  const std::size_t before = liveHeapBytes();
  std::vector<int> open;
  for (int i = 0; i < 5; ++i) open.push_back(join(port, huge + std::to_string(i)));
  for (int fd : open) EXPECT_FALSE(answered(fd));
  settled();
  EXPECT_LT(liveHeapBytes(), before + (1u << 20));
  EXPECT_EQ(router.getUserCount(), 1);
  for (int fd : open) ::close(fd);
  for (int fd : {atCap, overCap, first}) ::close(fd);
}

TEST(ServerConnection, EachTickAbandonsThePendingAttemptAndLosingTheServerRetriesOnlyAtTheNextTick) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  // A server that accepts and never answers: the attempt stays pending.
  nettest::Listener silent;
  ServiceNode node("YV-lab/1", clock, nettest::loopbackPeer(silent.port()));
  node.connection.connect();
  const int first = silent.accept();
  ASSERT_GE(first, 0);
  clock.advance(Reconnection::kRetryPeriodMs);
  const int second = silent.accept();
  ASSERT_GE(second, 0);
  // The first attempt's connection was given up.
  EXPECT_TRUE(nettest::readExactly(first, 1000).size() < 1000);
  EXPECT_TRUE(eventually([&] { return traces.count("try to connect to the server") == 2; }));
  ::close(first);
  ::close(second);
  node.shutDown();
}

/// The join's pipe is recycled on the node's way out and deleted later,
/// while it may still be connecting: once it connects, it must greet
/// through nothing of the connection, which is gone by then.
TEST(ServerConnection, AJoinsPipeThatConnectsAfterItsNodeIsGoneSendsNothingAndEnds) {
  ProcessScope process;
  TestClock clock;
  // A full accept queue: the attempt's handshake waits until room is made.
  nettest::Listener server(0);
  const int filler = nettest::connectLoopback(server.port());
  ASSERT_GE(filler, 0);
  auto node = std::make_unique<ServiceNode>("YV-lab/1", clock, nettest::loopbackPeer(server.port()));
  node->connection.connect();
  ASSERT_TRUE(eventually([&] { return node->connection.getReconnection().isPending(); }));
  node.reset();
  const int queued = server.accept();
  ASSERT_GE(queued, 0);
  ::close(queued);
  ::close(filler);
  const int late = server.accept();
  ASSERT_GE(late, 0);
  EXPECT_EQ(nettest::readExactly(late, 1), "");
  ::close(late);
}

TEST(ServerConnection, LosingTheServerRestartsTheTimerAndTheNextAttemptComesOnePeriodLater) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  auto central = makeCentral();
  const User server = central->user();
  ServiceNode node("YV-lab/1", clock, server.getPeer());
  node.connection.connect();
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(server); }));
  // An ordinary user coming and going is not the server.
  central.reset();
  ASSERT_TRUE(eventually([&] { return traces.count("\tserver lost") == 1; }));
  drainCallback();
  EXPECT_EQ(traces.count("try to connect to the server"), 1);
  User none;
  EXPECT_FALSE(node.domain.getDomainInfo().getServerUser(none));
  clock.advance(Reconnection::kRetryPeriodMs);
  EXPECT_TRUE(eventually([&] { return traces.count("try to connect to the server") == 2; }));
  node.shutDown();
}

TEST(ServerConnection, FailedAttemptsAreTracedTwiceWhileStillPending) {
  struct Case {
    const char* trace;
    bool closeAfterAccept;
  };
  for (const Case& c : {Case{"\tReconnection\tthreadOnCantConnect\tcant connect", false},
                        Case{"\tconnection close", true}}) {
    SCOPED_TRACE(c.trace);
    TraceTap traces;
    ProcessScope process;
    TestClock clock;
    nettest::Listener listener;
    const std::uint16_t port = c.closeAfterAccept ? listener.port() : nettest::refusingPort();
    ServiceNode node("YV-lab/1", clock, nettest::loopbackPeer(port));
    node.connection.connect();
    if (c.closeAfterAccept) {
      const int fd = listener.accept();
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    ASSERT_TRUE(eventually([&] { return traces.count(c.trace) == 2; }));
    // The second trace comes just before the attempt is given up.
    EXPECT_TRUE(eventually([&] { return !node.connection.getReconnection().isPending(); }));
    if (c.closeAfterAccept) {
      EXPECT_EQ(traces.count("\tServerConnection\tthreadOnClose\tconnection close"), 1);
    }
    node.shutDown();
  }
}

}  // namespace

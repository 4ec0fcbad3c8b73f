/// @brief Tests of the presence service: discovery by broadcast, the liveness checks, leaves, the tie-break and the bounded peer set.
#include "net/services/GraphAH.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/SocketUDP.h"
#include "net/services/DomainLogin.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/ServiceNodes.h"

namespace {

using namespace xnf::base;
using nettest::drainCallback;
using nettest::eventually;
using nettest::PrivateNetwork;
using nettest::ProcessScope;
using nettest::ServiceNode;
using nettest::TestClock;
using nettest::TraceTap;
using xnf::service::GraphAH;

#define PRIVATE_NETWORK()     \
  PrivateNetwork network;     \
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason()

/// The loopback of the private network carries broadcasts.
bool routeBroadcastsOnLoopback() {
  const std::string ip = nettest::ServerProcess::find("ip");
  return !ip.empty() && nettest::runQuietly({ip, "route", "add", "255.255.255.255/32", "dev", "lo"});
}

/// A loopback port that refuses connections: the address a user claims
/// when nobody may reach it directly.
Peer unreachable() { return nettest::loopbackPeer(nettest::refusingPort()); }

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

TEST(GraphAH, TwoNodesFindEachOtherByBroadcastAndTheSecondTakesOverTheDefaultPortWhenTheFirstLeaves) {
  PRIVATE_NETWORK();
  if (!routeBroadcastsOnLoopback()) GTEST_SKIP() << "no broadcast route on the loopback";
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  auto first = std::make_unique<ServiceNode>("YV-lab/1", clock);
  first->graph.start();
  ASSERT_TRUE(eventually([&] { return first->graph.getUdpAddress().getPort().get() == 5467; }));
  ServiceNode second("YV-lab/2", clock);
  second.graph.start();
  ASSERT_TRUE(eventually([&] { return first->hasPipeTo(second) && second.hasPipeTo(*first); }));
  EXPECT_EQ(second.graph.getUdpAddress().getPort().get(), 5468);
  EXPECT_GE(traces.count("\tGraphAH\tthreadOnReceive\t" + second.user().toString().toCString()), 1);
  // With a pipe the tick checks instead of announcing: nobody is dialled again.
  clock.advance(GraphAH::kCheckPeriodMs);
  drainCallback();
  EXPECT_EQ(first->router().getPipeCount(), 1);

  first.reset();
  // The takeover waits half a second on the services' clock.
  EXPECT_TRUE(eventually([&] {
    clock.advance(GraphAH::kTakeOverDelayMs);
    return second.graph.getUdpAddress().getPort().get() == 5467;
  }));
}

TEST(GraphAH, AnAnnounceIsHeardOnlyFromAnotherUserOfTheSameDomainAndVersion) {
  PRIVATE_NETWORK();
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  ServiceNode node("YV-lab/1", clock);
  node.graph.start();
  ASSERT_TRUE(eventually([&] { return node.graph.getUdpAddress().getPort().get() == 5467; }));
  SocketUDP sender(nullptr, SocketUDP::kDefaultBufferSize);
  sender.init(GraphAH::kPortRange);
  struct Case {
    const char* login;
    const char* domain;
    const char* version;
    bool heard;
  };
  const Case cases[] = {
      {"YV-lab/1", "", "2.0.0.0", false},  // the node itself
      {"YV-lab/7", "other", "2.0.0.0", false},
      {"YV-lab/7", "", "2.0.0.1", false},
      {"YV-lab/7", "", "1.0.0.0", false},
      {"YV-lab/7", "", "2.0.0.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + " " + c.domain + " " + c.version);
    xnf::framework::DomainLogin login;
    login.setUser(nettest::makeUser(c.login, c.heard ? unreachable() : node.user().getPeer()));
    login.setDomain(c.domain);
    login.setVersion(Version(String(c.version)));
    Packet announce;
    announce.writeWord(GraphAH::GRAPHAH_ANNOUNCE);
    announce.writeObject(login);
    announce.writeObject(PeerSet());
    const int before = traces.count("\tthreadOnReceive\t");
    sender.sendTo(&announce, nettest::loopbackPeer(5467, Protocol::udp));
    if (c.heard) {
      EXPECT_TRUE(eventually([&] { return traces.count("\tthreadOnReceive\t") == before + 1; }));
    } else {
      settle();
      drainCallback();
      EXPECT_EQ(traces.count("\tthreadOnReceive\t"), before);
    }
  }
}

TEST(GraphAH, ASilentUserIsPingedThenRemovedWhileOneThatAnswersOrIsActiveStays) {
  PRIVATE_NETWORK();
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  ServiceNode node("YV-lab/1", clock, Peer(), Protocol::tcp, unreachable());
  ServiceNode answering("YV-lab/2", clock, Peer(), Protocol::tcp, unreachable());
  // No presence service: pings reach nobody there.
  nettest::Node silent("YV-lab/3", Protocol::tcp);
  node.graph.start();
  node.link(answering);
  node.linker.connect(silent.address(), silent.user());
  const User a = answering.user();
  const User s = silent.user();
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(a) >= 0 && node.graph.getUserState(s) >= 0; }));

  // One check of the idle users, waited for until it has looked at the
  // silent user: two moves of the clock before the timer thread wakes would
  // make only one check.
  const std::string silentChecked = " , " + s.toString().toCString() + " : ";
  const auto checkIdleUsers = [&] {
    const int before = traces.count(silentChecked);
    clock.advance(GraphAH::kCheckPeriodMs);
    return eventually([&] { return traces.count(silentChecked) > before; });
  };
  // Whatever the first states, two checks leave the silent user pinged and
  // unanswered; the other one answers each ping with a broadcast pong.
  ASSERT_TRUE(checkIdleUsers());
  if (node.graph.getUserState(s) != GraphAH::OZ) {
    ASSERT_TRUE(checkIdleUsers());
  }
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(s) == GraphAH::OZ; }));
  ASSERT_TRUE(eventually([&] {
    const std::int32_t state = node.graph.getUserState(a);
    return state == GraphAH::OO || state == GraphAH::ZO;
  }));
  EXPECT_GE(traces.count(" - ZZ , " + s.toString().toCString() + " : PING sent"), 1);

  clock.advance(GraphAH::kCheckPeriodMs);
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(s) == -1; }));
  EXPECT_TRUE(node.probe.waitRemoved(s));
  EXPECT_FALSE(node.router().isUserKnown(s));
  EXPECT_EQ(traces.count(" - OZ , " + s.toString().toCString() + " : user being removed"), 1);
  EXPECT_TRUE(eventually([&] { return node.graph.getUserState(a) == GraphAH::ZZ; }));

  // Activity first: ZZ becomes ZO, and the next check pings nobody.
  const int pings = traces.count(" - ZZ , " + a.toString().toCString() + " : PING sent");
  answering.probe.say("hello", node.user());
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(a) == GraphAH::ZO; }));
  EXPECT_EQ(traces.count(a.toString().toCString() + " : ZO"), 1);
  clock.advance(GraphAH::kCheckPeriodMs);
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(a) == GraphAH::ZZ; }));
  EXPECT_EQ(traces.count(" - ZZ , " + a.toString().toCString() + " : PING sent"), pings);
}

TEST(GraphAH, AUserBehindAnotherNodeIsKeptAndALeaveCountsOnlyThroughTheLeaversOwnPipe) {
  PRIVATE_NETWORK();
  ProcessScope process;
  TestClock clock;
  // Every user claims an address that refuses: no direct pipe can form,
  // so the far node stays reachable only through the middle one.
  ServiceNode node("YV-lab/1", clock, Peer(), Protocol::tcp, unreachable());
  ServiceNode middle("YV-lab/2", clock, Peer(), Protocol::tcp, unreachable());
  ServiceNode far("YV-lab/3", clock, Peer(), Protocol::tcp, unreachable());
  node.graph.start();
  node.link(middle);
  far.link(middle);
  // Both ends of both pipes: a broadcast the middle node gets before it
  // holds the pipe to the node would not be passed on.
  ASSERT_TRUE(eventually([&] {
    return node.hasPipeTo(middle) && middle.hasPipeTo(node) && far.hasPipeTo(middle) && middle.hasPipeTo(far);
  }));
  far.probe.shout("here");
  ASSERT_TRUE(node.probe.waitAdded(far.user()));
  // The direct attempt fails; the Router still reaches the user, so the
  // entry stays.
  settle();
  drainCallback();
  EXPECT_EQ(node.graph.getUserState(far.user()), GraphAH::ZZ);

  // A leave through the middle node: only checked, not believed.
  far.domain.removeDomainComponent(&far.graph);
  ASSERT_TRUE(eventually([&] { return node.graph.getUserState(far.user()) == GraphAH::OZ; }));
  EXPECT_TRUE(node.router().isUserKnown(far.user()));
  clock.advance(GraphAH::kCheckPeriodMs);
  ASSERT_TRUE(eventually([&] { return !node.router().isUserKnown(far.user()); }));

  // A leave through the leaver's own pipe is believed at once.
  middle.domain.removeDomainComponent(&middle.graph);
  ASSERT_TRUE(eventually([&] { return !node.hasPipeTo(middle); }));
  EXPECT_EQ(node.graph.getUserState(middle.user()), -1);
  // Put back so that the node takes it apart as it was built.
  far.domain.addDomainComponent(&far.graph);
  middle.domain.addDomainComponent(&middle.graph);
}

/// Holds the "callback" thread from the moment it reaches the task until
/// opened, without waiting for it to get there.
class Hold {
 public:
  void post() {
    callbackThread().get()->post(new nettest::FunctionTask([this] { m_open.wait(Semaphore::kInfinite); }));
  }
  void open() { m_open.release(); }

 private:
  Semaphore m_open{0, 1};
};

TEST(GraphAH, TwoNodesThatDialEachOtherAtOnceKeepOneDirectPipe) {
  PRIVATE_NETWORK();
  ProcessScope process;
  TestClock clock;
  ServiceNode one("YV-lab/1", clock);
  ServiceNode two("YV-lab/2", clock);
  one.graph.start();
  two.graph.start();
  drainCallback();
  const bool ordered = one.user() < two.user();
  ServiceNode& small = ordered ? one : two;
  ServiceNode& large = ordered ? two : one;
  // Both hear of each other while the callback thread is held, and both
  // pipes connect before either node handles its own: each then finds its
  // own pipe registered when the other's hello comes in.
  Hold beforeDial;
  Hold afterDial;
  beforeDial.post();
  small.graph.onNewUser(large.user());
  large.graph.onNewUser(small.user());
  afterDial.post();
  beforeDial.open();
  // Held behind the second hold: each node's report that its own pipe
  // connected (each sends its hello when it handles that report).
  const bool connected = eventually([] { return callbackThread().get()->getCount() >= 2; });
  settle();
  afterDial.open();
  ASSERT_TRUE(connected);
  ASSERT_TRUE(eventually([&] { return small.hasPipeTo(large) && large.hasPipeTo(small); }));
  settle();
  drainCallback();
  EXPECT_TRUE(small.hasPipeTo(large));
  EXPECT_TRUE(large.hasPipeTo(small));
  EXPECT_EQ(small.router().getPipeCount(), 1);
  EXPECT_EQ(large.router().getPipeCount(), 1);
  // Each Router ends knowing the other, told once.
  EXPECT_TRUE(small.probe.removed().empty());
  EXPECT_EQ(small.probe.added().size(), 1u);
  EXPECT_TRUE(large.probe.removed().empty());
  EXPECT_EQ(large.probe.added().size(), 1u);
  large.probe.say("through", small.user());
  EXPECT_TRUE(small.probe.waitFor("through"));
}

/// A loopback port that passes each connection on to a target port, both
/// ways; what the connecting side sends waits while the gate is shut.
class Forwarder {
 public:
  std::uint16_t port() const { return m_server.port(); }
  void setTarget(std::uint16_t port) { m_target = port; }
  void shut() { m_shut = true; }
  void open() { m_shut = false; }

 private:
  void forward(int client) {
    const int server = nettest::connectLoopback(m_target);
    if (server < 0) return;
    char buffer[4096];
    for (bool going = true; going;) {
      pollfd ends[2] = {{server, POLLIN, 0}, {client, static_cast<short>(m_shut ? 0 : POLLIN), 0}};
      if (::poll(ends, 2, 20) < 0) break;
      for (int i = 0; i < 2 && going; ++i) {
        if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
        if (got <= 0) {
          going = false;
        } else {
          nettest::writeAll(ends[1 - i].fd, std::string(buffer, static_cast<std::size_t>(got)));
        }
      }
    }
    ::close(server);
  }

  std::atomic<std::uint16_t> m_target{0};
  std::atomic<bool> m_shut{false};
  nettest::ScriptedServer m_server{[this](int fd) { forward(fd); }};
};

TEST(GraphAH, TheSmallerOfTwoDiallersLeavesTheOthersPipeToItAndNeitherRouterLosesTheUser) {
  PRIVATE_NETWORK();
  ProcessScope process;
  TestClock clock;
  // Each node is reached through a forwarder, so that the smaller user
  // (the smaller port) is known beforehand. The smaller node's hello waits
  // at the larger node's forwarder: the larger node holds its own pipe
  // meanwhile, the one the smaller node must not end.
  Forwarder first;
  Forwarder second;
  Forwarder& toSmall = first.port() < second.port() ? first : second;
  Forwarder& toLarge = first.port() < second.port() ? second : first;
  ServiceNode small("YV-lab/1", clock, Peer(), Protocol::tcp, nettest::loopbackPeer(toSmall.port()));
  ServiceNode large("YV-lab/2", clock, Peer(), Protocol::tcp, nettest::loopbackPeer(toLarge.port()));
  ASSERT_LT(small.user(), large.user());
  toSmall.setTarget(small.address().getPort().get());
  toLarge.setTarget(large.address().getPort().get());
  toLarge.shut();
  small.graph.start();
  large.graph.start();
  drainCallback();

  small.graph.onNewUser(large.user());
  large.graph.onNewUser(small.user());
  ASSERT_TRUE(eventually([&] { return small.hasPipeTo(large) && large.hasPipeTo(small); }));
  // Time for the larger node's pipe to end, were it ended at the smaller.
  settle();
  drainCallback();
  EXPECT_TRUE(large.hasPipeTo(small));
  // Sent on the larger node's own pipe, the one about to be given up: the
  // smaller node reads it all the same.
  large.probe.say("before the swap", small.user());
  EXPECT_TRUE(small.probe.waitFor("before the swap"));
  toLarge.open();
  ASSERT_TRUE(eventually([&] { return small.router().getPipeCount() == 1 && large.router().getPipeCount() == 1; }));
  settle();
  drainCallback();
  // The larger node swapped the smaller's pipe in for its own, silently.
  for (ServiceNode* node : {&small, &large}) {
    EXPECT_TRUE(node->probe.removed().empty());
    EXPECT_EQ(node->probe.added().size(), 1u);
  }
  large.probe.say("through", small.user());
  EXPECT_TRUE(small.probe.waitFor("through"));
  small.probe.say("back", large.user());
  EXPECT_TRUE(large.probe.waitFor("back"));
}

/// Drops every connection attempt to the loopback port, in the calling
/// thread's network namespace: a node that claims it can be dialled by
/// nobody, and a dial to it waits for its time-out. False without nft.
bool swallowConnections(std::uint16_t port) {
  const std::string nft = nettest::ServerProcess::find("nft");
  if (nft.empty()) return false;
  const std::vector<std::vector<std::string>> steps = {
      {"add", "table", "inet", "yvtest"},
      {"add", "chain", "inet", "yvtest", "input", "{", "type", "filter", "hook", "input", "priority", "0", ";", "}"},
      {"add", "rule", "inet", "yvtest", "input", "tcp", "dport", std::to_string(port), "tcp", "flags", "&",
       "(syn|ack)", "==", "syn", "drop"},
  };
  for (const auto& step : steps) {
    std::vector<std::string> argv{nft};
    argv.insert(argv.end(), step.begin(), step.end());
    if (!nettest::runQuietly(argv)) return false;
  }
  return true;
}

TEST(GraphAH, ANodeNobodyCanDialIsHeardAtOnceByTheSmallerNodeThatIsStillDiallingIt) {
  PRIVATE_NETWORK();
  // Above every port the system hands out: the larger user.
  constexpr std::uint16_t kSwallowing = 65001;
  if (!swallowConnections(kSwallowing)) GTEST_SKIP() << "nft (nftables) cannot filter here";
  ProcessScope process;
  TestClock clock;
  ServiceNode small("YV-lab/1", clock);
  ServiceNode large("YV-lab/2", clock, Peer(), Protocol::tcp, nettest::loopbackPeer(kSwallowing));
  ASSERT_LT(small.user(), large.user());
  small.graph.start();
  large.graph.start();
  drainCallback();
  const auto start = std::chrono::steady_clock::now();
  // The smaller node's dial waits for its time-out; the larger's connects.
  small.graph.onNewUser(large.user());
  large.graph.onNewUser(small.user());
  ASSERT_TRUE(eventually([&] { return large.hasPipeTo(small); }));
  large.probe.say("at once", small.user());
  ASSERT_TRUE(small.probe.waitFor("at once"));
  small.probe.say("and back", large.user());
  ASSERT_TRUE(large.probe.waitFor("and back"));
  // Long before the smaller node's own dial gave up.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(GraphAH::kPipeConnectSeconds - 5));
  EXPECT_EQ(small.router().getPipeCount(), 1);
  EXPECT_EQ(large.router().getPipeCount(), 1);
  for (ServiceNode* node : {&small, &large}) EXPECT_TRUE(node->probe.removed().empty());
}

/// A loopback listener that accepts every connection and keeps it: it
/// counts the dials that reach it.
class CountingListener {
 public:
  CountingListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_socket, 256) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
  }
  ~CountingListener() {
    for (const int connection : m_accepted) ::close(connection);
    if (m_socket >= 0) ::close(m_socket);
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  std::uint16_t port() const { return m_port; }
  std::size_t accepted() {
    for (int connection = 0; (connection = ::accept4(m_socket, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
      m_accepted.push_back(connection);
    }
    return m_accepted.size();
  }

 private:
  int m_socket = -1;
  std::uint16_t m_port = 0;
  std::vector<int> m_accepted;
};

TEST(GraphAH, ANodeToldOfManyUsersDialsABurstAtOnceAndTheOthersInTurnAsItsTimerTicks) {
  ProcessScope process;
  TestClock clock;
  ServiceNode node("YV-lab/1", clock);
  CountingListener listener;
  ASSERT_NE(listener.port(), 0);
  node.graph.start();
  drainCallback();
  // Users the node hears of by the dozen, all at one address that answers.
  constexpr int kUsers = 24;
  static_assert(kUsers > GraphAH::kDialBurst && kUsers < GraphAH::kMaxPendingPipes);
  for (int i = 0; i < kUsers; ++i) {
    node.graph.onNewUser(nettest::makeUser(("YV-lab/" + std::to_string(100 + i)).c_str(),
                                           nettest::loopbackPeer(listener.port())));
  }
  const auto burst = static_cast<std::size_t>(GraphAH::kDialBurst);
  ASSERT_TRUE(eventually([&] { return listener.accepted() >= burst; }));
  // The others wait for the timer, which has not ticked.
  drainCallback();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(listener.accepted(), burst);
  // Each tick dials as many as the tokens the time since has brought (the
  // clock kept to the real time, which fills the bucket).
  for (int tick = 0; tick < 80 && listener.accepted() < static_cast<std::size_t>(kUsers); ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(GraphAH::kWantedTickMs));
    clock.advance(GraphAH::kWantedTickMs);
  }
  EXPECT_TRUE(eventually([&] { return listener.accepted() == static_cast<std::size_t>(kUsers); }));
}

TEST(GraphAH, AHelloWithManyAddressesGrowsThePeerSetOnlyByUdpAddressesUpToItsCap) {
  ProcessScope process;
  TestClock clock;
  ServiceNode node("YV-lab/1", clock);
  xnf::framework::DomainLogin login;
  login.setUser(nettest::makeUser("YV-lab/8", unreachable()));
  PeerSet offered;
  for (std::uint16_t i = 1; i <= 150; ++i) {
    offered.insert(Peer(Host(IpAddress(0x0A000000u + i, true), Port(5467, true)), i % 2 == 0 ? Protocol::udp : Protocol::tcp));
  }
  Pipe hello(node.address(), nullptr, 30, 5);
  hello.writeWord(GraphAH::GRAPHAH_CONNECT);
  hello.writeObject(login);
  hello.writeObject(offered);
  hello.send();
  ASSERT_TRUE(eventually([&] { return node.graph.getPeerSet().size() > 1; }));
  drainCallback();
  const PeerSet peers = node.graph.getPeerSet();
  EXPECT_LE(peers.size(), GraphAH::kMaxPeers);
  for (const Peer& peer : peers) EXPECT_EQ(peer.getProtocol(), Protocol::udp);
  // An announce of the whole set still fits one datagram.
  xnf::framework::DomainLogin own = node.domain.getDomainInfo().getLogin();
  Packet announce;
  announce.writeWord(GraphAH::GRAPHAH_ANNOUNCE);
  announce.writeObject(own);
  announce.writeObject(peers);
  String datagram;
  announce.writeBinary(datagram);
  EXPECT_LE(datagram.length(), GraphAH::kDatagramSize);
}

}  // namespace

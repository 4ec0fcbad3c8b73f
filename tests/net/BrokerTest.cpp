/// @brief Tests of the connection broker: its roads between nodes on loopback, its commands, probes and waiting requests.
#include "net/services/PipeFactory.h"

#include <algorithm>
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "net/services/StatusWords.h"
#include "net/services/TestConnect.h"
#include "net/services/UserData.h"
#include "tests/net/BrokerTestSupport.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using namespace xnf::base;
using nettest::BrokerNode;
using nettest::eventually;
using nettest::FakeBroker;
using nettest::makeUser;
using nettest::ProcessScope;
using nettest::RefusingPort;
using nettest::Requester;
using nettest::ServiceNode;
using nettest::TestClock;
using nettest::TraceTap;
using xnf::service::ConnectionId;
using xnf::service::ConnectivityList;
using xnf::service::PipeFactory;
using xnf::service::REACH_NO;
using xnf::service::REACH_UNKNOWN;
using xnf::service::REACH_YES;

/// The requester's pipe carries a hello to the target's Taker and back,
/// then a text each way.
void expectTraffic(nettest::PipeEnd& end, const std::string& target) {
  end.hello("hello");
  EXPECT_EQ(end.next(), target + " got hello");
  end.say("again");
  EXPECT_EQ(end.next(), target + " got again");
}

// ---------------------------------------------------------------- roads

/// Two nodes linked to others learn each other from their broadcasts.
void meet(BrokerNode& a, BrokerNode& b) {
  a.node.probe.shout("here");
  b.node.probe.shout("here");
  ASSERT_TRUE(eventually([&] { return a.node.router().isUserKnown(b.user()) && b.node.router().isUserKnown(a.user()); }));
}

TEST(BrokerRoads, BothNodesReachEachOtherSoThePipeIsDirect) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  BrokerNode c("YV-lab/1", clock);
  BrokerNode t("YV-lab/2", clock);
  c.link(t);
  ASSERT_TRUE(c.waitReach(t.user(), REACH_YES, REACH_YES));
  EXPECT_TRUE(eventually([&] { return traces.count("Outgoing connection : OK YV-lab/2 in ") == 1; }));
  EXPECT_TRUE(eventually([&] { return traces.count("Incoming connection : OK YV-lab/1") == 1; }));
  c.broker.requestPipe(t.user(), &requester);
  nettest::PipeEnd* end = requester.waitReady();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(requester.status(), "Direct");
  EXPECT_EQ(end->pipe().getUser(), t.user());
  expectTraffic(*end, "YV-lab/2");
  EXPECT_EQ(c.broker.getRequestCount(), 0);
  EXPECT_EQ(requester.failures(), 0);
}

TEST(BrokerRoads, OnlyTheTargetReachesTheCreatorSoTheTargetConnectsBack) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  RefusingPort unreachable;
  BrokerNode c("YV-lab/1", clock);
  BrokerNode t("YV-lab/2", clock, Peer(), unreachable.peer());
  c.link(t);
  // C cannot reach the address T gives; T reaches C, and C learns it from
  // T's probe or from T's answer to CONNECTIVITY_UPDATE.
  ASSERT_TRUE(c.waitReach(t.user(), REACH_YES, REACH_NO));
  c.broker.requestPipe(t.user(), &requester);
  nettest::PipeEnd* end = requester.waitReady();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(requester.status(), "Direct");
  expectTraffic(*end, "YV-lab/2");
  EXPECT_EQ(traces.count("\tPipeFactory\tthreadOnReceived\tCONNECT_ME from YV-lab/1"), 1);
  EXPECT_EQ(traces.count("\tPipeFactory\tanalyze\tGOOD_REPLY_CONNECT_ME"), 1);
  EXPECT_TRUE(eventually([&] { return c.broker.getRequestCount() == 0 && t.broker.getRequestCount() == 0; }));
}

/// C and T, which cannot reach each other, both linked to R, which both
/// reach.
struct Triangle {
  explicit Triangle(TestClock& clock, std::int32_t relayCapacity = xnf::service::PipeShuntFactory::kDefaultCapacity)
      : r("YV-lab/9", clock, Peer(), Peer(), relayCapacity),
        c("YV-lab/1", clock, Peer(), closedC.peer()),
        t("YV-lab/2", clock, Peer(), closedT.peer()) {
    c.link(r);
    t.link(r);
    meet(c, t);
  }
  /// Each knows how to reach the others.
  bool settled() {
    return c.waitReach(t.user(), REACH_NO, REACH_NO) && c.waitOutgoing(r.user(), REACH_YES) &&
           t.waitReach(r.user(), REACH_NO, REACH_YES);
  }
  RefusingPort closedC;
  RefusingPort closedT;
  BrokerNode r;
  BrokerNode c;
  BrokerNode t;
};

TEST(BrokerRoads, NeitherReachesTheOtherSoTheyMeetAtAThirdNodeBothReach) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  Triangle nodes(clock);
  ASSERT_TRUE(nodes.settled());
  BrokerNode& c = nodes.c;
  BrokerNode& t = nodes.t;
  c.broker.requestPipe(t.user(), &requester);
  nettest::PipeEnd* end = requester.waitReady();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(requester.status(), "Through YV-lab/9");
  expectTraffic(*end, "YV-lab/2");
  EXPECT_EQ(traces.count("\tPipeShuntFactory\tthreadCreate\tSHUNT_RESERVED YV-lab/1 YV-lab/2 "), 1);
  EXPECT_EQ(traces.count("\tPipeShuntFactory\tthreadCreate\tSHUNT_CREATED YV-lab/1 YV-lab/2 "), 1);
  EXPECT_EQ(traces.count(" through YV-lab/9"), 2);  // C's reservation, T's CREATE_SHUNT
  EXPECT_TRUE(eventually([&] { return c.broker.getRequestCount() == 0 && t.broker.getRequestCount() == 0; }));
}

TEST(BrokerRoads, WithNoCommonRelayTheServerRelaysOverTheLoginPipes) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  yvcentral::CentralOptions options;
  options.listen = nettest::loopbackPeer(0);
  // Never a relay candidate of its own: only the "Server" pseudo-user is.
  options.advertised = true;
  ASSERT_TRUE(options.advertise.parse("0.0.0.0:5466:tcp"));
  yvcentral::CentralNode central(options);
  const Peer server = central.domain().getDomainInfo().getLocalAddress();
  RefusingPort closedC;
  RefusingPort closedT;
  BrokerNode c("YV-lab/1", clock, server, closedC.peer());
  BrokerNode t("YV-lab/2", clock, server, closedT.peer());
  c.node.connection.connect();
  t.node.connection.connect();
  ASSERT_TRUE(eventually([&] { return c.node.router().isUserKnown(t.user()); }));
  ASSERT_TRUE(c.waitReach(t.user(), REACH_NO, REACH_NO));
  c.broker.requestPipe(t.user(), &requester);
  nettest::PipeEnd* end = requester.waitReady();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(requester.status(), "Through Server");
  expectTraffic(*end, "YV-lab/2");
  EXPECT_EQ(traces.count("\tPipeShuntFactory\tthreadCreate\tSHUNT_CREATED YV-lab/1 YV-lab/2 "), 1);
}

TEST(BrokerRoads, ARelayThatRefusesLeadsToTheNextAndAfterTheLastTheRequesterFailsOnce) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  // A relay with no room, and no server: both candidates fail.
  Triangle nodes(clock, 0);
  ASSERT_TRUE(nodes.settled());
  BrokerNode& c = nodes.c;
  BrokerNode& t = nodes.t;
  c.broker.requestPipe(t.user(), &requester);
  ASSERT_TRUE(requester.waitFailures(1));
  EXPECT_EQ(traces.count("\tPipeFactory\tthreadOnPipeReceived\tSHUNT_FORBIDDEN"), 1);
  EXPECT_EQ(traces.count("Shunt reservation YV-lab/1 YV-lab/2 "), 2);
  EXPECT_EQ(traces.count(" through Server"), 1);
  EXPECT_EQ(c.broker.getRequestCount(), 0);
  nettest::drainCallback();
  EXPECT_EQ(requester.failures(), 1);
  EXPECT_EQ(requester.ready(), 0u);
}

TEST(BrokerRoads, AFailedDirectPipeFailsTheRequestAndLeavesTheTargetUnreachable) {
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  // The target's address takes the probe, then refuses.
  auto gone = std::make_unique<nettest::Listener>();
  BrokerNode c("YV-lab/1", clock);
  BrokerNode t("YV-lab/2", clock, Peer(), nettest::loopbackPeer(gone->port()));
  c.link(t);
  ASSERT_TRUE(c.waitReach(t.user(), REACH_YES, REACH_YES));
  gone.reset();
  c.broker.requestPipe(t.user(), &requester);
  ASSERT_TRUE(requester.waitFailures(1));
  EXPECT_TRUE(c.waitReach(t.user(), REACH_YES, REACH_NO));
  EXPECT_EQ(c.broker.getRequestCount(), 0);
  // The next request for it takes the reverse road.
  c.broker.requestPipe(t.user(), &requester);
  nettest::PipeEnd* end = requester.waitReady();
  ASSERT_NE(end, nullptr);
  expectTraffic(*end, "YV-lab/2");
}

// ---------------------------------------------------------------- commands and probes

void expiryTick(PipeFactory& broker) {
  nettest::FunctionTask task([&] { broker.threadExpire(); });
  xnf::base::callbackThread().get()->send(task);
}

/// A broker node and a node whose "PipeFactory" is a FakeBroker.
struct Pair {
  explicit Pair(TestClock& clock, const Peer& fakeClaims = Peer())
      : a("YV-lab/1", clock), b("YV-lab/2", clock) {
    if (!fakeClaims.isNull()) {
      // After the opening, which would make 0.0.0.0 the local address.
      xnf::framework::DomainInfo& info = b.domain.getDomainInfo();
      xnf::base::LockGuard guard(info.getMutex());
      info.getLogin().getUser().setPeer(fakeClaims);
    }
    b.domain.addDomainComponent(&fake);
    b.link(a.node);
  }
  ~Pair() {
    b.domain.removeDomainComponent(&fake);
    b.shutDown();
  }
  BrokerNode a;
  ServiceNode b;
  FakeBroker fake;
};

TEST(Broker, WordsThatAreNoCommandTraceError1) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Pair pair(clock);
  for (std::uint16_t word : {3, 7, 8, 12}) pair.fake.command(word, pair.a.user());
  EXPECT_TRUE(eventually([&] { return traces.count("\tPipeFactory\tthreadOnReceived\tError 1") == 4; }));
  // A command whose fields are missing is an error of its handler.
  pair.fake.command(PipeFactory::CONNECT_ME, pair.a.user());
  EXPECT_TRUE(eventually([&] { return traces.count("\tPipeFactory\tthreadOnReceived\tError 2") == 1; }));
}

TEST(Broker, CommandsAreTakenOnlyFromTheUserTheyConcern) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Pair pair(clock);
  const User a = pair.a.user();
  const User b = pair.b.user();
  ASSERT_TRUE(pair.a.waitOutgoing(b, REACH_YES));
  nettest::Listener victim;
  const User other = makeUser("YV-lab/7", nettest::loopbackPeer(victim.port()));
  struct Case {
    const char* name;
    std::uint16_t word;
    ConnectionId id;
  };
  // B names another creator: A would dial that address, answer that user
  // with its reach list, or open a pipe to a relay of B's choice.
  for (const Case& c : {Case{"CONNECT_ME", PipeFactory::CONNECT_ME, ConnectionId(other, a)},
                        Case{"GET_CONNECTIVITY", PipeFactory::GET_CONNECTIVITY, ConnectionId(other, a)},
                        Case{"CREATE_SHUNT", PipeFactory::CREATE_SHUNT, ConnectionId(other, a)}}) {
    SCOPED_TRACE(c.name);
    const int before = traces.count(std::string(" from YV-lab/2"));
    if (c.word == PipeFactory::CREATE_SHUNT) {
      pair.fake.command(c.word, a, c.id, other);
    } else {
      pair.fake.command(c.word, a, c.id);
    }
    ASSERT_TRUE(eventually([&] { return traces.count(" from YV-lab/2") == before + 1; }));
    nettest::drainCallback();
    EXPECT_EQ(pair.a.broker.getRequestCount(), 0);
  }
  EXPECT_EQ(pair.fake.count(PipeFactory::SEND_CONNECTIVITY), 0);
  EXPECT_EQ(traces.count("SHUNT_REQUEST"), 0);
  EXPECT_EQ(pair.fake.reversePipes(), 0);
  // The same CONNECT_ME from its creator is acted on: A dials B back.
  pair.fake.command(PipeFactory::CONNECT_ME, a, ConnectionId(b, a));
  EXPECT_TRUE(eventually([&] { return pair.fake.reversePipes() == 1; }));
  pair.fake.command(PipeFactory::GET_CONNECTIVITY, a, ConnectionId(b, a));
  EXPECT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::SEND_CONNECTIVITY) == 1; }));
}

TEST(Broker, AUserWithoutAnAddressIsNeverProbedAndHearsItCannotBeReached) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Peer any;
  ASSERT_TRUE(any.parse("0.0.0.0:4000:tcp"));
  Pair pair(clock, any);
  ASSERT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::UNABLE_CONNECT) == 1; }));
  EXPECT_TRUE(pair.a.waitReach(pair.b.user(), REACH_UNKNOWN, REACH_NO));
  EXPECT_EQ(traces.count("CONNECTIVITY: YV-lab/2"), 0);
  EXPECT_EQ(traces.count("Outgoing connection"), 0);
  // Asked again, the broker answers from what it knows.
  pair.fake.command(PipeFactory::CONNECTIVITY_UPDATE, pair.a.user());
  EXPECT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::UNABLE_CONNECT) == 2; }));
  pair.fake.command(PipeFactory::CONNECT_SUCCESS, pair.a.user());
  EXPECT_TRUE(pair.a.waitReach(pair.b.user(), REACH_YES, REACH_NO));
}

/// Hears a probe's result, for a probe the test runs itself.
class ProbeResult : public xnf::service::TestConnectListener {
 public:
  void onTestSuccess(xnf::service::TestConnect*, const User&) override { m_done = 1; }
  void onTestFailure(xnf::service::TestConnect*, const User&) override { m_done = 2; }
  std::atomic<int> m_done{0};
};

TEST(Broker, AUserWhoseProbeCameBeforeTheRouterReportedItIsProbedWhenItIs) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  BrokerNode a("YV-lab/1", clock);
  ServiceNode b("YV-lab/2", clock);
  FakeBroker fake;
  b.domain.addDomainComponent(&fake);
  {
    // B's probe of A, before A's Router knows B.
    ProbeResult result;
    xnf::service::TestConnect probe(a.user(), b.user(), PipeFactory::PIPE_FACTORY_SERVICE, &result);
    ASSERT_TRUE(eventually([&] { return result.m_done == 1; }));
  }
  ASSERT_TRUE(a.waitReach(b.user(), REACH_YES, REACH_UNKNOWN));
  b.link(a.node);
  // Its record said nothing of reaching it: A probes it now.
  EXPECT_TRUE(a.waitReach(b.user(), REACH_YES, REACH_YES));
  EXPECT_EQ(traces.count("CONNECTIVITY: YV-lab/2"), 1);
  nettest::drainCallback();
  EXPECT_EQ(fake.count(PipeFactory::CONNECT_SUCCESS), 0);
  b.domain.removeDomainComponent(&fake);
  b.shutDown();
}

TEST(Broker, AtMostEightProbesRunAtOnceAndTheOthersWaitTheirTurn) {
  // In a network of the test's own, addresses routed to its loopback that
  // no interface holds: a connection to them waits for its time-out.
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  const std::string ip = nettest::ServerProcess::find("ip");
  if (ip.empty() || !nettest::runQuietly({ip, "route", "add", "10.99.0.0/16", "dev", "lo"})) {
    GTEST_SKIP() << "no route to the silent addresses";
  }
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  BrokerNode a("YV-lab/1", clock);
  nettest::Listener listener;
  nettest::ScriptedPeer peer(a.node.address(), makeUser("YV-lab/2", nettest::loopbackPeer(listener.port())));
  ASSERT_TRUE(eventually([&] { return traces.count("Outgoing connection : OK YV-lab/2 ") == 1; }));
  const std::size_t start = traces.text().size();
  constexpr int kUsers = 12;
  for (int i = 0; i < kUsers; ++i) {
    const std::string login = "YV-lab/" + std::to_string(10 + i);
    Peer silent;
    ASSERT_TRUE(silent.parse(("10.99.0.1:" + std::to_string(1 + i) + ":tcp").c_str()));
    xnf::base::Packet* packet = nettest::messagePacket("here");
    nettest::broadcastTrailer(*packet, makeUser(login.c_str(), silent), Stamp(1000, static_cast<std::uint32_t>(i)));
    peer.send(packet);
  }
  // None is dropped: the ones queued are probed once others end.
  ASSERT_TRUE(eventually([&] { return traces.count("Outgoing connection : NOK YV-lab/") == kUsers; }));
  const std::string after = traces.text().substr(start);
  const std::string before = after.substr(0, after.find("Outgoing connection : NOK"));
  int started = 0;
  for (std::size_t at = before.find("No proxy, direct connection"); at != std::string::npos;
       at = before.find("No proxy, direct connection", at + 1)) {
    ++started;
  }
  EXPECT_EQ(started, 8);
}

TEST(Broker, ASecondListOfCandidatesReplacesTheRestWithoutASecondPipe) {
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  // The server takes the login pipe and never answers as a relay.
  nettest::Listener silentServer;
  RefusingPort closed;
  BrokerNode a("YV-lab/1", clock, nettest::loopbackPeer(silentServer.port()));
  ServiceNode b("YV-lab/2", clock, Peer(), xnf::base::Protocol::tcp, closed.peer());
  FakeBroker fake;
  b.domain.addDomainComponent(&fake);
  b.link(a.node);
  ASSERT_TRUE(a.waitOutgoing(b.user(), REACH_NO));
  fake.command(PipeFactory::UNABLE_CONNECT, a.user());
  ASSERT_TRUE(a.waitReach(b.user(), REACH_NO, REACH_NO));
  a.broker.requestPipe(b.user(), &requester);
  ASSERT_TRUE(eventually([&] { return fake.count(PipeFactory::GET_CONNECTIVITY) == 1; }));
  const ConnectionId id = fake.lastId();
  fake.command(PipeFactory::SEND_CONNECTIVITY, a.user(), id, ConnectivityList());
  const int first = silentServer.accept();
  ASSERT_GE(first, 0);
  fake.command(PipeFactory::SEND_CONNECTIVITY, a.user(), id, ConnectivityList());
  nettest::drainCallback();
  const int none = silentServer.accept(300);
  EXPECT_LT(none, 0);
  if (none >= 0) ::close(none);
  // The relay being tried fails: the new list's candidate is tried.
  ::close(first);
  const int second = silentServer.accept();
  EXPECT_GE(second, 0);
  ::close(second);
  EXPECT_TRUE(requester.waitFailures(1));
  b.domain.removeDomainComponent(&fake);
  b.shutDown();
}

TEST(Broker, RequestsForAnUnknownUserFailAtOnceAndUnansweredOnesAfterTheWaitLimit) {
  TraceTap traces;
  ProcessScope process;
  TestClock clock;
  Requester unknown;  // outlives the nodes, whose close may fail it
  Requester waiting;
  RefusingPort closed;
  Pair pair(clock, closed.peer());
  const User b = pair.b.user();
  // A's probe fails; B's stand-in never probes back nor answers.
  ASSERT_TRUE(pair.a.waitReach(b, REACH_UNKNOWN, REACH_NO));
  EXPECT_TRUE(eventually([&] { return traces.count("Outgoing connection : NOK YV-lab/2 in ") == 1; }));
  EXPECT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::UNABLE_CONNECT) == 1; }));
  // The failed probe's own decision asks B once, right behind its report.
  const int questions = 1;
  ASSERT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::CONNECTIVITY_UPDATE) == questions; }));

  pair.a.broker.requestPipe(makeUser("YV-lab/5", nettest::loopbackPeer(5)), &unknown);
  EXPECT_TRUE(unknown.waitFailures(1));

  pair.a.broker.requestPipe(b, &waiting);
  pair.a.broker.requestPipe(b, &waiting);
  // Each request's decision asks once; the requests wait for the answer.
  EXPECT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::CONNECTIVITY_UPDATE) == questions + 2; }));
  EXPECT_EQ(pair.a.broker.getRequestCount(), 2);
  // The answer settles both at once: neither side reaches the other.
  pair.fake.command(PipeFactory::UNABLE_CONNECT, pair.a.user());
  EXPECT_TRUE(eventually([&] { return pair.fake.count(PipeFactory::GET_CONNECTIVITY) == 2; }));
  nettest::drainCallback();
  EXPECT_EQ(pair.fake.count(PipeFactory::CONNECTIVITY_UPDATE), questions + 2);
  EXPECT_EQ(waiting.failures(), 0);
  // The stand-in never sends the list: the requests fail after the limit.
  const std::uint32_t ticks = PipeFactory::kWaitLimitMs / PipeFactory::kWaitTickMs;
  for (std::uint32_t i = 0; i < ticks; ++i) expiryTick(pair.a.broker);
  nettest::drainCallback();
  EXPECT_EQ(waiting.failures(), 0);
  expiryTick(pair.a.broker);
  EXPECT_TRUE(waiting.waitFailures(2));
  EXPECT_EQ(traces.count("\tPipeFactory\tthreadExpire\tNo answer YV-lab/1 YV-lab/2 "), 2);
  EXPECT_EQ(pair.a.broker.getRequestCount(), 0);
}

TEST(Broker, ATargetLeavingFailsItsPendingRequest) {
  ProcessScope process;
  TestClock clock;
  Requester requester;  // outlives the nodes, whose close may fail it
  RefusingPort closed;
  auto pair = std::make_unique<Pair>(clock, closed.peer());
  const User b = pair->b.user();
  ASSERT_TRUE(pair->a.waitReach(b, REACH_UNKNOWN, REACH_NO));
  pair->a.broker.requestPipe(b, &requester);
  nettest::drainCallback();
  pair->b.shutDown();
  EXPECT_TRUE(requester.waitFailures(1));
  std::int32_t in = 0;
  std::int32_t out = 0;
  EXPECT_TRUE(eventually([&] {
    pair->a.broker.getReach(b, in, out);
    return in == REACH_UNKNOWN && out == REACH_UNKNOWN;
  }));
}

// ---------------------------------------------------------------- pure parts

TEST(Broker, RelayCandidatesAreTheCommonUsersShuffledBehindTheServer) {
  const User a = makeUser("alice", nettest::loopbackPeer(1));
  const User b = makeUser("bob", nettest::loopbackPeer(2));
  const User c = makeUser("carol", nettest::loopbackPeer(3));
  const User bElsewhere = makeUser("bob", nettest::loopbackPeer(4));
  struct Case {
    ConnectivityList own;
    ConnectivityList theirs;
    std::vector<User> common;
  };
  for (const Case& k : {Case{{a, b}, {c}, {}}, Case{{c, b, a}, {a, c}, {a, c}}, Case{{b}, {bElsewhere}, {}},
                        Case{{}, {}, {}}}) {
    const ConnectivityList got = PipeFactory::buildRelayCandidates(k.own, k.theirs);
    ASSERT_EQ(got.size(), k.common.size() + 1);
    EXPECT_EQ(got.front().getLogin(), xnf::service::STATUS_SERVER);
    std::vector<User> rest(got.begin() + 1, got.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, k.common);
  }
  // Both orders of two common users come up.
  bool seen[2] = {false, false};
  for (int i = 0; i < 200 && !(seen[0] && seen[1]); ++i) {
    const ConnectivityList got = PipeFactory::buildRelayCandidates({a, b}, {b, a});
    seen[got.back() == a ? 0 : 1] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(Broker, TheProbeTimeBorrowsASecondWhenTheMillisecondsRunBelowTheStart) {
  struct Case {
    std::int64_t s0;
    std::int32_t ms0;
    std::int64_t s1;
    std::int32_t ms1;
    const char* text;
  };
  for (const Case& c : {Case{10, 950, 12, 20, "1s 70ms "}, Case{10, 0, 10, 47, "0s 47ms "},
                        Case{10, 500, 11, 500, "1s 0ms "}}) {
    EXPECT_EQ(xnf::service::TestConnect::elapsed(c.s0, c.ms0, c.s1, c.ms1).toCString(), c.text);
  }
}

}  // namespace

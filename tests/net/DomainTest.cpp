/// @brief Tests of the Domain: opening, the checks of messages and incoming pipes, and several nodes routing over tcp and the tunnel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/Protocol.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/Domain.h"
#include "net/services/Router.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/LoopbackPeer.h"

namespace {

using namespace xnf::framework;
using nettest::broadcastTrailer;
using nettest::drainCallback;
using nettest::eventually;
using nettest::loopbackPeer;
using nettest::makeUser;
using nettest::messagePacket;
using nettest::Node;
using nettest::ProcessScope;
using nettest::ScriptedPeer;
using nettest::Trailer;
using nettest::TraceTap;
using xnf::base::Packet;
using xnf::base::Protocol;
using xnf::base::Stamp;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

TEST(DomainOpen, WithNoAddressListensOnTheTunnelAndWritesTheAddressBack) {
  ProcessScope process;
  TraceTap traces;
  Domain domain;
  domain.getDomainInfo().getLogin().getUser().setLogin("solo");
  domain.open();
  const User user = domain.getDomainInfo().getUser();
  EXPECT_EQ(user.getPeer().getProtocol(), Protocol::http);
  EXPECT_FALSE(user.getPeer().getPort().isNull());
  // The address the node ended up with is found in its user's peer, while the local address that
  // was asked for stays null.
  EXPECT_TRUE(domain.getDomainInfo().getLocalAddress().isNull());
  EXPECT_EQ(traces.count("Domain\topen\tLocal server: " + std::string(user.getPeer().toString().toCString())), 1);
  EXPECT_NO_THROW(domain.getRouter());
  domain.close();
  EXPECT_THROW(domain.getRouter(), ENoRouter);
  EXPECT_THROW(domain.getServer(), ENoServer);
  domain.close();  // nothing left to close
}

TEST(DomainOpen, FailsWhenTheAskedPortIsTakenAndKeepsAnAskedPortOfZeroOpen) {
  ProcessScope process;
  // Holds its port until the test ends, so the open below asks for one that is in use.
  nettest::Listener taken;
  Domain domain;
  domain.getDomainInfo().setLocalAddress(loopbackPeer(taken.port()));
  EXPECT_THROW(domain.open(), xnf::base::ESocket);
  // A failed open must leave no Router behind.
  EXPECT_THROW(domain.getRouter(), ENoRouter);

  // Port 0 leaves the choice to the system, and the port it gave is the
  // node's from then on.
  Node node("A", Protocol::tcp);
  EXPECT_FALSE(node.address().getPort().isNull());
  EXPECT_EQ(node.user().getPeer(), node.address());
}

// A fresh tcp node for each test. The process scope is declared first, so it is set up before the
// node and goes after it.
class DomainChecks : public ::testing::Test {
 protected:
  ProcessScope process;
  Node node{"A", Protocol::tcp};
  const User x1 = makeUser("X1", loopbackPeer(1001));
};

TEST_F(DomainChecks, MessagesForAnotherDomainOrNoChildAreNotDelivered) {
  ScriptedPeer p1(node, x1);
  // The introduction is handled asynchronously, so the test waits for the Router to know the pipe
  // before it relies on it.
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(x1); }));
  const struct {
    const char* text;
    std::initializer_list<const char*> path;
    const char* domain;
  } cases[] = {
      {"another domain", {"Probe"}, "elsewhere"},
      {"no such child", {"Nobody"}, ""},
      {"no path at all", {}, ""},
      {"delivered", {"Probe"}, ""},
  };
  std::uint32_t time = 1;
  for (const auto& c : cases) {
    Packet* packet = messagePacket(c.text, c.path, c.domain);
    // The time runs from 1 to 4, giving each packet a stamp of its own; with a repeated stamp from
    // the same sender, a drop could be the duplicate check's doing.
    broadcastTrailer(*packet, x1, Stamp(time++, 1));
    p1.send(packet);
  }
  // The deliverable packet is sent last on the same pipe, so its arrival shows that the node has
  // got past the three before it. An arrival count of 1 then means that those were dropped and not
  // merely late.
  ASSERT_TRUE(node.probe.waitFor("delivered"));
  drainCallback();
  EXPECT_EQ(node.probe.arrivals().size(), 1u);

  // A pipe that introduces itself with another domain name is refused.
  ScriptedPeer stranger(node, makeUser("X2"), "Linker", "elsewhere");
  // Waiting for the close first keeps the next check from passing merely because the introduction
  // has not been handled yet.
  EXPECT_TRUE(stranger.closed());
  EXPECT_FALSE(node.router().hasPipeTo(makeUser("X2")));
}

TEST_F(DomainChecks, RouteToNoUserIsABroadcast) {
  ScriptedPeer p1(node, x1);
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(x1); }));
  node.probe.tell("to all", UserList{});
  Packet* packet = p1.next();
  ASSERT_NE(packet, nullptr);
  // Trailer pops from the back of the packet: stamp, sender, then the kind compared here.
  EXPECT_EQ(Trailer(*packet).kind, Router::kBroadcast);
  packet->release();
}

TEST_F(DomainChecks, RemovingAComponentTakesItsDomainBackAndAStrangerIsIgnored) {
  nettest::Probe stray("Stray");
  // The stray was never added, so removing it must change neither its own state nor the probe's,
  // which still shares the domain's info object.
  node.domain.removeDomainComponent(&stray);
  EXPECT_THROW(stray.getDomainInfo(), EDomainComponent);
  EXPECT_EQ(&node.probe.getDomainInfo(), &node.domain.getDomainInfo());
  node.domain.removeDomainComponent(&node.probe);
  EXPECT_THROW(node.probe.getDomainInfo(), EDomainComponent);
  EXPECT_FALSE(node.domain.hasChild("Probe"));
  // Puts the probe back, so that the node is torn down in the state its constructor built.
  node.domain.addDomainComponent(&node.probe);
}

TEST_F(DomainChecks, APipeClaimingTheLocalUserOrTheServerIsRefused) {
  TraceTap traces;
  const User server = makeUser("central", loopbackPeer(4000));
  node.domain.getDomainInfo().setServerUser(server);
  // The second claim has the local login A but a different address, and is still refused as the
  // local user. That makes two refusals for the local user and one for the server.
  const User impostors[] = {node.user(), makeUser("A", loopbackPeer(1234)), server};
  for (const User& claimed : impostors) {
    ScriptedPeer impostor(node, claimed);
    EXPECT_TRUE(impostor.closed()) << claimed.toString();
  }
  EXPECT_EQ(traces.count("Refused a pipe claiming the local user"), 2);
  EXPECT_EQ(traces.count("Refused a pipe claiming the server"), 1);
  EXPECT_EQ(node.router().getPipeCount(), 0);

  // Once the node has left the server, the server may come in as anyone.
  node.domain.getDomainInfo().clearServerUser();
  ScriptedPeer honest(node, server);
  EXPECT_TRUE(eventually([&] { return node.router().hasPipeTo(server); }));
}

TEST(DomainLoginCaps, EachTextOfAnIncomingLoginHasItsCapAndOneByteMoreIsRefused) {
  ProcessScope process;
  const std::string at(1024, 'a');
  const std::string over(1025, 'o');
  const struct {
    std::string login;
    std::string domain;
    std::string password;
    const char* refusal;  // the trace, or null when the pipe is taken
  } cases[] = {
      {at, "", "", nullptr},
      {over, "", "", "login is 1025 bytes long, over the 1024 allowed"},
      {"X1", at, "", nullptr},
      {"X1", over, "", "domain name is 1025 bytes long, over the 1024 allowed"},
      {"X1", "", at, nullptr},
      {"X1", "", over, "password is 1025 bytes long, over the 1024 allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal != nullptr ? c.refusal : "taken");
    // A new tap for each case, so that a refusal traced for an earlier case is not counted again.
    TraceTap traces;
    // The node shares the domain name of the cases it takes.
    Node node("A", Protocol::tcp, c.domain.size() <= 1024 ? c.domain.c_str() : "");
    const User claimed = makeUser(c.login.c_str(), loopbackPeer(1001));
    // In the case of the 1025-byte domain the node's own name is empty, so the names differ as
    // well; the trace expected below is still the one about the length.
    ScriptedPeer peer(node, claimed, "Linker", c.domain.c_str(), c.password.c_str());
    if (c.refusal == nullptr) {
      EXPECT_TRUE(eventually([&] { return node.router().hasPipeTo(claimed); }));
      continue;
    }
    EXPECT_TRUE(peer.closed());
    EXPECT_EQ(traces.count(std::string("\tDomain\tanalyze\tRefused a pipe whose ") + c.refusal), 1);
    EXPECT_EQ(node.router().getUserCount(), 0);
  }
}

TEST_F(DomainChecks, AClaimedAddressOtherThanTheConnectionsIsTracedAndAccepted) {
  TraceTap traces;
  const User claimed = makeUser("far", xnf::base::Peer(String("10.9.8.7:5467:http")));
  ScriptedPeer far(node, claimed);
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(claimed); }));
  EXPECT_EQ(traces.count("Domain\tanalyze\tClaimed address of far (10.9.8.7:5467:http) differs from the connection's 127.0.0.1"),
            1);
  ScriptedPeer near(node, x1);
  ASSERT_TRUE(eventually([&] { return node.router().hasPipeTo(x1); }));
  // The second peer claims port 1001, which is not the port its connection comes from, yet the
  // count stays at 1: a differing port alone is not traced.
  EXPECT_EQ(traces.count("differs"), 1);
}

TEST_F(DomainChecks, APipeThatCannotOpenIsRecycledWithEComponent) {
  // Nothing accepts connections on that port, and the caller sees the failure as EComponent.
  EXPECT_THROW(node.linker.newPipe(loopbackPeer(nettest::refusingPort()), true), EComponent);
}

// ---------------------------------------------------------------- several nodes

class DomainNetwork : public ::testing::TestWithParam<const Protocol*> {
 protected:
  std::unique_ptr<Node> node(const char* login) { return std::make_unique<Node>(login, *GetParam()); }

  /// A -> B -> C, A having learnt its road to C from a broadcast of C's.
  bool linkChain() {
    a = node("A");
    b = node("B");
    c = node("C");
    // link returns once both Routers have the pipe, so the broadcast below finds both hops in
    // place.
    if (!a->link(*b) || !b->link(*c)) return false;
    c->probe.shout("hello from C");
    // Both waits are needed: the message reaching A's probe does not by itself show that the probe
    // has been told of C as a new user.
    return a->probe.waitFor("hello from C") && a->probe.waitAdded(c->user());
  }

  // Declared before the nodes, so that it outlives them.
  ProcessScope process;
  std::unique_ptr<Node> a;
  std::unique_ptr<Node> b;
  std::unique_ptr<Node> c;
};

TEST_P(DomainNetwork, AMessageGoesHopByHopAndTheAnswerComesBack) {
  ASSERT_TRUE(linkChain());

  a->probe.say("ping", c->user());
  ASSERT_TRUE(c->probe.waitFor("ping"));
  const auto ping = c->probe.arrivals().back();
  EXPECT_EQ(ping.sender, a->user());
  // The sender stays A across the hop, while the neighbour is the node that handed the message
  // over.
  EXPECT_EQ(ping.neighbour, b->user());
  // A has broadcast nothing in this test; the answer is addressed with the sender taken from the
  // ping.
  c->probe.say("pong", ping.sender);
  ASSERT_TRUE(a->probe.waitFor("pong"));
  EXPECT_EQ(a->probe.arrivals().back().sender, c->user());
  // B passes both messages on without delivering them to its own probe.
  EXPECT_EQ(b->probe.count("ping") + b->probe.count("pong"), 0);
  EXPECT_TRUE(a->probe.missing().empty());
}

TEST_P(DomainNetwork, ABroadcastReachesEveryNodeOnceAroundALoop) {
  a = node("A");
  b = node("B");
  c = node("C");
  auto d = node("D");
  ASSERT_TRUE(a->link(*b));
  ASSERT_TRUE(b->link(*c));
  // Closes the loop A, B, C; D hangs off C. C can now be reached from A directly and through B, so
  // a second copy may turn up there.
  ASSERT_TRUE(c->link(*a));
  ASSERT_TRUE(d->link(*c));
  a->probe.shout("to everyone");
  for (Node* n : {b.get(), c.get(), d.get()}) ASSERT_TRUE(n->probe.waitFor("to everyone"));
  // The waits above end at the first copy. This gives a second one time to arrive before the exact
  // counts are checked.
  nettest::settle();
  drainCallback();
  for (Node* n : {b.get(), c.get(), d.get()}) EXPECT_EQ(n->probe.count("to everyone"), 1);
  // The loop also leads back to A, which must not be handed its own broadcast.
  EXPECT_EQ(a->probe.count("to everyone"), 0);
}

TEST_P(DomainNetwork, LosingTheMiddleNodeRemovesTheUsersBehindIt) {
  ASSERT_TRUE(linkChain());
  // linkChain only makes C known to A. C must learn of A too, or it would have no such user to
  // remove later.
  a->probe.shout("hello from A");
  ASSERT_TRUE(c->probe.waitAdded(a->user()));

  // Copied while B is still up, so that the check below does not have to ask a closed node.
  const User middle = b->user();
  b->shutDown();
  EXPECT_TRUE(a->probe.waitRemoved(middle));
  // A's only pipe went to B, so losing it takes away C as well, though C itself is still running.
  EXPECT_TRUE(a->probe.waitRemoved(c->user()));
  EXPECT_TRUE(c->probe.waitRemoved(a->user()));
  EXPECT_EQ(a->router().getUserCount(), 0);
  EXPECT_EQ(c->router().getUserCount(), 0);
}

// Runs each DomainNetwork test twice, once per protocol. The parameters are pointers to the shared
// Protocol objects, which the fixture dereferences.
INSTANTIATE_TEST_SUITE_P(OverTcpAndTheTunnel, DomainNetwork, ::testing::Values(&Protocol::tcp, &Protocol::http),
                         [](const ::testing::TestParamInfo<const Protocol*>& info) {
                           // The protocol's text becomes the suffix of the test name, so it has to
                           // be unique and made only of characters that GoogleTest accepts in
                           // names.
                           return std::string(info.param->toString().toCString());
                         });

}  // namespace

/// @brief Tests of the Router: its trailers, duplicates, forwarding, route learning and lost pipes, against scripted peers.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Protocol.h"
#include "net/base/Stamp.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/JoinCheck.h"
#include "net/services/NodeID.h"
#include "net/services/Route.h"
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
using nettest::oneTargetTrailer;
using nettest::ProcessScope;
using nettest::ScriptedPeer;
using nettest::severalTargetsTrailer;
using nettest::Trailer;
using nettest::TraceTap;
using xnf::base::Packet;
using xnf::base::Stamp;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

bool contains(const std::vector<User>& users, const User& user) {
  return std::find(users.begin(), users.end(), user) != users.end();
}

class RouterTest : public ::testing::Test {
 protected:
  /// A scripted peer linked to the node, in its Router once this returns.
  std::unique_ptr<ScriptedPeer> peer(const User& user) {
    auto scripted = std::make_unique<ScriptedPeer>(node, user);
    EXPECT_TRUE(eventually([&] { return node.router().hasPipeTo(user); }));
    return scripted;
  }

  /// A broadcast that the peer passes on from the sender.
  static Packet* broadcastFrom(const char* text, const User& sender, const Stamp& stamp) {
    Packet* packet = messagePacket(text);
    broadcastTrailer(*packet, sender, stamp);
    return packet;
  }

  ProcessScope process;
  Node node{"A", xnf::base::Protocol::tcp};
  const User x1 = makeUser("X1", loopbackPeer(1001));
  const User x2 = makeUser("X2", loopbackPeer(1002));
  const User ghost = makeUser("ghost", loopbackPeer(1009));
};

TEST_F(RouterTest, ABroadcastWithNoPipeUsesNoStamp) {
  node.probe.shout("nobody hears");
  drainCallback();
  auto p1 = peer(x1);
  node.probe.shout("heard");
  Packet* packet = p1->next();
  ASSERT_NE(packet, nullptr);
  const Trailer trailer(*packet);
  EXPECT_EQ(trailer.kind, Router::kBroadcast);
  EXPECT_EQ(trailer.sender, node.user());
  EXPECT_EQ(trailer.stamp.getCount(), 1u);
  // The component message in front of the trailer: domain, path, terminator, payload.
  String domain, payload;
  NodeID id, end;
  packet->readString(domain);
  packet->readObject(id);
  packet->readObject(end);
  packet->readString(payload);
  EXPECT_EQ(domain, String(""));
  EXPECT_EQ(id, NodeID("Probe"));
  EXPECT_EQ(end, NodeID::terminator);
  EXPECT_EQ(payload, String("heard"));
  packet->release();
}

TEST_F(RouterTest, AMessageForAnUnknownUserGoesEverywhereAndItsSenderIsTold) {
  auto p1 = peer(x1);
  auto p2 = peer(x2);
  node.probe.say("where", ghost);
  for (ScriptedPeer* p : {p1.get(), p2.get()}) {
    Packet* packet = p->next();
    ASSERT_NE(packet, nullptr);
    const Trailer trailer(*packet);
    EXPECT_EQ(trailer.kind, Router::kOneTarget);
    EXPECT_EQ(trailer.targets, std::vector<User>{ghost});
    packet->release();
  }
  EXPECT_TRUE(eventually([&] { return contains(node.probe.missing(), ghost); }));

  // A known user gets it on its own pipe alone, and nobody is told.
  node.probe.say("direct", x2);
  Packet* packet = p2->next();
  ASSERT_NE(packet, nullptr);
  packet->release();
  EXPECT_TRUE(p1->silent());
  EXPECT_EQ(node.probe.missing().size(), 1u);
}

TEST_F(RouterTest, SeveralTargetsGoOncePerPipeOrEverywhereWhenOneIsUnknown) {
  auto p1 = peer(x1);
  auto p2 = peer(x2);
  const User behind = makeUser("behind-X1", loopbackPeer(1003));
  p1->send(broadcastFrom("hello", behind, Stamp(10, 1)));
  ASSERT_TRUE(node.probe.waitFor("hello"));
  Packet* passedOn = p2->next();  // the broadcast went on to the other pipe
  ASSERT_NE(passedOn, nullptr);
  passedOn->release();

  // Two targets behind one pipe: a single copy on it, with both named.
  node.probe.tell("behind one pipe", UserList{x1, behind});
  Packet* packet = p1->next();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(Trailer(*packet).targets, (std::vector<User>{x1, behind}));
  packet->release();
  EXPECT_TRUE(p2->silent());
  EXPECT_TRUE(p1->silent());

  node.probe.tell("one unknown", UserList{x1, ghost});
  for (ScriptedPeer* p : {p1.get(), p2.get()}) {
    Packet* copy = p->next();
    ASSERT_NE(copy, nullptr);
    const Trailer trailer(*copy);
    EXPECT_EQ(trailer.kind, Router::kSeveralTargets);
    EXPECT_EQ(trailer.targets, (std::vector<User>{x1, ghost}));
    copy->release();
  }
}

TEST_F(RouterTest, TheSamePacketThroughTwoPipesIsHandledOnce) {
  auto p1 = peer(x1);
  auto p2 = peer(x2);
  const User origin = makeUser("origin", loopbackPeer(1004));
  p1->send(broadcastFrom("twice", origin, Stamp(20, 5)));
  ASSERT_TRUE(node.probe.waitFor("twice"));
  Packet* forwarded = p2->next();
  ASSERT_NE(forwarded, nullptr);
  // Popping leaves the trailer in place: the sender and stamp are the origin's.
  const Trailer trailer(*forwarded);
  EXPECT_EQ(trailer.sender, origin);
  EXPECT_EQ(trailer.stamp.getValue(), Stamp(20, 5).getValue());
  forwarded->release();

  p2->send(broadcastFrom("twice", origin, Stamp(20, 5)));
  EXPECT_TRUE(p1->silent());
  EXPECT_EQ(node.probe.count("twice"), 1);
  // The node's own messages coming back are duplicates too.
  node.probe.shout("mine");
  Packet* mine = p1->next();
  ASSERT_NE(mine, nullptr);
  p2->next()->release();
  p2->send(mine);
  EXPECT_TRUE(p1->silent());
  EXPECT_EQ(node.probe.count("mine"), 0);
}

TEST_F(RouterTest, AMessageReachesTheComponentsAfterTheNoticesOfItsSender) {
  auto p1 = peer(x1);
  drainCallback();
  const User sender = makeUser("S7", loopbackPeer(1007));
  p1->send(broadcastFrom("first words", sender, Stamp(90, 1)));
  ASSERT_TRUE(node.probe.waitFor("first words"));
  const std::vector<std::string> log = node.probe.log();
  const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  // A sender new to the Router is announced, and its traffic counted,
  // before anything it said is delivered.
  EXPECT_LT(at("new S7"), at("message first words"));
  EXPECT_LT(at("active S7"), at("message first words"));
}

TEST_F(RouterTest, ABroadcastOnTheOnlyPipeIsDeliveredAndNotSentBack) {
  auto p1 = peer(x1);
  p1->send(broadcastFrom("alone", x1, Stamp(30, 1)));
  ASSERT_TRUE(node.probe.waitFor("alone"));
  EXPECT_TRUE(p1->silent());
  const auto arrival = node.probe.arrivals().front();
  EXPECT_EQ(arrival.sender, x1);
  EXPECT_EQ(arrival.neighbour, x1);
}

TEST_F(RouterTest, AUserNamedSeveralTimesAmongTheTargetsGetsOneCopy) {
  auto p1 = peer(x1);
  auto p2 = peer(x2);
  const std::size_t most = xnf::framework::Route::kMaxTargets;
  // The local user and x2 each named half the most a packet may name.
  std::vector<User> targets;
  for (std::size_t i = 0; i < most / 2; ++i) {
    targets.push_back(node.user());
    targets.push_back(x2);
  }
  Packet* packet = messagePacket("one copy each");
  severalTargetsTrailer(*packet, targets, static_cast<std::uint32_t>(targets.size()), x1, Stamp(40, 1));
  p1->send(packet);
  ASSERT_TRUE(node.probe.waitFor("one copy each"));
  Packet* passedOn = p2->next();
  ASSERT_NE(passedOn, nullptr);
  passedOn->release();
  EXPECT_TRUE(p2->silent());
  EXPECT_EQ(node.probe.count("one copy each"), 1);

  // One name more than a packet may carry: dropped whole.
  TraceTap traces;
  targets.push_back(x2);
  Packet* over = messagePacket("too many names");
  severalTargetsTrailer(*over, targets, static_cast<std::uint32_t>(targets.size()), x1, Stamp(41, 1));
  p1->send(over);
  p1->send(broadcastFrom("after", x1, Stamp(42, 1)));
  ASSERT_TRUE(node.probe.waitFor("after"));
  EXPECT_EQ(node.probe.count("too many names"), 0);
  EXPECT_EQ(traces.count("Router\tthreadReceived\tProblem with a packet"), 1);

  // A sender's route names each user once, and no more than the most.
  std::vector<User> many;
  for (std::size_t i = 0; i < most; ++i) many.push_back(makeUser(("T" + std::to_string(i)).c_str()));
  auto* route = new xnf::framework::Route(nullptr);
  route->addTarget(x1);
  route->addTarget(x1);
  for (std::size_t i = 1; i < most; ++i) route->addTarget(many[i]);
  EXPECT_EQ(route->getHops().size(), most);
  EXPECT_THROW(route->addTarget(many[0]), xnf::base::ERouterWrite);
  route->release();
}

TEST_F(RouterTest, AJoinedNodeBelievesOnlyTheServerAboutSendersBehindIt) {
  auto server = peer(x1);
  auto other = peer(x2);
  node.domain.getDomainInfo().setServerUser(x1);
  TraceTap traces;
  const std::string refused = "Router\tthreadReceived\tDropped a packet naming ";
  const User absent = makeUser("absent", loopbackPeer(1020));
  std::uint32_t time = 100;
  // Through a peer: its own words, never anyone else's, nor the node's own.
  other->send(broadcastFrom("x2 itself", x2, Stamp(time++, 1)));
  other->send(broadcastFrom("absent through x2", absent, Stamp(time++, 1)));
  other->send(broadcastFrom("the node through x2", node.user(), Stamp(time++, 1)));
  ASSERT_TRUE(node.probe.waitFor("x2 itself"));
  ASSERT_TRUE(eventually([&] { return traces.count(refused) > 0; }));
  drainCallback();
  EXPECT_EQ(node.probe.count("absent through x2"), 0);
  EXPECT_EQ(node.probe.count("the node through x2"), 0);
  EXPECT_FALSE(node.router().isUserKnown(absent));
  // Through the server: anyone it passes on, the same packet refused
  // before; learnt behind it, and still not through the peer.
  server->send(broadcastFrom("absent through the server", absent, Stamp(time, 1)));
  ASSERT_TRUE(node.probe.waitFor("absent through the server"));
  EXPECT_TRUE(node.router().isUserKnown(absent));
  Packet* passedOn = other->next();  // the broadcast, passed on to the peer
  ASSERT_NE(passedOn, nullptr);
  passedOn->release();
  const int lines = traces.count(refused);
  // The same message again through the peer is a copy, not a forgery.
  other->send(broadcastFrom("absent through the server", absent, Stamp(time++, 1)));
  other->send(broadcastFrom("absent again through x2", absent, Stamp(time++, 1)));
  other->send(broadcastFrom("x2 once more", x2, Stamp(time++, 1)));
  ASSERT_TRUE(node.probe.waitFor("x2 once more"));
  EXPECT_EQ(node.probe.count("absent through the server"), 1);
  EXPECT_EQ(node.probe.count("absent again through x2"), 0);
  // Traced at most once a second: the copy added nothing, the forgery
  // either a line or a count in the next.
  EXPECT_LE(traces.count(refused), lines + 1);
  node.probe.say("to absent", absent);
  Packet* toAbsent = server->next();
  ASSERT_NE(toAbsent, nullptr);
  toAbsent->release();
}

TEST_F(RouterTest, AJoinedNodeTakesARelayForAUserThatHasNotSpokenOnItsOwnPipeAndForNoOtherUser) {
  auto server = peer(ghost);
  node.domain.getDomainInfo().setServerUser(ghost);
  auto relay = peer(x2);
  // Known from its pipe alone, as a pipe the node dialled: not a word yet.
  auto quiet = peer(x1);
  const User talker = makeUser("X3", loopbackPeer(1003));
  auto talking = peer(talker);
  TraceTap traces;
  const std::string refused = "Router\tthreadReceived\tDropped a packet naming ";
  std::uint32_t time = 300;
  talking->send(broadcastFrom("x3 itself", talker, Stamp(time++, 1)));
  ASSERT_TRUE(node.probe.waitFor("x3 itself"));
  // The quiet user's messages come through the neighbour while its own
  // pipe is not its road yet: delivered, and the neighbour learnt behind it.
  relay->send(broadcastFrom("x1 through x2", x1, Stamp(time++, 1)));
  EXPECT_TRUE(node.probe.waitFor("x1 through x2"));
  // A user that spoke on its own pipe has no other road for the neighbour
  // to claim.
  relay->send(broadcastFrom("x3 through x2", talker, Stamp(time++, 1)));
  ASSERT_TRUE(eventually([&] { return traces.count(refused) > 0; }));
  // Once the quiet user speaks on its own pipe, the neighbour it came
  // through still carries it.
  quiet->send(broadcastFrom("x1 itself", x1, Stamp(time++, 1)));
  relay->send(broadcastFrom("x1 again through x2", x1, Stamp(time++, 1)));
  EXPECT_TRUE(node.probe.waitFor("x1 itself"));
  EXPECT_TRUE(node.probe.waitFor("x1 again through x2"));
  drainCallback();
  EXPECT_EQ(node.probe.count("x3 through x2"), 0);
  EXPECT_TRUE(node.router().hasPipeTo(x1));
}

TEST_F(RouterTest, ATargetCountBeyondTheTargetsPresentDropsThePacket) {
  auto p1 = peer(x1);
  TraceTap traces;
  // Counts checked against the fields left before anything is delivered:
  // the local user named first must not get a copy of a packet that is
  // then found malformed.
  const std::uint32_t counts[] = {2, 5, 0x7FFFFFFF, 0xFFFFFFFF};
  std::uint32_t time = 50;
  for (std::uint32_t count : counts) {
    Packet* packet = messagePacket("malformed");
    severalTargetsTrailer(*packet, {node.user()}, count, x1, Stamp(time++, 1));
    p1->send(packet);
  }
  Packet* good = messagePacket("well formed");
  severalTargetsTrailer(*good, {node.user()}, 1, x1, Stamp(time, 1));
  p1->send(good);
  ASSERT_TRUE(node.probe.waitFor("well formed"));
  drainCallback();
  EXPECT_EQ(node.probe.count("malformed"), 0);
  EXPECT_EQ(traces.count("Router\tthreadReceived\tProblem with a packet"), 4);
}

TEST_F(RouterTest, ASenderOrTargetWhoseLoginPassesItsCapDropsThePacketUnlearnt) {
  auto p1 = peer(x1);
  TraceTap traces;
  const std::string over(User::kMaxLoginBytes + 1, 'L');
  const User longSender = makeUser(over.c_str(), loopbackPeer(1010));
  Packet* fromIt = messagePacket("from a long login");
  broadcastTrailer(*fromIt, longSender, Stamp(80, 1));
  p1->send(fromIt);
  Packet* toIt = messagePacket("to a long login");
  oneTargetTrailer(*toIt, longSender, x1, Stamp(81, 1));
  p1->send(toIt);
  const std::string at(User::kMaxLoginBytes, 'l');
  const User atCap = makeUser(at.c_str(), loopbackPeer(1011));
  p1->send(broadcastFrom("from a login at the cap", atCap, Stamp(82, 1)));
  ASSERT_TRUE(node.probe.waitFor("from a login at the cap"));
  drainCallback();
  EXPECT_EQ(node.probe.count("from a long login"), 0);
  EXPECT_EQ(traces.count("Router\tthreadReceived\tProblem with a packet"), 2);
  EXPECT_FALSE(node.router().isUserKnown(longSender));
  EXPECT_TRUE(node.router().isUserKnown(atCap));
}

TEST_F(RouterTest, TheUsersOfTheLocalLoginListTheLocalUserFirst) {
  auto p1 = peer(x1);
  const User namesake = makeUser("A", loopbackPeer(1005));
  p1->send(broadcastFrom("same login", namesake, Stamp(60, 1)));
  ASSERT_TRUE(node.probe.waitFor("same login"));
  UserList users;
  node.router().getUsersOfLogin("A", users);
  EXPECT_EQ(users, (UserList{node.user(), namesake}));
  EXPECT_TRUE(node.router().isUserKnown(String("X1")));
  EXPECT_FALSE(node.router().isUserKnown(String("nobody")));
  EXPECT_TRUE(node.router().isUserKnown(namesake));
  EXPECT_FALSE(node.router().hasPipeTo(namesake));
  EXPECT_TRUE(node.router().hasPipeTo(node.user()));
  EXPECT_EQ(node.router().getUserCount(), 2);
  EXPECT_EQ(node.router().getPipeCount(), 1);
}

TEST_F(RouterTest, ASecondPipeToAUserWithOneIsRecycledAndTheFirstStays) {
  auto p1 = peer(x1);
  ScriptedPeer second(node, x1);
  EXPECT_TRUE(second.closed());
  EXPECT_EQ(node.router().getPipeCount(), 1);
  node.probe.say("first", x1);
  Packet* packet = p1->next();
  ASSERT_NE(packet, nullptr);
  packet->release();
}

TEST_F(RouterTest, LosingAPipeRemovesEveryUserReachableOnlyThroughIt) {
  auto p1 = peer(x1);
  auto p2 = peer(x2);
  const User onlyBehindX1 = makeUser("S1", loopbackPeer(1006));
  const User behindBoth = makeUser("S3", loopbackPeer(1007));
  p1->send(broadcastFrom("from S1", onlyBehindX1, Stamp(70, 1)));
  // Two different messages from S3, one through each pipe: S3 is reached
  // through both.
  Packet* first = messagePacket("S3 via X1");
  oneTargetTrailer(*first, node.user(), behindBoth, Stamp(71, 1));
  p1->send(first);
  Packet* second = messagePacket("S3 via X2");
  oneTargetTrailer(*second, node.user(), behindBoth, Stamp(71, 2));
  p2->send(second);
  ASSERT_TRUE(node.probe.waitFor("S3 via X2"));
  ASSERT_TRUE(node.probe.waitFor("S3 via X1"));
  ASSERT_TRUE(node.probe.waitFor("from S1"));
  EXPECT_TRUE(contains(node.probe.active(), onlyBehindX1));
  EXPECT_TRUE(contains(node.probe.active(), x1));
  p2->next()->release();  // the broadcast from S1, passed on

  p1.reset();
  ASSERT_TRUE(node.probe.waitRemoved(onlyBehindX1));
  ASSERT_TRUE(node.probe.waitRemoved(x1));
  drainCallback();
  EXPECT_EQ(node.probe.removed().size(), 2u);
  EXPECT_TRUE(node.router().isUserKnown(behindBoth));
  EXPECT_FALSE(node.router().isUserKnown(onlyBehindX1));
  node.probe.say("still reached", behindBoth);
  Packet* packet = p2->next();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(Trailer(*packet).targets, std::vector<User>{behindBoth});
  packet->release();
}

/// A pipe to a bare peer that has closed it, heard by nobody since: what a
/// service hands over when the close comes while the pipe passes to it.
xnf::base::Pipe* closedPipe(const User& user) {
  nettest::Listener listener;
  auto* pipe = new xnf::base::Pipe(loopbackPeer(listener.port()), 30, 5);
  const int peer = listener.accept();
  ::close(peer);
  EXPECT_TRUE(eventually([&] { return pipe->getState() == xnf::base::Pipe::kClosed; }));
  pipe->setUser(user);
  return pipe;
}

TEST_F(RouterTest, APipeThatClosedOnItsWayIsLostAtOnceAndNeverReplacesALivePipe) {
  // Added: entered, then lost with the users behind it, each told both ways.
  UserList behind;
  behind.push_back(x2);
  node.router().addPipe(closedPipe(x1), behind);
  ASSERT_TRUE(node.probe.waitRemoved(x1));
  ASSERT_TRUE(node.probe.waitRemoved(x2));
  EXPECT_TRUE(contains(node.probe.added(), x1));
  EXPECT_EQ(node.router().getPipeCount(), 0);
  EXPECT_EQ(node.router().getUserCount(), 0);

  // In place of a live pipe: the live one stays, and nobody is told.
  auto live = peer(x1);
  const std::size_t removals = node.probe.removed().size();
  node.router().swapPipe(closedPipe(x1));
  drainCallback();
  node.probe.say("still there", x1);
  Packet* packet = live->next();
  ASSERT_NE(packet, nullptr);
  packet->release();
  EXPECT_EQ(node.probe.removed().size(), removals);
  EXPECT_EQ(node.router().getPipeCount(), 1);
}

/// A join check that answers what the test tells it for each claimed user,
/// and counts the proven pipes it is told of.
class ScriptedJoinCheck : public xnf::framework::JoinCheck {
 public:
  void answer(const User& user, Proof proof) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers[user] = proof;
  }
  Proof prove(const User& claimed, const String&, const char*& why) override {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_answers.find(claimed);
    why = "scripted";
    return found == m_answers.end() ? Proof::unregistered : found->second;
  }
  void joined(const User&, const String&) override { ++held; }
  void left(const User&, const String&) override { --held; }
  std::atomic<int> held{0};

 private:
  std::mutex m_lock;
  std::map<User, Proof> m_answers;
};

TEST_F(RouterTest, UnderAJoinCheckProvenPipesOfALoginLiveSideBySideAndAnUnprovenOneTakesNoPlace) {
  using Proof = xnf::framework::JoinCheck::Proof;
  ScriptedJoinCheck check;
  node.router().setJoinCheck(&check);
  TraceTap traces;
  // Users of one login: two nodes of the user at two ports, and a third
  // port that claims it without a proof.
  const User first = makeUser("X1", loopbackPeer(2001));
  const User second = makeUser("X1", loopbackPeer(2002));
  const User impostor = makeUser("X1", loopbackPeer(2003));
  check.answer(x2, Proof::refused);
  ScriptedPeer refused(node, x2);
  EXPECT_TRUE(refused.closed());
  EXPECT_EQ(traces.count("Router\tadmit\tRefused the pipe of X2"), 1);

  check.answer(first, Proof::proven);
  check.answer(second, Proof::proven);
  auto one = std::make_unique<ScriptedPeer>(node, first);
  auto two = std::make_unique<ScriptedPeer>(node, second);
  EXPECT_TRUE(eventually([&] { return node.router().hasPipeTo(first) && node.router().hasPipeTo(second); }));
  EXPECT_EQ(check.held.load(), 2);
  // Both stay, and both get what is sent to the login's users.
  UserList users;
  node.router().getUsersOfLogin(String("X1"), users);
  EXPECT_EQ(users.size(), 2u);
  // An unproven pipe of the login takes no place: refused, the proven
  // ones untouched.
  ScriptedPeer late(node, impostor);
  EXPECT_TRUE(late.closed());
  EXPECT_GE(traces.count("held by a pipe that proved it"), 1);
  EXPECT_TRUE(node.router().hasPipeTo(first));
  EXPECT_TRUE(node.router().hasPipeTo(second));
  node.probe.say("still the proven ones", first);
  Packet* packet = one->next();
  ASSERT_NE(packet, nullptr);
  packet->release();

  // Where every user joins directly, a neighbour speaks for itself alone.
  const User behind = makeUser("behind", loopbackPeer(2004));
  one->send(broadcastFrom("from behind", behind, Stamp(300, 1)));
  one->send(broadcastFrom("from itself", first, Stamp(301, 1)));
  ASSERT_TRUE(node.probe.waitFor("from itself"));
  EXPECT_EQ(node.probe.count("from behind"), 0);
  EXPECT_FALSE(node.router().isUserKnown(behind));

  // A proven pipe that ends is told to the check.
  two.reset();
  EXPECT_TRUE(eventually([&] { return check.held.load() == 1; }));
  // The check goes before the node: the Router is done with it once the
  // last proven pipe's end has been told.
  one.reset();
  EXPECT_TRUE(eventually([&] { return check.held.load() == 0; }));
}

TEST_F(RouterTest, TheServersOwnPipeLostTakesTheServerOffWhateverOtherRoadStillNamesIt) {
  // Before the join, the server's user was learnt behind another
  // neighbour too (its messages passed on), then joined directly.
  auto neighbour = peer(x2);
  neighbour->send(broadcastFrom("the server via x2", x1, Stamp(500, 1)));
  ASSERT_TRUE(node.probe.waitFor("the server via x2"));
  auto server = peer(x1);
  node.domain.getDomainInfo().setServerUser(x1);
  // The server's pipe ends: the node is off the server, and is told so,
  // though x2 still names it.
  server.reset();
  EXPECT_TRUE(node.probe.waitRemoved(x1));
  EXPECT_FALSE(node.router().isUserKnown(x1));
  EXPECT_TRUE(node.router().hasPipeTo(x2));
  node.domain.getDomainInfo().clearServerUser();
}

TEST_F(RouterTest, RemovingAUserDropsItsPipe) {
  auto p1 = peer(x1);
  node.router().removeUser(x1);
  EXPECT_TRUE(p1->closed());
  EXPECT_TRUE(node.probe.waitRemoved(x1));
  EXPECT_EQ(node.router().getPipeCount(), 0);
}

}  // namespace

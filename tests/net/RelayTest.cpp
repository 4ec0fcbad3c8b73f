/// @brief Tests of the relay host and its shunts, with the relay and both users' ends in one process on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/base/CallbackThread.h"
#include "net/base/MultiTimer.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/Server.h"
#include "net/services/ConnectionId.h"
#include "net/services/PipeShuntFactory.h"
#include "net/services/Shunt.h"
#include "net/services/ShuntListener.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/RelayTestSupport.h"

using nettest::eventually;
using nettest::FunctionTask;
using nettest::makeUser;
using nettest::Node;
using nettest::ProcessScope;
using nettest::RelayEnd;
using nettest::TraceTap;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::Pipe;
using xnf::service::ConnectionId;
using xnf::service::PipeShuntFactory;
using xnf::service::Shunt;

namespace {

constexpr std::uint16_t kCreated = PipeShuntFactory::SHUNT_CREATED;
constexpr std::uint16_t kForbidden = PipeShuntFactory::SHUNT_FORBIDDEN;
constexpr std::uint16_t kReserved = PipeShuntFactory::SHUNT_RESERVED;

// Both users get the same address, which is only data inside the id: the ends connect to the
// relay's own address. The number is set separately and tells apart connections between the same
// two users.
ConnectionId connection(const char* creator, const char* target, std::uint32_t number,
                        const Peer& at = nettest::loopbackPeer(5467)) {
  ConnectionId id(makeUser(creator, at), makeUser(target, at));
  id.setNumber(number);
  return id;
}

/// A node of the network with its relay host among its components.
class RelayNode {
 public:
  explicit RelayNode(std::int32_t capacity = PipeShuntFactory::kDefaultCapacity) : m_node("relay", xnf::base::Protocol::tcp) {
    // A timer thread of its own that never moves: the expiry runs only
    // when a test calls it.
    m_relay = std::make_unique<PipeShuntFactory>(capacity, &m_timers);
    // The domain receives a plain pointer while m_relay keeps the ownership, which is why
    // destroyRelay has to take the relay off the domain before deleting it.
    m_node.domain.addDomainComponent(m_relay.get());
  }
  ~RelayNode() { destroyRelay(); }

  Peer address() { return m_node.address(); }
  Node& node() { return m_node; }
  PipeShuntFactory& relay() { return *m_relay; }
  // May run twice: a test can call it early and the destructor calls it again, finding null. After
  // it, relay() and expiryTick() must not be used, since both dereference m_relay.
  void destroyRelay() {
    if (!m_relay) return;
    m_node.domain.removeDomainComponent(m_relay.get());
    m_relay.reset();
  }
  /// One expiry check, as the timer would post it.
  void expiryTick() {
    // The task lives on this stack frame, so send has to be finished with it on return. The tests
    // also count on that when they look at the trace right after a tick.
    FunctionTask task([this] { m_relay->threadExpire(); });
    xnf::base::callbackThread().get()->send(task);
  }

 private:
  // The order of the members matters: the timer refers to the clock and the relay to the timer, so
  // each is built after what it uses and destroyed before it.
  nettest::ManualClock m_clock;
  xnf::base::MultiTimer m_timers{m_clock};
  Node m_node;
  std::unique_ptr<PipeShuntFactory> m_relay;
};

/// A packet of several fields, and its bytes on the wire.
Packet* varied(std::uint32_t n) {
  // The text has a byte above 127 and a control character, and n / 3.0 has no exact binary form
  // for 1 and 2, so a relay that decoded and rewrote the fields would risk changing the bytes. The
  // caller releases the packet.
  auto* packet = new Packet;
  packet->writeDword(n);
  packet->writeString("payload \xE9\x01");
  packet->writeWord(0x700);
  packet->writeDouble(n / 3.0);
  return packet;
}

// Takes the next packet off the queue and releases it, so each call looks at a new one; "nothing"
// stands for a wait that ran out.
std::string nextWire(RelayEnd& end) {
  Packet* packet = end.next();
  if (packet == nullptr) return "nothing";
  std::string wire = nettest::wireBytes(*packet);
  packet->release();
  return wire;
}

}  // namespace

TEST(RelayHost, ReservesJoinsAndPassesPacketsUnchangedThenDissolvesWhenEitherEndCloses) {
  ProcessScope process;
  RelayNode host;
  for (const bool firstCloses : {true, false}) {
    SCOPED_TRACE(firstCloses ? "first end closes" : "second end closes");
    // A new tap for each round, because the counts of exactly 1 below are meant per round.
    TraceTap trace;
    const ConnectionId id = connection("alice", "bob", firstCloses ? 17 : 18);
    RelayEnd first(host.address());
    ASSERT_EQ(first.ask(id, kReserved), "");

    RelayEnd second(host.address());
    // Sends the request without waiting for its answer, unlike ask, so that the early texts can
    // follow while the relay may still be busy with it.
    second.request(id);
    // Sent before the relay took the pipe: passed on first, in order.
    second.sendText("early 1");
    second.sendText("early 2");
    ASSERT_EQ(second.answer(kCreated, id), "");
    // RelayEnd hands packets out in order of arrival, so this also proves that the first end heard
    // SHUNT_CREATED before the early texts.
    ASSERT_EQ(first.answer(kCreated, id), "");
    EXPECT_EQ(first.text(), "early 1");
    EXPECT_EQ(first.text(), "early 2");

    for (std::uint32_t n = 0; n < 3; ++n) {
      Packet* packet = varied(n);
      // The bytes are taken before the packet is sent, so the comparison does not depend on what
      // sending does to it. The same packet then goes both ways and is released once.
      const std::string wire = nettest::wireBytes(*packet);
      first.sendPacket(packet);
      EXPECT_EQ(nextWire(second), wire);
      second.sendPacket(packet);
      EXPECT_EQ(nextWire(first), wire);
      packet->release();
    }
    const std::string text = "SHUNT_RESERVED alice bob " + std::to_string(id.getNumber());
    // Both ends sent a request for this id, yet only the first may reserve; the second one joins.
    EXPECT_EQ(trace.count("PipeShuntFactory\tthreadCreate\t" + text), 1) << trace.text();
    EXPECT_EQ(trace.count("SHUNT_CREATED alice bob " + std::to_string(id.getNumber())), 1);

    (firstCloses ? first : second).close();
    EXPECT_TRUE((firstCloses ? second : first).closed());
    // The end can see its pipe close before the relay has written its trace, so the count is
    // polled. It also makes sure that the shunt is disposed of before the next round.
    EXPECT_TRUE(eventually([&] { return trace.count("PipeShuntFactory\tthreadClose\tDisposal done") == 1; }));
  }
  // Both entries are gone: the same id starts anew with a reservation.
  const ConnectionId id = connection("alice", "bob", 17);
  // Had the entry for 17 survived, this request would be answered as a join or a refusal and not
  // as a new reservation.
  RelayEnd again(host.address());
  EXPECT_EQ(again.ask(id, kReserved), "");
}

TEST(RelayHost, KeysIgnoreTheUsersAddressesAndTellNumbersApart) {
  ProcessScope process;
  RelayNode host;
  const ConnectionId seenHere = connection("alice", "bob", 7, nettest::loopbackPeer(1000));
  const ConnectionId seenThere = connection("alice", "bob", 7, nettest::loopbackPeer(2000));
  // Shares names and address with the first id and differs in the number alone, so a reservation
  // of its own shows that the number is part of the key.
  const ConnectionId other = connection("alice", "bob", 8, nettest::loopbackPeer(1000));
  RelayEnd first(host.address());
  ASSERT_EQ(first.ask(seenHere, kReserved), "");
  RelayEnd another(host.address());
  EXPECT_EQ(another.ask(other, kReserved), "");
  RelayEnd second(host.address());
  second.request(seenThere);
  // Each end hears the id as the relay holds it: the first one's.
  EXPECT_EQ(second.answer(kCreated, seenHere), "");
  EXPECT_EQ(first.answer(kCreated, seenHere), "");
  // Its own answer was already taken, so an empty queue means that the join of number 7 did not
  // reach the end waiting on number 8.
  EXPECT_EQ(another.queued(), 0u);
}

TEST(RelayHost, ForbidsANewIdBeyondItsCapacityAndAThirdPipeForAJoinedOne) {
  ProcessScope process;
  // The capacity counts ids, not pipes: below, two ids fill the relay, and a third pipe is still
  // accepted because it joins one of them.
  RelayNode host(2);
  const ConnectionId one = connection("alice", "bob", 1);
  const ConnectionId two = connection("carol", "dave", 2);
  const ConnectionId three = connection("erin", "frank", 3);
  RelayEnd oneFirst(host.address());
  ASSERT_EQ(oneFirst.ask(one, kReserved), "");
  RelayEnd twoFirst(host.address());
  ASSERT_EQ(twoFirst.ask(two, kReserved), "");

  RelayEnd refused(host.address());
  // Both places are held, so a new id is refused and the relay closes the pipe after answering.
  EXPECT_EQ(refused.ask(three, kForbidden), "");
  EXPECT_TRUE(refused.closed());

  // Joining a held reservation takes no new place.
  RelayEnd oneSecond(host.address());
  ASSERT_EQ(oneSecond.ask(one, kCreated), "");
  ASSERT_EQ(oneFirst.answer(kCreated, one), "");

  RelayEnd intruder(host.address());
  // The id is known but already has both its ends, so a further pipe is refused and must not
  // replace either of them.
  EXPECT_EQ(intruder.ask(one, kForbidden), "");
  EXPECT_TRUE(intruder.closed());
  // The live relay still joins its own two ends.
  oneFirst.sendText("still mine");
  EXPECT_EQ(oneSecond.text(), "still mine");
  oneSecond.sendText("and mine");
  EXPECT_EQ(oneFirst.text(), "and mine");
  EXPECT_EQ(intruder.queued(), 0u);

  // A place freed by a closed shunt is taken again.
  oneFirst.close();
  // Waits for the relay to dissolve the shunt; asked sooner, the new id could still find both
  // places taken. It is the id refused above, so a refusal leaves nothing behind that blocks it.
  ASSERT_TRUE(oneSecond.closed());
  RelayEnd later(host.address());
  EXPECT_EQ(later.ask(three, kReserved), "");
}

TEST(RelayHost, LeavesPipesOfOtherServicesToThemWithTheirFirstMessageWhole) {
  ProcessScope process;
  RelayNode host;
  const xnf::base::User claimed = makeUser("visitor", nettest::loopbackPeer(4321));
  nettest::ScriptedPeer visitor(host.node(), claimed);
  // The router can know the claimed user only from the visitor's first message, so the relay must
  // have declined the pipe without using that message up.
  EXPECT_TRUE(eventually([&] { return host.node().router().hasPipeTo(claimed); }));
}

TEST(RelayHost, DestroyedItClosesEveryPipeItHoldsAndTellsNothing) {
  ProcessScope process;
  RelayNode host;
  // Held by pointer because a RelayEnd cannot be copied, and its pipe keeps the address of the
  // observer it was given.
  std::vector<std::unique_ptr<RelayEnd>> ends;
  const ConnectionId ids[] = {connection("a", "b", 1), connection("c", "d", 2), connection("e", "f", 3)};
  for (const ConnectionId& id : ids) {
    ends.push_back(std::make_unique<RelayEnd>(host.address()));
    ASSERT_EQ(ends.back()->ask(id, kReserved), "");
  }
  ends.push_back(std::make_unique<RelayEnd>(host.address()));
  // Joins the first id, so that the relay is destroyed while holding both a joined shunt and two
  // open reservations.
  ASSERT_EQ(ends.back()->ask(ids[0], kCreated), "");
  // Set up only now, so that the traces of the reservations and the join above are not counted.
  TraceTap trace;
  host.destroyRelay();
  for (auto& end : ends) EXPECT_TRUE(end->closed());
  EXPECT_EQ(trace.count("PipeShuntFactory"), 0) << trace.text();
}

TEST(RelayHost, AReservationNotJoinedInTimeExpiresAndAJoinedOneStays) {
  ProcessScope process;
  RelayNode host;
  TraceTap trace;
  const ConnectionId early = connection("alice", "bob", 1);
  const ConnectionId late = connection("carol", "dave", 2);
  const ConnectionId joined = connection("erin", "frank", 3);
  RelayEnd earlyEnd(host.address());
  ASSERT_EQ(earlyEnd.ask(early, kReserved), "");
  RelayEnd joinedFirst(host.address());
  ASSERT_EQ(joinedFirst.ask(joined, kReserved), "");
  RelayEnd joinedSecond(host.address());
  ASSERT_EQ(joinedSecond.ask(joined, kCreated), "");

  // The number of whole ticks in the expiry time. The early reservation sees all of them, the late
  // one only those from the second half on.
  const std::uint32_t ticks = PipeShuntFactory::kReservationExpiryMs / PipeShuntFactory::kExpiryTickMs;
  for (std::uint32_t i = 0; i < ticks / 2; ++i) host.expiryTick();
  RelayEnd lateEnd(host.address());
  ASSERT_EQ(lateEnd.ask(late, kReserved), "");
  // Goes on from ticks / 2, so the two loops add up to exactly ticks even when it is odd: 5 would
  // give 2 and then 3.
  for (std::uint32_t i = ticks / 2; i < ticks; ++i) host.expiryTick();
  // A reservation falls somewhere between two ticks, so after this many ticks almost one interval
  // may still be lacking; hence nothing expires before the next one.
  EXPECT_EQ(trace.count("Reservation expired"), 0);
  host.expiryTick();  // the full time has passed for the early one only
  EXPECT_TRUE(earlyEnd.closed());
  EXPECT_EQ(trace.count("PipeShuntFactory\tthreadExpire\tReservation expired alice bob 1"), 1) << trace.text();

  // The late reservation has seen only about half the ticks and must still be there to be joined.
  RelayEnd lateSecond(host.address());
  EXPECT_EQ(lateSecond.ask(late, kCreated), "");
  EXPECT_EQ(lateEnd.answer(kCreated, late), "");

  // Twice the time a reservation is given, so a shunt still counted as one would be closed by now.
  for (std::uint32_t i = 0; i < 2 * ticks; ++i) host.expiryTick();
  joinedFirst.sendText("joined shunts never expire");
  EXPECT_EQ(joinedSecond.text(), "joined shunts never expire");
}

namespace {

/// Takes every pipe the acceptor offers, as it is, first message current.
class Catcher : public xnf::base::PipeAnalyzer {
 public:
  // Returning true claims the pipe. The Catcher never deletes it: the tests hand it to a Shunt,
  // which does.
  bool analyze(Pipe* pipe) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pipes.push_back(pipe);
    return true;
  }
  // Pipes are numbered by arrival, so a test with two ends waits for the first pipe before it
  // opens the second. Gives null when none comes in time.
  Pipe* pipe(std::size_t i) {
    // The lock is taken anew for each look and dropped in between, so that analyze can add a pipe
    // while this waits.
    if (!eventually([&] {
          std::lock_guard<std::mutex> guard(m_lock);
          return m_pipes.size() > i;
        }))
      return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pipes[i];
  }

 private:
  std::mutex m_lock;
  std::vector<Pipe*> m_pipes;
};

/// Records the ends reported, and counts the messages the Shunt was told of.
class CountingShunt : public Shunt, public xnf::service::ShuntListener {
 public:
  // The ShuntListener base and the counters are not constructed yet when the pointer is passed, so
  // the Shunt constructor may store it but not call through it.
  CountingShunt() : Shunt(this) {}
  void onReceived(Pipe* pipe) override {
    // Counts after the Shunt has dealt with the message, so a test that sees the count knows that
    // the message has been discarded or passed on.
    Shunt::onReceived(pipe);
    ++told;
  }
  void shuntAborted(Shunt*, Pipe*) override { ++ends; }
  void shuntClosed(Shunt*, Pipe* pipe) override {
    // Set before the count goes up, because the test waits for the count and then reads this
    // pointer.
    closedBy = pipe;
    ++ends;
  }
  std::atomic<int> told{0};
  std::atomic<int> ends{0};
  std::atomic<Pipe*> closedBy{nullptr};
};

}  // namespace

TEST(Shunt, DiscardsBeforeTheJoinReplaysWhatWasQueuedAndReportsItsEndOnce) {
  ProcessScope process;
  // Port 0 lets the system pick a free port; the real one is read back from the server for the
  // ends to connect to.
  xnf::base::Server server(nettest::loopbackPeer(0), 15, 30, true);
  Catcher catcher;
  server.addAnalyzer(&catcher);
  const Peer at = nettest::loopbackPeer(server.getLocalAddress().getPort().get());
  RelayEnd a(at);
  // The acceptor offers a pipe with its first message current, so each end has to say something
  // before the Catcher can get its pipe.
  a.sendText("hello a");
  Pipe* pa = catcher.pipe(0);
  RelayEnd b(at);
  b.sendText("hello b");
  Pipe* pb = catcher.pipe(1);
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  // Takes the greetings away, so that they are not passed on as relayed messages.
  pa->dropMessage();
  pb->dropMessage();

  auto* shunt = new CountingShunt;
  shunt->setFirstPipe(pa);
  a.sendText("too soon");
  // Wait until this has been discarded; if it arrived after the join, it would be passed on to b.
  ASSERT_TRUE(eventually([&] { return shunt->told == 1; }));
  b.sendText("early 1");
  b.sendText("early 2");
  // Without a listener the pipe keeps its messages, and the result reaches 2 once both texts are
  // queued. Joining earlier would not test the replay.
  ASSERT_TRUE(eventually([&] { return pb->removeListener() == 2; }));
  // Joins the ends and replays the queue of b towards a, ahead of the SHUNT_CREATED sent below.
  shunt->setSecondPipe(pb);
  EXPECT_EQ(a.text(), "early 1");
  EXPECT_EQ(a.text(), "early 2");

  Packet* joined = nettest::wordPacket({kCreated});
  EXPECT_TRUE(shunt->sendToBoth(joined));
  joined->release();
  // Sent after sendToBoth, so each end must find SHUNT_CREATED before the other's text.
  b.sendText("to a");
  a.sendText("to b");
  EXPECT_EQ(a.word(), kCreated);
  EXPECT_EQ(a.text(), "to a");
  EXPECT_EQ(b.word(), kCreated);
  EXPECT_EQ(b.text(), "to b");
  EXPECT_EQ(a.queued() + b.queued(), 0u);  // "too soon" went nowhere

  b.close();
  ASSERT_TRUE(eventually([&] { return shunt->ends == 1; }));
  EXPECT_EQ(shunt->closedBy.load(), pb);
  // Reports the other pipe by hand, as would happen when both ends close at nearly the same time.
  shunt->onClose(pa);  // a second end changes nothing
  EXPECT_EQ(shunt->ends, 1);
  delete shunt;  // closes and deletes both pipes
  EXPECT_TRUE(a.closed());
}

TEST(Shunt, SendToBothReachesTheSecondEndWhateverHappensOnTheFirst) {
  ProcessScope process;
  xnf::base::Server server(nettest::loopbackPeer(0), 15, 30, true);
  Catcher catcher;
  server.addAnalyzer(&catcher);
  RelayEnd b(nettest::loopbackPeer(server.getLocalAddress().getPort().get()));
  b.sendText("hello");
  Pipe* pb = catcher.pipe(0);
  ASSERT_NE(pb, nullptr);
  pb->dropMessage();
  auto* shunt = new CountingShunt;
  shunt->setSecondPipe(pb);  // the first end is missing: its send fails
  Packet* joined = nettest::wordPacket({kCreated});
  // False tells that one send failed, not that nothing was sent: the packet still has to arrive at
  // b.
  EXPECT_FALSE(shunt->sendToBoth(joined));
  joined->release();
  Packet* got = b.next();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->popWord(), kCreated);
  got->release();
  // The first pipe was never set, so the destructor has to cope with a single end.
  delete shunt;
}

/// @brief Tests of the connection broker's records: ids, reachability lists, connectivity lists.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/Peer.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/ConnectionId.h"
#include "net/services/ConnectionRequest.h"
#include "net/services/ConnectivityList.h"
#include "net/services/ListUserData.h"
#include "net/services/StatusWords.h"
#include "net/services/UserData.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/TextTree.h"

using nettest::binary;
using nettest::hex;
using xnf::base::Peer;
using xnf::base::String;
using xnf::base::User;
using xnf::service::ConnectionId;
using xnf::service::ConnectionRequest;
using xnf::service::ConnectivityList;
using xnf::service::ListUserData;
using xnf::service::REACH_NO;
using xnf::service::REACH_UNKNOWN;
using xnf::service::REACH_YES;
using xnf::service::UserData;

namespace {

// Users compare by login and peer together, so two calls give equal users only when both arguments
// match. The tests that need a second "bob" pass another peer here.
User user(const String& login, const char* peer = "10.0.0.1:5467:tcp") {
  User u;
  u.setLogin(login);
  u.setPeer(Peer(peer));
  return u;
}

// The two-user constructor already takes a number from the shared counter and setNumber() then
// overwrites it. Each call therefore moves the counter on, which matters to a test that measures
// it.
ConnectionId id(const String& creator, const String& target, std::uint32_t number,
                const char* peer = "10.0.0.1:5467:tcp") {
  ConnectionId c(user(creator, peer), user(target, peer));
  c.setNumber(number);
  return c;
}

}  // namespace

TEST(ConnectionId, BinaryFormIsCreatorTargetNumberAndTextNamesEachField) {
  const ConnectionId c = id("alice", "bob", 17);
  EXPECT_EQ(c.toString(), String("alice bob 17"));
  // The number closes the form as four bytes, low byte first: 17 is 0x11, hence 11 00 00 00.
  EXPECT_EQ(hex(binary(c)), hex(binary(c.getCreator())) + " " + hex(binary(c.getTarget())) + " 11 00 00 00");

  // On a packet, as the relay protocol carries it: the number in network order.
  xnf::base::Packet packet;
  packet.writeObject(c);
  // SDWW appears once for each user, creator then target, and the last D is the number.
  EXPECT_EQ(packet.getSignature(), String("SDWWSDWWD"));
  ConnectionId back;
  packet.readObject(back);
  EXPECT_EQ(back.getNumber(), 17u);
  EXPECT_EQ(back.getCreator(), c.getCreator());
  EXPECT_EQ(back.getTarget(), c.getTarget());

  // A default-built id has a number of its own, so the final comparison of binary forms holds only
  // if reading the text replaced that number as well as both users.
  ConnectionId fresh;
  EXPECT_EQ(nettest::textRoundTrip(c, fresh),
            "creator{login=alice peer{peer=10.0.0.1:5467:tcp}} target{login=bob peer{peer=10.0.0.1:5467:tcp}} "
            "connection-id=17");
  EXPECT_EQ(hex(binary(fresh)), hex(binary(c)));
}

TEST(ConnectionId, OrdersByCreatorLoginThenTargetLoginThenNumberIgnoringPeers) {
  // Ascending. Logins compare as signed bytes (0xE9 is negative) with a
  // proper prefix first; the number compares unsigned.
  const std::vector<ConnectionId> ascending = {
      id("\xE9ve", "zed", 9),     id("alice", "\xE9ve", 9), id("alice", "bob", 1),
      id("alice", "bob", 17),     id("alice", "bob", 0x80000000u), id("alice", "boba", 0),
      id("alicea", "a", 0),
  };
  // Every pair is compared in both directions, and each id with itself, so the test covers a
  // strict order as well as a sorted one. For example, ("alice", "boba", 0) must follow ("alice",
  // "bob", 0x80000000): the target login decides before the number is looked at.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  }
  // The same logins and number seen at other addresses are the same key.
  const ConnectionId here = id("alice", "bob", 17, "10.0.0.1:5467:tcp");
  const ConnectionId there = id("alice", "bob", 17, "192.168.1.9:80:http");
  EXPECT_FALSE(here < there);
  EXPECT_FALSE(there < here);
  std::map<ConnectionId, int> map;
  map[here] = 1;
  // This finds the entry made under the first id and overwrites its value from 1 to 2. std::map
  // keeps the key already stored, so the entry still carries the first address.
  map[there] = 2;
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map[here], 2);
}

TEST(ConnectionId, EveryDefaultConstructionTakesANewNumberAndCopiesKeepTheirs) {
  // The expectations below are relative to the first id, so they don't depend on the value the
  // seeding picks. They do need no other id to be built in between.
  ConnectionId::seedConnectionCounter();
  const ConnectionId first;
  const ConnectionId second(user("a"), user("b"));
  EXPECT_EQ(second.getNumber(), first.getNumber() + 1);
  const ConnectionId copy(second);
  EXPECT_EQ(copy.getNumber(), second.getNumber());
  // Had the copy taken a number, the counter would now be one past the second id's.
  EXPECT_EQ(ConnectionId::currentCounter(), second.getNumber());

  // A receiver builds an empty id, then reads the received one into it: its
  // own counter moves on all the same.
  String wire = binary(id("alice", "bob", 5));
  // Read only after the wire form is built, because building that id moves the counter too.
  const std::uint32_t before = ConnectionId::currentCounter();
  ConnectionId received;
  wire.readObject(received);
  EXPECT_EQ(received.getNumber(), 5u);
  // The one step comes from constructing the empty id. Reading number 5 into it neither rewinds
  // the counter nor advances it again.
  EXPECT_EQ(ConnectionId::currentCounter(), before + 1);
}

TEST(ListUserData, KeepsOneItemPerUserWithItsReachValues) {
  ListUserData list;
  UserData bob(user("bob"));
  EXPECT_EQ(bob.getIncoming(), REACH_UNKNOWN);
  EXPECT_EQ(bob.getOutgoing(), REACH_UNKNOWN);
  bob.setIncoming(REACH_YES);
  bob.setOutgoing(REACH_NO);
  EXPECT_TRUE(list.add(bob));
  EXPECT_TRUE(list.add(UserData(user("bob", "10.0.0.2:5467:tcp"))));  // another address: another user
  EXPECT_TRUE(list.add(user("carol")));

  UserData again(user("bob"));
  again.setIncoming(REACH_NO);
  // A duplicate is refused rather than merged: the stored item keeps its incoming REACH_YES
  // although the new one says REACH_NO.
  EXPECT_FALSE(list.add(again));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.get(user("bob")).getIncoming(), REACH_YES);
  EXPECT_EQ(list.get(user("bob")).getOutgoing(), REACH_NO);

  EXPECT_TRUE(list.contains(user("carol")));
  EXPECT_FALSE(list.contains(user("dave")));
  EXPECT_THROW(list.get(user("dave")), xnf::service::EListUserData);
  // The same error must also be catchable as the base exception. For an absent user get() throws,
  // whereas find() returns end().
  EXPECT_THROW(list.get(user("dave")), xnf::base::Exception);

  // get() hands out the stored item itself, so a change made through it shows in a later find().
  list.get(user("carol")).setOutgoing(REACH_YES);
  EXPECT_EQ(list.find(user("carol"))->getOutgoing(), REACH_YES);
  list.erase(list.find(user("bob")));
  EXPECT_EQ(list.find(user("bob")), list.end());
  EXPECT_EQ(list.size(), 2u);
}

TEST(ListUserData, TravelsAsUsersAndReadsBackWithReachUnknown) {
  ListUserData list;
  UserData bob(user("bob"));
  bob.setIncoming(REACH_YES);
  bob.setOutgoing(REACH_NO);
  list.add(bob);
  list.add(user("carol", "10.0.0.3:1:udp"));
  // The reach values never travel: the form is that of the plain users.
  ConnectivityList users{user("bob"), user("carol", "10.0.0.3:1:udp")};
  EXPECT_EQ(hex(binary(list)), hex(binary(users)));
  EXPECT_EQ(hex(binary(bob)), hex(binary(user("bob"))));

  ListUserData back;
  // The stale entry shows that a read replaces the contents: appending would give three items.
  back.add(user("stale"));
  String wire = binary(list);
  wire.readObject(back);
  // Asserted rather than expected, since the lines below index the first two items.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], user("bob"));
  // The sender held REACH_YES and REACH_NO for this user, so unknown here means the receiver
  // starts from the default values.
  EXPECT_EQ(back[0].getIncoming(), REACH_UNKNOWN);
  EXPECT_EQ(back[0].getOutgoing(), REACH_UNKNOWN);
  EXPECT_EQ(back[1], user("carol", "10.0.0.3:1:udp"));

  ListUserData text;
  text.add(user("stale"));
  EXPECT_EQ(nettest::textRoundTrip(list, text),
            "element{login=bob peer{peer=10.0.0.1:5467:tcp}} element{login=carol peer{peer=10.0.0.3:1:udp}}");
  EXPECT_EQ(hex(binary(text)), hex(binary(list)));
}

TEST(ConnectivityList, EmptyListIsTheCountAloneAndAReadReplacesTheContents) {
  const ConnectivityList empty;
  // The count is a four-byte value, and zero is written like any other count.
  EXPECT_EQ(hex(binary(empty)), "00 00 00 00");
  ConnectivityList list{user("old")};
  String wire = binary(empty);
  wire.readObject(list);
  EXPECT_TRUE(list.empty());

  // A count that announces more users than follow is a short read, not a
  // reservation of that many.
  String lying;
  lying.writeDword(0xFFFFFFFFu);
  lying.writeObject(user("one"));
  // Only the throw is checked; what the list holds after a failed read is left open.
  EXPECT_THROW(lying.readObject(list), xnf::base::Exception);
}

TEST(BrokerRecords, StatusWordsAndADefaultRequest) {
  EXPECT_EQ(xnf::service::STATUS_DIRECT, String("Direct"));
  EXPECT_EQ(xnf::service::STATUS_SERVER, String("Server"));
  // The prefix carries its own trailing space, so a relay's login is appended directly.
  EXPECT_EQ(xnf::service::STATUS_THROUGH + String("bob"), String("Through bob"));

  ConnectionRequest request;
  EXPECT_EQ(request.getCandidates(), nullptr);
  EXPECT_EQ(request.getListener(), nullptr);
  EXPECT_EQ(request.getPipe(), nullptr);
  EXPECT_EQ(request.getState(), 0);
  EXPECT_EQ(request.getRelay(), User());
  request.setState(5);
  request.setRelay(user("relay"));
  // Copied while the candidates pointer is still null, so the check covers the state and relay
  // only and says nothing of who would own candidates after a copy.
  const ConnectionRequest copy(request);
  EXPECT_EQ(copy.getState(), 5);
  EXPECT_EQ(copy.getRelay(), user("relay"));
  // The request frees the candidates it replaces and those it holds last.
  request.setCandidates(new ConnectivityList{user("a")});
  // Ownership of each list passes to the request, so the test never deletes one. Deleting the
  // first list here as well would free it twice.
  request.setCandidates(new ConnectivityList{user("b")});
  EXPECT_EQ((*request.getCandidates())[0], user("b"));
  request.freeCandidates();
  // Freeing also resets the pointer, so a later getCandidates() sees null rather than a freed
  // list.
  EXPECT_EQ(request.getCandidates(), nullptr);
}

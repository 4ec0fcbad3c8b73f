/*
 * Pins down how the address value types of the net base behave: parsing of loose text, host and
 * network byte order, sort order, and the binary and text forms. Most tests run a table of cases,
 * and many start each case from a value that is not the default, so that a parse that leaves the
 * object alone can be told from one that resets it. The later tests build on the earlier types: a
 * Peer is made of a Host and a Protocol, a User of a login and a Peer, and the lists and sets hold
 * those.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/Peer.h"
#include "net/base/PeerList.h"
#include "net/base/PeerSet.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/SerialMap.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/TextTree.h"

using nettest::binary;
using nettest::hex;
using xnf::base::anyIp;
using xnf::base::Host;
using xnf::base::IpAddress;
using xnf::base::loopbackIp;
using xnf::base::Peer;
using xnf::base::PeerList;
using xnf::base::PeerSet;
using xnf::base::Port;
using xnf::base::Protocol;
using xnf::base::SerialMap;
using xnf::base::Serialisable;
using xnf::base::SerialOutput;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

namespace {

// Takes the login as a C string, so it suits only logins without a NUL inside; the overload below
// takes a String, which carries its own length.
User user(const char* login, const char* peer) {
  User u;
  u.setLogin(login);
  u.setPeer(Peer(peer));
  return u;
}

User user(const String& login, const char* peer) {
  User u;
  u.setLogin(login);
  u.setPeer(Peer(peer));
  return u;
}

/// A host name that can never resolve and whose lookup sends nothing: a
/// label longer than 63 bytes cannot be put into a name-service query.
const char* unresolvableName() {
  // Static, so that the pointer handed out stays valid after the return and in the case tables
  // that store it.
  static const std::string name = std::string(70, 'x') + ".test";
  return name.c_str();
}

}  // namespace

TEST(IpAddress, ParsesDottedTextsLenientlyAndNamesThroughTheNameService) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // In the short forms the last part fills all the bytes that are left: in "1.2.3" the 3 spreads
  // over two bytes and gives 0.3, in "0x7f.1" the 1 spreads over three and gives 0.0.1 behind
  // hexadecimal 7f, which is 127.
  const Case cases[] = {
      {"192.168.0.7", "192.168.0.7"},
      {" 10 . 0 . 0 . 1 ", "10.0.0.1"},
      {"1.2.3", "1.2.0.3"},  // the platform conversion's short forms
      {"0x7f.1", "127.0.0.1"},
      {"255.255.255.255", "255.255.255.255"},  // the "no address" value, given back by the lookup
      {"localhost", "127.0.0.1"},
      {"", "0.0.0.0"},
      {unresolvableName(), "0.0.0.0"},
  };
  for (const Case& c : cases) {
    IpAddress ip(9, 9, 9, 9);
    ip.parse(c.text);
    EXPECT_EQ(ip.toString(), String(c.expected)) << c.text;
  }
  EXPECT_EQ(IpAddress::resolve("localhost").front(), loopbackIp);
  EXPECT_TRUE(IpAddress::resolve(unresolvableName()).empty());
}

TEST(IpAddress, KeepsHostOrderAndConvertsNetworkOrder) {
  const IpAddress ip(10, 0, 0, 1);
  // The first part is the highest byte: 10 << 24 plus 1 is 0x0A000001, whatever the byte order of
  // the machine.
  EXPECT_EQ(ip.get(), 0x0A000001u);
  EXPECT_EQ(ip.getNetworkOrder(), htonl(0x0A000001u));
  // The flag tells the order of the number passed in: false for network order, true for host
  // order. Both calls must end in the same stored value.
  EXPECT_EQ(IpAddress(htonl(0x0A000001u), false), ip);
  EXPECT_EQ(IpAddress(0x0A000001u, true), ip);
  IpAddress other;
  other.setNetworkOrder(htonl(0x7F000001u));
  EXPECT_EQ(other, loopbackIp);
  other.set(10, 0, 0, 1);
  EXPECT_EQ(other, ip);
  String text("stale");
  // This overload replaces what the String held and also returns the text, so both results are
  // checked.
  EXPECT_EQ(ip.toString(text), String("10.0.0.1"));
  EXPECT_EQ(text, String("10.0.0.1"));
  EXPECT_TRUE(anyIp.isAny());
  EXPECT_EQ(loopbackIp.toString(), String("127.0.0.1"));
}

TEST(IpAddress, LooksNamesUpFromManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // One slot per thread, so the threads count their mismatches without a lock; the slots are read
  // only after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 25; ++i) wrong[t] += IpAddress(String("localhost")) == loopbackIp ? 0 : 1;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

TEST(Port, ParsesTheLeadingIntegerInSixteenBits) {
  struct Case {
    const char* text;
    std::uint16_t expected;
  };
  // The number is cut to 16 bits: 70000 - 65536 is 4464, and -1 becomes 65535. Blanks are dropped
  // even between digits, so " 8 0 " is 80, and reading stops at the first character that is no
  // digit, so "+80x" is 80.
  const Case cases[] = {{"5467", 5467}, {"70000", 4464}, {"-1", 65535}, {"abc", 0}, {" 8 0 ", 80}, {"+80x", 80}};
  for (const Case& c : cases) EXPECT_EQ(Port(String(c.text)).get(), c.expected) << c.text;
  EXPECT_EQ(Port(htons(5467), false).get(), 5467);
  EXPECT_EQ(Port(5467, true).getNetworkOrder(), htons(5467));
  EXPECT_EQ(Port(5467, true).toString(), String("5467"));
  EXPECT_TRUE(Port().isNull());
}

TEST(Protocol, ParsesOnlyTheExactNamesAndTellsStreamsFromDatagrams) {
  struct Case {
    const char* text;
    std::uint16_t expected;  // starting from http
  };
  // The numbers are udp 0, tcp 1 and http 3. Starting from http, a result of 3 for "TCP", "xyz" or
  // the empty text means that the value was left alone; names match by case, but blanks inside
  // them are ignored.
  const Case cases[] = {{"tcp", 1}, {"udp", 0}, {" u d p ", 0}, {"http", 3}, {"TCP", 3}, {"xyz", 3}, {"", 3}};
  for (const Case& c : cases) {
    Protocol protocol = Protocol::http;
    protocol.parse(c.text);
    EXPECT_EQ(protocol.get(), c.expected) << c.text;
  }
  EXPECT_EQ(Protocol(), Protocol::tcp);
  EXPECT_EQ(Protocol::udp.toString(), String("udp"));
  EXPECT_EQ(Protocol::http.toString(), String("http"));
  // Number 2 has no name: its text is empty, yet its transport name is still "udp".
  EXPECT_EQ(Protocol(2).toString(), String(""));
  EXPECT_TRUE(Protocol::tcp.isStream());
  EXPECT_TRUE(Protocol::http.isStream());
  EXPECT_FALSE(Protocol::udp.isStream());
  EXPECT_STREQ(Protocol::http.transportName(), "tcp");
  EXPECT_STREQ(Protocol(2).transportName(), "udp");
}

TEST(Host, ParsesExactlyTwoPartsAndOtherwiseStaysUnchanged) {
  struct Case {
    const char* text;
    const char* expected;  // starting from 9.9.9.9:9
  };
  const Case cases[] = {{"10.0.0.1:80", "10.0.0.1:80"},   {"10.0.0.1::80", "10.0.0.1:80"},
                        {" 10.0.0.1 : 80 ", "10.0.0.1:80"}, {"10.0.0.1", "9.9.9.9:9"},
                        {"10.0.0.1:80:tcp", "9.9.9.9:9"},   {"", "9.9.9.9:9"}};
  for (const Case& c : cases) {
    Host host(String("9.9.9.9:9"));
    host.parse(c.text);
    EXPECT_EQ(host.toString(), String(c.expected)) << c.text;
  }
  EXPECT_TRUE(Host().isNull());
  // A Host is null only when address and port are both zero; a port alone is enough to make it
  // count.
  EXPECT_FALSE(Host(anyIp, Port(1, true)).isNull());
}

TEST(Peer, ParsesLenientlyAndReportsWhetherItIsNull) {
  struct Case {
    const char* start;
    const char* text;
    const char* expected;
    bool result;
  };
  // Whatever a text does not give keeps its start value: "80" alone replaces just the port, and an
  // unknown protocol name or a fourth part leaves the old protocol. The result is false when
  // address and port are both zero, whatever the protocol, as the last two cases show.
  const Case cases[] = {
      {"", "10.0.0.1:5467:udp", "10.0.0.1:5467:udp", true},
      {"", "10.0.0.1:5467", "10.0.0.1:5467:tcp", true},
      {"", " 10.0.0.1 : 5467 : udp ", "10.0.0.1:5467:udp", true},
      {"1.1.1.1:1:udp", "10.0.0.1:5467:xyz", "10.0.0.1:5467:udp", true},
      {"1.1.1.1:1:http", "10.0.0.1:5467:udp:9", "10.0.0.1:5467:http", true},
      {"", ":80", "0.0.0.0:80:tcp", true},
      {"1.1.1.1:1:udp", "80", "1.1.1.1:80:udp", true},
      {"", "", "0.0.0.0:0:tcp", false},
      {"", "0.0.0.0:0:udp", "0.0.0.0:0:udp", false},
  };
  for (const Case& c : cases) {
    Peer peer(c.start);
    EXPECT_EQ(peer.parse(c.text), c.result) << c.text;
    EXPECT_EQ(peer.toString(), String(c.expected)) << c.text;
  }
  // An unnamed protocol prints as nothing after the second colon.
  EXPECT_EQ(Peer(Host(IpAddress(1, 2, 3, 4), Port(80, true)), Protocol(2)).toString(), String("1.2.3.4:80:"));
  Peer peer;
  peer.setIp(IpAddress(1, 2, 3, 4)).setPort(Port(9, true)).setProtocol(Protocol::udp);
  EXPECT_EQ(peer.toString(), String("1.2.3.4:9:udp"));
}

TEST(Addresses, OrderByAddressThenPortThenProtocolNumber) {
  const std::vector<Peer> ascending = {Peer("1.2.3.4:80:udp"), Peer("1.2.3.4:80:tcp"), Peer("1.2.3.4:80:http"),
                                       Peer("1.2.3.4:81:udp"), Peer("9.0.0.1:1:tcp"),  Peer("10.0.0.1:1:tcp"),
                                       Peer("200.0.0.1:1:tcp")};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const Peer& a = ascending[i];
      const Peer& b = ascending[j];
      EXPECT_EQ(a < b, i < j) << a.toString() << " " << b.toString();
      EXPECT_EQ(a > b, i > j) << a.toString() << " " << b.toString();
      EXPECT_EQ(a == b, i == j) << a.toString() << " " << b.toString();
      // The first three peers share one Host, so position alone does not decide here: a Host is
      // smaller only when the two differ.
      EXPECT_EQ(a.getHost() < b.getHost(), a.getHost() != b.getHost() && i < j);
    }
  }
  EXPECT_TRUE(IpAddress(9, 0, 0, 1) < IpAddress(10, 0, 0, 1));
  EXPECT_TRUE(IpAddress(200, 0, 0, 1) > IpAddress(10, 0, 0, 1));
}

TEST(User, OrdersByPeerThenLoginAsSignedBytes) {
  // Ascending: the peer first; at one peer, logins byte by byte as signed
  // values (0xE9 is negative), a proper prefix first, NULs counted.
  const std::vector<User> ascending = {
      user("zed", "1.0.0.1:1:tcp"),        user("", "1.0.0.2:1:tcp"),
      user("\xE9t\xE9", "1.0.0.2:1:tcp"),  user(String("a\0b", 3), "1.0.0.2:1:tcp"),
      user(String("a\0c", 3), "1.0.0.2:1:tcp"), user("ab", "1.0.0.2:1:tcp"),
      user("abc", "1.0.0.2:1:tcp"),        user("a", "1.0.0.2:2:udp"),
  };
  // Checking each pair in both directions, and each user against itself, also shows that the three
  // operators agree with each other. The last user proves that the peer outranks the login: "a"
  // would sort before "ab", but its port 2 puts it at the end.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
      EXPECT_EQ(ascending[i] > ascending[j], i > j) << i << " " << j;
      EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
    }
  }
  // The same login at two addresses is two keys.
  SerialMap map;
  map[user("bob", "10.0.0.1:5467:tcp")] = 1;
  map[user("bob", "10.0.0.2:5467:tcp")] = 2;
  // An equal User finds the first entry again and overwrites its value, so the size stays 2.
  map[user("bob", "10.0.0.1:5467:tcp")] = 3;
  EXPECT_EQ(map.size(), 2u);
}

TEST(User, BinaryFormIsTheLoginThenTheAddressPortAndProtocol) {
  const User bob = user("bob", "10.0.0.1:5467:tcp");
  EXPECT_EQ(bob.toString(), String("bob (10.0.0.1:5467:tcp)"));
  const String s = binary(bob);
  // Numbers are little-endian: a four-byte length 3, the bytes of "bob", the address 0x0A000001 as
  // 01 00 00 0A, the port 5467 (0x155B) as 5B 15, and tcp as 01 00.
  EXPECT_EQ(hex(s), "03 00 00 00 62 6F 62 01 00 00 0A 5B 15 01 00");
  String reader(s);
  User back;
  reader.readObject(back);
  EXPECT_EQ(back, bob);
  Peer copy;
  back.getPeerCopy(copy);
  EXPECT_EQ(copy, Peer("10.0.0.1:5467:tcp"));

  const UserList list{bob, user("al", "10.0.0.2:1:udp")};
  // A list is a four-byte count followed by its users, each in the same form as when written
  // alone.
  EXPECT_EQ(hex(binary(list)), "02 00 00 00 " + hex(s) + " 02 00 00 00 61 6C 02 00 00 0A 01 00 00 00");
}

TEST(PeerSet, WritesItsPeersInAscendingOrderAndCollapsesDuplicatesOnRead) {
  const PeerSet set{Peer("10.0.0.1:80:udp"), Peer("9.0.0.1:80:tcp")};
  const String s = binary(set);
  EXPECT_EQ(hex(s), "02 00 00 00 01 00 00 09 50 00 01 00 01 00 00 0A 50 00 00 00");

  String duplicated;
  // The count and the peers are written by hand, because a PeerSet could not hold the repeated
  // Peer. The Peer already in the target must be gone after the read.
  duplicated.writeDword(3);
  for (const char* text : {"10.0.0.1:80:udp", "9.0.0.1:80:tcp", "10.0.0.1:80:udp"}) duplicated.writeObject(Peer(text));
  PeerSet back{Peer("1.1.1.1:1:tcp")};
  duplicated.readObject(back);
  EXPECT_EQ(back, set);
}

TEST(PeerList, TakesACommaListAndMakesTheSmallestPeerCurrent) {
  PeerList list;
  // Blank parts, here between commas and at the end, are skipped, and the repeated Peer is kept
  // once. The current Peer is the smallest, not the first in the text.
  list.setFromText("10.0.0.2:80, ,10.0.0.1:80:udp,,10.0.0.1:80:udp,");
  EXPECT_EQ(list.getPeers(), (PeerSet{Peer("10.0.0.1:80:udp"), Peer("10.0.0.2:80:tcp")}));
  EXPECT_EQ(list.getCurrent(), Peer("10.0.0.1:80:udp"));

  // An empty list keeps the current Peer; a part that parses to a null Peer
  // is a member all the same.
  list.setFromText("");
  EXPECT_TRUE(list.getPeers().empty());
  EXPECT_EQ(list.getCurrent(), Peer("10.0.0.1:80:udp"));
  list.setFromText("10.0.0.3:1,0.0.0.0:0");
  EXPECT_EQ(list.getPeers().size(), 2u);
  EXPECT_TRUE(list.getCurrent().isNull());

  // Reading the binary form repositions the current Peer the same way.
  String s = binary(PeerSet{Peer("10.0.0.9:9:tcp"), Peer("10.0.0.8:8:tcp")});
  // The bytes of a PeerSet can be read as a PeerList: both share one binary form, and the current
  // Peer is not part of it.
  s.readObject(list);
  EXPECT_EQ(list.getCurrent(), Peer("10.0.0.8:8:tcp"));
  EXPECT_EQ(hex(binary(list)), hex(s));
}

TEST(Addresses, TextFormsWriteTheirKeysAndReadThemBack) {
  struct Case {
    const char* what;
    const Serialisable* value;
    std::unique_ptr<Serialisable> fresh;
    const char* expected;
  };
  const IpAddress ip(10, 0, 0, 1);
  const Port port(5467, true);
  const Protocol protocol = Protocol::udp;
  const Protocol unnamed(2);
  const Host host(ip, port);
  const Peer peer(host, protocol);
  const User bob = user("bob", "10.0.0.1:5467:tcp");
  const PeerSet set{Peer("10.0.0.2:1:tcp"), peer};
  PeerList list;
  list.setFromText("10.0.0.2:1:tcp,10.0.0.1:5467:udp");
  // The unnamed Protocol writes an empty name, which carries no number, so its fresh object starts
  // at 2 as well. The sets are filled in descending order, but their keys come out ascending.
  Case cases[] = {
      {"IpAddress", &ip, std::make_unique<IpAddress>(), "ip=10.0.0.1"},
      {"Port", &port, std::make_unique<Port>(), "port=5467"},
      {"Protocol", &protocol, std::make_unique<Protocol>(), "protocol=udp"},
      {"unnamed Protocol", &unnamed, std::make_unique<Protocol>(2), "protocol="},
      {"Host", &host, std::make_unique<Host>(), "host=10.0.0.1:5467"},
      {"Peer", &peer, std::make_unique<Peer>(), "peer=10.0.0.1:5467:udp"},
      {"User", &bob, std::make_unique<User>(), "login=bob peer{peer=10.0.0.1:5467:tcp}"},
      {"PeerSet", &set, std::make_unique<PeerSet>(), "key{peer=10.0.0.1:5467:udp} key{peer=10.0.0.2:1:tcp}"},
      {"PeerList", &list, std::make_unique<PeerList>(),
       "list{key{peer=10.0.0.1:5467:udp} key{peer=10.0.0.2:1:tcp}}"},
  };
  for (Case& c : cases) {
    // The round trip has to come first, since it fills the fresh object. Comparing the binary
    // forms afterwards covers all the types through one base class, without needing their own
    // equality operators.
    EXPECT_EQ(nettest::textRoundTrip(*c.value, *c.fresh), c.expected) << c.what;
    EXPECT_EQ(hex(binary(*c.fresh)), hex(binary(*c.value))) << c.what;
  }
}

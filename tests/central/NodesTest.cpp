/// @brief Nodes as processes around the stand-in server: joining through it, presence without it, a node reachable only through it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/services/ConnectionId.h"
#include "net/services/PipeShuntFactory.h"
#include "tests/central/NodesSupport.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/net/RelayTestSupport.h"

namespace {

using nodetest::central;
using nodetest::host;
using nodetest::Process;
using nettest::TempFolder;

constexpr const char* kServer = "127.0.0.1:5466:tcp";

TEST(Nodes, ThreeNodesKnowEachOtherThroughTheServer) {
  PRIVATE_NETWORK();
  TempFolder folder;
  Process server(folder, "server", central(kServer));
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  Process a(folder, "a", host("YV-lab/1", kServer));
  Process b(folder, "b", host("YV-lab/2", kServer));
  Process c(folder, "c", host("YV-lab/3", kServer));
  // In one network the nodes also dial each other once they have met
  // through the server; whether that pipe exists yet does not matter here.
  EXPECT_TRUE(a.waitKnows({"YVServer", "YV-lab/2", "YV-lab/3"})) << a.log();
  EXPECT_TRUE(b.waitKnows({"YVServer", "YV-lab/1", "YV-lab/3"})) << b.log();
  EXPECT_TRUE(c.waitKnows({"YVServer", "YV-lab/1", "YV-lab/2"})) << c.log();
  for (const Process* node : {&a, &b, &c}) {
    EXPECT_TRUE(node->waitFor("\tReconnection\tthreadOnNewUser\tserver found")) << node->log();
    EXPECT_TRUE(node->waitStatus({"YVServer*"})) << node->log();
  }
}

TEST(Nodes, TwoNodesWithoutAServerFindEachOtherByBroadcastOnTheirNetwork) {
  PRIVATE_NETWORK();
  const std::string ip = nettest::ServerProcess::find("ip");
  if (ip.empty() || !nettest::runQuietly({ip, "route", "add", "255.255.255.255/32", "dev", "lo"})) {
    GTEST_SKIP() << "no broadcast route on the loopback";
  }
  TempFolder folder;
  Process a(folder, "a", host("YV-lab/1"));
  ASSERT_TRUE(a.waitFor("udp 5467")) << a.log();
  Process b(folder, "b", host("YV-lab/2"));
  EXPECT_TRUE(a.waitStatus({"YV-lab/2*"})) << a.log();
  EXPECT_TRUE(b.waitStatus({"YV-lab/1*"})) << b.log();
  EXPECT_TRUE(b.waitFor("udp 5468")) << b.log();
}

TEST(Nodes, ANodeOnAFarNetworkIsReachedOnlyThroughTheServer) {
  nodetest::NamespaceStar star;
  if (!star.ok()) GTEST_SKIP() << "no network namespaces: " << star.reason();
  TempFolder folder;
  const std::string address = "10.78.1.1:5466:tcp";
  Process server(folder, "server", central(address), star.server());
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  Process a(folder, "a", host("YV-lab/1", address), star.lan(), "10.78.1.2");
  Process b(folder, "b", host("YV-lab/2", address), star.lan(), "10.78.1.2");
  Process c(folder, "c", host("YV-lab/3", address), star.far(), "10.78.2.2");
  // The local nodes reach each other directly, the far one only through
  // the server (its direct attempts fail at once: no route).
  EXPECT_TRUE(a.waitStatus({"YVServer*", "YV-lab/2*", "YV-lab/3"})) << a.log();
  EXPECT_TRUE(b.waitStatus({"YVServer*", "YV-lab/1*", "YV-lab/3"})) << b.log();
  EXPECT_TRUE(c.waitStatus({"YVServer*", "YV-lab/1", "YV-lab/2"})) << c.log();
  EXPECT_NE(c.log().find("user YV-lab/3 (10.78.2.2:"), std::string::npos) << c.log();
}

/// The server is also a relay: two users' pipes with one connection key
/// are joined, and a key beyond the capacity given on its command line is
/// refused, so that the users' brokers try another way.
TEST(Nodes, TheServerRelaysUpToItsCapacity) {
  PRIVATE_NETWORK();
  nettest::ProcessScope objects;
  TempFolder folder;
  std::vector<std::string> argv = central(kServer);
  argv.insert(argv.end(), {"--relay-capacity", "1"});
  Process server(folder, "server", argv);
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  xnf::base::Peer relay;
  ASSERT_TRUE(relay.parse(kServer));
  using xnf::service::PipeShuntFactory;
  xnf::service::ConnectionId held(nettest::makeUser("alice"), nettest::makeUser("bob"));
  xnf::service::ConnectionId other(nettest::makeUser("carol"), nettest::makeUser("dave"));

  nettest::RelayEnd first(relay);
  ASSERT_EQ(first.ask(held, PipeShuntFactory::SHUNT_RESERVED), "");
  nettest::RelayEnd refused(relay);
  EXPECT_EQ(refused.ask(other, PipeShuntFactory::SHUNT_FORBIDDEN), "");
  nettest::RelayEnd second(relay);
  ASSERT_EQ(second.ask(held, PipeShuntFactory::SHUNT_CREATED), "");
  ASSERT_EQ(first.answer(PipeShuntFactory::SHUNT_CREATED, held), "");
  first.sendText("bonjour");
  EXPECT_EQ(second.text(), "bonjour");
}

}  // namespace

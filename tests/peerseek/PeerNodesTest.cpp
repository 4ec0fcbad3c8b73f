/// @brief The peer component between nodes, one process each, around the stand-in server: who gets a text, senders' logins, the user count.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/central/NodesSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/peerseek/ComponentSupport.h"

namespace {

using nettest::TempFolder;
using nodetest::central;
using nodetest::Process;
using peertest::PeerHost;

// Both the server's listening address and the one the nodes dial. The port can be fixed because
// each test runs in a network namespace of its own.
constexpr const char* kServer = "127.0.0.1:5466:tcp";

/// The stand-in server, up.
class PeerNodes : public ::testing::Test {
 protected:
  // A skip or a failed assertion in here keeps the test body from running, so the tests may take
  // the server as up. Its "user" line is awaited because the nodes are started right after this.
  void SetUp() override {
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
    server = std::make_unique<Process>(folder, "server", central(kServer));
    ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  }

  // Destroyed in reverse order: the server's process object goes before the folder and the network
  // it was given.
  nettest::PrivateNetwork network;
  TempFolder folder;
  std::unique_ptr<Process> server;
};

TEST_F(PeerNodes, ATextGoesToTheNodesOfItsUserOrToAll) {
  PeerHost a(folder, "a", kServer, 1);
  PeerHost b(folder, "b", kServer, 2);
  PeerHost c(folder, "c", kServer, 3);
  // Both arrivals are awaited before the first send, so that a knows c as well when it must leave
  // c out.
  ASSERT_TRUE(a.waitFor("arrived YV-lab/2") && a.waitFor("arrived YV-lab/3")) << a.log();

  a.command("send 2 lab to-b");
  EXPECT_TRUE(b.waitFor("received 1 [to-b]")) << b.log();
  // -1 goes to all, without asking the Router; a user nobody knows too.
  a.command("send -1 lab to-all");
  a.command("send 99 lab to-nobody");
  for (PeerHost* node : {&b, &c}) {
    EXPECT_TRUE(node->waitFor("received 1 [to-all]")) << node->log();
    EXPECT_TRUE(node->waitFor("received 1 [to-nobody]")) << node->log();
  }
  // Checked only now on purpose: "to-b" was sent first, and c has since taken two later texts from
  // the same sender, so a copy sent astray had time to show.
  EXPECT_EQ(c.count("received 1 [to-b]"), 0) << c.log();
  EXPECT_EQ(a.count("received 1 [to-all]"), 0) << a.log();

  // Presence: the own login, a user the node knows, one it does not.
  a.command("present 1 lab");
  a.command("present 2 lab");
  a.command("present 9 lab");
  EXPECT_TRUE(a.waitFor("present 1 lab yes") && a.waitFor("present 2 lab yes") && a.waitFor("present 9 lab no"))
      << a.log();
}

TEST_F(PeerNodes, TwoNodesLoggedInUnderOneLoginBothGetItsTexts) {
  PeerHost a(folder, "a", kServer, 1);
  PeerHost b1(folder, "b1", kServer, 2);
  PeerHost b2(folder, "b2", kServer, 2);
  // The second occurrence is awaited: one login arrives twice, once for each of the two nodes.
  ASSERT_TRUE(a.waitFor("arrived YV-lab/2", 2)) << a.log();
  a.command("send 2 lab twice");
  EXPECT_TRUE(b1.waitFor("received 1 [twice]")) << b1.log();
  EXPECT_TRUE(b2.waitFor("received 1 [twice]")) << b2.log();
  // Sent after "twice" and to all: once both nodes hold the marker, a second copy of "twice" would
  // have had its time to come, and the counts of 1 below mean something.
  a.command("send -1 lab marker");
  ASSERT_TRUE(b1.waitFor("received 1 [marker]") && b2.waitFor("received 1 [marker]"));
  EXPECT_EQ(b1.count("received 1 [twice]"), 1);
  EXPECT_EQ(b2.count("received 1 [twice]"), 1);
}

TEST_F(PeerNodes, TheSendersLoginGivesItsUserIdAndItsCommunity) {
  PeerHost b(folder, "b", kServer, 2);
  struct {
    const char* login;
    const char* text;
    const char* received;
  } cases[] = {
      {"YV-other/12", "from-other", "received 12 []"},  // another community: emptied
      {"YV-lab/5", "from-five", "received 5 [from-five]"},
  };
  std::vector<std::unique_ptr<PeerHost>> senders;
  for (const auto& c : cases) {
    // Both senders get uid 1, but --login replaces the name the host would build from it. The 12
    // and the 5 that b reports can therefore come only from the login.
    senders.push_back(std::make_unique<PeerHost>(folder, std::string("s") + std::to_string(senders.size()), kServer,
                                                 1, std::vector<std::string>{"--login", c.login}));
  }
  for (std::size_t i = 0; i < senders.size(); ++i) {
    ASSERT_TRUE(senders[i]->waitFor("arrived YV-lab/2")) << senders[i]->log();
    senders[i]->command(std::string("send 2 lab ") + cases[i].text);
    EXPECT_TRUE(b.waitFor(cases[i].received)) << cases[i].login << "\n" << b.log();
  }
}

TEST_F(PeerNodes, TheUserCountFollowsEveryArrivalAndDepartureTheServersToo) {
  const std::string ip = nettest::ServerProcess::find("ip");
  // The presence datagrams are broadcast, and the loopback needs a route for them. Without the
  // tool or the right to add it, b could not find a, hence the skip.
  if (ip.empty() || !nettest::runQuietly({ip, "route", "add", "255.255.255.255/32", "dev", "lo"})) {
    GTEST_SKIP() << "no broadcast route on the loopback";
  }
  PeerHost a(folder, "a", kServer, 1);
  // The server's own user counts as one, so a alone with the server already reports 1.
  ASSERT_TRUE(a.waitFor("count 1")) << a.log();
  // B finds A by its presence datagrams only (its server is unreachable),
  // so that A knows it through their pipe alone and hears at once when it
  // goes.
  const std::string nowhere = "127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp";
  auto b = std::make_unique<PeerHost>(folder, "b", nowhere, 2);
  ASSERT_TRUE(a.waitFor("count 2")) << a.log();
  b->stop();
  ASSERT_TRUE(a.waitFor("left YV-lab/2")) << a.log();
  server->stop();
  ASSERT_TRUE(a.waitFor("count 0")) << a.log();
  // The whole list is compared, so a repeated or additional notice fails too. Each step above
  // waits for its effect before the next one, which makes the order certain: the count goes 1, 2,
  // 1, 0.
  EXPECT_EQ(a.notices(), (std::vector<std::string>{"arrived YVServer", "count 1", "arrived YV-lab/2", "count 2",
                                                    "left YV-lab/2", "count 1", "left YVServer", "count 0"}))
      << a.log();
}

}  // namespace

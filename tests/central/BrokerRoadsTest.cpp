/// @brief The broker's roads between nodes in network namespaces of their own: direct, reverse, through a third node, through the server.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/central/NodesSupport.h"

namespace {

using nodetest::Process;
using nettest::TempFolder;

const std::string kServer = "10.78.1.1:5466:tcp";

/// The stand-in server in its namespace. Its user is advertised at
/// 0.0.0.0, which no node reaches directly: it is never a relay candidate
/// of its own, so the choice of relay is deterministic.
std::vector<std::string> server() { return {YV_CENTRAL, "--listen", kServer, "--advertise", "0.0.0.0:5466:tcp"}; }

std::vector<std::string> broker(const std::string& login, const std::string& request = "",
                                const std::string& after = "") {
  std::vector<std::string> argv{YV_BROKER_HOST, "--login", login, "--server", kServer};
  if (!request.empty()) argv.insert(argv.end(), {"--request", request});
  if (!after.empty()) argv.insert(argv.end(), {"--after", after});
  return argv;
}

/// The creator's pipe was handed over with the status, and both texts it
/// sent came back from the target.
void expectRoad(const Process& creator, const std::string& status) {
  ASSERT_TRUE(creator.waitFor("ready ", 1, 40)) << creator.log();
  EXPECT_TRUE(creator.waitFor("ready " + status + "\n")) << creator.log();
  EXPECT_TRUE(creator.waitFor("reply YV-lab/2 got hello\n")) << creator.log();
  EXPECT_TRUE(creator.waitFor("reply YV-lab/2 got again\n")) << creator.log();
}

/// The namespaces, and the server started in its own.
class BrokerRoadsInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!star.ok()) GTEST_SKIP() << "no network namespaces: " << star.reason();
    central = std::make_unique<Process>(folder, "server", server(), star.server());
    ASSERT_TRUE(central->waitFor("user YVServer")) << central->log();
  }

  nodetest::NamespaceStar star;
  TempFolder folder;
  std::unique_ptr<Process> central;
};

TEST_F(BrokerRoadsInNamespaces, TwoNodesOnOneNetworkGetADirectPipe) {
  Process t(folder, "t", broker("YV-lab/2"), star.lan(), "10.78.1.2");
  Process c(folder, "c", broker("YV-lab/1", "YV-lab/2"), star.lan(), "10.78.1.2");
  expectRoad(c, "Direct");
  EXPECT_EQ(c.count("Outgoing connection : OK YV-lab/2"), 1) << c.log();
}

TEST_F(BrokerRoadsInNamespaces, ATargetThatAdvertisesAnUnreachableAddressConnectsBack) {
  // The local network has no route to the far one: C's probe of T fails at
  // once, while T reaches C.
  Process t(folder, "t", broker("YV-lab/2"), star.lan(), "10.78.2.99");
  Process c(folder, "c", broker("YV-lab/1", "YV-lab/2"), star.lan(), "10.78.1.2");
  expectRoad(c, "Direct");
  EXPECT_EQ(c.count("Outgoing connection : NOK YV-lab/2"), 1) << c.log();
  EXPECT_TRUE(t.waitFor("\tPipeFactory\tthreadOnReceived\tCONNECT_ME from YV-lab/1")) << t.log();
  EXPECT_TRUE(c.waitFor("\tPipeFactory\tanalyze\tGOOD_REPLY_CONNECT_ME")) << c.log();
}

TEST_F(BrokerRoadsInNamespaces, NodesOnNetworksApartMeetAtAThirdNodeBothReach) {
  // R sits beside the server, which both networks reach.
  Process r(folder, "r", broker("YV-lab/9"), star.server(), "10.78.1.1");
  ASSERT_TRUE(r.waitFor("user YV-lab/9")) << r.log();
  // Both must know that they reach R before C asks: the candidates are
  // the users both lists name.
  Process t(folder, "t", broker("YV-lab/2"), star.far(), "10.78.2.2");
  ASSERT_TRUE(t.waitFor("Outgoing connection : OK YV-lab/9")) << t.log();
  Process c(folder, "c", broker("YV-lab/1", "YV-lab/2", "YV-lab/9"), star.lan(), "10.78.1.2");
  expectRoad(c, "Through YV-lab/9");
  EXPECT_EQ(r.count("\tPipeShuntFactory\tthreadCreate\tSHUNT_CREATED YV-lab/1 YV-lab/2 "), 1) << r.log();
  EXPECT_EQ(t.count("\tPipeFactory\tthreadOnCreateShunt\tYV-lab/1 YV-lab/2 "), 1) << t.log();
  EXPECT_EQ(central->count("SHUNT_"), 0) << central->log();
}

TEST_F(BrokerRoadsInNamespaces, NodesOnNetworksApartWithNoCommonNodeMeetAtTheServer) {
  Process t(folder, "t", broker("YV-lab/2"), star.far(), "10.78.2.2");
  Process c(folder, "c", broker("YV-lab/1", "YV-lab/2"), star.lan(), "10.78.1.2");
  expectRoad(c, "Through Server");
  EXPECT_EQ(central->count("\tPipeShuntFactory\tthreadCreate\tSHUNT_CREATED YV-lab/1 YV-lab/2 "), 1) << central->log();
  EXPECT_EQ(c.count("Shunt reservation YV-lab/1 YV-lab/2 "), 1) << c.log();
}

}  // namespace

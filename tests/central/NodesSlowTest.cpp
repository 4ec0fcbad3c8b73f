/// @brief Nodes as processes around the stand-in server: the server killed and started again.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/central/NodesSupport.h"

namespace {

using nodetest::central;
using nodetest::host;
using nodetest::Process;
using nettest::TempFolder;

constexpr const char* kServer = "127.0.0.1:5466:tcp";
constexpr const char* kFound = "\tReconnection\tthreadOnNewUser\tserver found";
constexpr const char* kLost = "\tReconnection\tthreadOnRemoveUser\tserver lost";

TEST(Nodes, NodesJoinAServerStartedAgainWithinOneRetryPeriodAndAMargin) {
  PRIVATE_NETWORK();
  TempFolder folder;
  auto server = std::make_unique<Process>(folder, "server", central(kServer));
  ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  Process a(folder, "a", host("YV-lab/1", kServer));
  Process b(folder, "b", host("YV-lab/2", kServer));
  ASSERT_TRUE(a.waitFor(kFound)) << a.log();
  ASSERT_TRUE(b.waitFor(kFound)) << b.log();

  server->stop();
  // A node that heard the server only through the other node keeps it as
  // a user behind that node until its presence checks find it silent: the
  // check after its last activity, the ping of the next one and the
  // removal at the third, 30 s apart, and a margin.
  ASSERT_TRUE(a.waitFor(kLost, 1, 110)) << a.log() << b.log() << server->log();
  ASSERT_TRUE(b.waitFor(kLost, 1, 110)) << b.log();
  Process again(folder, "again", central(kServer));
  ASSERT_TRUE(again.waitFor("user YVServer")) << again.log();
  // One 10 s period until the next attempt, and a margin.
  EXPECT_TRUE(a.waitFor(kFound, 2, 15)) << a.log();
  EXPECT_TRUE(b.waitFor(kFound, 2, 15)) << b.log();
  EXPECT_TRUE(a.waitStatus({"YVServer*", "YV-lab/2*"})) << a.log();
}

}  // namespace

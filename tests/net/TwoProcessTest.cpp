/// @brief Two processes joined by a pipe: 10,000 packets each way over tcp and the tunnel, then one side is lost.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/ServerProcess.h"

namespace {

using nettest::ServerProcess;
using nettest::TempFolder;

constexpr const char* kPackets = "10000";
/// Short keep-alive periods: a peer that falls silent is declared lost
/// within two of them, where the usual 30 s would outlast the test.
constexpr const char* kKeepAliveMs = "300";

/// True once the log holds the text, within a generous limit.
bool logShows(const TempFolder& folder, const std::string& log, const std::string& text) {
  for (int i = 0; i < 1500; ++i) {
    if (folder.read(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

/// The listening side's port, from its first line.
std::string portOf(const TempFolder& folder) {
  if (!logShows(folder, "listen.log", "\n")) return "";
  const std::string text = folder.read("listen.log");
  const std::size_t at = text.find("port ");
  if (at == std::string::npos) return "";
  return text.substr(at + 5, text.find('\n', at) - at - 5);
}

struct Exchange {
  explicit Exchange(const std::string& protocol)
      : listener({YV_PIPE_HOST, "listen", protocol, kPackets, kKeepAliveMs}, folder.path("listen.log")) {
    const std::string port = portOf(folder);
    if (!port.empty()) {
      connector = std::make_unique<ServerProcess>(
          std::vector<std::string>{YV_PIPE_HOST, "connect", port, protocol, kPackets, kKeepAliveMs},
          folder.path("connect.log"));
    }
  }
  bool bothReceivedAll() {
    const std::string all = std::string("received ") + kPackets;
    return connector != nullptr && logShows(folder, "listen.log", all) && logShows(folder, "connect.log", all);
  }
  bool faultless() {
    return folder.read("listen.log").find("error") == std::string::npos &&
           folder.read("connect.log").find("error") == std::string::npos;
  }

  TempFolder folder;
  ServerProcess listener;
  std::unique_ptr<ServerProcess> connector;
};

TEST(TwoProcesses, TenThousandPacketsEachWayOverTcpThenAKilledPeerIsSeenClosed) {
  Exchange run("tcp");
  ASSERT_TRUE(run.bothReceivedAll()) << run.folder.read("listen.log") << run.folder.read("connect.log");
  run.listener.stop();
  EXPECT_TRUE(logShows(run.folder, "connect.log", "closed"));
  EXPECT_TRUE(run.faultless()) << run.folder.read("connect.log");
}

TEST(TwoProcesses, TenThousandPacketsEachWayThroughTheTunnelThenASilentPeerIsDroppedByKeepAlive) {
  Exchange run("http");
  ASSERT_TRUE(run.bothReceivedAll()) << run.folder.read("listen.log") << run.folder.read("connect.log");
  // A stopped process keeps its connection open and answers no ping: only
  // the keep-alive can tell the listening side.
  ASSERT_TRUE(run.connector->signal(SIGSTOP));
  EXPECT_TRUE(logShows(run.folder, "listen.log", "closed"));
  run.connector->signal(SIGCONT);
  EXPECT_TRUE(run.faultless()) << run.folder.read("listen.log");
}

}  // namespace

// The installed program with the real peer plug-in: a registered user whose
// password is in a real keyring starts it, and it goes on line with the
// stand-in central server, in a network of the test's own.
#include "tests/app/FastUnwind.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/central/NodesSupport.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using yvtest::PluginSet;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";
const std::string kPeerSeek = std::string(YV_STAGE) + "/lib/yolvane/libYVPeerSeek.so";

/// True once the fake log book was handed that console line, within the seconds.
bool WaitForLine(const PluginSet& plugins, const std::string& line, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    const std::vector<std::string> lines = plugins.Log("YVLogbook fWriteMessage(");
    if (std::find(lines.begin(), lines.end(), "YVLogbook fWriteMessage(" + line + ")") != lines.end()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

/// What the program wrote on its standard output: the plug-in's traces.
std::string TraceOf(const ProgramRun& run) {
  std::ifstream in(run.Root() + "/logs/program.out");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The console lines the log book was handed, one a line.
std::string ConsoleOf(const PluginSet& plugins) {
  std::string out;
  for (const std::string& line : plugins.Log("YVLogbook fWriteMessage(")) out += line + "\n";
  return out;
}

}  // namespace

TEST(PeerProgram, ARegisteredUserGoesOnLineWithTheCentralServer) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  nettest::TempFolder folder;
  std::optional<nodetest::Process> server;
  {
    yvtest::FastUnwindForChildren fast;
    server.emplace(folder, "server", std::vector<std::string>{YV_CENTRAL, "--listen", "127.0.0.1:5466:tcp"});
  }
  ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();

  // The installed peer plug-in, and a log book that writes down the console.
  PluginSet plugins({"full/libYVLogbook.so"});
  plugins.Add(kPeerSeek);
  ProgramRunOptions desktop;
  desktop.display = ProgramRunOptions::Display::Xvfb;
  desktop.keyring = true;
  ProgramRun run(desktop);
  ASSERT_TRUE(run.Ready()) << run.Error();
  // The user, the password remembered in the keyring.
  ASSERT_EQ(run.Run({YV_SECRET_PROBE, "save", "pw-in-keyring"}).out, "saved 1\n");
  yvtest::HideIntro(run);
  yvtest::WriteSettings(run, [](const CYVRegistry& registry) {
    registry.SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
  });

  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM, 60s)) << run.ProgramStderr();
  // The record restored (the server registers the login), the wake-up
  // accepted, and the node joined.
  EXPECT_TRUE(WaitForLine(plugins, "Votre application est enregistr\xE9" "e. OK", 30))
      << ConsoleOf(plugins) << TraceOf(run) << run.ProgramStderr();
  EXPECT_TRUE(WaitForLine(plugins, "Connect\xE9 au r\xE9seau P2P", 30)) << run.ProgramStderr();
  EXPECT_TRUE(server->waitFor("\tserve\tWAKE_UP ")) << server->log();

  const std::string window =
      run.FindWindow("Yolvane Community V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs");
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  std::string shot;
  for (int attempt = 0; attempt < 30; ++attempt) {
    std::this_thread::sleep_for(100ms);
    shot = run.Screenshot(window, "program-peer-online");
    if (!shot.empty() && run.ColourCount(shot) > 1) break;
  }
  EXPECT_FALSE(shot.empty());

  // Closing goes off line: the server is told the user sleeps.
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
  EXPECT_TRUE(server->waitFor("\tserve\tASLEEP ")) << server->log();
}

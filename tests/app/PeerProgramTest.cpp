// The installed program with the real peer plug-in: a registered user whose
// password is in a real keyring starts it, and it goes on line with the
// stand-in central server, in a network of the test's own.
#include "tests/app/FastUnwind.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/central/NodesSupport.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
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

namespace {

bool Xdo(ProgramRun& run, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return run.Run(args, 10s).exitCode == 0;
}

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

/// The white fields of a window's shot, as (left, right, y) of each run of at
/// least 40 white pixels, top to bottom (a field once, its middle row).
struct Field {
  int left, right, y;
};
std::vector<Field> WhiteFields(const QImage& shot) {
  std::vector<Field> fields;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width();) {
      int end = x;
      while (end < shot.width() && At(shot, end, y) == qRgb(255, 255, 255)) ++end;
      if (end - x >= 40) {
        bool seen = false;
        for (const Field& f : fields)
          if (std::abs(f.left - x) < 4 && std::abs(f.right - end) < 4 && y - f.y < 30) seen = true;
        if (!seen) fields.push_back({x, end, y + 6});
      }
      x = end + 1;
    }
  }
  return fields;
}

/// A click at (x, y) of the window.
bool Click(ProgramRun& run, const std::string& window, int x, int y) {
  const std::string geometry = run.Run({"xdotool", "getwindowgeometry", window}, 10s).out;
  std::smatch where;
  if (!std::regex_search(geometry, where, std::regex(R"(Position: (\d+),(\d+))"))) return false;
  return Xdo(run, {"mousemove", "--sync", std::to_string(std::stoi(where[1]) + x),
                   std::to_string(std::stoi(where[2]) + y), "click", "1"});
}

/// File > "Passer Online", with the keys a user would press.
void FileGoOnline(ProgramRun& run, const std::string& window, const std::string& shot) {
  run.Focus(window);
  const int before = run.ShownWindows();
  Xdo(run, {"key", "alt+f"});
  for (int i = 0; i < 100 && run.ShownWindows() <= before; ++i) std::this_thread::sleep_for(100ms);
  Xdo(run, {"key", "Down", "Down"});
  std::this_thread::sleep_for(300ms);  // painted
  run.Screenshot("root", shot);
  Xdo(run, {"key", "Return"});
}

}  // namespace

TEST(PeerProgram, AWrongPasswordIsNamedAndGoingOnLineWorksOnceItIsRight) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  nettest::TempFolder folder;
  std::optional<nodetest::Process> server;
  {
    yvtest::FastUnwindForChildren fast;
    server.emplace(folder, "server", std::vector<std::string>{YV_CENTRAL, "--listen", "127.0.0.1:5466:tcp"});
  }
  ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  PluginSet plugins({"full/libYVLogbook.so"});
  plugins.Add(kPeerSeek);
  ProgramRunOptions desktop;
  desktop.display = ProgramRunOptions::Display::Xvfb;
  desktop.keyring = true;
  ProgramRun run(desktop);
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::HideIntro(run);
  yvtest::WriteSettings(run, [](const CYVRegistry& registry) {
    registry.SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
  });
  const std::string title = "Yolvane Community V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs";

  // The login registered with its password by a first start.
  ASSERT_EQ(run.Run({YV_SECRET_PROBE, "save", "the-right-one"}).out, "saved 1\n");
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM, 120s)) << run.ProgramStderr();
  ASSERT_TRUE(WaitForLine(plugins, "Votre application est enregistr\xE9" "e. OK", 30)) << ConsoleOf(plugins);
  ASSERT_FALSE(run.FindWindow(title).empty());
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();

  // The next start with another password: the server's refusal is named.
  ASSERT_EQ(run.Run({YV_SECRET_PROBE, "save", "not-the-one"}).out, "saved 1\n");
  ASSERT_TRUE(run.Start({kProgram}));
  const bool started = run.WaitUntilCatching(SIGTERM, 120s);
  if (!started) run.Screenshot("root", "program-peer-wrong-password-start");
  ASSERT_TRUE(started) << run.ProgramStderr() << ConsoleOf(plugins);
  const std::string refused = "Mot de passe incorrect : le serveur central a refus\xE9 le mot de passe du login probe";
  EXPECT_TRUE(WaitForLine(plugins, refused, 30)) << ConsoleOf(plugins);
  const std::string window = run.FindWindow(title);
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  std::this_thread::sleep_for(1s);
  run.Screenshot(window, "program-peer-wrong-password");

  // File > "Passer Online": the box says it again.
  FileGoOnline(run, window, "program-peer-wrong-password-menu");
  const std::string box = run.FindWindow("Yolvane Community", 30s);
  ASSERT_FALSE(box.empty()) << run.ProgramStderr();
  std::this_thread::sleep_for(500ms);
  run.Screenshot(box, "program-peer-wrong-password-box");
  run.Focus(box);
  Xdo(run, {"key", "Return"});

  // The password put right in the options sheet (File > Options), with an
  // e-mail, which the sheet asks for: its OK registers it.
  run.Focus(window);
  const int shown = run.ShownWindows();
  Xdo(run, {"key", "alt+f"});
  for (int i = 0; i < 100 && run.ShownWindows() <= shown; ++i) std::this_thread::sleep_for(100ms);
  Xdo(run, {"key", "p"});
  const std::string sheet = run.FindWindow("Options", 30s);
  ASSERT_FALSE(sheet.empty()) << run.ProgramStderr();
  QImage shot;
  for (int attempt = 0; attempt < 40; ++attempt) {
    std::this_thread::sleep_for(150ms);
    const std::string path = run.Screenshot(sheet, "program-peer-wrong-password-options");
    if (!path.empty() && shot.load(QString::fromStdString(path)) && WhiteFields(shot).size() >= 4) break;
  }
  // The first row of two fields holds the login and the password; the
  // e-mail's is the wide one under them.
  const std::vector<Field> fields = WhiteFields(shot);
  std::optional<Field> password, mail;
  for (std::size_t i = 0; i + 1 < fields.size() && !password; ++i)
    if (std::abs(fields[i + 1].y - fields[i].y) < 4) password = fields[i + 1];
  ASSERT_TRUE(password.has_value()) << fields.size();
  for (const Field& f : fields)
    if (f.y > password->y + 10 && f.right - f.left > 300 && !mail) mail = f;
  ASSERT_TRUE(mail.has_value());
  ASSERT_TRUE(Click(run, sheet, password->left + 10, password->y));
  Xdo(run, {"key", "ctrl+a"});
  Xdo(run, {"type", "--delay", "15", "the-right-one"});
  ASSERT_TRUE(Click(run, sheet, mail->left + 10, mail->y));
  Xdo(run, {"type", "--delay", "15", "probe@example.org"});
  run.Screenshot(sheet, "program-peer-wrong-password-options-typed");
  const std::size_t registered = plugins.Log("YVLogbook fWriteMessage(Votre application est enregistr\xE9" "e. OK)").size();
  run.Focus(sheet);
  Xdo(run, {"key", "Return"});
  for (int i = 0; i < 300 && plugins.Log("YVLogbook fWriteMessage(Votre application est enregistr\xE9" "e. OK)").size() <= registered; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_GT(plugins.Log("YVLogbook fWriteMessage(Votre application est enregistr\xE9" "e. OK)").size(), registered)
      << ConsoleOf(plugins);
  // The program goes on line with it, and File > "Passer Offline" and
  // "Passer Online" then go off and on line.
  auto connections = [&plugins] {
    return plugins.Log("YVLogbook fWriteMessage(Connect\xE9 au r\xE9seau P2P)").size();
  };
  auto waitConnections = [&](std::size_t count) {
    for (int i = 0; i < 300 && connections() < count; ++i) std::this_thread::sleep_for(100ms);
    return connections() >= count;
  };
  EXPECT_TRUE(waitConnections(2)) << ConsoleOf(plugins) << run.ProgramStderr();
  EXPECT_TRUE(server->waitFor("\tserve\tWAKE_UP ", 2)) << server->log();
  std::this_thread::sleep_for(1s);
  run.Screenshot("root", "program-peer-right-password-online");
  FileGoOnline(run, window, "program-peer-right-password-offline-menu");
  EXPECT_TRUE(server->waitFor("\tserve\tASLEEP ", 2)) << server->log();
  std::this_thread::sleep_for(1s);
  FileGoOnline(run, window, "program-peer-right-password-online-menu");
  EXPECT_TRUE(waitConnections(3)) << ConsoleOf(plugins);
  EXPECT_TRUE(server->waitFor("\tserve\tWAKE_UP ", 3)) << server->log();
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
}

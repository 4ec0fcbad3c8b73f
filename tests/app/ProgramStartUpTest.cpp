// The installed program's start-up and shut-down as a user meets them: a
// registered user whose password is in a real keyring, the fake plug-ins
// scripted from files, its window, its console lines, a second instance.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using yvtest::PluginSet;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";
const std::string kProbe = YV_SECRET_PROBE;

std::string Example(const ProgramRun& run) { return run.Home() + "/Documents/BasesYV/Exemple.yvs"; }

/// An empty base whose root has that name.
void WriteBase(const std::string& path, const std::string& name) {
  CYVWorkSpace base;
  base.Load("/nonexistent/none.yvs");
  base.m_pRoot->m_strName = name;
  EXPECT_EQ(base.Save(path, false), 1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

/// Whether the lines hold these ones in this order (others may come between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

/// A run with a display under Xvfb, a bus and a keyring; the notice hidden.
ProgramRunOptions Desktop() {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  options.keyring = true;
  return options;
}

/// Starts the program and waits for its window of that title (empty when
/// it did not come).
std::string StartAndFind(ProgramRun& run, const std::string& title) {
  if (!run.Start({kProgram}) || !run.WaitUntilCatching(SIGTERM)) return "";
  return run.FindWindow(title);
}

/// Takes a screenshot of the window once it shows more than one colour.
std::string Shot(ProgramRun& run, const std::string& window, const std::string& name) {
  std::string shot;
  for (int attempt = 0; attempt < 30; ++attempt) {
    std::this_thread::sleep_for(100ms);
    shot = run.Screenshot(window, name);
    if (!shot.empty() && run.ColourCount(shot) > 1) return shot;
  }
  return "";
}

}  // namespace

TEST(ProgramStartUp, ARegisteredUserGoesOnLineAndTheProgramEndsInOrder) {
  PluginSet plugins(PluginSet::All());
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  // The user registered earlier, the password remembered in the keyring.
  ASSERT_EQ(run.Run({kProbe, "save", "pw-in-keyring"}).out, "saved 1\n");
  yvtest::HideIntro(run);

  std::string window = StartAndFind(run, "Yolvane Community V2.3 : " + Example(run));
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  EXPECT_FALSE(Shot(run, window, "program-startup-all-plugins").empty());

  std::vector<std::string> log = plugins.Log();
  EXPECT_TRUE(InOrder(log, {"YVSteward load", "YVDigest load", "YVLogbook load", "YVLogbook fOpenFile()",
                            "YVMultiSeek load", "YVPeerSeek load", "YVPageSeek load", "YVPageSeek fSetCIAdd(null)",
                            "YVPageSeek fSetWorkSpace(base)", "YVDbSeek load", "YVLocalSeek load", "YVHubSeek load",
                            "YVMultiSeek fSetHMainWnd(null)", "YVPeerSeek fInitialise(base, user)",
                            "YVPeerSeek fRestoreMeEx(server=127.0.0.1:80:http)",
                            "YVLogbook fWriteMessage(Votre application est enregistr\xE9" "e. OK)",
                            "YVPeerSeek fGoOnline(77, probe)",
                            "YVLogbook fWriteMessage(D\xE9marrage de Yolvane Community V2.3)"}))
      << ReadFile(plugins.LogPath());
  // The password reached nobody's log.
  EXPECT_EQ(ReadFile(plugins.LogPath()).find("pw-in-keyring"), std::string::npos);
  EXPECT_NE(ReadFile(run.ConfigDir() + "/user.reg").find("\"Current Base\"=sz:\"" + Example(run) + "\""),
            std::string::npos);

  std::size_t before = plugins.Log().size();
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
  log = plugins.Log();
  std::vector<std::string> after(log.begin() + static_cast<long>(before), log.end());
  EXPECT_TRUE(InOrder(after, {"YVLogbook fCloseFile()", "YVPeerSeek unload", "YVMultiSeek unload",
                              "YVLogbook unload", "YVPageSeek unload", "YVDbSeek unload", "YVLocalSeek unload",
                              "YVHubSeek unload"}))
      << ReadFile(plugins.LogPath());
}

TEST(ProgramStartUp, WithoutPlugInsItIsAReader) {
  PluginSet plugins;
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::HideIntro(run);
  std::string window = StartAndFind(run, "Yolvane Community READER  V2.3 : " + Example(run));
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  EXPECT_FALSE(Shot(run, window, "program-startup-reader").empty());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST(ProgramStartUp, ASecondInstanceReachesTheRunningOneAndEnds) {
  PluginSet plugins;
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::HideIntro(run);
  ASSERT_FALSE(StartAndFind(run, "Yolvane Community READER  V2.3 : " + Example(run)).empty()) << run.ProgramStderr();

  // No file: it says the program runs already, then ends.
  yvtest::CommandResult quiet;
  std::thread second([&] { quiet = run.Run({kProgram}, 60s); });
  std::string box = run.FindWindow("Yolvane Community");
  EXPECT_FALSE(box.empty());
  if (!box.empty()) {
    EXPECT_FALSE(Shot(run, box, "program-second-instance-box").empty());
    run.Run({"xdotool", "windowfocus", "--sync", box});
    run.Run({"xdotool", "key", "Return"});
  }
  second.join();
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;

  // A file: handed over to the running instance, which loads it.
  WriteBase(run.WorkDir() + "/base.yvs", "Remise");
  yvtest::CommandResult handed = run.Run({kProgram, "base.yvs"}, 60s);
  EXPECT_EQ(handed.exitCode, 0) << handed.err;
  const std::string title = "Yolvane Community READER  V2.3 : " + run.WorkDir() + "/base.yvs";
  const std::string window = run.FindWindow(title);
  EXPECT_FALSE(window.empty());
  const std::string loaded = Shot(run, window, "program-second-instance-base");

  // A file that is no base: the running one says so and keeps its base in
  // the window, with its file.
  std::ofstream(run.WorkDir() + "/notes.txt") << "des notes, pas une base\n";
  yvtest::CommandResult notes;
  std::thread third([&] { notes = run.Run({kProgram, "notes.txt"}, 60s); });
  const std::string refused = run.FindWindow("Yolvane");
  EXPECT_FALSE(refused.empty()) << run.ProgramStderr();
  if (!refused.empty()) {
    EXPECT_FALSE(Shot(run, refused, "program-second-instance-not-a-base").empty());
    run.Run({"xdotool", "windowfocus", "--sync", refused});
    run.Run({"xdotool", "key", "Return"});
  }
  third.join();
  EXPECT_EQ(notes.exitCode, 0) << notes.err;
  EXPECT_EQ(run.FindWindow(title, 5s), window);
  // The window shows what it showed before: the base's tree and panes.
  const std::string kept = Shot(run, window, "program-second-instance-base-kept");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(run.Run({"compare", "-metric", "AE", loaded, kept, "null:"}).err, "0");
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
  EXPECT_EQ(ReadFile(run.WorkDir() + "/notes.txt"), "des notes, pas une base\n");
}

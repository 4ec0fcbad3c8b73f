// The installed program as a user starts it: under Xvfb and offscreen, with a
// private configuration; its window, a screenshot of it, and its end.
#include "tests/app/ProgramSettings.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";
// No search plug-in is installed: the reader mode's title, with the example
// base of the run's own home.
std::string Title(const ProgramRun& run) {
  return "Yolvane Community READER  V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs";
}

// The last change of the tester's own settings folder of the program, if any.
std::filesystem::file_time_type realSettingsStamp() {
  const char* home = std::getenv("HOME");
  std::error_code ec;
  auto stamp = std::filesystem::last_write_time(std::string(home ? home : "/") + "/.config/Kestrova", ec);
  return ec ? std::filesystem::file_time_type::min() : stamp;
}

bool isEmptyFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_empty(path, ec) && !ec;
}

}  // namespace

TEST(Program, UnderXvfbShowsItsWindowAndEndsWithZeroOnSigterm) {
  // As on a desktop: a session bus with a keyring on it.
  ProgramRunOptions desktop;
  desktop.display = ProgramRunOptions::Display::Xvfb;
  desktop.keyring = true;
  ProgramRun run(desktop);
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::HideIntro(run);
  auto before = realSettingsStamp();
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  std::string window = run.FindWindow(Title(run));
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();

  // The first frames may still be blank: a few tries before it counts as flat.
  std::string shot;
  int colours = 0;
  for (int attempt = 0; attempt < 20 && colours <= 1; ++attempt) {
    std::this_thread::sleep_for(100ms);
    shot = run.Screenshot(window, "program-xvfb");
    colours = shot.empty() ? 0 : run.ColourCount(shot);
  }
  ASSERT_FALSE(shot.empty());
  EXPECT_GT(colours, 1) << shot << " is one flat colour";

  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
  EXPECT_TRUE(isEmptyFolder(run.WorkDir()));
  EXPECT_EQ(realSettingsStamp(), before);
}

TEST(Program, OffscreenStartsAndEndsWithZeroOnSigterm) {
  // No session bus at all: the program goes on without a keyring.
  ProgramRun run({ProgramRunOptions::Display::Offscreen});
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::HideIntro(run);
  auto before = realSettingsStamp();
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
  EXPECT_TRUE(isEmptyFolder(run.WorkDir()));
  EXPECT_EQ(realSettingsStamp(), before);
}

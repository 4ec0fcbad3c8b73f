// The installed program's main window as a user meets it, under Xvfb with
// no tray host: its title, its menus and tool bars, its panes where the
// settings put them, seen on a screenshot; the program runs on until the
// test stops it. Its shortcut Ctrl+S right after a start, and its File menu
// going on and off line in place of the tray's.
#include "canvas/cGraphicsTools.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVProfile.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace std::chrono_literals;
using yvtest::PluginSet;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

TEST(FrameProgram, TheWindowShowsItsPanesWhereTheSettingsPutThem) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  yvtest::WriteSettings(run, [](const CYVRegistry& registry) {
    registry.SetDWord("", "bHideIntro", 1);
    registry.SetDWord("MainFrame", "left", 20);
    registry.SetDWord("MainFrame", "top", 20);
    registry.SetDWord("MainFrame", "right", 1220);
    registry.SetDWord("MainFrame", "bottom", 780);  // within the 1280x800 screen
    registry.SetDWord("MainFrame", "LeftWidth", 240);
    registry.SetDWord("MainFrame", "MapHeight", 320);
    registry.SetDWord("InfoMap", "Color", cGraphicsTools::rgbToWord(0, 255, 0));
  });
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  const std::string window = run.FindWindow("Yolvane Community V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs");
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();

  // The first paints may come a little after the window.
  QImage shot;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::this_thread::sleep_for(100ms);
    const std::string path = run.Screenshot(window, "frame-program");
    if (path.empty() || !shot.load(QString::fromStdString(path))) continue;
    if (shot.width() == 1200 && At(shot, 600, 250) == qRgb(0, 255, 0)) break;
  }
  ASSERT_EQ(shot.size(), QSize(1200, 760));
  // No window manager here: the window keeps the settings' rectangle. Down
  // the left: the tree pane, then the properties pane, in the pane grey; the
  // map in its colour to their right, from the left width on; the console
  // in black at the bottom (its setting's default is on). The properties
  // pane shows the root's card, in the card's lighter grey.
  const QRgb grey = qRgb(192, 192, 192);
  EXPECT_EQ(At(shot, 120, 200), grey);
  EXPECT_EQ(At(shot, 120, 500), qRgb(210, 210, 210));
  EXPECT_EQ(At(shot, 600, 250), qRgb(0, 255, 0));
  EXPECT_EQ(At(shot, 230, 250), grey);
  EXPECT_EQ(At(shot, 252, 250), qRgb(0, 255, 0));
  EXPECT_EQ(At(shot, 600, 690), qRgb(0, 0, 0));
  EXPECT_GT(run.ColourCount(run.ArtefactsDir() + "/frame-program.png"), 20);  // menus, icons, text

  // No tray host: the program runs on, and ends at the test's signal.
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

// A base large enough for its load to last: documents of a few words each
// under a handful of categories.
bool WriteLargeBase(const std::string& path, int documents) {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  std::vector<CYVCenterOfInterest*> categories;
  for (int c = 0; c < 10; ++c) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = "Cat\xE9gorie " + std::to_string(c);
    base.AddItem(category);
    root->SonAttach(category, false);
    categories.push_back(category);
  }
  for (int d = 0; d < documents; ++d) {
    auto* document = new CYVDocument(&base);
    document->m_strName = "Page " + std::to_string(d);
    document->SetURL(("www.exemple.fr/page" + std::to_string(d) + ".html").c_str());
    for (int w = 0; w < 20; ++w)
      document->m_pProfile->m_map.SetAt(base.m_trie.AddWord(("mot" + std::to_string((d * 7 + w * 13) % 5000)).c_str()), 3);
    base.AddItem(document);
    categories[static_cast<std::size_t>(d % 10)]->SonAttach(document, false);
  }
  base.m_bBackup = false;
  return base.Save(path, false) == 1;
}

TEST(FrameProgram, TheLoadWindowShowsTheLoadersLinesAndProgressWhileALargeBaseLoadsAtStartUp) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.Home() + "/grande.yvs";
  ASSERT_TRUE(WriteLargeBase(base, 15000));
  yvtest::WriteSettings(run, [&base](const CYVRegistry& registry) {
    registry.SetDWord("", "bHideIntro", 1);
    registry.SetString("", "Current Base", base);
  });
  ASSERT_TRUE(run.Start({kProgram}));
  const std::string window = run.FindWindow("Load a Database");
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  // While the base loads: a part of the bar filled, and lines in the list
  // below it (dark text on its white). A fast machine loads the base in less
  // time than a few screenshots take, so the program is held still while
  // each is taken (the server keeps what it last painted) and runs on a
  // little between them.
  bool seen = false;
  for (int attempt = 0; attempt < 400 && !seen; ++attempt) {
    ::kill(run.ProgramPid(), SIGSTOP);
    const std::string path = run.Screenshot(window, "load-window-start-up");
    ::kill(run.ProgramPid(), SIGCONT);
    std::this_thread::sleep_for(20ms);
    QImage shot;
    if (path.empty() || !shot.load(QString::fromStdString(path))) break;  // the window went: the load ended
    // The path row, the bar, then the list down to the buttons.
    const QRect list(15, shot.height() * 22 / 100, shot.width() - 45, shot.height() * 50 / 100);
    int dark = 0, white = 0, highlight = 0;
    for (int y = list.top(); y < list.bottom(); ++y)
      for (int x = list.left(); x < list.right(); ++x) {
        dark += qGray(At(shot, x, y)) < 100 ? 1 : 0;
        white += qGray(At(shot, x, y)) > 240 ? 1 : 0;
      }
    // The filled part of the bar, in the style's blue.
    for (int y = 0; y < shot.height() * 22 / 100; ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = At(shot, x, y);
        highlight += qBlue(p) > 150 && qBlue(p) - qRed(p) > 80 ? 1 : 0;
      }
    // Mostly white: the list itself, not what lay there before the window's first paint.
    seen = dark > 50 && white > list.width() * list.height() / 2 && highlight > 50;
  }
  EXPECT_TRUE(seen) << "no screenshot showed the load's lines and progress";
  const std::string frame = run.FindWindow("Yolvane Community V2.3 : " + base, std::chrono::seconds(120));
  EXPECT_FALSE(frame.empty()) << run.ProgramStderr();
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

/// xdotool with these arguments; true when it succeeded.
bool Xdo(ProgramRun& run, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return run.Run(args, 10s).exitCode == 0;
}

TEST(FrameProgram, CtrlSSavesTheLastBaseReopenedAtAnOrdinaryStart) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  options.windowManager = true;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.Root() + "/derniere.yvs";
  {
    CYVWorkSpace written;
    written.Load("/nonexistent/none.yvs");
    ASSERT_EQ(written.Save(base, false), 1);
  }
  yvtest::WriteSettings(run, [&base](const CYVRegistry& registry) {
    registry.SetDWord("", "bHideIntro", 1);
    registry.SetString("", "Current Base", base);
  });
  // No file on the command line: the last base, reopened after the frame
  // and its menus were made.
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  const std::string window = run.FindWindow("Yolvane Community V2.3 : " + base);
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  struct stat before {};
  ASSERT_EQ(::stat(base.c_str(), &before), 0);
  // The File menu never opened: Ctrl+S writes the base (to a new file
  // renamed over it).
  run.Focus(window);
  ASSERT_TRUE(Xdo(run, {"key", "ctrl+s"}));
  struct stat after = before;
  for (int i = 0; i < 100 && after.st_ino == before.st_ino; ++i) {
    std::this_thread::sleep_for(100ms);
    ::stat(base.c_str(), &after);
  }
  EXPECT_NE(after.st_ino, before.st_ino) << "saved";
  EXPECT_FALSE(run.Screenshot(window, "frame-program-saved").empty());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST(FrameProgram, WithoutANotificationAreaTheFileMenuGoesOnAndOffLine) {
  PluginSet plugins(PluginSet::All());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  options.keyring = true;
  options.windowManager = true;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  // A registered user whose password is remembered: on line at start.
  ASSERT_EQ(run.Run({YV_SECRET_PROBE, "save", "pw"}).out, "saved 1\n");
  yvtest::HideIntro(run);
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  const std::string window =
      run.FindWindow("Yolvane Community V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs");
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  auto logged = [&plugins](const std::string& prefix, std::size_t count) {
    for (int i = 0; i < 100 && plugins.Log(prefix).size() < count; ++i) std::this_thread::sleep_for(100ms);
    return plugins.Log(prefix).size() >= count;
  };
  ASSERT_TRUE(logged("YVPeerSeek fGoOnline", 1));
  // The program is free again once its wait for the server is over: a call
  // of its automation object is answered only then.
  auto idle = [&run] {
    return run.Run({"dbus-send", "--session", "--print-reply", "--dest=Yolvane.Application", "/Application",
                    "Yolvane.Application.GetVisible"},
                   30s)
               .exitCode == 0;
  };
  // Fichier, then down past the disabled entries (Ouvrir, Enregistrer, then
  // "Passer Offline"); Return runs it.
  auto toggle = [&](const std::string& shot) {
    run.Focus(window);
    const int before = run.ShownWindows();
    Xdo(run, {"key", "alt+f"});
    for (int i = 0; i < 100 && run.ShownWindows() <= before; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_GT(run.ShownWindows(), before) << "the menu open";
    Xdo(run, {"key", "Down", "Down"});
    std::this_thread::sleep_for(300ms);  // painted
    EXPECT_FALSE(run.Screenshot("root", shot).empty());
    Xdo(run, {"key", "Return"});
  };
  ASSERT_TRUE(idle());
  toggle("frame-program-go-offline");
  EXPECT_TRUE(logged("YVPeerSeek fGoOffline", 1)) << run.ProgramStderr();
  EXPECT_TRUE(logged("YVPeerSeek fAsleep", 1));
  ASSERT_TRUE(idle());
  toggle("frame-program-go-online");
  EXPECT_TRUE(logged("YVPeerSeek fConnectP2Pnetwork", 2)) << run.ProgramStderr();
  ASSERT_TRUE(idle());
  EXPECT_EQ(plugins.Log("YVPeerSeek fGoOnline").size(), 2u);
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

}  // namespace

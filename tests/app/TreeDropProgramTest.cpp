// Files dragged from a file manager onto the installed program's workspace
// tree, under Xvfb: on the lower part of a row they are filed under that
// row, the row's drop mark goes with the drop, and below the last row the
// drag is refused, so that the file manager is never told they moved. A
// file: entry dragged from a web page is not read.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/support/JoinedThread.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Joined = yvtest::JoinedThread;
using yvtest::PluginSet;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

QRgb At(const QImage& image, int x, int y) {
  return image.pixel(x, y) | 0xFF000000u;
}

/// The tree pane's part of the window: the left column, above the
/// properties pane.
constexpr int kTreeRight = 290;
constexpr int kTreeTop = 90;
constexpr int kTreeBottom = 300;

/// The category swatches the tree draws at its rows' left edge (black for
/// these categories, ten lines high), top to bottom: the first and last line
/// of each, and the column where they start.
struct Swatches {
  std::vector<std::pair<int, int>> lines;
  int left = -1;
};
Swatches FindSwatches(const QImage& shot) {
  Swatches found;
  for (int x = 2; x < 30 && found.lines.empty(); ++x) {
    for (int y = kTreeTop; y < kTreeBottom;) {
      int end = y;
      while (end < kTreeBottom && At(shot, x, end) == qRgb(0, 0, 0)) ++end;
      if (end - y >= 8 && end - y <= 12) found.lines.emplace_back(y, end - 1);
      y = end + 1;
    }
    if (!found.lines.empty()) found.left = x;
  }
  return found;
}

/// The middle line of the tree's first row (the root's label), or -1.
int FirstRowMiddle(const QImage& shot) {
  int first = -1, last = -1;
  for (int y = kTreeTop; y < kTreeBottom; ++y) {
    bool text = false;
    for (int x = 50; x < kTreeRight && !text; ++x) text = qGray(At(shot, x, y)) < 60;
    if (text && first < 0) first = y;
    if (text) last = y;
    if (!text && first >= 0) break;
  }
  return first < 0 ? -1 : (first + last) / 2;
}

class TreeDrop : public ::testing::Test {
 protected:
  bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return m_run->Run(args, 10s).exitCode == 0;
  }
  QPoint Corner(const std::string& window) {
    const std::string geometry = m_run->Run({"xdotool", "getwindowgeometry", window}, 10s).out;
    std::smatch where;
    if (!std::regex_search(geometry, where, std::regex(R"(Position: (\d+),(\d+))"))) return {-1, -1};
    return {std::stoi(where[1]), std::stoi(where[2])};
  }
  QImage Shoot(const std::string& window, const std::string& name,
               const std::function<bool(const QImage&)>& ready = [](const QImage&) { return true; }) {
    QImage shot;
    for (int attempt = 0; attempt < 60; ++attempt) {
      std::this_thread::sleep_for(150ms);
      const std::string path = m_run->Screenshot(window, name);
      if (!path.empty() && shot.load(QString::fromStdString(path)) && ready(shot)) break;
    }
    return shot;
  }

  /// Drags the files from a file manager's window to the point of the
  /// program's window, and lets go once the program accepted the drag, or
  /// after a while when it refuses it. What the source was told: "copy",
  /// "move" or "ignore".
  std::string DragFiles(const std::vector<std::string>& files, const std::string& target, const QPoint& to,
                        const std::string& name, const std::string& html = "") {
    const std::string served = m_run->WorkDir() + "/" + name;
    std::vector<std::string> argv = {YV_DRAG_SOURCE, "--served", served};
    for (const std::string& file : files) argv.insert(argv.end(), {"--url", "file://" + file});
    if (!html.empty()) argv.insert(argv.end(), {"--html", html});
    ProgramRun* run = m_run.get();
    const Joined source([run, argv] { run->Run(argv, 90s); },
                        [run, served] {
                          // The source ends by itself once the drop is done with.
                          for (int i = 0; i < 300 && !std::filesystem::exists(served + ".finished"); ++i)
                            std::this_thread::sleep_for(100ms);
                        });
    const std::string window = m_run->FindWindow("yvdragsource", 20s);
    EXPECT_FALSE(window.empty());
    const QPoint from = Corner(window) + QPoint(80, 50), end = Corner(target) + to;
    EXPECT_TRUE(Xdo({"mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
      const QPoint at = from + (end - from) * step / 10;
      std::this_thread::sleep_for(60ms);
      EXPECT_TRUE(Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())}));
    }
    // The answer comes with a move: the pointer stirs a pixel at a time.
    for (int i = 0; i < 40 && !std::filesystem::exists(served + ".accepted"); ++i) {
      std::this_thread::sleep_for(100ms);
      const QPoint at = end + QPoint(i % 2, 0);
      Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
    }
    m_run->Screenshot("root", name + "-over");
    EXPECT_TRUE(Xdo({"mouseup", "1"}));
    for (int i = 0; i < 300 && !std::filesystem::exists(served + ".finished"); ++i) std::this_thread::sleep_for(100ms);
    std::string told = ReadFile(served + ".dropped");
    if (!told.empty() && told.back() == '\n') told.pop_back();
    return told;
  }

  std::unique_ptr<ProgramRun> m_run;
};

TEST_F(TreeDrop, FilesFileUnderTheRowUnderThePointerAndNothingIsTakenFromAPageOrBelowTheLastRow) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  m_run = std::make_unique<ProgramRun>(options);
  ASSERT_TRUE(m_run->Ready()) << m_run->Error();
  // The root and two black categories.
  const std::string base = m_run->Root() + "/langages.yvs";
  {
    CYVWorkSpace written;
    written.Load("/nonexistent/none.yvs");
    // The tree shows a node's last son first: Python, then Rust.
    for (const char* name : {"Rust", "Python"}) {
      auto* category = new CYVCenterOfInterest(&written);
      category->m_strName = name;
      written.AddItem(category);
      category->m_color = {0, 0, 0};
      written.m_pRoot->SonAttach(category, false);
    }
    ASSERT_EQ(written.Save(base, false), 1);
  }
  yvtest::WriteSettings(*m_run, [&base](const CYVRegistry& registry) {
    registry.SetDWord("", "bHideIntro", 1);
    registry.SetString("", "Current Base", base);
    registry.SetDWord("MainFrame", "LeftWidth", 300);
    // Clear of the drag source's window, in the screen's top left corner.
    registry.SetDWord("MainFrame", "left", 200);
    registry.SetDWord("MainFrame", "top", 150);
    registry.SetDWord("MainFrame", "right", 1270);
    registry.SetDWord("MainFrame", "bottom", 790);
  });
  const std::string notes = m_run->WorkDir() + "/notes.txt", lost1 = m_run->WorkDir() + "/a.txt",
                    lost2 = m_run->WorkDir() + "/b.txt";
  std::ofstream(notes) << "interpreter indentation generators\n";
  std::ofstream(lost1) << "perdu un\n";
  std::ofstream(lost2) << "perdu deux\n";
  ASSERT_TRUE(m_run->Start({kProgram}));
  ASSERT_TRUE(m_run->WaitUntilCatching(SIGTERM)) << m_run->ProgramStderr();
  const std::string window = m_run->FindWindow("Yolvane Community V2.3 : " + base);
  ASSERT_FALSE(window.empty()) << m_run->ProgramStderr();

  // The root opened by its arrow, then the rows of its two sons, found by
  // their swatches: Python, then Rust.
  QImage shot = Shoot(window, "tree-drop-start", [](const QImage& s) { return FirstRowMiddle(s) > 0; });
  const int rootMiddle = FirstRowMiddle(shot);
  ASSERT_GT(rootMiddle, 0) << "the tree shows its root";
  const QPoint corner = Corner(window);
  // A click on its arrow (a click on the label of the current item would
  // start its renaming).
  std::this_thread::sleep_for(1s);  // the start-up's last refresh of the views
  for (int attempt = 0; attempt < 5 && FindSwatches(shot).lines.size() != 2; ++attempt) {
    EXPECT_TRUE(Xdo({"mousemove", std::to_string(corner.x() + 15), std::to_string(corner.y() + rootMiddle + attempt % 2)}));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Xdo({"click", "1"}));
    shot = Shoot(window, "tree-drop-open", [](const QImage& s) { return FindSwatches(s).lines.size() == 2; });
  }
  if (FindSwatches(shot).lines.size() != 2) m_run->Screenshot("root", "tree-drop-not-open");
  const Swatches swatches = FindSwatches(shot);
  ASSERT_EQ(swatches.lines.size(), 2u) << "the root's two sons";
  const auto [pythonTop, pythonBottom] = swatches.lines[0];
  const auto [rustTop, rustBottom] = swatches.lines[1];
  // The swatch fills its row but three lines at each end.
  const int rowHeight = rustTop - pythonTop;
  const int x = swatches.left + 60;
  const int pythonLower = pythonBottom + 2;  // the row's last lines, well below its middle
  ASSERT_GT(pythonLower - (pythonTop - 3), rowHeight / 2);

  // On the lower part of Python's row: filed under Python, and the mark is
  // gone once the drop is done.
  EXPECT_NE(DragFiles({notes}, window, QPoint(x, pythonLower), "tree-drop-python"), "ignore");
  const QImage after = Shoot(window, "tree-drop-after", [&](const QImage& s) { return At(s, x, pythonLower) != qRgb(255, 255, 255); });
  EXPECT_NE(At(after, x, pythonLower), qRgb(255, 255, 255)) << "the drop mark stays";

  // The same kind of entry dragged from a web page (its markup comes with
  // it): the page chose it, so it is not read, and the console says so.
  const std::string secret = m_run->Home() + "/secret.txt";
  std::ofstream(secret) << "motdepasse confidentiel\n";
  DragFiles({secret}, window, QPoint(x, pythonLower), "tree-drop-from-page",
            "<a href=\"file://" + secret + "\">lien</a>");
  Shoot(window, "tree-drop-from-page-told", [](const QImage&) { return true; });

  // Below the last row: refused, the source told nothing moved.
  EXPECT_EQ(DragFiles({lost1, lost2}, window, QPoint(x, rustBottom + 3 + rowHeight), "tree-drop-below"), "ignore");

  // Saved (Ctrl+S) once the worker filed the file: only notes.txt, under Python.
  std::vector<std::string> underPython, underRust;
  std::size_t documents = 0;
  for (int attempt = 0; attempt < 30 && underPython.empty(); ++attempt) {
    struct stat before {};
    ::stat(base.c_str(), &before);
    EXPECT_TRUE(Xdo({"windowfocus", "--sync", window}));
    EXPECT_TRUE(Xdo({"key", "ctrl+s"}));
    struct stat now = before;
    for (int i = 0; i < 50 && now.st_ino == before.st_ino; ++i) {
      std::this_thread::sleep_for(100ms);
      ::stat(base.c_str(), &now);
    }
    CYVWorkSpace saved;
    ASSERT_EQ(saved.Load(base), 1);
    documents = saved.m_arDocuments.size();
    for (CYVCenterOfInterest* c : saved.m_arCategories)
      for (CYVItem* son : c->m_lstSons) {
        if (son->m_nType != YVITEM_DOCUMENT) continue;
        const std::string url = static_cast<CYVDocument*>(son)->m_strURL;
        if (c->m_strName == "Python") underPython.push_back(url);
        if (c->m_strName == "Rust") underRust.push_back(url);
      }
    if (underPython.empty()) std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(underPython, std::vector<std::string>{notes});
  EXPECT_TRUE(underRust.empty());
  EXPECT_EQ(documents, 1u) << "neither the page's file nor those dropped below the last row were filed";
  Shoot(window, "tree-drop-end");
  EXPECT_EQ(m_run->Stop(), 0) << m_run->ProgramStderr();
}

}  // namespace

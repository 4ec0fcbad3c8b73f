// The installed program's panes as a user meets them, under Xvfb: a base
// given on the command line, a click on the Documents type button and one
// on a category row, a category dragged on the map, an address indexed
// from the document-index sheet, and one typed there with Enter that is an
// image, each seen on a screenshot.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/PluginSet.h"
#include "tests/app/ProgramSettings.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;
using yvtest::PluginSet;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kYellow = qRgb(255, 255, 150);

QRgb At(const QImage& image, int x, int y) {
  return image.pixel(x, y) | 0xFF000000u;
}

/// The base of the run: the root (open in the tree) with two categories,
/// each with a document.
void WriteBase(const std::string& path) {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  root->m_bExpanded = 1;
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  int n = 0;
  for (const char* name : {"Sport", "Musique"}) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = name;
    base.AddItem(category);
    category->m_color = {200, 40, 40};  // after the base scored it
    root->SonAttach(category, true);
    auto* document = new CYVDocument(&base);
    document->m_strName = std::string("Page ") + name;
    document->SetURL(("http://www.example.org/" + std::to_string(++n)).c_str());
    document->m_nDocType = YVDOC_HTML;
    base.AddItem(document);
    category->SonAttach(document, true);
  }
  ASSERT_EQ(base.Save(path, false), 1);
}

/// A screenshot once the test says it looks ready (the paints may come a
/// little after the window).
QImage Shoot(ProgramRun& run, const std::string& window, const std::string& name,
             const std::function<bool(const QImage&)>& ready) {
  QImage shot;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::this_thread::sleep_for(100ms);
    const std::string path = run.Screenshot(window, name);
    if (!path.empty() && shot.load(QString::fromStdString(path)) && ready(shot)) break;
  }
  return shot;
}

bool HasColour(const QImage& image, const QRect& area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (At(image, x, y) == colour) return true;
  return false;
}

/// The installed program started on the base, the notice seen and the main
/// window from (20, 20) to (right, bottom), with the test's own settings;
/// its main window, or empty.
std::string StartOn(ProgramRun& run, const std::string& base, int right, int bottom,
                    const std::function<void(const CYVRegistry&)>& more = {}) {
  yvtest::WriteSettings(run, [&](const CYVRegistry& registry) {
    registry.SetDWord("", "bHideIntro", 1);
    registry.SetDWord("MainFrame", "left", 20);
    registry.SetDWord("MainFrame", "top", 20);
    registry.SetDWord("MainFrame", "right", right);
    registry.SetDWord("MainFrame", "bottom", bottom);
    if (more) more(registry);
  });
  if (!run.Start({kProgram, base}) || !run.WaitUntilCatching(SIGTERM)) return "";
  return run.FindWindow("Yolvane Community V2.3 : " + base);
}

/// xdotool with these arguments; true when it succeeded.
bool Xdo(ProgramRun& run, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return run.Run(args, 10s).exitCode == 0;
}

/// The window's top left corner on the screen; (-1, -1) when unknown.
QPoint ScreenPosition(ProgramRun& run, const std::string& window) {
  const std::string geometry = run.Run({"xdotool", "getwindowgeometry", window}, 10s).out;
  std::smatch where;
  if (!std::regex_search(geometry, where, std::regex(R"(Position: (\d+),(\d+))"))) return {-1, -1};
  return {std::stoi(where[1]), std::stoi(where[2])};
}

TEST(ViewsProgram, TheTypeButtonShowsItsListAndAClickedCategoryIsMarkedInTheTree) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.WorkDir() + "/base.yvs";
  WriteBase(base);
  const std::string window = StartOn(run, base, 1220, 780, [](const CYVRegistry& registry) {
    registry.SetDWord("MainFrame", "LeftWidth", 240);
    registry.SetDWord("MainFrame", "MapHeight", 200);
    registry.SetDWord("InfoMap", "Color", 0x07E0);  // green: the map is easy to find
  });
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  const int mapX = 700;  // right of the left panes, in the map's column
  QImage shot = Shoot(run, window, "views-program-start", [&](const QImage& s) {
    return s.width() > mapX && HasColour(s, QRect(mapX, 0, 1, s.height()), kGreen);
  });
  ASSERT_EQ(shot.size(), QSize(1200, 760));

  // The map's rectangle; the type buttons above it, the lists below.
  int mapTop = -1, mapBottom = -1, mapLeft = mapX;
  for (int y = 0; y < shot.height(); ++y)
    if (At(shot, mapX, y) == kGreen) {
      if (mapTop < 0) mapTop = y;
      mapBottom = y;
    }
  ASSERT_GT(mapTop, 30);
  // The first green pixel of the map's top row (the grid's lines cross the map).
  for (mapLeft = 0; mapLeft < mapX && At(shot, mapLeft, mapTop + 3) != kGreen;) ++mapLeft;
  const int barWidth = 1200 - mapLeft;
  // Three buttons without the peer plug-in; Documents, the second, pressed
  // (dark) while its list is off; Categories raised.
  const QPoint documents(mapLeft + barWidth / 3 + 3, mapTop - 12);
  const QPoint categories(mapLeft + 3, mapTop - 12);
  EXPECT_EQ(At(shot, documents.x(), documents.y()), qRgb(0, 0, 0));
  EXPECT_NE(At(shot, categories.x(), categories.y()), qRgb(0, 0, 0));
  // The console, black, at the bottom.
  EXPECT_TRUE(HasColour(shot, QRect(600, 700, 1, 40), qRgb(0, 0, 0)));
  // Nothing marked in the tree yet.
  EXPECT_FALSE(HasColour(shot, QRect(5, mapTop - 40, mapLeft - 20, 300), kYellow));

  const QPoint position = ScreenPosition(run, window);
  ASSERT_GE(position.x(), 0);
  const int screenX = position.x(), screenY = position.y();
  auto click = [&](const QPoint& point) {
    return run.Run({"xdotool", "mousemove", "--sync", std::to_string(screenX + point.x()),
                    std::to_string(screenY + point.y()), "click", "1"},
                   10s)
               .exitCode == 0;
  };

  // The Documents button: raised, and its list joins the categories'.
  ASSERT_TRUE(click(documents + QPoint(20, 0)));
  shot = Shoot(run, window, "views-program-documents",
               [&](const QImage& s) { return At(s, documents.x(), documents.y()) != qRgb(0, 0, 0); });
  EXPECT_NE(At(shot, documents.x(), documents.y()), qRgb(0, 0, 0));
  // Two lists share the pane now: a second header halfway down.
  const int listsTop = mapBottom + 8, listsBottom = 700;
  const QRgb header = At(shot, mapLeft + 100, listsTop + 4);
  int headers = 0;
  for (int y = listsTop; y < listsBottom; ++y)
    if (At(shot, mapLeft + 100, y) == header && At(shot, mapLeft + 100, y - 1) != header) ++headers;
  EXPECT_EQ(headers, 2);

  // The root opened in the tree by a double click on its label, the first
  // dark pixel of the tree pane's first row.
  QPoint rootLabel(-1, -1);
  for (int y = mapTop - 30; y < mapTop + 10 && rootLabel.x() < 0; ++y)
    for (int x = 40; x < mapLeft - 20 && rootLabel.x() < 0; ++x)
      if (qGray(At(shot, x, y)) < 64) rootLabel = QPoint(x + 4, y + 3);
  ASSERT_GE(rootLabel.x(), 0);
  ASSERT_EQ(run.Run({"xdotool", "mousemove", "--sync", std::to_string(screenX + rootLabel.x()),
                     std::to_string(screenY + rootLabel.y()), "click", "--repeat", "2", "--delay", "80", "1"},
                    10s)
                .exitCode,
            0);
  shot = Shoot(run, window, "views-program-tree", [&](const QImage& s) {
    int dark = 0;  // the sons' labels below the root's
    for (int x = 40; x < mapLeft - 20; ++x) dark += qGray(At(s, x, rootLabel.y() + 20)) < 64 ? 1 : 0;
    return dark > 0;
  });

  // The first category row (column "# catégories", past the header): the
  // row and the category's node in the tree turn light yellow.
  int row = listsTop + 4;
  while (row < listsBottom && At(shot, mapLeft + barWidth / 5 + 40, row) != qRgb(192, 192, 192)) ++row;
  ASSERT_LT(row, listsBottom);
  ASSERT_TRUE(click(QPoint(mapLeft + barWidth / 5 + 40, row + 6)));
  shot = Shoot(run, window, "views-program-category",
               [&](const QImage& s) { return HasColour(s, QRect(5, mapTop - 40, mapLeft - 20, 300), kYellow); });
  EXPECT_TRUE(HasColour(shot, QRect(5, mapTop - 40, mapLeft - 20, 300), kYellow));
  EXPECT_TRUE(HasColour(shot, QRect(mapLeft + 10, row, barWidth - 20, 12), kYellow));

  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

}  // namespace

namespace {

/// A base whose categories lie on the line y = 0, so that the start-up's
/// zoom onto the root keeps the scale: Sport at (-150, 0), Musique at (150, 0),
/// sharing no word.
void WriteMapBase(const std::string& path) {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  for (auto [name, x, word] : {std::tuple{"Sport", -150.0f, "ballon"}, {"Musique", 150.0f, "piano"}}) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = name;
    base.AddItem(category);
    root->SonAttach(category, true);
    category->m_color = {0, 0, 255};
    category->m_fX = x;
    category->CreateProfileFromWords({word}, {50.0f});
  }
  ASSERT_EQ(base.Save(path, false), 1);
}

/// A node's blue disc at half strength over the green background.
bool Teal(QRgb c) { return qRed(c) < 40 && qGreen(c) > 90 && qBlue(c) > 90; }
bool PureGreen(QRgb c) { return (c | 0xFF000000u) == kGreen; }

}  // namespace

TEST(ViewsProgram, ACategoryDraggedOnTheMapMovesAndTheWheelZoomsTheGrid) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.WorkDir() + "/map.yvs";
  WriteMapBase(base);
  const std::string window = StartOn(run, base, 1220, 780, [](const CYVRegistry& registry) {
    registry.SetDWord("MainFrame", "LeftWidth", 240);
    registry.SetDWord("MainFrame", "MapHeight", 400);
    registry.SetDWord("InfoMap", "Color", 0x07E0);
  });
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();

  // The map's rectangle: the green pixels' bounds; positions are relative to its centre, y upward.
  QRect map;
  auto findMap = [&](const QImage& s) {
    // Rows and columns mostly green: the console's green text is not the map.
    std::vector<int> rows(static_cast<std::size_t>(s.height())), columns(static_cast<std::size_t>(s.width()));
    for (int y = 0; y < s.height(); ++y)
      for (int x = 0; x < s.width(); ++x)
        if (PureGreen(s.pixel(x, y))) ++rows[static_cast<std::size_t>(y)], ++columns[static_cast<std::size_t>(x)];
    int left = s.width(), right = -1, top = s.height(), bottom = -1;
    for (int y = 0; y < s.height(); ++y)
      if (rows[static_cast<std::size_t>(y)] > 300) top = std::min(top, y), bottom = std::max(bottom, y);
    for (int x = 0; x < s.width(); ++x)
      if (columns[static_cast<std::size_t>(x)] > 150) left = std::min(left, x), right = std::max(right, x);
    map = QRect(QPoint(left, top), QPoint(right, bottom));
    return right - left > 400 && bottom - top > 200;
  };
  auto at = [&](const QImage& s, int x, int y) { return s.pixel(map.left() + map.width() / 2 + x, map.top() + map.height() / 2 - y); };
  // A node's disc: its ring of teal around the icon, within 12 pixels of its place.
  auto node = [&](const QImage& s, int x, int y) {
    int teal = 0;
    for (int dy = -12; dy <= 12; ++dy)
      for (int dx = -12; dx <= 12; ++dx) teal += Teal(at(s, x + dx, y + dy)) ? 1 : 0;
    return teal > 20;
  };
  QImage shot = Shoot(run, window, "views-map-start", [&](const QImage& s) { return findMap(s) && node(s, -150, 0); });
  ASSERT_TRUE(node(shot, -150, 0)) << "Sport's disc at (-150, 0)";
  EXPECT_FALSE(node(shot, -120, 0));
  EXPECT_FALSE(PureGreen(at(shot, 100, -70))) << "a grid line every 100 pixels";
  EXPECT_TRUE(PureGreen(at(shot, 110, -70)));

  const QPoint position = ScreenPosition(run, window);
  ASSERT_GE(position.x(), 0);
  const int screenX = position.x() + map.left() + map.width() / 2;
  const int screenY = position.y() + map.top() + map.height() / 2;
  auto screen = [&](int x, int y) { return std::vector<std::string>{std::to_string(screenX + x), std::to_string(screenY - y)}; };
  auto xdo = [&](const std::vector<std::string>& args) { return Xdo(run, args); };
  // The pointer takes a node where it is drawn: over Sport's centre it
  // hovers it, and the other category gets the box of Sport's words, with
  // an empty bar as they share none.
  std::vector<std::string> hover = {"mousemove", "--sync"};
  for (const std::string& s : screen(-150, 0)) hover.push_back(s);
  ASSERT_TRUE(xdo(hover));
  // The box's left column, 10 pixels left of Musique and below its label.
  auto box = [&](const QImage& s) {
    return At(s, map.left() + map.width() / 2 + 140, map.top() + map.height() / 2 + 26);
  };
  ASSERT_TRUE(PureGreen(box(shot))) << "no box before";
  shot = Shoot(run, window, "views-map-hover", [&](const QImage& s) { return !PureGreen(box(s)); });
  EXPECT_FALSE(PureGreen(box(shot))) << "a box below Musique";
  // It goes down there (the pointer stays: a move to where it is would
  // wait for a motion that never comes) and moves it.
  ASSERT_TRUE(xdo({"mousedown", "1"}));
  for (int dx = 5; dx <= 30; dx += 5) {
    std::vector<std::string> move = {"mousemove", "--sync"};
    for (const std::string& s : screen(-150 + dx, 0)) move.push_back(s);
    ASSERT_TRUE(xdo(move));
  }
  ASSERT_TRUE(xdo({"mouseup", "1"}));
  shot = Shoot(run, window, "views-map-moved", [&](const QImage& s) { return node(s, -120, 0); });
  EXPECT_TRUE(node(shot, -120, 0)) << "Sport's disc 30 pixels to the right";
  EXPECT_FALSE(node(shot, -150, 0));

  // One turn of the wheel up over the map: every position and the grid times 1.1.
  std::vector<std::string> wheel = {"mousemove", "--sync"};
  for (const std::string& s : screen(60, -150)) wheel.push_back(s);
  wheel.insert(wheel.end(), {"click", "4"});
  ASSERT_TRUE(xdo(wheel));
  shot = Shoot(run, window, "views-map-zoomed", [&](const QImage& s) { return !PureGreen(at(s, 110, -70)); });
  EXPECT_FALSE(PureGreen(at(shot, 110, -70))) << "the grid 110 pixels apart";
  EXPECT_TRUE(PureGreen(at(shot, 100, -70)));
  EXPECT_FALSE(PureGreen(at(shot, 0, -70))) << "the axis stays at the centre";

  // The move changed the base: closing asks whether to save it, answered "No".
  EXPECT_TRUE(run.Running());
  std::thread answer([&] {
    const std::string box = run.FindWindow("Yolvane Community", 20s);
    if (box.empty()) return;
    std::this_thread::sleep_for(300ms);
    run.Run({"xdotool", "windowactivate", "--sync", box}, 10s);
    run.Run({"xdotool", "windowfocus", "--sync", box}, 10s);
    run.Run({"xdotool", "key", "n"}, 10s);
  });
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
  answer.join();
}

namespace {

/// The addresses of the documents of a saved base.
std::vector<std::string> SavedAddresses(const std::string& path) {
  CYVWorkSpace base;
  std::vector<std::string> addresses;
  if (base.Load(path) != 1) return addresses;
  for (CYVDocument* document : base.m_arDocuments) addresses.push_back(document->m_strURL);
  std::sort(addresses.begin(), addresses.end());
  return addresses;
}

/// The first and last rows of the first run of at least 10 white pixels
/// down the column, from y on; (-1, -1) when there is none.
std::pair<int, int> WhiteRun(const QImage& image, int x, int y) {
  for (; y < image.height(); ++y) {
    int end = y;
    while (end < image.height() && At(image, x, end) == qRgb(255, 255, 255)) ++end;
    if (end - y >= 10) return {y, end - 1};
  }
  return {-1, -1};
}

}  // namespace

TEST(ViewsProgram, ATypedAddressIndexedFromTheSheetIsInTheSavedBase) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply page;
  page.contentType = "text/html";
  page.body = "<html><head><title>Stade</title></head><body>football stade tribune <a href=\"http://" +
              server.Address("/a.html") + "\">a</a> <a href=\"http://" + server.Address("/b.html") +
              "\">b</a></body></html>";
  server.Serve("/page.html", page);
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.WorkDir() + "/base.yvs";
  WriteBase(base);
  const std::string window = StartOn(run, base, 1020, 720);
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  auto xdo = [&](const std::vector<std::string>& args) { return Xdo(run, args); };
  auto keys = [&](const std::string& target, const std::vector<std::string>& pressed) {
    EXPECT_TRUE(xdo({"windowfocus", "--sync", target}));
    for (const std::string& key : pressed) {
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(xdo({"key", key}));
    }
  };

  // Documents, "Indexer de Nouveaux documents".
  std::this_thread::sleep_for(500ms);
  keys(window, {"alt+d", "n"});
  const std::string sheet = run.FindWindow("Indexer de nouveaux documents");
  ASSERT_FALSE(sheet.empty()) << run.ProgramStderr();
  const QPoint corner = ScreenPosition(run, sheet);
  ASSERT_GE(corner.x(), 0);
  auto click = [&](int x, int y) {
    return xdo({"mousemove", "--sync", std::to_string(corner.x() + x), std::to_string(corner.y() + y), "click", "1"});
  };
  QImage shot = Shoot(run, sheet, "index-program-open", [](const QImage& s) { return s.width() > 0; });
  ASSERT_EQ(shot.size(), QSize(520, 420));

  // The third tab, "Document Internet": its page has the address's edit,
  // the only white field across the middle of the sheet.
  ASSERT_TRUE(click(210, 12));
  std::pair<int, int> edit{-1, -1};
  shot = Shoot(run, sheet, "index-program-url-page", [&](const QImage& s) {
    edit = WhiteRun(s, 200, 20);
    return edit.first > 0 && edit.first < 80;
  });
  ASSERT_GT(edit.first, 0) << "no address field on the page";
  const int editY = (edit.first + edit.second) / 2;
  ASSERT_TRUE(click(200, editY));
  const std::string address = "http://" + server.Address("/page.html");
  ASSERT_TRUE(xdo({"type", "--delay", "20", address}));
  // "Ajouter", right of the edit.
  ASSERT_TRUE(click(shot.width() - 52, editY));
  // The row, once its worker ended: the page's profile bar is drawn black
  // where the download's progress was.
  int barY = -1;
  auto blackBar = [&](const QImage& s) {
    for (int y = edit.second + 10; y < s.height() - 40; ++y) {
      int streak = 0, longest = 0;
      for (int x = 0; x < s.width(); ++x) {
        streak = At(s, x, y) == qRgb(0, 0, 0) ? streak + 1 : 0;
        longest = std::max(longest, streak);
      }
      if (longest >= 40) {
        barY = y + 2;
        return true;
      }
    }
    return false;
  };
  shot = Shoot(run, sheet, "index-program-row", blackBar);
  ASSERT_TRUE(blackBar(shot)) << run.ProgramStderr();
  EXPECT_EQ(server.CountFor("/page.html"), 2);  // the check, then the download
  // Its expand button shows the links' rows under it, unticked.
  ASSERT_TRUE(click(12, barY));
  auto linkRows = [&](const QImage& s) {
    for (int y = barY + 12; y < barY + 40; ++y)
      for (int x = 40; x < 300; ++x)
        if (qGray(At(s, x, y)) < 64) return true;
    return false;
  };
  shot = Shoot(run, sheet, "index-program-rows", linkRows);
  EXPECT_TRUE(linkRows(shot));

  // OK, then File, Quitter, and "Oui" to the save question.
  ASSERT_TRUE(click(520 - 240 + 30, 420 - 25 + 10));
  std::this_thread::sleep_for(1s);
  keys(window, {"alt+f", "q"});
  const std::string box = run.FindWindow("Yolvane Community", 20s);
  ASSERT_FALSE(box.empty());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(run.Screenshot(box, "index-program-save-question").empty());
  keys(box, {"o"});  // "&Oui"
  for (int i = 0; i < 100 && run.Running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(run.Running()) << run.ProgramStderr();
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();

  // The page is in the base; its links, left unticked, are not.
  const std::vector<std::string> saved = SavedAddresses(base);
  EXPECT_EQ(saved, (std::vector<std::string>{server.Address("/page.html"), "www.example.org/1", "www.example.org/2"}));
}

TEST(ViewsProgram, EnterInTheSheetsAddressFieldAddsTheRowAndAnImageIsRefusedThere) {
  PluginSet plugins(PluginSet::SearchWithoutPeer());
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply image;
  image.contentType = "image/png";
  image.body = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  server.Serve("/photo.png", image);
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  const std::string base = run.WorkDir() + "/base.yvs";
  WriteBase(base);
  const std::string window = StartOn(run, base, 1020, 720);
  ASSERT_FALSE(window.empty()) << run.ProgramStderr();
  auto xdo = [&](const std::vector<std::string>& args) { return Xdo(run, args); };
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(xdo({"windowfocus", "--sync", window}));
  for (const char* key : {"alt+d", "n"}) {
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(xdo({"key", key}));
  }
  const std::string sheet = run.FindWindow("Indexer de nouveaux documents");
  ASSERT_FALSE(sheet.empty()) << run.ProgramStderr();
  const QPoint corner = ScreenPosition(run, sheet);
  auto click = [&](int x, int y) {
    return xdo({"mousemove", "--sync", std::to_string(corner.x() + x), std::to_string(corner.y() + y), "click", "1"});
  };
  Shoot(run, sheet, "index-enter-open", [](const QImage& s) { return s.width() > 0; });
  ASSERT_TRUE(click(210, 12));  // "Document Internet"
  std::pair<int, int> edit{-1, -1};
  QImage shot = Shoot(run, sheet, "index-enter-page", [&](const QImage& s) {
    edit = WhiteRun(s, 200, 20);
    return edit.first > 0 && edit.first < 80;
  });
  ASSERT_GT(edit.first, 0) << "no address field on the page";
  ASSERT_TRUE(click(200, (edit.first + edit.second) / 2));
  ASSERT_TRUE(xdo({"type", "--delay", "20", "http://" + server.Address("/photo.png")}));
  // Enter adds the row: the sheet stays, and the row says in red that the
  // page is not text once its worker read it.
  ASSERT_TRUE(xdo({"key", "Return"}));
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(run.FindWindow("Indexer de nouveaux documents", 2s).empty()) << "Enter is not the sheet's OK";
  auto red = [&](const QImage& s) { return HasColour(s, QRect(0, edit.second + 2, s.width(), 60), qRgb(170, 0, 0)); };
  shot = Shoot(run, sheet, "index-enter-refused", red);
  EXPECT_TRUE(red(shot)) << "the row says why";

  // OK closes it; File, Quitter, without saving.
  ASSERT_TRUE(click(520 - 240 + 30, 420 - 25 + 10));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(run.FindWindow("Indexer de nouveaux documents", 1s).empty());
  EXPECT_TRUE(xdo({"windowfocus", "--sync", window}));
  for (const char* key : {"alt+f", "q"}) {
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(xdo({"key", key}));
  }
  const std::string box = run.FindWindow("Yolvane Community", 5s);
  if (!box.empty()) {
    EXPECT_TRUE(xdo({"windowfocus", "--sync", box}));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(xdo({"key", "n"}));  // "&Non"
  }
  for (int i = 0; i < 100 && run.Running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
  // The image never entered the base.
  const std::vector<std::string> saved = SavedAddresses(base);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), server.Address("/photo.png")), 0);
}

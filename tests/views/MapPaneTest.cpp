// The map pane as the user sees and drives it: its pixels after a redraw
// (grid, cross-hair, nodes, labels, the shared words' box, the background),
// a graphics library that cannot open, and the mouse: moving, panning, the
// band, clicks, zoom clicks, edge scrolling and double clicks.
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicError.h"
#include "canvas/cGraphicsTools.h"
#include "platform/CYVRegistry.h"
#include "tests/support/ProgramRun.h"
#include "tests/views/ViewsSupport.h"
#include "views/CWndInfoMap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using yvtest::PumpUntil;
using yvtest::ViewsTest;

namespace {

/// A drawing core that cannot open its window.
class FailingCore : public cGDIGraphicCore {
 public:
  void open(QWidget*, int, int, int) override { throw cGraphicError("no display"); }
};

/// A drawing core that counts the pictures it shows, and may take its time
/// over each.
class CountingCore : public cGDIGraphicCore {
 public:
  static int& Shown() {
    static int shown = 0;
    return shown;
  }
  static int& Slowness() {
    static int milliseconds = 0;
    return milliseconds;
  }
  void copyToScreen(cSurface* surface) override {
    ++Shown();
    if (Slowness() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Slowness()));
    cGDIGraphicCore::copyToScreen(surface);
  }
};

class MapPane : public ViewsTest {
 protected:
  void StartMap() {
    StartWith();
    m_app->m_bListCat = m_app->m_bListDoc = m_app->m_bListQry = m_app->m_bListCtc = true;
    Base().m_pRoot->m_strName = "Racine";
    Base().m_pRoot->m_fX = 5000;  // out of the picture unless a test wants it
    Base().m_pSelected = Base().m_pRoot;
    m_map = std::make_unique<CWndInfoMap>(&Host());
    m_map->resize(400, 300);
    m_map->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_map.get()));
    m_map->InitMap();
    ASSERT_TRUE(m_map->m_bDrawing);
  }
  void TearDown() override {
    m_map.reset();
    CWndInfoMap::SetCoreFactory(nullptr);
    ViewsTest::TearDown();
  }

  /// The picture's colour at a map position.
  QColor At(int x, int y) {
    const QImage image = m_map->FrontImage();
    return image.pixelColor(m_map->Model().SurfaceWidth() / 2 + x, image.height() / 2 - y);
  }
  /// Half of c over the background, as a 16-bit surface keeps it.
  static QColor Over(const QColor& c, const QColor& under) {
    return QColor((c.red() + under.red()) / 2, (c.green() + under.green()) / 2, (c.blue() + under.blue()) / 2);
  }
  static bool Near(const QColor& a, const QColor& b, int tolerance = 10) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  }
  QColor Background() const {
    int r = 0, g = 0, b = 0;
    cGraphicsTools::wordToRgb(m_map->m_nBackColor, r, g, b);
    return QColor(r, g, b);
  }
  /// Whether any pixel of the picture's map rectangle (left, top, width, height; y upward) has the colour.
  bool AnyIn(int left, int top, int w, int h, const QColor& colour, int tolerance = 20) {
    for (int x = left; x < left + w; ++x)
      for (int y = top; y > top - h; --y)
        if (Near(At(x, y), colour, tolerance)) return true;
    return false;
  }
  /// The client point where a map position is drawn: the pointer takes a
  /// node there.
  QPoint HitPoint(float x, float y) const {
    return QPoint(static_cast<int>(x) + m_map->width() / 2, m_map->height() / 2 - static_cast<int>(y));
  }
  void Send(QEvent::Type type, Qt::MouseButton button, const QPoint& point, Qt::KeyboardModifiers keys = {}) {
    Mouse(m_map.get(), type, button, point, keys);
  }
  void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers keys = {}, int steps = 6) {
    Send(QEvent::MouseButtonPress, Qt::LeftButton, from, keys);
    for (int i = 1; i <= steps; ++i) {
      const QPoint at = from + (to - from) * i / steps;
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(m_map->mapToGlobal(at)), Qt::NoButton,
                       Qt::LeftButton, keys);
      QApplication::sendEvent(m_map.get(), &move);
    }
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, to, keys);
  }

  std::unique_ptr<CWndInfoMap> m_map;
};

TEST_F(MapPane, TheGridItsAxesAndTheCrossHairAreDrawnOnlyWhileTheGridIsShown) {
  StartMap();
  m_map->Redraw();
  const QColor back = Background();
  EXPECT_TRUE(Near(At(100, 73), Over(QColor(150, 150, 150), back))) << "a grid line";
  EXPECT_TRUE(Near(At(-200, 73), Over(QColor(150, 150, 150), back)));
  EXPECT_TRUE(Near(At(0, 73), Over(QColor(0, 0, 0), back))) << "the vertical axis";
  EXPECT_TRUE(Near(At(73, 0), Over(QColor(0, 0, 0), back))) << "the horizontal axis";
  EXPECT_TRUE(Near(At(1, 30), Over(QColor(120, 120, 120), back))) << "the cross-hair";
  EXPECT_TRUE(Near(At(30, -1), Over(QColor(120, 120, 120), back)));
  EXPECT_TRUE(AnyIn(27, 30, 4, 4, Over(QColor(120, 120, 120), back), 10)) << "the circle of radius 40";
  EXPECT_EQ(At(50, 73), back);
  Grab(m_map.get(), "map-grid");

  m_map->SetGrid(false);
  for (auto [x, y] : {std::pair{100, 73}, {0, 73}, {73, 0}, {1, 30}, {30, -1}}) EXPECT_EQ(At(x, y), back) << x << "," << y;
}

TEST_F(MapPane, NodesInTheCurrentSubtreeShowTheirColourRingAndLabel) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_color = {255, 0, 0};
  sport->m_fX = 60;
  sport->m_fY = 40;
  sport->m_bVisible = 1;
  auto* music = Add<CYVCenterOfInterest>("Musique");
  music->m_color = {0, 0, 255};
  music->m_fX = -80;
  music->m_fY = -60;
  music->m_bVisible = 0;
  m_map->Redraw();
  const QColor back = Background();
  // The disc beside its icon, the ring just outside it, the label below
  // (left of the node: the link to the root leaves it to the right).
  EXPECT_TRUE(Near(At(51, 40), Over(QColor(255, 0, 0), back), 12)) << At(51, 40).name().toStdString();
  EXPECT_TRUE(Near(At(49, 40), QColor(50, 50, 50), 8));
  EXPECT_TRUE(AnyIn(40, 30, 40, 12, QColor(0, 0, 0), 40)) << "the label";
  EXPECT_FALSE(AnyIn(-110, -70, 60, 12, QColor(0, 0, 0), 40)) << "no label without the map-visible flag";

  sport->m_bSelected = 1;
  m_map->Redraw();
  EXPECT_TRUE(Near(At(49, 40), QColor(255, 255, 255), 8)) << "a marked node's ring";
  EXPECT_TRUE(AnyIn(40, 30, 40, 12, QColor(100, 100, 0), 30)) << "a marked node's label";
  EXPECT_FALSE(AnyIn(40, 30, 40, 12, QColor(0, 0, 0), 20));
  Grab(m_map.get(), "map-nodes");

  // Outside the current item's subtree: a grey circle only.
  Base().m_pSelected = music;
  m_map->Redraw();
  EXPECT_EQ(At(51, 40), back);
  EXPECT_TRUE(Near(At(50, 40), QColor(150, 150, 150), 8));

  // A hidden list takes its nodes off the map.
  m_app->m_bListCat = false;
  m_map->Redraw();
  EXPECT_EQ(At(50, 40), back);
}

TEST_F(MapPane, TheSharedWordsBoxShowsTheSharedWordsAndAtACategorySharingNoneTheItemsWords) {
  StartMap();
  CYVTrie& trie = Base().m_trie;
  auto* shares = Add<CYVCenterOfInterest>("Sport");
  shares->m_fX = -100;
  shares->m_fY = 80;
  shares->m_pProfile->m_map.SetAt(trie.AddWord("ballon"), 60);
  shares->m_bVisible = 0;  // no label over the box
  auto* other = Add<CYVCenterOfInterest>("Musique");
  other->m_fX = 100;
  other->m_fY = 80;
  other->m_pProfile->m_map.SetAt(trie.AddWord("piano"), 60);
  other->m_bVisible = 0;
  auto* document = Add<CYVDocument>("Match", shares);
  document->m_fX = 0;
  document->m_fY = -80;
  document->m_pProfile->m_map.SetAt(trie.AddWord("ballon"), 3);
  document->m_pProfile->m_map.SetAt(trie.AddWord("arbitre"), 2);
  // The pointer over the document makes it the hovered item.
  Send(QEvent::MouseMove, Qt::NoButton, HitPoint(0, -80));
  ASSERT_EQ(m_map->Model().m_pHovered, document);
  const QColor back = Background();
  const QColor box = Over(QColor(255, 255, 255), back);
  // The box's top line is 20 below the category and starts 10 left of it;
  // one shared word (the other weighs less than half of it): 11 lines.
  EXPECT_TRUE(Near(At(-108, 60), box, 6)) << At(-108, 60).name().toStdString();
  EXPECT_EQ(At(-108, 62), back);
  EXPECT_TRUE(Near(At(-108, 50), box, 6));
  EXPECT_EQ(At(-108, 49), back);
  EXPECT_TRUE(AnyIn(-100, 60, 40, 11, QColor(0, 0, 0), 60)) << "the shared word";
  // A category that shares no word still gets a box: the item's two words,
  // with empty bars, 21 lines.
  EXPECT_TRUE(Near(At(92, 60), box, 6)) << At(92, 60).name().toStdString();
  EXPECT_TRUE(Near(At(92, 40), box, 6));
  EXPECT_EQ(At(92, 39), back);
  EXPECT_TRUE(AnyIn(100, 60, 40, 11, QColor(0, 0, 0), 60)) << "the first word";
  EXPECT_TRUE(AnyIn(100, 50, 40, 11, QColor(0, 0, 0), 60)) << "the second word";
  Grab(m_map.get(), "map-overlay");
  // The document's label shows while it is hovered.
  EXPECT_EQ(document->m_bVisible, 1);
}

TEST_F(MapPane, TheBackgroundComesFromTheSettings) {
  CYVRegistry().SetDWord("InfoMap", "Color", cGraphicsTools::rgbToWord(0, 0, 248));
  StartWith();
  Show();
  CWndInfoMap* map = Frame().GetInfoMap();
  EXPECT_EQ(map->m_nBackColor, cGraphicsTools::rgbToWord(0, 0, 248));
  const QImage image = map->FrontImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(image.width() / 2 + 55, image.height() / 2 - 33), QColor(0, 0, 255));
}

TEST_F(MapPane, AGraphicsLibraryThatCannotOpenLeavesTheMapBlankAndItsHandlersHarmless) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_fX = 50;
  CWndInfoMap::SetCoreFactory([] { return new FailingCore(); });
  m_map->InitMap();
  EXPECT_EQ(m_map->m_bDrawing, 0);
  EXPECT_TRUE(m_map->FrontImage().isNull());
  m_map->Redraw();
  m_map->OnMouseWheel(Qt::NoModifier, 120, QPoint());
  Drag(HitPoint(50, 0), HitPoint(80, 0));
  Send(QEvent::MouseButtonPress, Qt::RightButton, QPoint(10, 10), Qt::ShiftModifier);
  m_map->OnEdgeTimer();
  m_map->resize(420, 310);
  EXPECT_EQ(m_map->m_bDrawing, 0);
  EXPECT_FLOAT_EQ(sport->m_fX, 50) << "the buttons do nothing without the graphics";
  EXPECT_EQ(m_map->Model().m_nDragState, CInfoMapModel::kDragIdle);
  const QImage blank = m_map->grab().toImage();
  EXPECT_EQ(blank.pixelColor(blank.width() / 2, blank.height() / 2), Background());
}

TEST_F(MapPane, DraggingACategoryMovesItAndPlacesItsDocumentsAgainOnceWhenReleased) {
  StartMap();
  auto* a = Add<CYVCenterOfInterest>("A");
  a->m_fX = 50;
  auto* b = Add<CYVCenterOfInterest>("B");
  b->m_fX = -100;
  auto* document = Add<CYVDocument>("Doc", a);
  document->m_nDocType = YVDOC_HTML;
  document->m_lstScores = {{1, a}};
  document->m_fX = 50;
  Base().m_bModified = false;
  // Each move moves the category and redraws; the documents wait for the release.
  const std::uint64_t placements = m_map->Model().PlacementCount();
  Send(QEvent::MouseButtonPress, Qt::LeftButton, HitPoint(50, 0));
  for (int step = 1; step <= 6; ++step) {
    const QPoint at = HitPoint(50 + 5.0f * step, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(m_map->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(m_map.get(), &move);
    EXPECT_FLOAT_EQ(a->m_fX, 50 + 5.0f * step);
  }
  EXPECT_EQ(m_map->Model().PlacementCount(), placements) << "no placement while dragging";
  EXPECT_FLOAT_EQ(document->m_fX, 50);
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, HitPoint(80, 0));
  EXPECT_EQ(m_map->Model().PlacementCount(), placements + 1) << "one when the button goes up";
  EXPECT_FLOAT_EQ(a->m_fX, 80);
  EXPECT_FLOAT_EQ(a->m_fY, 0);
  EXPECT_TRUE(Base().m_bModified);
  EXPECT_FLOAT_EQ(document->m_fX, 80) << "placed at its category again";
  EXPECT_EQ(a->m_bSelected, 1) << "a pressed node stays marked";
  // A press and release without a move places nothing.
  Drag(HitPoint(80, 0), HitPoint(80, 0), {}, 0);
  EXPECT_EQ(m_map->Model().PlacementCount(), placements + 1);
  EXPECT_EQ(m_map->Model().m_nDragState, CInfoMapModel::kDragIdle);

  // Panning on empty space moves everything, the grid too.
  Drag(QPoint(200, 200), QPoint(220, 190));
  EXPECT_FLOAT_EQ(a->m_fX, 100);
  EXPECT_FLOAT_EQ(a->m_fY, 10);
  EXPECT_FLOAT_EQ(b->m_fX, -80);
  EXPECT_FLOAT_EQ(m_map->Model().VerticalLines()[CInfoMapModel::kAxisIndex].fX1, 20);
  EXPECT_EQ(a->m_bSelected, 1) << "a pan is no click";
  // A click on empty space clears every mark.
  Drag(QPoint(200, 200), QPoint(203, 202));
  EXPECT_EQ(a->m_bSelected, 0);
  EXPECT_FLOAT_EQ(b->m_fX, -77) << "but still pans";
}

TEST_F(MapPane, ABandInSelectionModeMarksOnReleaseAndScrollsAtTheEdge) {
  StartMap();
  Frame().PressButton(Frame().m_tbCartography, 33076, true);  // "Mode Selection"
  auto* inside = Add<CYVCenterOfInterest>("In");
  inside->m_fX = -20;
  inside->m_fY = 10;
  auto* outside = Add<CYVCenterOfInterest>("Out");
  outside->m_fX = 150;
  outside->m_fY = 10;
  // The band from (120, 100) to (200, 160): the first test point of In is (cx - 14, cy - 10) = (190, 140).
  Drag(QPoint(120, 100), QPoint(200, 160), {}, 30);
  EXPECT_EQ(inside->m_bSelected, 1);
  EXPECT_EQ(outside->m_bSelected, 0);
  EXPECT_EQ(inside->m_bHot, 0);

  // A band dragged to within 10 pixels of the bottom scrolls at each tick of timer 2.
  Send(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(120, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 295), QPointF(m_map->mapToGlobal(QPoint(150, 295))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m_map.get(), &move);
  EXPECT_EQ(m_map->Model().m_nEdgeDirection, 1);
  const float before = outside->m_fY;
  ASSERT_TRUE(PumpUntil([&] { return outside->m_fY >= before + 20; }, 2000));
  EXPECT_LE(m_map->Model().m_nBandY1, 100 - 20) << "the band's first corner follows the map";
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(150, 295));
  EXPECT_EQ(m_map->Model().m_nEdgeDirection, 0);
  const float after = outside->m_fY;
  PumpUntil([] { return false; }, 120);
  EXPECT_FLOAT_EQ(outside->m_fY, after) << "no scrolling once released";
  Frame().PressButton(Frame().m_tbCartography, 33076, false);
}

TEST_F(MapPane, ZoomClicksAnimateAroundThePointAndTheWheelZoomsAStep) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_fX = 50;
  sport->m_fY = 30;
  const int cx = m_map->Model().m_nCx, cy = m_map->Model().m_nCy;
  struct Case {
    Qt::MouseButton button;
    float factor;
  } cases[] = {{Qt::LeftButton, 2.0f}, {Qt::RightButton, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    sport->m_fX = 50;
    sport->m_fY = 30;
    const float spacing = m_map->Model().GridSpacing();
    // Shift: zoom mode whatever the tool bar says. The click point is the
    // map position (50, 30).
    const QPoint at(cx + 50, cy - 30);
    Send(QEvent::MouseButtonPress, c.button, at, Qt::ShiftModifier);
    Send(QEvent::MouseButtonRelease, c.button, at, Qt::ShiftModifier);
    ASSERT_TRUE(m_map->IsAnimating());
    EXPECT_FLOAT_EQ(m_map->Model().m_fZoomFactor, c.factor);
    ASSERT_TRUE(PumpUntil([&] { return !m_map->IsAnimating(); }, 10000));
    EXPECT_NEAR(sport->m_fX, 0, 5) << "the point comes to the centre";
    EXPECT_NEAR(sport->m_fY, 0, 5);
    EXPECT_NEAR(m_map->Model().GridSpacing() / spacing, c.factor, 0.01 * c.factor);
  }
  const float spacing = m_map->Model().GridSpacing();
  sport->m_fX = 100;
  m_map->OnMouseWheel(Qt::NoModifier, 120, QPoint());
  EXPECT_FLOAT_EQ(sport->m_fX, 110);
  EXPECT_NEAR(m_map->Model().GridSpacing(), spacing * 1.1f, 0.01);
  m_map->OnMouseWheel(Qt::NoModifier, -120, QPoint());
  EXPECT_FLOAT_EQ(sport->m_fX, 99);
}

TEST_F(MapPane, AClickDuringTheAnimationOrInZoomModeKeepsTheMarks) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_fX = 50;
  // A plain click on empty space clears the marks.
  const QPoint empty(20, 20);
  ASSERT_EQ(m_map->HitTest(empty), nullptr);
  Drag(empty, empty + QPoint(1, 1));
  sport->m_bSelected = 1;

  // A zoom click (Shift) starts the animation and clears nothing.
  Send(QEvent::MouseButtonPress, Qt::LeftButton, empty, Qt::ShiftModifier);
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, empty, Qt::ShiftModifier);
  ASSERT_TRUE(m_map->IsAnimating());
  EXPECT_EQ(sport->m_bSelected, 1) << "a zoom click";
  // A click while it runs is ignored, its release too.
  Send(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(380, 280));
  Send(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(380, 280));
  EXPECT_EQ(sport->m_bSelected, 1) << "a click during the animation";
  ASSERT_TRUE(PumpUntil([&] { return !m_map->IsAnimating(); }, 10000));

  // A zoom by dragging (Shift) starts no animation and clears nothing either.
  Drag(empty, empty + QPoint(0, 30), Qt::ShiftModifier);
  EXPECT_FALSE(m_map->IsAnimating());
  EXPECT_EQ(sport->m_bSelected, 1) << "a zoom drag";

  // A plain click still clears them.
  ASSERT_EQ(m_map->HitTest(empty), nullptr);
  Drag(empty, empty + QPoint(1, 1));
  EXPECT_EQ(sport->m_bSelected, 0);
}

TEST_F(MapPane, AnAnimationDrawnSlowerThanItsTimerEndsAfterItsStepsWithFewerRedraws) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  auto* foot = Add<CYVCenterOfInterest>("Foot", sport);
  sport->m_fX = 150;
  sport->m_fY = 90;
  foot->m_fX = 180;
  foot->m_fY = 110;
  // The steps of the same zoom, made one by one on a model of their own.
  CInfoMapModel model;
  model.SetBase(&Base());
  model.SetClientSize(m_map->width(), m_map->height());
  ASSERT_TRUE(model.ZoomToItem(sport));
  int steps = 0;
  while (model.AnimationStep()) ++steps;
  ++steps;
  const float x = foot->m_fX, y = foot->m_fY;
  sport->m_fX = 150;
  sport->m_fY = 90;
  foot->m_fX = 180;
  foot->m_fY = 110;
  ASSERT_GT(steps, 10);

  CWndInfoMap::SetCoreFactory([] { return new CountingCore(); });
  m_map->InitMap();
  CountingCore::Slowness() = 120;  // each picture takes more than two ticks
  CountingCore::Shown() = 0;
  m_map->ZoomToItem(sport);
  ASSERT_TRUE(PumpUntil([&] { return !m_map->IsAnimating(); }, 60000));
  CountingCore::Slowness() = 0;
  EXPECT_FLOAT_EQ(foot->m_fX, x) << "the same steps";
  EXPECT_FLOAT_EQ(foot->m_fY, y);
  EXPECT_LT(CountingCore::Shown(), steps) << "late steps made together, one picture for them";
  EXPECT_GE(CountingCore::Shown(), 1);
}

TEST_F(MapPane, ADoubleClickOpensADocumentShowsACategoryOrQueryAndImportsFromAContact) {
  StartMap();
  auto* document = Add<CYVDocument>("Page");
  document->m_strURL = "http://www.example.org/page.html";
  document->m_nDocType = YVDOC_HTML;
  document->m_fX = -100;
  auto* category = Add<CYVCenterOfInterest>("Sport");
  category->m_fX = 0;
  auto* contact = Add<CYVContact>("Alice");
  contact->m_fX = 100;
  auto doubleClick = [&](CYVItem* item) {
    const QPoint at = HitPoint(item->m_fX, item->m_fY);
    Send(QEvent::MouseButtonPress, Qt::LeftButton, at);
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, at);
    Send(QEvent::MouseButtonDblClick, Qt::LeftButton, at);
    Send(QEvent::MouseButtonRelease, Qt::LeftButton, at);
  };
  doubleClick(document);
  ASSERT_EQ(m_urls->urls.size(), 1u);
  EXPECT_EQ(m_urls->urls[0].toString().toStdString(), "http://www.example.org/page.html");
  doubleClick(category);
  EXPECT_EQ(Base().m_pSelected, category);
  PumpUntil([&] { return !m_map->IsAnimating(); }, 5000);
  Commands();
  doubleClick(contact);
  EXPECT_EQ(Commands(), std::vector<std::string>{"OnImportItems"});
  EXPECT_EQ(m_urls->urls.size(), 1u);
}

TEST_F(MapPane, AHoveredItemDestroyedSinceIsForgottenBeforeDrawing) {
  StartMap();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_fX = 0;
  sport->m_fY = 60;
  Send(QEvent::MouseMove, Qt::NoButton, HitPoint(0, 60));
  ASSERT_EQ(m_map->Model().m_pHovered, sport);
  Base().DeleteItem(sport, 0);
  Base().UpdateItemProfiles();
  ASSERT_FALSE(Base().IsKnownItem(sport));
  m_map->Redraw();
  m_map->FrontImage();  // once drawn
  EXPECT_EQ(m_map->Model().m_pHovered, nullptr);
}

}  // namespace

namespace {

TEST_F(MapPane, WithOnlyNewItemsALinkShowsExactlyWhenBothItsNodesDo) {
  StartMap();
  m_app->m_bOnlyNewItems = true;
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  sport->m_fX = -130;
  sport->m_fY = 70;
  sport->m_bVisible = 0;
  auto* fresh = Add<CYVDocument>("Neuf", sport);
  fresh->m_bNew = true;
  fresh->m_fX = -130;
  fresh->m_fY = -70;
  auto* old = Add<CYVDocument>("Ancien", sport);
  old->m_fX = 130;
  old->m_fY = 70;
  Base().m_pSelected = sport;
  m_map->Redraw();
  const QColor back = Background();
  // Sport is not new, yet the link to its new document shows; the old
  // document and its link do not.
  EXPECT_TRUE(Near(At(-130, 20), QColor(150, 150, 150), 8)) << "the link down to the new document";
  EXPECT_NE(At(-135, -70), back) << "the new document's disc";
  EXPECT_EQ(At(30, 70), back) << "no link to the old document";
  EXPECT_EQ(At(125, 70), back) << "nor its node";
  m_app->m_bOnlyNewItems = false;
  m_map->Redraw();
  EXPECT_TRUE(Near(At(30, 70), QColor(150, 150, 150), 8)) << "every link once the filter is off";
  EXPECT_NE(At(125, 70), back);
}

}  // namespace

namespace {

// The pictures of a base of a few hundred items, in views that put nodes,
// links and grid lines across every edge of the surface, compared pixel for
// pixel with the ones the map drew before its drawing was made faster
// (tests/data/views/map/). YV_MAP_FIXTURE_OUT=<folder> writes them there
// instead: only when the picture is meant to change.
class MapPicture : public MapPane {
 protected:
  void BuildBase() {
    std::mt19937 random(45);
    std::uniform_real_distribution<float> across(-330, 330), down(-230, 230), far(-420, 420);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 12000), score(1, 40);
    CYVTrie& trie = Base().m_trie;
    const char* words[] = {"ballon", "piano", "arbitre", "orchestre", "stade", "violon", "match", "concert"};
    Base().m_pRoot->m_fX = -30;
    Base().m_pRoot->m_fY = 20;
    // A category keeps its colour when added; the pictures' root is black.
    Base().m_pRoot->m_color = {0, 0, 0};
    for (int i = 0; i < 24; ++i) {
      CYVItem* parent = i < 6 ? nullptr : m_categories[static_cast<std::size_t>(i % 6)];
      auto* category = Add<CYVCenterOfInterest>("Cat\xE9gorie " + std::to_string(i), parent);
      category->m_color = {static_cast<unsigned char>(byte(random)), static_cast<unsigned char>(byte(random)),
                           static_cast<unsigned char>(byte(random))};
      category->m_fX = across(random);
      category->m_fY = down(random);
      category->m_bSelected = i % 7 == 3;
      category->m_bVisible = i % 5 != 4;
      for (int w = 0; w < 3; ++w) category->m_pProfile->m_map.SetAt(trie.AddWord(words[(i + w * 3) % 8]), score(random));
      m_categories.push_back(category);
    }
    for (int i = 0; i < 400; ++i) {
      auto* first = m_categories[static_cast<std::size_t>(i % 24)];
      auto* document = Add<CYVDocument>("Page " + std::to_string(i), first);
      if (i % 9 == 0) m_categories[static_cast<std::size_t>((i / 9) % 24)]->SonAttach(document, false);
      document->m_nDocType = i % 13 == 0 ? YVDOC_OTHER : YVDOC_HTML;
      document->m_nLength = length(random);
      document->m_fX = far(random);
      document->m_fY = far(random) * 0.7f;
      document->m_color = first->m_color;
      document->m_bSelected = i % 31 == 5;
      document->m_bVisible = i % 37 == 1;
      for (int w = 0; w < 4; ++w) document->m_pProfile->m_map.SetAt(trie.AddWord(words[(i + w) % 8]), score(random));
      m_documents.push_back(document);
    }
    for (int i = 0; i < 4; ++i) {
      CYVQuery* query = Base().NewQuery();
      query->m_strName = "Requ\xEAte " + std::to_string(i);
      Base().AddItem(query);
      m_categories[static_cast<std::size_t>(i)]->SonAttach(query, false);
      query->m_nStatus = i % 2 ? YVQUERY_RUNNING : YVQUERY_STOPPED;
      query->m_fX = across(random);
      query->m_fY = down(random);
      auto* contact = Add<CYVContact>("Contact " + std::to_string(i), m_categories[static_cast<std::size_t>(i + 6)]);
      contact->m_bOnline = i % 2;
      contact->m_fX = across(random);
      contact->m_fY = down(random);
      contact->m_color = {200, 40, static_cast<unsigned char>(60 * i)};
    }
  }

  /// The picture now against the one kept under the name.
  void ExpectPicture(const std::string& name) {
    const QImage now = m_map->FrontImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(now.isNull());
    const std::string file = name + ".png";
    if (const char* out = std::getenv("YV_MAP_FIXTURE_OUT")) {
      ASSERT_TRUE(now.save(QString::fromLocal8Bit(out) + "/" + QString::fromStdString(file)));
      return;
    }
    const QImage kept =
        QImage(QString::fromLocal8Bit(YV_TEST_DATA "/views/map/") + QString::fromStdString(file))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(kept.size(), now.size()) << file;
    int different = 0;
    QPoint first(-1, -1);
    QImage diff = now;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x)
        if (now.pixel(x, y) != kept.pixel(x, y)) {
          if (different++ == 0) first = QPoint(x, y);
          diff.setPixel(x, y, qRgb(255, 0, 255));
        }
    if (different != 0)
      diff.save(QString::fromStdString(yvtest::ProgramRun::ArtefactsDir() + "/map-picture-" + name + "-diff.png"));
    EXPECT_EQ(different, 0) << file << ": first at " << first.x() << "," << first.y();
  }

  std::vector<CYVCenterOfInterest*> m_categories;
  std::vector<CYVDocument*> m_documents;
};

TEST_F(MapPicture, RedrawsKeepTheirPixelsAcrossZoomsPansHoverAndSettings) {
  StartMap();
  m_map->resize(500, 340);
  PumpUntil([&] { return m_map->Model().ClientWidth() == 500; }, 2000);
  BuildBase();
  m_map->Redraw();
  ExpectPicture("root");

  // Inside one category's subtree, the rest in grey; a dense grid, panned.
  Base().m_pSelected = m_categories[2];
  m_map->ZoomBy(0.55f);
  m_map->ZoomBy(0.55f);
  m_map->Model().Pan(37, -23);
  m_map->Redraw();
  ExpectPicture("subtree-far");

  // Close: links and grid lines cross the whole surface, nodes sit on its edges.
  Base().m_pSelected = Base().m_pRoot;
  for (int i = 0; i < 9; ++i) m_map->ZoomBy(1.3f);
  m_map->Model().Pan(-211, 143);
  m_map->Redraw();
  ExpectPicture("close");

  // A hovered document's shared words, another background, no links.
  m_map->Model().Pan(211, -143);
  m_map->ZoomBy(0.5f);
  CYVDocument* hovered = m_documents[10];
  m_map->Model().m_pHovered = hovered;
  hovered->m_bVisible = 1;
  m_map->SetBackColor(cGraphicsTools::rgbToWord(250, 240, 200));
  m_map->SetLines(false);
  m_map->Redraw();
  ExpectPicture("hover");
}

TEST_F(MapPicture, APictureDrawnBesideTheWindowInSlicesIsTheOneDrawnInOnePiece) {
  StartMap();
  m_map->resize(500, 340);
  PumpUntil([&] { return m_map->Model().ClientWidth() == 500; }, 2000);
  BuildBase();
  // Enough documents that the drawing thread gives the base lock back many
  // times in the middle of its walks.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    auto* document = Add<CYVDocument>(i % 500 == 0 ? "Page" : "", m_categories[static_cast<std::size_t>(i % 24)]);
    document->m_nDocType = YVDOC_HTML;
    document->m_nLength = i % 9000;
    document->m_fX = across(random);
    document->m_fY = across(random) * 0.7f;
    document->m_color = {static_cast<unsigned char>(i % 256), 90, 160};
    document->m_bVisible = i % 500 == 0;
  }
  Base().m_pSelected = m_categories[3];
  struct Case {
    const char* what;
    std::function<void()> meanwhile;
  } cases[] = {
      {"nothing changes", [] {}},
      {"a category and its subtree go while it is drawn",
       [&] {
         Base().DeleteItem(m_categories[7], 1);
         Base().UpdateItemProfiles();
         m_map->Redraw();  // as the notices of the deletion ask
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_map->Redraw();
    c.meanwhile();
    const QImage beside = m_map->FrontImage().copy();
    m_map->SetLines(true);  // drawn now, in one piece
    const QImage whole = m_map->FrontImage();
    ASSERT_FALSE(whole.isNull());
    EXPECT_TRUE(beside == whole);
  }
}

}  // namespace

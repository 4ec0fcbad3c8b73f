// The map's geometry without a window: hit test, zoom and its animation,
// the wheel, the node radius, click and drag, the modes, the band, the edges,
// scrolling and the automatic placement, on a 400 x 300 client.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "platform/Event.h"
#include "views/CInfoMapModel.h"
#include "views/CMapLaneSums.h"
#include "views/CMapRepulsion.h"
#include "tests/views/PlainPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Each test gets a fresh base holding only a root category, and a model that views it through
// three callbacks. The root counts as an item of the map like the others, so it is parked far to
// the right where hit tests, bands and zoom boxes near the centre do not meet it. Tests add items
// with the helpers, set the model's public fields directly and call its methods without any
// window.
class MapModel : public testing::Test {
 protected:
  void SetUp() override {
    m_root = m_base.NewCategory();
    m_root->m_strName = "Racine";
    m_base.AddItem(m_root);
    m_base.m_pRoot = m_root;
    m_root->m_fX = 10000;  // out of the way
    m_model.SetBase(&m_base);
    // The callbacks look into the fixture's sets each time they are called. A test can therefore
    // hide a list or an item halfway through, and the model's next call already sees it.
    m_model.m_typeShown = [this](CYVItem* item) { return m_hidden.count(item->m_nType) == 0; };
    m_model.m_itemVisible = [this](CYVItem* item) { return m_invisible.count(item) == 0; };
    m_model.m_onlyNewItems = [] { return false; };
    m_model.SetClientSize(400, 300);
  }

  template <class T>
  T* Add(float x, float y, CYVItem* parent = nullptr) {
    // The item joins the base before it is attached to its parent, and its place is set last, so
    // neither of those steps decides where it ends up. Without a parent given it goes under the
    // root; a test that needs a parentless item has to build it by hand.
    auto* item = new T(&m_base);
    m_base.AddItem(item);
    (parent != nullptr ? parent : m_root)->SonAttach(item, false);
    item->m_fX = x;
    item->m_fY = y;
    return item;
  }
  // Queries come from the base's NewQuery and not from a constructor call, which is why the
  // template above does not serve for them.
  CYVQuery* AddQuery(float x, float y) {
    CYVQuery* query = m_base.NewQuery();
    m_base.AddItem(query);
    m_root->SonAttach(query, false);
    query->m_fX = x;
    query->m_fY = y;
    return query;
  }
  // The type matters for placement and moving: YVDOC_OTHER, the type 0 of the comments below,
  // stays put in a placement but follows a drag, while YVDOC_HTML does the reverse.
  CYVDocument* AddDocument(float x, float y, int type, CYVItem* parent) {
    auto* document = Add<CYVDocument>(x, y, parent);
    document->m_nDocType = type;
    return document;
  }

  CYVWorkSpace m_base;
  CYVCenterOfInterest* m_root = nullptr;
  CInfoMapModel m_model;
  std::set<int> m_hidden;
  std::set<CYVItem*> m_invisible;
};

// 400 + 8 is 408, already even. A client of 401 gives 409, which goes up to 410, so that half of
// it, 205, is a whole pixel. The height gets no such margin: 7 / 2 is cut to 3.
TEST_F(MapModel, TheSurfaceIsEvenAndEightPixelsWiderWithItsCentre) {
  EXPECT_EQ(m_model.SurfaceWidth(), 408);
  EXPECT_EQ(m_model.m_nCx, 204);
  EXPECT_EQ(m_model.m_nCy, 150);
  m_model.SetClientSize(401, 7);
  EXPECT_EQ(m_model.SurfaceWidth(), 410);
  EXPECT_EQ(m_model.m_nCx, 205);
  EXPECT_EQ(m_model.m_nCy, 3);
}

// Line i lies at -25000 + 100 x i, so the last one, 499, is at 24900 and not at 25000. The axis is
// the line that falls on 0, which the other tests use to see how far the grid has been shifted.
TEST_F(MapModel, TheGridHasFiveHundredLinesEachWayAHundredApartWithItsAxisAtZero) {
  const auto& vertical = m_model.VerticalLines();
  const auto& horizontal = m_model.HorizontalLines();
  EXPECT_FLOAT_EQ(vertical[0].fX1, -25000);
  EXPECT_FLOAT_EQ(vertical[0].fY1, -25000);
  EXPECT_FLOAT_EQ(vertical[0].fY2, 25000);
  EXPECT_FLOAT_EQ(vertical[CInfoMapModel::kAxisIndex].fX1, 0);
  EXPECT_FLOAT_EQ(horizontal[CInfoMapModel::kAxisIndex].fY1, 0);
  EXPECT_FLOAT_EQ(horizontal[499].fY2, 24900);
  EXPECT_FLOAT_EQ(m_model.GridSpacing(), 100);
}

// Converting a float outside the int range is undefined behaviour in C++, so Trunc has to settle
// these values itself: too large goes to the nearest int bound, no number goes to 0, and the rest
// is cut towards zero, -3.7 giving -3 and not -4.
TEST_F(MapModel, PositionsFromAnyFileTruncateToPixelsWithinTheIntRange) {
  struct Case {
    float value;
    int pixel;
  } cases[] = {{3.7f, 3}, {-3.7f, -3}, {1e20f, INT_MAX}, {-1e20f, INT_MIN}, {INFINITY, INT_MAX}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(CInfoMapModel::Trunc(c.value), c.pixel) << c.value;
  // A node that far out is simply not under the pointer.
  Add<CYVCenterOfInterest>(-1e20f, 1e20f);
  // This leaves a node with a huge x and a y that is no number, so both kinds of bad value pass
  // through one hit test.
  Add<CYVCenterOfInterest>(NAN, NAN)->m_fX = 1e30f;
  EXPECT_EQ(m_model.HitTest(0, 0), nullptr);
}

// The distance is the sum of the horizontal and vertical parts and must stay below 20. Map y grows
// upward and client y downward, so a node at y -10 is drawn at 150 + 10 = 160. Where nodes
// overlap, categories win over queries, queries over contacts and contacts over documents.
TEST_F(MapModel, HitTestFindsTheNodeWithinTwentyInSumAndTheLaterTypeAndItemWin) {
  // A node is taken where it is drawn: the map point (10, -10) shows at the
  // client pixel (210, 160), and the pointer's hot spot is what it points at.
  ASSERT_EQ(CInfoMapModel::kPointerOffset, 0);
  auto* first = Add<CYVDocument>(10, -10);
  ASSERT_EQ(CInfoMapModel::NodeRadius(first), 5);  // the smallest disc
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {
      {210, 160, true},   // its centre
      {205, 160, true},   // its rim, left
      {210, 155, true},   // its rim, above
      {216, 166, true},   // (6, 6) away
      {219, 170, true},   // 9 + 10 = 19
      {220, 170, false},  // 10 + 10 = 20
      {230, 160, false},  // 20 across
      {210, 140, false},  // 20 up
      {194, 144, false},  // 16 up and left, where the hit test used to look
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(m_model.HitTest(c.x, c.y), c.hit ? first : nullptr);
  }
  // Both documents lie at exactly the same distance, so only their order in the array can decide
  // between them.
  auto* second = Add<CYVDocument>(10, -10);
  EXPECT_EQ(m_model.HitTest(210, 160), second) << "the later document of the array";
  auto* contact = Add<CYVContact>(10, -10);
  EXPECT_EQ(m_model.HitTest(210, 160), contact);
  CYVQuery* query = AddQuery(10, -10);
  EXPECT_EQ(m_model.HitTest(210, 160), query);
  auto* category = Add<CYVCenterOfInterest>(10, -10);
  EXPECT_EQ(m_model.HitTest(210, 160), category);
  // With the three upper lists hidden, the hit falls through to the documents beneath, although
  // the other nodes still lie at that very point.
  m_hidden = {YVITEM_CATEGORY, YVITEM_QUERY, YVITEM_CONTACT};
  EXPECT_EQ(m_model.HitTest(210, 160), second) << "a hidden list is never hit";
  m_hidden.insert(YVITEM_DOCUMENT);
  EXPECT_EQ(m_model.HitTest(210, 160), nullptr);
}

// The factor is 0.8 times the smaller of client width / box width and client height / box height,
// with 3 as its upper limit. For marked items the target is the middle of their box, here y (10 +
// 60) / 2 = 35. For a category it is the category itself.
TEST_F(MapModel, ZoomOntoTheMarkedItemsIsCappedAndOntoALeafKeepsTheScale) {
  auto* a = Add<CYVDocument>(-50, 10);
  auto* b = Add<CYVDocument>(50, 60);
  a->m_bSelected = b->m_bSelected = 1;
  // A 100 x 50 box: 0.8 x min(4, 6) = 3.2, capped.
  ASSERT_TRUE(m_model.ZoomToItem(nullptr));
  EXPECT_FLOAT_EQ(m_model.m_fZoomFactor, 3.0f);
  EXPECT_FLOAT_EQ(m_model.m_fZoomX, 0);
  EXPECT_FLOAT_EQ(m_model.m_fZoomY, 35);
  EXPECT_TRUE(m_model.m_bAnimating);

  // A category with one son: the box of both, the category as target.
  auto* sport = Add<CYVCenterOfInterest>(100, 100);
  Add<CYVDocument>(300, 200, sport);  // 200 x 100: 0.8 x min(2, 3) = 1.6
  ASSERT_TRUE(m_model.ZoomToItem(sport));
  EXPECT_FLOAT_EQ(m_model.m_fZoomFactor, 1.6f);
  // The box runs from x 100 to 300 with its middle at 200, so a target of 100 shows that the
  // category is centred and not the box.
  EXPECT_FLOAT_EQ(m_model.m_fZoomX, 100);
  m_hidden = {YVITEM_DOCUMENT};  // sons whose list is hidden are left out: a leaf
  ASSERT_TRUE(m_model.ZoomToItem(sport));
  EXPECT_FLOAT_EQ(m_model.m_fZoomFactor, 1.0f);
  EXPECT_FLOAT_EQ(m_model.m_fZoomY, 100);

  // The successful zooms above have set this flag. Clearing it lets the last check prove that none
  // of the refused zooms starts an animation.
  m_model.m_bAnimating = 0;
  a->m_bSelected = b->m_bSelected = 0;
  EXPECT_FALSE(m_model.ZoomToItem(nullptr)) << "nothing marked";
  m_model.SetClientSize(0, 300);
  EXPECT_FALSE(m_model.ZoomToItem(sport));
  m_model.SetClientSize(400, 1);  // a collapsed row: cy = 0
  EXPECT_FALSE(m_model.ZoomToItem(sport));
  EXPECT_FALSE(m_model.m_bAnimating);
}

// The model moves the items, not a camera. At each step the positions and the grid are scaled and
// shifted, and m_fZoomX, m_fZoomY and m_fZoomFactor are brought up to date to hold what is still
// to do. That is why they end near (0, 0) and 1 although the zoom began with (50, 20) and 2.
TEST_F(MapModel, TheAnimationConvergesOnTheTargetTimesTheFactorAndStops) {
  auto* at = Add<CYVCenterOfInterest>(50, 20);
  auto* beside = Add<CYVCenterOfInterest>(60, 20);
  m_model.StartZoom(50, 20, 2.0f);
  // The bound on the steps turns an animation that never settles into a failure instead of an
  // endless loop.
  int steps = 0;
  while (m_model.AnimationStep()) ASSERT_LT(++steps, 500);
  EXPECT_FALSE(m_model.m_bAnimating);
  // Stopped within a pixel of the centre and with less than 0.001 left.
  const float tx = m_model.m_fZoomX, ty = m_model.m_fZoomY;
  EXPECT_LT(tx * tx + ty * ty, 25.0f);
  EXPECT_NEAR(m_model.m_fZoomFactor, 1.0f, 0.005f);
  EXPECT_NEAR(at->m_fX, 0, 5);
  EXPECT_NEAR(at->m_fY, 0, 5);
  // The two nodes were 10 apart and the factor is 2, so 20 is expected. The tolerance follows from
  // the factor's last 0.005: 20 x 0.005 is 0.1.
  EXPECT_NEAR(beside->m_fX - at->m_fX, 20, 0.15);
  EXPECT_NEAR(m_model.GridSpacing(), 200, 1.5);  // within the factor's last 0.005
}

// A zoom multiplies the positions themselves, so its effects add up in the floats of each item. A
// step that would take the grid spacing past its bounds is refused with false, and this keeps the
// positions usable however long the wheel is turned.
TEST_F(MapModel, TheWheelScalesPositionsAndGridAboutTheCentreWithinTheScaleBounds) {
  auto* item = Add<CYVCenterOfInterest>(100, -50);
  ASSERT_TRUE(m_model.ZoomBy(1.1f));
  EXPECT_FLOAT_EQ(item->m_fX, 110);
  EXPECT_FLOAT_EQ(item->m_fY, -55);
  EXPECT_FLOAT_EQ(m_model.GridSpacing(), 110);
  // A step in and a step out do not cancel: 1.1 x 0.9 is 0.99, so 100 becomes 110 and then 99.
  ASSERT_TRUE(m_model.ZoomBy(0.9f));
  EXPECT_FLOAT_EQ(item->m_fX, 99);

  // A thousand steps either way: the scale stops at its bounds, positions
  // stay finite and distinct.
  auto* other = Add<CYVCenterOfInterest>(101, -50);
  // Without a bound, 1.1 to the power of 1000 is about 2.5e41, beyond the largest float of about
  // 3.4e38, and the positions would become infinite.
  for (int i = 0; i < 1000; ++i) m_model.ZoomBy(1.1f);
  EXPECT_LE(m_model.GridSpacing(), CInfoMapModel::kMaxSpacing);
  EXPECT_TRUE(std::isfinite(item->m_fX) && std::isfinite(other->m_fX));
  EXPECT_FALSE(m_model.ZoomBy(1.1f));
  // Without a bound, 0.9 to the power of 3000 is about 1e-137, far below the smallest float. Both
  // items would sink to 0, and no later zoom could part them again.
  for (int i = 0; i < 3000; ++i) m_model.ZoomBy(0.9f);
  EXPECT_GE(m_model.GridSpacing(), CInfoMapModel::kMinSpacing);
  EXPECT_NE(item->m_fX, other->m_fX);
  EXPECT_FALSE(m_model.ZoomBy(0.9f));

  // An animation towards a scale past the bounds stops at them.
  m_model.StartZoom(0, 0, 1e30f);
  int steps = 0;
  while (m_model.AnimationStep()) ASSERT_LT(++steps, 2000);
  EXPECT_TRUE(std::isfinite(item->m_fX));
  EXPECT_LE(m_model.GridSpacing(), CInfoMapModel::kMaxSpacing);
}

// A quarter of the length gives half the radius, 10000 to 20 and 2500 to 10, so the disc's area
// follows the length between the limits. Zero and negative lengths get the smallest disc of 5.
// Items that are not documents have no length to follow and get 10.
TEST_F(MapModel, TheNodeRadiusFollowsTheDocumentsLengthWithinFiveToTwenty) {
  auto* document = Add<CYVDocument>(0, 0);
  struct Case {
    int length, radius;
  } cases[] = {{10000, 20}, {1000000, 20}, {2500, 10}, {100, 5}, {0, 5}, {-7, 5}};
  for (const Case& c : cases) {
    document->m_nLength = c.length;
    EXPECT_EQ(CInfoMapModel::NodeRadius(document), c.radius) << c.length;
  }
  EXPECT_EQ(CInfoMapModel::NodeRadius(m_root), 10);
  EXPECT_EQ(CInfoMapModel::NodeRadius(Add<CYVContact>(0, 0)), 10);
  EXPECT_EQ(CInfoMapModel::NodeRadius(AddQuery(0, 0)), 10);
}

// The distance for a click is also a sum: (103, 103) is 3 + 3 = 6 away and no click any more,
// though in a straight line it is only 4.2.
TEST_F(MapModel, PointerRulesClickModeAndEdges) {
  // A click stays one up to 5 pixels from where the button went down, even
  // when the pointer gets there in small steps.
  struct Click {
    std::vector<std::pair<int, int>> moves;
    bool click;
  } clicks[] = {
      {{{105, 100}}, true}, {{{106, 100}}, false}, {{{103, 103}}, false},
      {{{101, 100}, {102, 100}, {103, 100}, {104, 100}, {105, 100}, {106, 100}}, false},
  };
  for (const Click& c : clicks) {
    // The press point stays fixed while the last point moves along below. In the row of
    // single-pixel moves no step is longer than 1, so only the distance from the press can tell
    // that the sixth one ends the click.
    m_model.m_nPressX = m_model.m_nPressY = 100;
    m_model.m_bClick = 1;
    for (auto [x, y] : c.moves) {
      m_model.UpdateClick(x, y);
      m_model.m_nLastX = x;
      m_model.m_nLastY = y;
    }
    EXPECT_EQ(m_model.m_bClick != 0, c.click) << c.moves.back().first;
  }

  struct Mode {
    int tool;
    bool shift, ctrl;
    int mode;
  } modes[] = {{0, false, false, 0}, {2, false, false, 2}, {0, false, true, 2}, {0, true, false, 1},
               {2, true, true, 1},   {1, false, true, 2}};
  // Shift beats Ctrl, and either key beats the tool chosen on the bar: tool 1 with Ctrl gives 2,
  // and tool 2 with both keys gives 1.
  for (const Mode& m : modes) EXPECT_EQ(CInfoMapModel::MouseMode(m.tool, m.shift, m.ctrl), m.mode);

  struct Edge {
    int x, y, direction;
  } edges[] = {{200, 291, 1}, {200, 290, 0}, {200, 9, 2}, {391, 150, 3}, {9, 150, 4}, {200, 150, 0}, {5, 295, 1}};
  // 1 is the bottom edge, 2 the top, 3 the right and 4 the left. On a height of 300 the bottom
  // strip starts at 291, as 290 still gives 0. In the corner (5, 295) the bottom is taken before
  // the left.
  for (const Edge& e : edges) EXPECT_EQ(m_model.EdgeDirection(e.x, e.y), e.direction) << e.x << "," << e.y;
}

TEST_F(MapModel, TheBandTestsTwoPointsBesideEachVisibleNodeAndTheReleaseMarksThem) {
  // The node at (0, 0) has its test points at (cx + 6, cy) = (210, 150) and (210, 182).
  auto* node = Add<CYVCenterOfInterest>(0, 0);
  auto* hidden = Add<CYVCenterOfInterest>(0, 0);
  // The hidden item shares the node's place, so each band that takes the one would take the other
  // if visibility were not asked.
  m_invisible = {hidden};
  struct Case {
    int x1, y1, x2, y2;
    bool hot;
  } cases[] = {
      {205, 145, 215, 155, true},   // the first point
      {215, 190, 205, 175, true},   // the second, corners in any order
      {205, 151, 215, 181, false},  // between them
      {211, 140, 230, 190, false},  // beside them
  };
  for (const Case& c : cases) {
    // Starting from hot makes the negative cases count: the update has to take the flag away when
    // the band no longer holds the node, not merely leave it unset.
    node->m_bHot = 1;
    m_model.m_nBandX1 = c.x1, m_model.m_nBandY1 = c.y1, m_model.m_nBandX2 = c.x2, m_model.m_nBandY2 = c.y2;
    m_model.UpdateRubberBand();
    EXPECT_EQ(node->m_bHot != 0, c.hot) << c.x1 << "," << c.y1;
    EXPECT_EQ(hidden->m_bHot, 0) << "an invisible item is never taken";
  }
  // The release marks what the band holds; a plain click clears every mark.
  m_model.m_nBandX1 = 205, m_model.m_nBandY1 = 145, m_model.m_nBandX2 = 215, m_model.m_nBandY2 = 155;
  m_model.UpdateRubberBand();
  m_model.m_nDragState = CInfoMapModel::kDragBand;
  // CommitBand asks this flag first. At 0 the release turns hot items into marked ones and clears
  // the hot flag; at 1 the same call is a plain click and unmarks everything.
  m_model.m_bClick = 0;
  m_model.CommitBand();
  EXPECT_EQ(node->m_bSelected, 1);
  EXPECT_EQ(node->m_bHot, 0);
  EXPECT_EQ(m_model.m_nDragState, CInfoMapModel::kDragIdle);
  m_model.m_bClick = 1;
  m_model.CommitBand();
  EXPECT_EQ(node->m_bSelected, 0);
}

// A scroll shifts all items and the grid, but during a move the marked items must stay where the
// pointer holds them. They are left out of the shift only in the kDragMove state; while panning
// they go along with the rest.
TEST_F(MapModel, ScrollingLeavesTheItemsBeingMovedUnderThePointer) {
  auto* moved = Add<CYVCenterOfInterest>(10, 10);
  auto* other = Add<CYVCenterOfInterest>(20, 20);
  moved->m_bSelected = 1;
  m_model.m_nDragState = CInfoMapModel::kDragMove;
  // A client offset of -10 raises map y by 10, because the two axes run in opposite directions.
  // The unmarked item goes from 20 to 30 and the grid's axis from 0 to 10.
  m_model.ScrollBy(0, -10);
  EXPECT_FLOAT_EQ(moved->m_fY, 10);
  EXPECT_FLOAT_EQ(other->m_fY, 30);
  EXPECT_FLOAT_EQ(m_model.HorizontalLines()[CInfoMapModel::kAxisIndex].fY1, 10);
  m_model.m_nDragState = CInfoMapModel::kDragPan;
  m_model.ScrollBy(10, 0);
  EXPECT_FLOAT_EQ(moved->m_fX, 20) << "only a move keeps them";
  // Moving takes the marked categories, queries and type-0 documents only.
  auto* loose = AddDocument(0, 0, YVDOC_OTHER, m_root);
  auto* web = AddDocument(0, 0, YVDOC_HTML, m_root);
  loose->m_bSelected = web->m_bSelected = 1;
  // The flag is cleared here so that the check at the end can only be met by MoveMarked itself.
  m_base.m_bModified = false;
  // The offset is in client pixels: x goes from 20 to 50, and y from 10 down to 5 since 5 is
  // downward on the screen.
  m_model.MoveMarked(30, 5);
  EXPECT_FLOAT_EQ(moved->m_fX, 50);
  EXPECT_FLOAT_EQ(moved->m_fY, 5);
  EXPECT_FLOAT_EQ(loose->m_fX, 30);
  EXPECT_FLOAT_EQ(web->m_fX, 0);
  EXPECT_TRUE(m_base.m_bModified);
}

// Placement ---------------------------------------------------------------------------------------

class Placement : public MapModel {
 protected:
  // Tests name the category first and the score second, while the item's list holds them the other
  // way round. Earlier scores are dropped, so a second call replaces them.
  static void Score(CYVItem* item, std::vector<std::pair<CYVCenterOfInterest*, int>> scores) {
    item->m_lstScores.clear();
    for (auto [category, score] : scores) item->m_lstScores.push_back({score, category});
  }
};


// With scores 2 and 1 the expected 60 is (4 x 100 + 1 x -100) / 5, so the weights are the squares
// of the scores. Weights of 2 and 1 would give about 33. The best category therefore draws its
// document much closer than the others do.
TEST_F(Placement, ADocumentTakesItsScoreWeightedPlaceAndTypeZeroOrParentlessOnesStay) {
  auto* a = Add<CYVCenterOfInterest>(100, 0);
  auto* b = Add<CYVCenterOfInterest>(-100, 0);
  auto* document = AddDocument(0, 0, YVDOC_HTML, a);
  Score(document, {{a, 2}, {b, 1}});
  auto* loose = AddDocument(7, 8, YVDOC_OTHER, a);
  Score(loose, {{b, 1}});
  // Built by hand because Add would attach it to the root, and this document must have no parent
  // at all.
  auto* orphan = new CYVDocument(&m_base);
  m_base.AddItem(orphan);
  orphan->m_fY = -8;
  Score(orphan, {{b, 1}});
  // The two that stay are far enough not to push: alone, the document sits
  // at 100 + (-200) x 1 / 5.
  loose->m_fX = orphan->m_fX = 5000;
  ASSERT_TRUE(m_model.ComputeLayout());
  EXPECT_FLOAT_EQ(document->m_fX, 60);
  EXPECT_FLOAT_EQ(document->m_fY, 0);
  EXPECT_FLOAT_EQ(loose->m_fX, 5000);
  EXPECT_FLOAT_EQ(loose->m_fY, 8);
  EXPECT_FLOAT_EQ(orphan->m_fY, -8);

  // A contact takes the same place, without repulsion.
  auto* contact = Add<CYVContact>(0, 0, a);
  Score(contact, {{a, 2}, {b, 1}});
  ASSERT_TRUE(m_model.ComputeLayout());
  EXPECT_FLOAT_EQ(contact->m_fX, 60);
}

TEST_F(Placement, OnRandomBasesPositionsStayWithinHalfAPixelOfThePassInOrderOnOneAndManyThreads) {
  // The pass in order (PlainPlacement) sums every pair; the placement sums
  // the pairs near enough to matter, mostly with a cheaper weight, and must
  // land every document within half a pixel of it, the same whatever the
  // number of threads. The client is 400 x 300: d's units are 204 and 150.
  struct Case {
    const char* what;
    int documents;
    float spread;  // old places and categories within this many pixels of the centre
    float cluster;  // the share of documents whose categories sit together
    float grid;     // old places rounded to this many pixels (0: not)
  } cases[] = {
      {"crowded", 2500, 220, 0, 0},
      {"sparse", 300, 2500, 0, 0},
      {"a crowd and strays", 2000, 700, 0.95f, 0},
      {"on top of each other", 600, 150, 0.5f, 25},
      {"zoomed far out", 400, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed is taken from the case, so each run builds the same base and a failure can be
    // repeated.
    std::mt19937 random(static_cast<std::uint32_t>(c.documents));
    std::uniform_real_distribution<float> place(-c.spread, c.spread), unit(0, 1);
    std::uniform_int_distribution<int> score(1, 40);
    std::vector<CYVCenterOfInterest*> categories;
    for (int k = 0; k < 12; ++k) {
      // In the clustered cases the first six categories lie within 3% of the spread, 21 pixels for
      // a spread of 700, and the other six are scattered over all of it.
      const bool together = k < 6 && c.cluster > 0;
      categories.push_back(Add<CYVCenterOfInterest>(together ? place(random) * 0.03f : place(random),
                                                    together ? place(random) * 0.03f : place(random)));
    }
    std::vector<CYVDocument*> documents;
    for (int i = 0; i < c.documents; ++i) {
      const bool together = unit(random) < c.cluster;
      // Clustered documents draw both categories from the first six, the others from the last six.
      // With a cluster share of 0 all of them use the last six. Both draws may give the same
      // category, so a document can have two scores for one place.
      CYVCenterOfInterest* first = categories[static_cast<std::size_t>(random() % 6 + (together ? 0 : 6))];
      CYVCenterOfInterest* second = categories[static_cast<std::size_t>(random() % 6 + (together ? 0 : 6))];
      float x = place(random), y = place(random);
      // Rounding to 25 pixels puts many documents on exactly the same spot, where the distance
      // between two of them is 0 and gives no direction to push in.
      if (c.grid > 0) x = std::round(x / c.grid) * c.grid, y = std::round(y / c.grid) * c.grid;
      // One document in nine is of the type that never moves, but it still pushes the others.
      CYVDocument* d = AddDocument(x, y, i % 9 == 4 ? YVDOC_OTHER : YVDOC_HTML, first);
      if (c.grid > 0 && i % 2 == 0)
        Score(d, {{first, 1}});  // at its category's place, with many others
      else
        Score(d, {{first, score(random)}, {second, score(random)}});
      documents.push_back(d);
    }
    auto places = [&] {
      std::vector<std::pair<float, float>> at;
      for (CYVDocument* d : m_base.m_arDocuments) at.emplace_back(d->m_fX, d->m_fY);
      return at;
    };
    auto restore = [&](const std::vector<std::pair<float, float>>& at) {
      for (std::size_t i = 0; i < at.size(); ++i) std::tie(m_base.m_arDocuments[i]->m_fX, m_base.m_arDocuments[i]->m_fY) = at[i];
    };
    const auto start = places();
    // The reference pass writes into the same base, so the start is saved first and restored
    // before each run of the real placement. 204 and 150 are the model's m_nCx and m_nCy for this
    // client.
    PlainPlacement(m_base, 204, 150);
    const auto plain = places();
    std::vector<std::vector<std::pair<float, float>>> placed;
    for (unsigned threads : {1u, 4u}) {
      restore(start);
      CInfoMapModel::SetLayoutThreads(threads);
      ASSERT_TRUE(m_model.PlaceDocuments());
      placed.push_back(places());
    }
    // The number of threads is a static setting that outlives this model, so the 4 of the last
    // round must not stay behind for other tests.
    CInfoMapModel::SetLayoutThreads(0);
    // Equality here is exact, without tolerance: the split among threads may not even change the
    // order in which floats are added up. It also fails on any position that is no number, since
    // such a value is not equal to itself.
    EXPECT_EQ(placed[0], placed[1]) << "the same on one thread and on four";
    double worst = 0;
    bool moved = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      worst = std::max({worst, static_cast<double>(std::fabs(placed[0][i].first - plain[i].first)),
                        static_cast<double>(std::fabs(placed[0][i].second - plain[i].second))});
      // If the pass in order moved nothing, a placement that does nothing would be within half a
      // pixel too. This makes sure that the comparison has something to compare.
      moved = moved || plain[i] != start[i];
    }
    EXPECT_LE(worst, 0.5);
    EXPECT_TRUE(moved);
    // All cases share one base. Documents left over from one would push those of the next and be
    // counted among its places.
    for (CYVDocument* d : documents) m_base.DeleteItem(d, 0);
    for (CYVCenterOfInterest* k : categories) m_base.DeleteItem(k, 0);
    m_base.UpdateItemProfiles();
  }
}

TEST_F(Placement, ADocumentAtNoPlacePushesNobody) {
  // A place read from a file can be anything: the others are placed as if
  // that document were far away, not made no number themselves.
  auto* a = Add<CYVCenterOfInterest>(0, 0);
  auto* one = AddDocument(0, 0, YVDOC_HTML, a);
  auto* two = AddDocument(0, 0, YVDOC_HTML, a);
  auto* lost = AddDocument(0, 0, YVDOC_OTHER, a);
  Score(one, {{a, 1}});
  Score(two, {{a, 1}});
  two->m_fX = 30;
  one->m_fX = -20;
  std::vector<std::pair<float, float>> results;
  // The placement moves both documents, so they are put back before each round. The lost one is of
  // the type that stays, so its only possible effect is its push, which must be the same, none,
  // for a value that is no number and for one ten million pixels away.
  for (float place : {std::nanf(""), 1e7f}) {
    one->m_fX = -20;
    two->m_fX = 30;
    lost->m_fX = place;
    ASSERT_TRUE(m_model.PlaceDocuments());
    results.emplace_back(one->m_fX, two->m_fX);
  }
  EXPECT_TRUE(std::isfinite(results[0].first) && std::isfinite(results[0].second));
  EXPECT_EQ(results[0], results[1]);
}

TEST(MapLaneSums, TheCheaperWeightStaysWithinItsErrorOfTheTanhWeight) {
  const float saturation = CMapRepulsion::Saturation();
  float worst = 0;
  // The bit patterns of positive floats are in the same order as their values. Counting through
  // the patterns therefore samples every magnitude from 0 upward, with as many samples between
  // 0.001 and 0.002 as between 1 and 2. The end lies slightly above the saturation so that the
  // cut-off itself is covered.
  for (std::uint32_t bits = 0; std::bit_cast<float>(bits) < saturation * 1.001f; bits += 997) {
    const float z = std::bit_cast<float>(bits);
    worst = std::max(worst, std::fabs(CMapLaneSums::Weight(z, saturation) - CMapRepulsion::Weight(z)));
  }
  EXPECT_LE(worst, 1.4e-7f);
  EXPECT_EQ(CMapRepulsion::Weight(saturation), 0.0f);
  EXPECT_EQ(CMapLaneSums::Weight(saturation, saturation), 0.0f);
  // The largest float below the saturation still has some weight, so the cheaper formula does not
  // cut off before the point where the exact weight becomes 0.
  EXPECT_GT(CMapLaneSums::Weight(std::nextafter(saturation, 0.0f), saturation), 0.0f);
}

TEST(MapLaneSums, EveryWidthSumsTheSamePushes) {
  // Spans of every length and offset, some comparing indices.
  std::mt19937 random(8);
  std::uniform_real_distribution<float> place(-300, 300);
  // The arrays run kMaxLanes beyond the last index used by a span, which leaves room for a
  // full-width load that begins near a span's end.
  const std::size_t n = 1000 + CMapLaneSums::kMaxLanes;
  std::vector<float> x(n), y(n), from(n), to(n);
  for (std::size_t k = 0; k < n; ++k) {
    x[k] = place(random);
    y[k] = place(random);
    // Each element has a half-open range of indices, kept as floats like the coordinates. A
    // comparing span counts an element only if index 30 is in its range; where from equals to the
    // range is empty and the element never counts.
    from[k] = static_cast<float>(random() % 50);
    to[k] = from[k] + static_cast<float>(random() % 50);
  }
  const CMapLaneSums::Pairs pairs{x.data(), y.data(), from.data(), to.data(), 12.5f, -40,
                                  1.0f / 204, 1.0f / 150, CMapRepulsion::Saturation(), 30};
  std::vector<CMapLaneSums::Span> spans;
  // The lengths run 0, 7, 14 up to 56, then 2, 9 and so on, so most are no multiple of a lane
  // count and the first span is empty. The gap of 3 between spans keeps shifting their starts.
  for (std::size_t a = 0, length = 0; a + length < 1000; a += length + 3, length = (length + 7) % 61)
    spans.push_back({a, a + length, length % 3 == 0});
  std::vector<CMapLaneSums::Sum> widths{CMapLaneSums::Narrow()};
  // Wide gives null where there is no wide version to run. Then the narrow one alone is checked
  // against the reference.
  if (CMapLaneSums::Wide() != nullptr) widths.push_back(CMapLaneSums::Wide());
  std::vector<CMapLaneSums::Sums> sums(widths.size());
  for (std::size_t w = 0; w < widths.size(); ++w) widths[w](pairs, spans.data(), spans.size(), sums[w]);
  // What the spans add up to, pair by pair in double.
  double total = 0;
  for (const CMapLaneSums::Span& span : spans)
    for (std::size_t k = span.a; k < span.b; ++k) {
      if (span.compare && !(from[k] <= 30 && 30 < to[k])) continue;
      // The offset is measured in units of 204 across and 150 down, and the weight is 1 - tanh(10
      // x length). An element 20.4 pixels to the side has length 0.1 and weight 1 - tanh(1), about
      // 0.24. An element at the very same point is left out because it has no direction.
      const double dx = (12.5 - x[k]) / 204, dy = (-40 - y[k]) / 150, length = std::hypot(dx, dy);
      if (length != 0 && 10 * length < CMapRepulsion::Saturation()) total += 1 - std::tanh(10 * length);
    }
  ASSERT_GT(total, 1);
  for (const CMapLaneSums::Sums& s : sums) {
    EXPECT_NEAR(s.Total(), total, total * 1e-5);
    // X and Y are compared with the narrow version and only the total with the reference in
    // double. The added 1e-6 keeps the tolerance above zero when pushes from opposite sides nearly
    // cancel.
    EXPECT_NEAR(s.X(), sums[0].X(), std::fabs(sums[0].X()) * 1e-5 + 1e-6);
    EXPECT_NEAR(s.Y(), sums[0].Y(), std::fabs(sums[0].Y()) * 1e-5 + 1e-6);
  }
}

// A client one pixel high has m_nCy 0, and distances measured in that unit would divide by zero.
// The pushes are then left out and the documents get their weighted places alone: 60 as before,
// and 0 for equal scores at 100 and -100.
TEST_F(Placement, ACollapsedMapKeepsTheScoreWeightedPlacesAndNeverGivesNonFinitePositions) {
  auto* a = Add<CYVCenterOfInterest>(100, 0);
  auto* b = Add<CYVCenterOfInterest>(-100, 0);
  auto* one = AddDocument(0, 0, YVDOC_HTML, a);
  auto* two = AddDocument(0, 0, YVDOC_HTML, a);
  Score(one, {{a, 2}, {b, 1}});
  Score(two, {{a, 1}, {b, 1}});
  m_model.SetClientSize(400, 1);
  ASSERT_TRUE(m_model.ComputeLayout());
  EXPECT_FLOAT_EQ(one->m_fX, 60);
  EXPECT_FLOAT_EQ(two->m_fX, 0);
  for (CYVDocument* d : {one, two}) EXPECT_TRUE(std::isfinite(d->m_fX) && std::isfinite(d->m_fY));
}

}  // namespace

// Placement off the window's thread ----------------------------------------------------------------

class PlacementOffThread : public Placement {
 protected:
  // A base of a few hundred documents under a few categories, at places of their own.
  std::vector<CYVDocument*> Fill(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(-200, 200);
    std::uniform_int_distribution<int> score(1, 40);
    // The categories are made once only, so a second call files its documents under the same ones,
    // as new arrivals in a base already placed.
    if (m_categories.empty())
      for (int k = 0; k < 6; ++k) m_categories.push_back(Add<CYVCenterOfInterest>(place(random), place(random)));
    std::vector<CYVDocument*> documents;
    for (int i = 0; i < count; ++i) {
      CYVCenterOfInterest* first = m_categories[random() % m_categories.size()];
      CYVCenterOfInterest* second = m_categories[random() % m_categories.size()];
      CYVDocument* d = AddDocument(place(random), place(random), i % 7 == 3 ? YVDOC_OTHER : YVDOC_HTML, first);
      Score(d, {{first, score(random)}, {second, score(random)}});
      documents.push_back(d);
    }
    return documents;
  }
  std::vector<std::pair<float, float>> Places() const {
    std::vector<std::pair<float, float>> at;
    for (CYVDocument* d : m_base.m_arDocuments) at.emplace_back(d->m_fX, d->m_fY);
    return at;
  }
  // Places are matched by index. This relies on the documents keeping their order in the array
  // since the places were taken; documents added later are left alone.
  void Restore(const std::vector<std::pair<float, float>>& at) {
    for (std::size_t i = 0; i < at.size(); ++i)
      std::tie(m_base.m_arDocuments[i]->m_fX, m_base.m_arDocuments[i]->m_fY) = at[i];
  }
  // Starts a placement and waits until its thread says it is done.
  bool Place(bool all) {
    // The event lives on this stack frame and the placement's thread sets it through a reference,
    // so the wait must come before returning. Only a refused start may leave without waiting. The
    // result reaches the documents in ApplyPlacement, on the calling thread.
    yv::Event done;
    if (!m_model.StartPlacement(all, false, [&done] { done.Set(); })) return false;
    done.Wait();
    return m_model.ApplyPlacement();
  }
  std::vector<CYVCenterOfInterest*> m_categories;
};

TEST_F(PlacementOffThread, TheWholeBasePlacedOffTheThreadIsThePassInOrder) {
  Fill(600, 7);
  const auto start = Places();
  PlainPlacement(m_base, 204, 150);
  const auto plain = Places();
  Restore(start);
  yv::Event done;
  ASSERT_TRUE(m_model.StartPlacement(true, false, [&done] { done.Set(); }));
  // The first thread may already be finished at this point. The start is refused all the same,
  // because its result has not yet been applied.
  EXPECT_FALSE(m_model.StartPlacement(true, false, [] {})) << "one at a time";
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(Places(), start) << "nothing moves until the result is applied";
  ASSERT_TRUE(m_model.ApplyPlacement());
  EXPECT_FALSE(m_model.PlacementPending());
  const auto placed = Places();
  double worst = 0;
  for (std::size_t i = 0; i < plain.size(); ++i)
    worst = std::max({worst, static_cast<double>(std::fabs(placed[i].first - plain[i].first)),
                      static_cast<double>(std::fabs(placed[i].second - plain[i].second))});
  EXPECT_LE(worst, 0.5);
  EXPECT_NE(placed, start);
  // The count covers the whole array, including the documents whose type keeps them from moving.
  EXPECT_EQ(m_model.PlacedDocuments(), m_base.m_arDocuments.size());
}

TEST_F(PlacementOffThread, OnlyTheDocumentsFiledSinceTheLastPlacementArePlacedPushedByTheOthersWhereTheyAre) {
  Fill(300, 11);
  ASSERT_TRUE(Place(true));
  const auto before = Places();
  std::vector<CYVDocument*> filed = Fill(40, 12);
  const auto start = Places();
  ASSERT_TRUE(Place(false));
  const auto placed = Places();
  // The documents already placed keep their places.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(placed[i], before[i]) << i;
  // The new ones are where the pass in order puts them when the others stay:
  // type-0 documents cannot move, so the old ones are made so for the reference.
  Restore(start);
  // The real types are kept aside and put back right after the reference pass, so only that pass
  // sees the old documents as immovable.
  std::vector<int> types;
  for (std::size_t i = 0; i < before.size(); ++i) {
    types.push_back(m_base.m_arDocuments[i]->m_nDocType);
    m_base.m_arDocuments[i]->m_nDocType = YVDOC_OTHER;
  }
  PlainPlacement(m_base, 204, 150);
  for (std::size_t i = 0; i < types.size(); ++i) m_base.m_arDocuments[i]->m_nDocType = types[i];
  const auto plain = Places();
  double worst = 0;
  // Indices from before.size() on, 300 to 339 here, are the new documents, as they were appended
  // to the array.
  for (std::size_t i = before.size(); i < plain.size(); ++i)
    worst = std::max({worst, static_cast<double>(std::fabs(placed[i].first - plain[i].first)),
                      static_cast<double>(std::fabs(placed[i].second - plain[i].second))});
  EXPECT_LE(worst, 0.5);
  EXPECT_NE(std::vector(placed.begin() + static_cast<long>(before.size()), placed.end()),
            std::vector(start.begin() + static_cast<long>(before.size()), start.end()));
}

// Each change comes after the thread has finished and before its result is applied, so it is
// ApplyPlacement that has to notice that its starting places no longer hold. It must then return
// false, write nothing and leave nothing pending, or the next round could not start.
TEST_F(PlacementOffThread, AResultTheMapMovedUnderIsDroppedAndTheBaseKeepsItsPlaces) {
  Fill(200, 5);
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a pan", [this] { m_model.Pan(3, 4); }},
      {"a zoom", [this] { m_model.ZoomBy(1.1f); }},
      {"a placement on the window's thread", [this] { m_model.PlaceDocuments(); }},
      {"a new size", [this] { m_model.SetClientSize(500, 300); }},
      {"the views letting go of the base", [this] { m_model.DropPlacement(); }},
      {"a document gone", [this] { m_base.m_arDocuments.erase(m_base.m_arDocuments.begin()); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // This undoes the size set by one of the changes, so each round starts from the same client.
    m_model.SetClientSize(400, 300);
    yv::Event done;
    ASSERT_TRUE(m_model.StartPlacement(true, false, [&done] { done.Set(); }));
    ASSERT_TRUE(done.Wait());
    CYVDocument* first = m_base.m_arDocuments.front();
    change();
    // Some changes move the documents themselves, so the places to be kept are those after the
    // change, not those at the start.
    const auto after = Places();
    EXPECT_FALSE(m_model.ApplyPlacement());
    EXPECT_EQ(Places(), after);
    EXPECT_FALSE(m_model.PlacementPending());
    // The erase took only the pointer out of the array and did not delete the document. It goes
    // back to the front, its former index, so that the base is whole again for the last part.
    if (m_base.m_arDocuments.front() != first) m_base.m_arDocuments.insert(m_base.m_arDocuments.begin(), first);
  }
  // Documents filed meanwhile do not stop the result: they come next time.
  yv::Event done;
  ASSERT_TRUE(m_model.StartPlacement(true, false, [&done] { done.Set(); }));
  ASSERT_TRUE(done.Wait());
  // The five arrive at the end of the array, so the result still fits the 200 before them. The
  // placed count stays at 200 of 205, which leaves the five for a later placement of new
  // documents.
  Fill(5, 6);
  EXPECT_TRUE(m_model.ApplyPlacement());
  EXPECT_EQ(m_model.PlacedDocuments(), m_base.m_arDocuments.size() - 5);
}

/// @brief CInfoMapModel: the map's geometry and pointer rules over the base's
/// items (hit test, zoom, animation, pan, band, placement), without drawing,
/// so that they can be driven without a window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CYVDocument;
class CYVItem;
class CYVWorkSpace;

/// One grid line: its end points in the world (where InitMap put them) and
/// where they are now, after the pans and zooms.
struct CMapLine {
  float fWorldX1 = 0, fWorldY1 = 0, fWorldX2 = 0, fWorldY2 = 0;
  float fX1 = 0, fY1 = 0, fX2 = 0, fY2 = 0;
};

/// A box of map positions.
struct CMapBox {
  float fLeft = 0, fBottom = 0, fRight = 0, fTop = 0;
  bool bEmpty = true;
  void Add(float x, float y);
};

/// The map keeps no view transformation: pans and zooms change the items'
/// own positions (CYVItem::m_fX, m_fY, relative to the window's centre, y
/// upward, saved with the base) and the grid's current end points.
///
/// The members below are the map's state in the order the map window
/// keeps it; the window holds one model and draws what it says.
/// User-interface thread only; the base lock is taken where the walks need it.
class CInfoMapModel {
 public:
  static constexpr int kGridLines = 500;
  static constexpr int kAxisIndex = 250;
  /// The grid's spacing at InitMap, in pixels per 100 world pixels.
  static constexpr float kGridSpacing = 100.0f;
  /// The scale the view may reach, read from the grid's current spacing:
  /// past these the positions overflow to infinity or collapse to 0 for
  /// good, and both would be saved with the base.
  static constexpr float kMinSpacing = 0.01f;
  static constexpr float kMaxSpacing = 1000000.0f;
  /// Drag states.
  enum { kDragBand = 0, kDragPan = 1, kDragMove = 2, kDragIdle = 3 };
  /// Mouse modes.
  enum { kModeTranslation = 0, kModeZoom = 1, kModeSelection = 2 };

  CInfoMapModel();
  /// Waits for a placement under way (its result is dropped).
  ~CInfoMapModel();
  CInfoMapModel(const CInfoMapModel&) = delete;
  CInfoMapModel& operator=(const CInfoMapModel&) = delete;

  /// Holds the base lock of a base (none for null) for its scope.
  class CBaseLock {
   public:
    explicit CBaseLock(CYVWorkSpace* base);
    ~CBaseLock();
    CBaseLock(const CBaseLock&) = delete;
    CBaseLock& operator=(const CBaseLock&) = delete;

   private:
    CYVWorkSpace* m_pBase;
  };

  /// The base whose items are shown (null: none).
  void SetBase(CYVWorkSpace* base) {
    if (base != m_pBase) ++m_nGeneration;
    m_pBase = base;
  }
  CYVWorkSpace* GetBase() const { return m_pBase; }

  /// What the program says about an item: its type's list is shown, it is
  /// visible (survey boxes), and whether only new items are shown. By
  /// default everything is shown; the map pane asks its host.
  std::function<bool(CYVItem*)> m_typeShown;
  std::function<bool(CYVItem*)> m_itemVisible;
  std::function<bool()> m_onlyNewItems;

  /// The client size; the surface is width + (width mod 2) + 8 wide.
  void SetClientSize(int width, int height);
  int ClientWidth() const { return m_nWidth; }
  int ClientHeight() const { return m_nHeight; }
  int SurfaceWidth() const { return m_nSurfaceWidth; }

  /// The grid at its world places.
  void InitGrid();
  const std::array<CMapLine, kGridLines>& VerticalLines() const { return m_vertical; }
  const std::array<CMapLine, kGridLines>& HorizontalLines() const { return m_horizontal; }
  /// Pixels between two neighbouring grid lines now.
  float GridSpacing() const;

  /// How far right of and below the pointer's hot spot the hit test looks:
  /// the distance from the hot spot to the tip the cursor picture shows. The
  /// usual 16 fits pictures whose hot spot lies 16 pixels from their tip; the
  /// map's cursors are Qt's standard ones (and a zoom cursor whose hot spot
  /// is its lens), whose hot spot is what they point at: 0, so that a node
  /// is taken where it is drawn.
  static constexpr int kPointerOffset = 0;

  /// The node at the client point, or null (the last hit of documents,
  /// contacts, queries, categories, in that order).
  CYVItem* HitTest(int x, int y);

  /// Radius of an item's node.
  static int NodeRadius(const CYVItem* item);
  /// Whether the node is drawn at all: its type's list is shown and, while
  /// only new items are shown, it is a category or query or it is new.
  bool IsDrawn(CYVItem* item);
  /// While held, IsDrawn asks m_typeShown once per type and m_onlyNewItems
  /// once: a redraw walks every item, and the answers do not change meanwhile.
  void HoldAnswers(bool hold);

  /// A map coordinate truncated to a pixel, saturating at the int range
  /// (positions come from base files and can be anything; NaN gives 0).
  static int Trunc(float value);

  // Zoom -----------------------------------------------------------------------------------

  /// With an item: onto its subtree, the item's position as target; without:
  /// onto the marked items, their box's centre as target. True when the
  /// animation is to start.
  bool ZoomToItem(CYVItem* item);
  /// The box of the item's position and of its shown sons', recursively.
  void GetSubtreeBounds(CYVItem* item, CMapBox& box);
  /// One animation step; false when the animation is over.
  bool AnimationStep();
  /// Starts an animation towards the point with the factor.
  void StartZoom(float x, float y, float factor);
  /// Every position and the grid times the factor, about the centre; false
  /// (nothing changed) when the scale would leave its bounds.
  bool ZoomBy(float factor);

  // Moving ---------------------------------------------------------------------------------

  /// Edge scrolling: every item (but the marked ones being moved) and the
  /// grid by (dx, -dy); the band test again while a band is drawn.
  void ScrollBy(int dx, int dy);
  /// Panning: every item and the grid by (dx, -dy).
  void Pan(int dx, int dy);
  /// Moving: the marked categories, queries and type-0 documents by (dx,
  /// -dy); the base becomes modified.
  void MoveMarked(int dx, int dy);
  void MoveGrid(float dx, float dy);

  // Pointer ----------------------------------------------------------------------------

  /// The tool mode, 2 while Ctrl is held, 1 while Shift is held (Shift wins).
  static int MouseMode(int toolMode, bool shift, bool ctrl);
  /// Clears the click flag once the pointer is more than 5 pixels (|dx| +
  /// |dy|) from where the button went down: measured from the last position,
  /// a slow drag of small steps would stay a click, and a band drawn slowly
  /// would lose every mark at the release.
  void UpdateClick(int x, int y);
  /// 1 below height - 10, 2 above 10, 3 right of width - 10, 4 left of 10, else 0.
  int EdgeDirection(int x, int y) const;
  /// The band test: the in-band flag of every shown item from its two test points.
  void UpdateRubberBand();
  /// Button up: the in-band items become marked; after a plain click every
  /// mark goes. While the animation runs nothing is marked nor cleared. The
  /// drag state returns to idle, the edge direction to 0, the click flag to 0.
  void CommitBand();
  /// Every selection mark cleared, every in-band flag cleared (under the base lock).
  void ClearMarks();
  void ClearHot();
  /// The map-visible flag of every document, contact and query cleared.
  void ClearLabels();

  // Placement -----------------------------------------------------------------------------

  bool PlaceDocuments();
  /// The documents' placements made so far (PlaceDocuments calls).
  std::uint64_t PlacementCount() const { return m_nPlacements; }
  bool PlaceContacts();
  bool PlaceCategories() { return true; }
  /// The three placements; true when the first two were.
  bool ComputeLayout();
  /// The score-weighted place of an item below its first parent (the
  /// caller holds the item's lock); false without a first parent.
  static bool ScorePlace(CYVItem* item, float& x, float& y);
  /// The documents' places before a placement and their score-weighted
  /// places, which every placed document (a first parent, a type other than
  /// 0) takes (the caller holds the base lock).
  struct CStartPlaces {
    std::vector<float> oldX, oldY, newX, newY;
    std::vector<char> placed;
  };
  static CStartPlaces ScorePlaces(const std::vector<CYVDocument*>& documents);
  /// The documents' placement off the calling thread: what it needs is
  /// copied under the base lock on a thread of its own, which then computes
  /// the pass and calls done (on that thread); ApplyPlacement, on the
  /// user-interface thread, gives the documents their places in one step,
  /// unless the map moved meanwhile (a pan, a zoom, another placement, a
  /// new size or base) or the documents it placed are no longer the first
  /// of the base: the result is then dropped. With all, every document is
  /// placed as PlaceDocuments places it; without, only the documents that
  /// came after the last placement applied, the others pushing them from
  /// where they are. colors: the placed documents' and every contact's
  /// colours first, as ComputeColors does. False when one runs already.
  bool StartPlacement(bool all, bool colors, std::function<void()> done);
  /// True while a placement started is not yet applied nor dropped.
  bool PlacementPending() const { return m_pJob != nullptr; }
  /// The placement's result once done is called (it waits for the thread):
  /// true when it was applied, false when it was dropped.
  bool ApplyPlacement();
  /// The placement under way will be dropped.
  void DropPlacement() { ++m_nGeneration; }
  /// The documents that the last placement applied has placed, from the
  /// first (a placement without all starts after them).
  std::size_t PlacedDocuments() const { return m_nPlacedDocuments; }
  /// Threads the repulsion uses (0: the machine's).
  static void SetLayoutThreads(unsigned threads) { s_nLayoutThreads = threads; }
  static unsigned LayoutThreads();

  // State, in the map window's order --------------------------------------------------------

  int m_nEdgeDirection = 0;
  int m_bZoomDrag = 0;
  int m_nDragState = kDragIdle;
  int m_nBandX1 = 0, m_nBandY1 = 0, m_nBandX2 = 0, m_nBandY2 = 0;
  CYVItem* m_pHovered = nullptr;
  int m_nLastX = 0, m_nLastY = 0;
  int m_bClick = 0;
  /// Where the button went down.
  int m_nPressX = 0, m_nPressY = 0;
  int m_nDeltaX = 0, m_nDeltaY = 0;
  int m_nMouseMode = kModeTranslation;
  float m_fZoomX = 0, m_fZoomY = 0, m_fZoomFactor = 1;
  int m_bAnimating = 0;
  int m_nCx = 0, m_nCy = 0;
  /// The zoom-mode button is down.
  bool m_bZoomButton = false;

 private:
  /// Every item of the base moved by (dx, dy), the marked ones too unless skipMarked.
  void MoveItems(float dx, float dy, bool skipMarked);
  void ScaleItems(float factor);
  bool ScaleAllowed(float factor) const;

  struct CPlacementJob;
  static void RunPlacement(CPlacementJob& job);

  CYVWorkSpace* m_pBase = nullptr;
  std::uint64_t m_nPlacements = 0;
  /// Counts what moves the items' places: a placement started before a
  /// change cannot be applied after it.
  std::uint64_t m_nGeneration = 0;
  std::size_t m_nPlacedDocuments = 0;
  std::unique_ptr<CPlacementJob> m_pJob;
  std::thread m_placer;
  /// The answers held: per type code (-1 not asked yet), and the filter's.
  bool m_bHeld = false;
  std::array<signed char, 16> m_shownByType{};
  signed char m_onlyNew = -1;
  int m_nWidth = 0, m_nHeight = 0, m_nSurfaceWidth = 8;
  std::array<CMapLine, kGridLines> m_vertical;
  std::array<CMapLine, kGridLines> m_horizontal;
  static unsigned s_nLayoutThreads;
};

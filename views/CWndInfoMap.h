/// @brief CWndInfoMap: the map pane, the base drawn as nodes, links, a grid
/// and the hovered node's shared words, through the graphics library.
#pragma once

#include "views/CInfoMapModel.h"
#include "views/CItemDropTarget.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QIcon>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CYVItem;
class IViewHost;
class cGraphicCore;
class cSurface;

/// The geometry and the pointer rules are the model's (CInfoMapModel); the
/// window draws them, owns the graphics and routes the window's events.
/// User-interface thread only.
class CWndInfoMap : public QWidget {
 public:
  /// Makes the drawing core (by default a cGDIGraphicCore); tests give one
  /// that fails.
  using CoreFactory = std::function<cGraphicCore*()>;
  static void SetCoreFactory(CoreFactory factory);

  /// Timer 1 (the animation) and timer 2 (edge scrolling), both every 50 ms.
  static constexpr int kTimerPeriodMs = 50;
  /// Node icons and cursors of the resources.
  static constexpr int kIconCategory = 374, kIconCurrentCategory = 373, kIconDocument1 = 309,
                       kIconDocument2 = 306, kIconOnline = 277, kIconOffline = 273, kIconRunning = 375,
                       kIconStopped = 399;
  static constexpr int kCursorTranslation = 136, kCursorZoom = 140, kCursorSelection = 141, kCursorMoving = 138,
                       kCursorOverNode = 137, kCursorUnused = 236;

  /// Draws the host's base with the host's list flags (nothing without a
  /// host).
  explicit CWndInfoMap(IViewHost* host, QWidget* parent = nullptr);
  ~CWndInfoMap() override;

  /// While one lives, the map's redraws wait: the outermost one redraws the
  /// map once at its end when any was asked for, so that a user's action
  /// that goes through several panes (a row click) redraws it once. A null
  /// map is allowed.
  class CRedrawBatch {
   public:
    explicit CRedrawBatch(CWndInfoMap* map);
    ~CRedrawBatch();
    CRedrawBatch(const CRedrawBatch&) = delete;
    CRedrawBatch& operator=(const CRedrawBatch&) = delete;

   private:
    CWndInfoMap* m_pMap;
  };

  /// Icons and cursors loaded, the graphics made again, the grid built.
  virtual bool InitMap();
  /// The map drawn and shown (the flag changes nothing): drawn off this
  /// thread, the base lock given back every few milliseconds, and shown
  /// once done; asked again meanwhile, drawn once more after it. The map's
  /// own entries (pointer, timers, commands) wait for it before they change
  /// what it draws, so that a picture is always of one state of the map.
  virtual void Redraw(bool bFlag = true);
  /// True while a picture is drawn off this thread or one more is due.
  bool IsDrawing() const { return m_bPictureUnderWay || m_bDrawAgain; }
  /// The longest the drawing thread holds the base lock at a time.
  static constexpr int kDrawSliceMs = 2;
  /// The colour of every document and contact, from its scores.
  virtual void ComputeColors();
  /// Documents and contacts placed, then a redraw.
  virtual bool ComputeLayout();
  /// The layout while documents come (colours first with bColors): the
  /// documents filed since the last placement are placed on threads of the
  /// placement's own and shown once done, the window answering meanwhile;
  /// once no layout has been asked for a while (twice what the last whole
  /// placement took, from kQuietMinMs to kQuietMs), the whole base is placed
  /// the same way, as ComputeLayout places it.
  virtual void ComputeLayoutLater(bool bColors);
  static constexpr int kQuietMs = 500;
  static constexpr int kQuietMinMs = 20;
  /// The least time between a placement's redraw and the last redraw of
  /// the map while notices come (the frame's own gap for the map).
  static constexpr int kPlacedRedrawGapMs = 250;
  /// True until what ComputeLayoutLater asked for is placed: the documents
  /// filed, and the whole base once they stopped.
  bool IsPlacing() const { return m_model.PlacementPending() || m_bPlaceAgain || m_quietTimer.isActive(); }
  /// What ComputeLayoutLater left to do is done now, on this thread: the
  /// placement under way applied, and the whole base placed when it waits
  /// for the documents to stop.
  void FinishPlacement();
  /// An animated zoom onto the item's subtree, or onto the marked items (null).
  virtual void ZoomToItem(CYVItem* item);
  /// The item's node drawn again.
  virtual void DrawItem(CYVItem* item);
  /// The wheel turned over the map or the frame: modifiers, the angle in
  /// eighths of a degree, the pointer's global position. True: handled.
  virtual bool OnMouseWheel(Qt::KeyboardModifiers modifiers, int delta, const QPoint& point);
  /// The item whose node is at the client point, or null.
  virtual CYVItem* HitTest(const QPoint& point);
  /// The tool mode: 0 translation, 1 zoom, 2 selection.
  virtual void SetMode(int mode) { m_nMode = mode; }
  virtual int GetMode() const { return m_nMode; }
  /// Lets go of every item of the base it holds (the hovered one).
  virtual void ReleaseItems();
  /// The update entry: redraws the map.
  virtual void OnUpdate() { Redraw(true); }

  /// The accessors of the grid, links and background commands.
  bool GetGrid() const { return m_bGrid != 0; }
  void SetGrid(bool on);
  bool GetLines() const { return m_bLines != 0; }
  void SetLines(bool on);
  std::uint16_t GetBackColor() const { return m_nBackColor; }
  void SetBackColor(std::uint16_t color);

  // Drawing steps.
  void DrawGrid();
  void DrawTree(CYVItem* item);
  void DrawLinks(CYVItem* item);
  void DrawKeywordOverlay(CYVItem* item);

  // Pointer steps (client points).
  void BeginDrag(const QPoint& point, Qt::KeyboardModifiers keys);
  void TrackPointer(const QPoint& point, Qt::KeyboardModifiers keys);
  void EndDrag(const QPoint& point);
  void ScrollBy(int dx, int dy);
  void ZoomBy(float factor);
  void OnMapDoubleClick(const QPoint& point);
  /// Timer 1 and timer 2.
  void OnAnimationTimer();
  void OnEdgeTimer();

  void CreateGraphics();
  void DestroyGraphics();

  CInfoMapModel& Model() { return m_model; }
  bool IsAnimating() const { return m_model.m_bAnimating != 0; }
  /// The core's current picture (null image while the graphics are not
  /// ready), once any picture asked for is drawn.
  QImage FrontImage();

  CItemDropTarget m_dropTarget;
  /// Grid and links shown ("InfoMap" "Mesh" and "Lines").
  int m_bGrid = 1;
  int m_bLines = 1;
  /// The graphics are ready; nothing is drawn while 0 (the frame clears it when closing).
  int m_bDrawing = 0;
  /// The background's colour word ("InfoMap" "Color").
  std::uint16_t m_nBackColor = 0xE73C;
  /// The tool mode the commands set.
  int m_nMode = 0;
  cSurface* m_pBackSurface = nullptr;
  cSurface* m_pSurface2 = nullptr;
  QWidget* m_pWindow = nullptr;
  cGraphicCore* m_pCore = nullptr;
  QIcon m_icoCategory, m_icoCurrentCategory, m_icoDocument1, m_icoDocument2, m_icoOnline, m_icoOffline,
      m_icoRunning, m_icoStopped;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override { m_dropTarget.DragEnter(this, event); }
  void dragMoveEvent(QDragMoveEvent* event) override { m_dropTarget.DragMove(this, event); }
  void dropEvent(QDropEvent* event) override { m_dropTarget.Drop(this, event); }
  void dragLeaveEvent(QDragLeaveEvent* event) override { m_dropTarget.DragLeave(this, event); }

 private:
  /// The redraw itself: the window's own events draw through it, not
  /// through the virtual entry the other panes call.
  void RedrawMap();
  /// The whole picture into the back surface, under the base lock: held all
  /// along without slices, given back between them with.
  class CDrawSlices;
  void DrawPicture(CDrawSlices* slices);
  /// A picture started on the drawing thread, and its end on this one.
  void StartDrawing();
  void DrawingDone();
  /// The picture under way waited for and shown; with current, any picture
  /// still asked for is drawn now too.
  void WaitDrawn(bool current);
  /// A line drawn through the core, cut to the surface first.
  void Line(bool translucent, int x1, int y1, int x2, int y2, std::uint16_t color);
  bool ClipToSurface(int& x1, int& y1, int& x2, int& y2) const;
  /// Whether the box of the two corners lies wholly beyond one edge of the surface.
  bool OffSurface(int x1, int y1, int x2, int y2) const;
  void DrawNode(CYVItem* item);
  void StartAnimation();
  /// The mouse mode from the tool bar and the keys, with its cursor.
  void UpdateMode(Qt::KeyboardModifiers keys);
  /// The list and tree panes repainted.
  void RepaintPanes();
  /// The base the map shows (the host's).
  CYVWorkSpace* Base() const;
  /// A placement off this thread, or one more once the one under way is done.
  void StartPlacement(bool all, bool colors);
  /// The placement's result reached this thread.
  void PlacementDone();

  IViewHost* m_pHost;
  CInfoMapModel m_model;
  QTimer m_animationTimer;
  QTimer m_edgeTimer;
  /// The animation's clock and the steps made since it started: a step
  /// that falls due while the map is still drawing the last one is made
  /// with the next, so that the zoom ends when its timer says.
  QElapsedTimer m_animationClock;
  qint64 m_nAnimationSteps = 0;
  /// The subtree flag while drawing: inside the current item's subtree.
  bool m_bSubtree = false;
  /// Marked items were moved since the button went down: the documents are
  /// placed again when it goes up.
  bool m_bPlaceAfterDrag = false;
  /// Open redraw batches, and whether one asked for a redraw.
  int m_nRedrawBatches = 0;
  bool m_bRedrawDue = false;
  /// Runs once no layout was asked for a while: the whole base is placed.
  QTimer m_quietTimer;
  /// How long the last whole placement took (-1: none yet), and the clock
  /// of the one under way off this thread.
  qint64 m_nWholeMs = -1;
  QElapsedTimer m_wholeClock;
  /// The placement under way is the whole base's.
  bool m_bWholeJob = false;
  /// The quiet the whole placement waits for: a small base is placed again
  /// soon after its documents stop, a large one waits for a longer lull so
  /// that its placement takes at most a third of the time while pages trickle in.
  int QuietMs() const;
  bool m_bQuietColors = false;
  /// Asked for while a placement ran: another once it is done.
  bool m_bPlaceAgain = false, m_bAgainAll = false, m_bAgainColors = false;
  /// The map's drawing thread: every picture is drawn there, so that the
  /// texts laid out for one are drawn on the thread that laid them out.
  class CDrawer;
  std::unique_ptr<CDrawer> m_pDrawer;
  /// A picture under way there; asked for meanwhile: one more; a placement
  /// done meanwhile is applied once it is shown.
  bool m_bPictureUnderWay = false;
  bool m_bDrawAgain = false, m_bApplyDue = false;
  /// The last picture's time on the drawing thread, and the wait after it
  /// before one more.
  int m_nDrawMs = 0;
  QTimer m_againTimer;
  /// Set by the drawing thread when items it walked went while it had given
  /// the lock back: its picture is not shown, another is drawn.
  std::atomic<bool> m_bDrawTorn{false};
  /// The slices of the picture under way (null: drawn in one piece).
  CDrawSlices* m_pSlices = nullptr;
  /// The base's current item when the picture started.
  CYVItem* m_pCurrent = nullptr;
};

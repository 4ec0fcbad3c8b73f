/// @brief CWndInfoMap: the map's drawing, its graphics and its window events.
#include "views/CWndInfoMap.h"

#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicError.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cSurface.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "views/CPaneRefresh.h"
#include "views/CWndListItems.h"
#include "views/CWndTreeItems.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <string>
#include <vector>

namespace {

CWndInfoMap::CoreFactory& Factory() {
  static CWndInfoMap::CoreFactory factory;
  return factory;
}

/// The map's shared cursors, loaded once.
struct MapCursors {
  QCursor translation, zoom, selection, moving, overNode, unused;
};

MapCursors& Cursors() {
  static MapCursors cursors;
  return cursors;
}

void LoadCursors() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  MapCursors& c = Cursors();
  c.translation = CIconRegistry::Cursor(CWndInfoMap::kCursorTranslation);
  c.zoom = CIconRegistry::Cursor(CWndInfoMap::kCursorZoom);
  c.selection = CIconRegistry::Cursor(CWndInfoMap::kCursorSelection);
  c.moving = CIconRegistry::Cursor(CWndInfoMap::kCursorMoving);
  c.overNode = CIconRegistry::Cursor(CWndInfoMap::kCursorOverNode);
  c.unused = CIconRegistry::Cursor(CWndInfoMap::kCursorUnused);
}

std::uint16_t Word(int r, int g, int b) { return cGraphicsTools::rgbToWord(r, g, b); }

/// The walks read each item's type, place, marks and sons: asked for a few
/// sons ahead, the memory of a large base's items comes while the others are
/// drawn, rather than one item at a time.
void Ahead(const std::vector<CYVItem*>& sons, std::size_t k) {
  constexpr std::size_t kAhead = 4;
  if (k + kAhead >= sons.size()) return;
  const char* item = reinterpret_cast<const char*>(sons[k + kAhead]);
  __builtin_prefetch(item);
  __builtin_prefetch(item + 64);
  __builtin_prefetch(item + 128);
}

/// Drawn coordinates stay far inside the int range, so that the core's
/// centring never overflows: a node this far out is off any screen anyway,
/// and an axis-parallel grid line keeps its direction when cut there.
constexpr int kFar = 1 << 28;
int Clip(int v) { return std::clamp(v, -kFar, kFar); }
bool Near(int x, int y) { return x > -kFar && x < kFar && y > -kFar && y < kFar; }

}  // namespace

/// The drawing thread's hold on the base lock: the walks of a large base
/// take longer than the window may wait for the lock, so the lock is given
/// back once a slice's time has passed, and the walk goes on from where it
/// was unless one of the items it stands on went meanwhile.
class CWndInfoMap::CDrawSlices {
 public:
  explicit CDrawSlices(CYVWorkSpace* base) : m_pBase(base) { Take(); }
  ~CDrawSlices() {
    if (m_pBase != nullptr) m_pBase->Unlock();
  }
  CDrawSlices(const CDrawSlices&) = delete;
  CDrawSlices& operator=(const CDrawSlices&) = delete;

  /// Between two items of a walk whose path from its start is path: false
  /// when the walk is to stop, an item of the path gone while the lock was
  /// given back.
  template <class Path>
  bool Breathe(const Path& path) {
    constexpr unsigned kItemsBetweenLooks = 256;
    if (m_bTorn) return false;
    if (++m_nItems % kItemsBetweenLooks != 0 ||
        std::chrono::steady_clock::now() - m_taken < std::chrono::milliseconds(kDrawSliceMs))
      return true;
    if (m_pBase == nullptr) return true;
    const std::size_t items = m_pBase->m_arItems.size();
    m_pBase->Unlock();
    // Long enough for a thread woken for the lock to take it.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Take();
    // Items come all the time while pages are filed, and the picture shows
    // them or not by where the walk is; an item gone, or the path moved
    // under the walk, would leave the picture wrong or touch what is no more.
    m_bTorn = m_pBase->m_arItems.size() < items;
    for (std::size_t i = 0; i < path.size() && !m_bTorn; ++i) {
      m_bTorn = !m_pBase->IsKnownItem(path[i].item);
      if (m_bTorn || i + 1 == path.size()) continue;
      const std::vector<CYVItem*>& sons = path[i].item->m_lstSons;
      m_bTorn = path[i].next == 0 || path[i].next > sons.size() || sons[path[i].next - 1] != path[i + 1].item;
    }
    return !m_bTorn;
  }
  bool Torn() const { return m_bTorn; }

 private:
  void Take() {
    if (m_pBase != nullptr) m_pBase->Lock();
    m_taken = std::chrono::steady_clock::now();
  }

  CYVWorkSpace* m_pBase;
  std::chrono::steady_clock::time_point m_taken;
  unsigned m_nItems = 0;
  bool m_bTorn = false;
};

/// One thread that runs the tasks given to it one after the other.
class CWndInfoMap::CDrawer {
 public:
  CDrawer() : m_thread([this] { Run(); }) {}
  ~CDrawer() {
    {
      std::lock_guard lock(m_mutex);
      m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  CDrawer(const CDrawer&) = delete;
  CDrawer& operator=(const CDrawer&) = delete;

  /// The task runs there once the one before it is done.
  void Post(std::function<void()> task) {
    Wait();
    {
      std::lock_guard lock(m_mutex);
      m_task = std::move(task);
    }
    m_wake.notify_all();
  }
  /// Until the task posted is done.
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_task; });
  }
  /// The task runs there, and this waits for it.
  void Run(std::function<void()> task) {
    Post(std::move(task));
    Wait();
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_bStop || m_task; });
      if (!m_task) return;
      lock.unlock();
      m_task();
      lock.lock();
      m_task = nullptr;
      m_done.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::function<void()> m_task;
  bool m_bStop = false;
  std::thread m_thread;
};

bool CWndInfoMap::ClipToSurface(int& x1, int& y1, int& x2, int& y2) const {
  // The rasteriser walks a line's whole length, inside the surface or not:
  // the grid's lines are 50,000 pixels long and the links can leave the
  // window far behind. Cut to the surface (and a pixel around it), a line
  // within it is drawn unchanged.
  const double halfWidth = m_model.SurfaceWidth() / 2 + 2, halfHeight = height() / 2 + 2;
  const double left = -halfWidth, right = halfWidth, bottom = -halfHeight, top = halfHeight;
  const double ax = x1, ay = y1, dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  if (ax >= left && ax <= right && ay >= bottom && ay <= top && x2 >= left && x2 <= right && y2 >= bottom &&
      y2 <= top)
    return true;
  double t0 = 0, t1 = 1;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, ax - left) || !edge(dx, right - ax) || !edge(-dy, ay - bottom) || !edge(dy, top - ay)) return false;
  x1 = static_cast<int>(std::lround(ax + t0 * dx));
  y1 = static_cast<int>(std::lround(ay + t0 * dy));
  x2 = static_cast<int>(std::lround(ax + t1 * dx));
  y2 = static_cast<int>(std::lround(ay + t1 * dy));
  return true;
}

void CWndInfoMap::Line(bool translucent, int x1, int y1, int x2, int y2, std::uint16_t color) {
  if (!ClipToSurface(x1, y1, x2, y2)) return;
  if (translucent)
    m_pCore->drawTransparencyLine(m_pBackSurface, x1, y1, x2, y2, color);
  else
    m_pCore->drawLine(m_pBackSurface, x1, y1, x2, y2, color);
}

void CWndInfoMap::SetCoreFactory(CoreFactory factory) { Factory() = std::move(factory); }

CWndInfoMap::CWndInfoMap(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_dropTarget(host), m_pHost(host), m_pDrawer(std::make_unique<CDrawer>()) {
  if (m_pHost != nullptr) {
    m_model.m_typeShown = [host](CYVItem* item) { return item != nullptr && host->IsListShown(item->m_nType); };
    m_model.m_itemVisible = [host](CYVItem* item) { return host->IsItemVisible(item); };
    m_model.m_onlyNewItems = [host] { return host->IsOnlyNewItems(); };
  }
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  m_pWindow = this;
  m_model.SetBase(Base());
  // Creation: dropping on (it cannot fail here), the map's own cursor and
  // the edge-scrolling timer, which runs for the window's life.
  m_dropTarget.Register(this);
  LoadCursors();
  setCursor(Cursors().translation);
  m_animationTimer.setInterval(kTimerPeriodMs);
  QObject::connect(&m_animationTimer, &QTimer::timeout, this, [this] { OnAnimationTimer(); });
  m_edgeTimer.setInterval(kTimerPeriodMs);
  QObject::connect(&m_edgeTimer, &QTimer::timeout, this, [this] { OnEdgeTimer(); });
  m_edgeTimer.start();
  m_againTimer.setSingleShot(true);
  QObject::connect(&m_againTimer, &QTimer::timeout, this, [this] {
    if (std::exchange(m_bDrawAgain, false)) Redraw();
  });
  m_quietTimer.setSingleShot(true);
  QObject::connect(&m_quietTimer, &QTimer::timeout, this,
                   [this] { StartPlacement(true, std::exchange(m_bQuietColors, false)); });
}

CWndInfoMap::~CWndInfoMap() {
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) refresh->Forget(this);
  DestroyGraphics();
}

CYVWorkSpace* CWndInfoMap::Base() const { return m_pHost != nullptr ? &m_pHost->WorkSpace() : nullptr; }

bool CWndInfoMap::InitMap() {
  WaitDrawn(false);
  m_icoCategory = CIconRegistry::Icon(kIconCategory);
  m_icoCurrentCategory = CIconRegistry::Icon(kIconCurrentCategory);
  m_icoDocument1 = CIconRegistry::Icon(kIconDocument1);
  m_icoDocument2 = CIconRegistry::Icon(kIconDocument2);
  m_icoOnline = CIconRegistry::Icon(kIconOnline);
  m_icoOffline = CIconRegistry::Icon(kIconOffline);
  m_icoRunning = CIconRegistry::Icon(kIconRunning);
  m_icoStopped = CIconRegistry::Icon(kIconStopped);
  LoadCursors();
  m_model.SetBase(Base());
  m_model.m_pHovered = nullptr;
  DestroyGraphics();
  CreateGraphics();
  m_model.InitGrid();
  return true;
}

// Graphics ---------------------------------------------------------------------------------------

void CWndInfoMap::CreateGraphics() {
  WaitDrawn(false);
  m_model.SetClientSize(width(), height());
  if (width() <= 0 || height() <= 0) return;
  try {
    std::unique_ptr<cGraphicCore> core(Factory() ? Factory()() : new cGDIGraphicCore());
    if (!core) return;
    core->open(m_pWindow, m_model.SurfaceWidth(), height(), 16);
    m_pBackSurface = core->createSurface();
    m_pSurface2 = core->createSurface();
    m_pCore = core.release();
    m_bDrawing = 1;
    // The icons' pictures made here, once: a QIcon gives its pictures on
    // the user-interface thread only, and the pictures are drawn off it.
    for (const QIcon* icon : {&m_icoCategory, &m_icoCurrentCategory, &m_icoOnline, &m_icoOffline, &m_icoRunning,
                              &m_icoStopped})
      m_pCore->drawIcon(m_pSurface2, 0, 0, *icon);
    m_pSurface2->image();
  } catch (const cGraphicError&) {
    // The map stays blank; every drawing entry returns.
    m_pBackSurface = m_pSurface2 = nullptr;
    m_bDrawing = 0;
  }
}

void CWndInfoMap::DestroyGraphics() {
  WaitDrawn(false);
  m_bDrawing = 0;
  m_pBackSurface = m_pSurface2 = nullptr;
  delete m_pCore;
  m_pCore = nullptr;
}

QImage CWndInfoMap::FrontImage() {
  WaitDrawn(true);
  auto* core = dynamic_cast<cGDIGraphicCore*>(m_pCore);
  return core != nullptr && m_bDrawing ? core->frontImage() : QImage();
}

// Drawing -----------------------------------------------------------------------------------------

void CWndInfoMap::Redraw(bool /*bFlag*/) {
  if (m_nRedrawBatches > 0) {
    m_bRedrawDue = true;
    return;
  }
  if (!m_bDrawing || m_pCore == nullptr) return;
  if (m_bPictureUnderWay || m_againTimer.isActive()) {
    m_bDrawAgain = true;
    return;
  }
  m_bDrawAgain = false;
  StartDrawing();
}

void CWndInfoMap::StartDrawing() {
  CYVWorkSpace* base = Base();
  m_model.SetBase(base);
  {
    // What the walks ask the host, asked here for every type there is:
    // the host is of this thread.
    CInfoMapModel::CBaseLock lock(base);
    m_model.HoldAnswers(true);
    if (base != nullptr) {
      m_pCurrent = base->m_pSelected;
      if (base->m_pRoot != nullptr) m_model.IsDrawn(base->m_pRoot);
      if (!base->m_arDocuments.empty()) m_model.IsDrawn(base->m_arDocuments.front());
      if (!base->m_arContacts.empty()) m_model.IsDrawn(base->m_arContacts.front());
      if (!base->m_arQueries.empty()) m_model.IsDrawn(base->m_arQueries.front());
      if (!base->m_arCategories.empty()) m_model.IsDrawn(base->m_arCategories.front());
    }
  }
  m_bDrawTorn = false;
  m_bPictureUnderWay = true;
  m_pDrawer->Post([this, base] {
    const auto start = std::chrono::steady_clock::now();
    {
      CDrawSlices slices(base);
      m_pSlices = &slices;
      DrawPicture(&slices);
      m_pSlices = nullptr;
      m_bDrawTorn = slices.Torn();
    }
    // The surface's painter ends here, not on the window's thread.
    m_pBackSurface->image();
    m_nDrawMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    QMetaObject::invokeMethod(this, [this] { DrawingDone(); }, Qt::QueuedConnection);
  });
}

void CWndInfoMap::DrawingDone() {
  if (!m_bPictureUnderWay) return;  // waited for already
  WaitDrawn(false);
  if (std::exchange(m_bApplyDue, false)) PlacementDone();
}

void CWndInfoMap::WaitDrawn(bool current) {
  if (m_bPictureUnderWay) {
    m_pDrawer->Wait();
    m_bPictureUnderWay = false;
    m_model.HoldAnswers(false);
    if (m_bDrawTorn.exchange(false)) {
      m_bDrawAgain = true;
    } else if (m_bDrawing && m_pCore != nullptr) {
      m_pCore->copyToScreen(m_pBackSurface);
      if (m_model.m_nDragState == CInfoMapModel::kDragBand) update();
    }
    // The next picture no sooner than this one took: however often it is
    // asked for, the drawing thread works half the time at most.
    if (m_bDrawAgain && !current) m_againTimer.start(std::max(m_nDrawMs, 1));
  }
  if (current && m_bDrawAgain) RedrawMap();
}

CWndInfoMap::CRedrawBatch::CRedrawBatch(CWndInfoMap* map) : m_pMap(map) {
  if (m_pMap != nullptr) ++m_pMap->m_nRedrawBatches;
}

CWndInfoMap::CRedrawBatch::~CRedrawBatch() {
  if (m_pMap == nullptr || --m_pMap->m_nRedrawBatches > 0 || !m_pMap->m_bRedrawDue) return;
  m_pMap->m_bRedrawDue = false;
  m_pMap->RedrawMap();
}

void CWndInfoMap::RedrawMap() {
  if (m_nRedrawBatches > 0) {
    m_bRedrawDue = true;
    return;
  }
  WaitDrawn(false);
  if (!m_bDrawing || m_pCore == nullptr) return;
  m_bDrawAgain = false;
  m_againTimer.stop();
  CYVWorkSpace* base = Base();
  m_model.SetBase(base);
  m_pDrawer->Run([this, base] {
    {
      CInfoMapModel::CBaseLock lock(base);
      struct Held {
        CInfoMapModel& model;
        explicit Held(CInfoMapModel& m) : model(m) { model.HoldAnswers(true); }
        ~Held() { model.HoldAnswers(false); }
      } held(m_model);
      m_pCurrent = base != nullptr ? base->m_pSelected : nullptr;
      DrawPicture(nullptr);
    }
    m_pBackSurface->image();
  });
  m_pCore->copyToScreen(m_pBackSurface);
  // The band's focus rectangle is drawn over the picture by paintEvent.
  if (m_model.m_nDragState == CInfoMapModel::kDragBand) update();
}

void CWndInfoMap::DrawPicture(CDrawSlices* slices) {
  // Acquisition workers attach documents and add items meanwhile: the
  // walks hold the base lock (the caller's, or the slices'), and nothing
  // below sends a notification.
  CYVWorkSpace* base = Base();
  m_bSubtree = false;
  m_pBackSurface->fill(m_nBackColor);
  DrawGrid();
  if (base == nullptr) return;
  CYVItem* current = m_pCurrent;
  if (current != nullptr && base->IsKnownItem(current)) DrawLinks(current);
  DrawTree(nullptr);
  if (slices != nullptr && slices->Torn()) return;
  // The hovered item may have been destroyed since (a later profile pass).
  if (m_model.m_pHovered != nullptr && !base->IsKnownItem(m_model.m_pHovered)) m_model.m_pHovered = nullptr;
  if (m_model.m_pHovered != nullptr) {
    DrawNode(m_model.m_pHovered);
    DrawKeywordOverlay(m_model.m_pHovered);
  }
}

void CWndInfoMap::DrawGrid() {
  if (!m_bDrawing || !m_bGrid) return;
  const auto& vertical = m_model.VerticalLines();
  const auto& horizontal = m_model.HorizontalLines();
  auto line = [this](const CMapLine& l, std::uint16_t color) {
    Line(true, Clip(CInfoMapModel::Trunc(l.fX1)), Clip(CInfoMapModel::Trunc(l.fY1)),
                                  Clip(CInfoMapModel::Trunc(l.fX2)), Clip(CInfoMapModel::Trunc(l.fY2)), color);
  };
  const std::uint16_t axis = Word(0, 0, 0), other = Word(150, 150, 150);
  for (int k = 0; k < CInfoMapModel::kGridLines; ++k) {
    const std::uint16_t color = k == CInfoMapModel::kAxisIndex ? axis : other;
    line(vertical[k], color);
    line(horizontal[k], color);
  }
  const std::uint16_t cross = Word(120, 120, 120);
  for (int d = -1; d <= 1; ++d) Line(true, d, -50, d, 50, cross);
  for (int d = -1; d <= 1; ++d) Line(true, -50, d, 50, d, cross);
  m_pCore->drawTransparencyCircle(m_pBackSurface, 0, 0, 40, cross);
}

void CWndInfoMap::DrawTree(CYVItem* item) {
  CYVWorkSpace* base = Base();
  if (item == nullptr) item = base != nullptr ? base->m_pRoot : nullptr;
  if (item == nullptr || !m_bDrawing) return;
  // Every son's subtree, then the item's own node, the current item's
  // subtree flagged; a path of its own rather than the call stack, so that
  // the drawing thread can give the lock back between two items.
  struct Step {
    CYVItem* item;
    std::size_t next;
  };
  std::vector<Step> path;
  auto enter = [&](CYVItem* at) {
    if (at == m_pCurrent) m_bSubtree = true;
    path.push_back({at, 0});
  };
  enter(item);
  while (!path.empty()) {
    if (m_pSlices != nullptr && !m_pSlices->Breathe(path)) return;
    Step& step = path.back();
    const std::vector<CYVItem*>& sons = step.item->m_lstSons;
    if (step.next < sons.size()) {
      Ahead(sons, step.next);
      enter(sons[step.next++]);
      continue;
    }
    CYVItem* done = step.item;
    path.pop_back();
    DrawNode(done);
    if (done == m_pCurrent) m_bSubtree = false;
  }
}

void CWndInfoMap::DrawItem(CYVItem* item) {
  WaitDrawn(true);
  if (!m_bDrawing || m_pCore == nullptr || item == nullptr) return;
  CYVWorkSpace* base = Base();
  bool drawn = false;
  m_pDrawer->Run([&] {
    {
      CInfoMapModel::CBaseLock lock(base);
      if (base != nullptr && !base->IsKnownItem(item)) return;
      m_pCurrent = base != nullptr ? base->m_pSelected : nullptr;
      DrawNode(item);
    }
    m_pBackSurface->image();
    drawn = true;
  });
  if (drawn) m_pCore->copyToScreen(m_pBackSurface);
}

bool CWndInfoMap::OffSurface(int x1, int y1, int x2, int y2) const {
  // The surface's positions, and a pixel around them for rounding.
  const int right = m_model.SurfaceWidth() / 2 + 2, left = -right, top = height() / 2 + 2, bottom = -top;
  return (x1 < left && x2 < left) || (x1 > right && x2 > right) || (y1 < bottom && y2 < bottom) ||
         (y1 > top && y2 > top);
}

void CWndInfoMap::DrawNode(CYVItem* item) {
  if (!m_model.IsDrawn(item)) return;
  const int x = CInfoMapModel::Trunc(item->m_fX), y = CInfoMapModel::Trunc(item->m_fY);
  if (!Near(x, y)) return;
  const bool label = !item->m_strName.empty() && (item->m_bVisible || item->m_bSelected);
  // Most of a large base lies off the window: a node without a label there
  // (ring, disc and icon within 21 pixels of it) costs this test only.
  constexpr int kReach = 21 + 1;
  if (!label && OffSurface(x - kReach, y - kReach, x + kReach, y + kReach)) return;
  const int radius = CInfoMapModel::NodeRadius(item);
  static const std::uint16_t white = Word(255, 255, 255), dark = Word(50, 50, 50), grey = Word(150, 150, 150);
  if (m_model.m_itemVisible(item) && m_bSubtree) {
    m_pCore->drawCircle(m_pBackSurface, x, y, radius + 1, item->m_bSelected ? white : dark);
    m_pCore->drawTransparencyDisc(m_pBackSurface, x, y, radius,
                                  Word(item->m_color.r, item->m_color.g, item->m_color.b));
  } else {
    m_pCore->drawCircle(m_pBackSurface, x, y, radius, grey);
  }
  if (m_bSubtree) {
    const QIcon* icon = nullptr;
    switch (item->m_nType) {
      case YVITEM_CATEGORY: icon = item == m_pCurrent ? &m_icoCurrentCategory : &m_icoCategory; break;
      case YVITEM_QUERY:
        icon = static_cast<CYVQuery*>(item)->m_nStatus == YVQUERY_RUNNING ? &m_icoRunning : &m_icoStopped;
        break;
      case YVITEM_CONTACT: icon = static_cast<CYVContact*>(item)->m_bOnline ? &m_icoOnline : &m_icoOffline; break;
      default: break;
    }
    if (icon != nullptr) m_pCore->drawIcon(m_pBackSurface, x, y, *icon);
  }
  if (label) {
    const cRgbColor color = item->m_bSelected ? cRgbColor{100, 100, 0} : cRgbColor{0, 0, 0};
    m_pCore->drawText(m_pBackSurface, x, CInfoMapModel::Trunc(item->m_fY - 10), color, 4, item->m_strName, 6);
  }
}

void CWndInfoMap::DrawLinks(CYVItem* item) {
  if (!m_bDrawing || item == nullptr) return;
  // A link shows exactly when both of its nodes do, and the walk goes on
  // through every son, so that "only new items" keeps links and nodes alike.
  static const std::uint16_t grey = Word(150, 150, 150);
  struct Step {
    CYVItem* item;
    std::size_t next;
    bool drawn;
    int x, y;
  };
  std::vector<Step> path;
  auto enter = [&](CYVItem* at) {
    path.push_back({at, 0, m_bLines && m_model.IsDrawn(at), CInfoMapModel::Trunc(at->m_fX),
                    CInfoMapModel::Trunc(at->m_fY)});
  };
  enter(item);
  while (!path.empty()) {
    if (m_pSlices != nullptr && !m_pSlices->Breathe(path)) return;
    Step& step = path.back();
    const std::vector<CYVItem*>& sons = step.item->m_lstSons;
    if (step.next >= sons.size()) {
      path.pop_back();
      continue;
    }
    Ahead(sons, step.next);
    CYVItem* son = sons[step.next++];
    if (step.drawn && m_model.IsDrawn(son)) {
      const int x = step.x, y = step.y;
      const int sx = CInfoMapModel::Trunc(son->m_fX), sy = CInfoMapModel::Trunc(son->m_fY);
      if (Near(x, y) && Near(sx, sy) && !OffSurface(x, y, sx, sy)) Line(false, x, y, sx, sy, grey);
    }
    enter(son);
  }
}

void CWndInfoMap::DrawKeywordOverlay(CYVItem* item) {
  CYVWorkSpace* base = Base();
  if (!m_bDrawing || item == nullptr || base == nullptr || item->m_pProfile == nullptr) return;
  constexpr int kWords = 10;
  const std::uint16_t white = Word(255, 255, 255);
  const std::vector<CYVCenterOfInterest*>& categories = base->m_arCategories;
  for (std::size_t c = 1; c < categories.size(); ++c) {
    CYVCenterOfInterest* category = categories[c];
    if (category == item) continue;
    CYVProfile shared;
    shared.Copy(item->m_pProfile);
    shared.SetOne();
    shared.Mul(category->m_pProfile);
    int n = kWords;
    _tagTIERDATA* nodes[kWords] = {};
    shared.GetnMax(n, nodes);
    if (n <= 0) continue;
    const int threshold = shared.GetCoord(nodes[0]) / 2;
    struct Kept {
      std::string text;
      int weight;
    };
    std::vector<Kept> kept;
    int widest = 0;
    for (int k = 0; k < n; ++k) {
      const int weight = shared.GetCoord(nodes[k]);
      // A word the category lacks weighs 0: with no word shared the box
      // lists the item's words with empty bars, which says so.
      if (weight < threshold) continue;
      Kept word{{}, weight};
      base->m_trie.GetAt(nodes[k], word.text);
      widest = std::max(widest, m_pCore->getTextWidth(m_pBackSurface, word.text));
      kept.push_back(std::move(word));
    }
    if (kept.empty()) continue;
    const int x = CInfoMapModel::Trunc(category->m_fX), y = CInfoMapModel::Trunc(category->m_fY - 20);
    if (!Near(x, y)) continue;
    const int lines = 10 * static_cast<int>(kept.size()) + 1;
    for (int i = 0; i < lines; ++i) Line(true, x - 10, y - i, x + widest + 10, y - i, white);
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const int top = y - 10 * static_cast<int>(k);
      const long long length = std::min<long long>(static_cast<long long>(kept[k].weight) * widest / 100, kFar);
      for (int i = 1; i <= 9; ++i)
        Line(true, x - 9, top - i, x + static_cast<int>(length), top - i, white);
      m_pCore->drawText(m_pBackSurface, x, top, cRgbColor{0, 0, 0}, 4, kept[k].text, 0);
    }
  }
}

// Operations ---------------------------------------------------------------------------------------

void CWndInfoMap::ComputeColors() {
  WaitDrawn(false);
  CYVWorkSpace* base = Base();
  if (base == nullptr) return;
  CInfoMapModel::CBaseLock lock(base);
  for (CYVDocument* document : base->m_arDocuments) document->ComputeColor();
  for (CYVContact* contact : base->m_arContacts) contact->ComputeColor();
}

bool CWndInfoMap::ComputeLayout() {
  WaitDrawn(false);
  m_model.SetBase(Base());
  QElapsedTimer clock;
  clock.start();
  const bool placed = m_model.ComputeLayout();
  m_nWholeMs = clock.elapsed();
  RedrawMap();
  return placed;
}

void CWndInfoMap::ComputeLayoutLater(bool bColors) {
  m_model.SetBase(Base());
  // Placing the whole base each time documents come made the window wait
  // for it, longer as the base grew: while they come, only the new ones are
  // placed, off this thread, and the whole base once they stop.
  m_bQuietColors = m_bQuietColors || bColors;
  m_quietTimer.start(QuietMs());
  StartPlacement(false, bColors);
}

void CWndInfoMap::StartPlacement(bool all, bool colors) {
  if (m_model.PlacementPending()) {
    m_bPlaceAgain = true;
    m_bAgainAll = m_bAgainAll || all;
    m_bAgainColors = m_bAgainColors || colors;
    return;
  }
  m_model.SetBase(Base());
  const bool started = m_model.StartPlacement(all, colors, [this] {
    QMetaObject::invokeMethod(this, [this] { PlacementDone(); }, Qt::QueuedConnection);
  });
  if (!started) return;
  m_bWholeJob = all;
  if (all)
    m_wholeClock.start();
  else
    m_wholeClock.invalidate();
}

int CWndInfoMap::QuietMs() const {
  if (m_nWholeMs < 0) return kQuietMs;
  return static_cast<int>(std::clamp<qint64>(2 * m_nWholeMs, kQuietMinMs, kQuietMs));
}

void CWndInfoMap::PlacementDone() {
  if (!m_model.PlacementPending()) return;  // applied already
  if (m_wholeClock.isValid()) {
    m_nWholeMs = m_wholeClock.elapsed();
    m_wholeClock.invalidate();
  }
  if (m_bPictureUnderWay) {
    // The picture under way reads the places: they change once it is shown.
    m_bApplyDue = true;
    return;
  }
  m_model.SetBase(Base());
  const bool whole = std::exchange(m_bWholeJob, false);
  if (m_model.ApplyPlacement()) {
    m_model.PlaceContacts();
    // While documents come, drawn with the notices' other redraws of the
    // map, at their pace: a large base's map takes long to draw, and
    // documents keep coming. The whole base's placement comes once they
    // stopped: it is shown at once.
    CPaneRefresh* refresh = CPaneRefresh::Current();
    if (refresh != nullptr && !whole)
      refresh->Later(this, [this] { Redraw(); }, kPlacedRedrawGapMs);
    else
      Redraw();
  } else if (!m_bPlaceAgain) {
    // The map moved under it: the whole base once things settle.
    m_quietTimer.start(QuietMs());
  }
  if (std::exchange(m_bPlaceAgain, false))
    StartPlacement(std::exchange(m_bAgainAll, false), std::exchange(m_bAgainColors, false));
}

void CWndInfoMap::FinishPlacement() {
  WaitDrawn(false);
  m_bApplyDue = false;
  m_model.SetBase(Base());
  bool placed = m_model.PlacementPending() && m_model.ApplyPlacement();
  if (placed) m_model.PlaceContacts();
  if (std::exchange(m_bPlaceAgain, false) || m_quietTimer.isActive()) {
    m_quietTimer.stop();
    m_bAgainAll = false;
    if (std::exchange(m_bQuietColors, false) || std::exchange(m_bAgainColors, false)) ComputeColors();
    m_model.ComputeLayout();
    placed = true;
  }
  m_bAgainColors = false;
  if (placed) RedrawMap();
  WaitDrawn(true);
}

void CWndInfoMap::ZoomToItem(CYVItem* item) {
  WaitDrawn(false);
  m_model.SetBase(Base());
  if (m_model.ZoomToItem(item)) StartAnimation();
}

CYVItem* CWndInfoMap::HitTest(const QPoint& point) {
  m_model.SetBase(Base());
  return m_model.HitTest(point.x(), point.y());
}

bool CWndInfoMap::OnMouseWheel(Qt::KeyboardModifiers, int delta, const QPoint&) {
  ZoomBy(delta > 0 ? 1.1f : 0.9f);
  return true;
}

void CWndInfoMap::ReleaseItems() {
  WaitDrawn(false);
  m_model.m_pHovered = nullptr;
  // A placement under way is of items that go.
  m_model.DropPlacement();
}

void CWndInfoMap::SetGrid(bool on) {
  WaitDrawn(false);
  m_bGrid = on ? 1 : 0;
  RedrawMap();
}

void CWndInfoMap::SetLines(bool on) {
  WaitDrawn(false);
  m_bLines = on ? 1 : 0;
  RedrawMap();
}

void CWndInfoMap::SetBackColor(std::uint16_t color) {
  WaitDrawn(false);
  m_nBackColor = color;
  RedrawMap();
}

void CWndInfoMap::StartAnimation() {
  m_model.m_bAnimating = 1;
  m_animationClock.start();
  m_nAnimationSteps = 0;
  m_animationTimer.start();
}

void CWndInfoMap::OnAnimationTimer() {
  WaitDrawn(false);
  // One step per period since the start: a tick that comes late (the map
  // took longer than a period to draw) makes the steps it missed too, and
  // the map is drawn once.
  const qint64 due = std::max<qint64>(m_animationClock.elapsed() / kTimerPeriodMs, m_nAnimationSteps + 1);
  bool running = true;
  while (running && m_nAnimationSteps < due) {
    ++m_nAnimationSteps;
    running = m_model.AnimationStep();
  }
  if (!running) m_animationTimer.stop();
  RedrawMap();
}

void CWndInfoMap::OnEdgeTimer() {
  switch (m_model.m_nEdgeDirection) {
    case 1: ScrollBy(0, -10); m_model.m_nBandY1 -= 10; break;
    case 2: ScrollBy(0, 10); m_model.m_nBandY1 += 10; break;
    case 3: ScrollBy(-10, 0); m_model.m_nBandX1 -= 10; break;
    case 4: ScrollBy(10, 0); m_model.m_nBandX1 += 10; break;
    default: return;
  }
  RedrawMap();
}

void CWndInfoMap::ScrollBy(int dx, int dy) {
  WaitDrawn(false);
  m_model.ScrollBy(dx, dy);
}

void CWndInfoMap::ZoomBy(float factor) {
  if (!m_bDrawing) return;
  WaitDrawn(false);
  m_model.SetBase(Base());
  if (m_model.ZoomBy(factor)) RedrawMap();
}

// Pointer ------------------------------------------------------------------------------------------

void CWndInfoMap::UpdateMode(Qt::KeyboardModifiers keys) {
  const int tool = m_pHost != nullptr && m_pHost->MainWindow() != nullptr ? m_pHost->GetMapToolMode() : m_nMode;
  m_model.m_nMouseMode =
      CInfoMapModel::MouseMode(tool, (keys & Qt::ShiftModifier) != 0, (keys & Qt::ControlModifier) != 0);
  switch (m_model.m_nMouseMode) {
    case CInfoMapModel::kModeZoom: setCursor(Cursors().zoom); break;
    case CInfoMapModel::kModeSelection: setCursor(Cursors().selection); break;
    default: setCursor(Cursors().translation); break;
  }
}

void CWndInfoMap::RepaintPanes() {
  if (m_pHost == nullptr || m_pHost->MainWindow() == nullptr) return;
  m_pHost->GetListItems()->repaint();
  m_pHost->GetTreeItems()->repaint();
}

void CWndInfoMap::BeginDrag(const QPoint& point, Qt::KeyboardModifiers keys) {
  if (m_model.m_bAnimating) return;
  WaitDrawn(false);
  CYVWorkSpace* base = Base();
  m_model.SetBase(base);
  const bool ctrl = (keys & Qt::ControlModifier) != 0;
  const int mode = m_model.m_nMouseMode;
  m_model.m_bClick = 1;
  m_model.m_nPressX = point.x();
  m_model.m_nPressY = point.y();
  CYVItem* hit = m_model.HitTest(point.x(), point.y());
  m_model.m_nLastX = point.x();
  m_model.m_nLastY = point.y();
  m_model.ClearHot();
  if (hit == nullptr) {
    if (mode == CInfoMapModel::kModeSelection) {
      RedrawMap();
      m_model.m_nBandX1 = m_model.m_nBandX2 = point.x();
      m_model.m_nBandY1 = m_model.m_nBandY2 = point.y();
      m_model.m_nDragState = CInfoMapModel::kDragBand;
      if (!ctrl) m_model.ClearMarks();
    } else if (mode == CInfoMapModel::kModeTranslation) {
      m_model.m_nDragState = CInfoMapModel::kDragPan;
      setCursor(Cursors().translation);
    }
  } else {
    if (!hit->m_bSelected && !ctrl) m_model.ClearMarks();
    {
      CInfoMapModel::CBaseLock lock(base);
      hit->m_bSelected = 1;
      if (hit->m_nType == YVITEM_CATEGORY || hit->m_nType == YVITEM_QUERY ||
          (hit->m_nType == YVITEM_DOCUMENT && static_cast<CYVDocument*>(hit)->m_nDocType == YVDOC_OTHER))
        m_model.m_nDragState = CInfoMapModel::kDragMove;
    }
    setCursor(Cursors().moving);
    m_model.m_bClick = 0;
    if (m_pHost != nullptr) {
      if (base->m_bFillLists && m_pHost->MainWindow() != nullptr) {
        CWndListItems* lists = m_pHost->GetListItems();
        lists->m_pCurrentItem = hit;
        lists->SortAllLists();
      }
      m_pHost->ShowProperties(hit);
      m_pHost->EnsureVisibleInList(hit);
    }
  }
  RepaintPanes();
}

void CWndInfoMap::TrackPointer(const QPoint& point, Qt::KeyboardModifiers keys) {
  WaitDrawn(false);
  UpdateMode(keys);
  m_model.UpdateClick(point.x(), point.y());
  m_model.m_pHovered = nullptr;
  const int dx = point.x() - m_model.m_nLastX, dy = point.y() - m_model.m_nLastY;
  m_model.m_nDeltaX = dx;
  m_model.m_nDeltaY = dy;
  switch (m_model.m_nDragState) {
    case CInfoMapModel::kDragBand:
      m_model.m_nBandX2 = point.x();
      m_model.m_nBandY2 = point.y();
      m_model.UpdateRubberBand();
      break;
    case CInfoMapModel::kDragPan: m_model.Pan(dx, dy); break;
    case CInfoMapModel::kDragMove:
      // The documents follow once, when the button goes up: a placement
      // per pointer move would cost the whole base each time.
      m_model.MoveMarked(dx, dy);
      m_bPlaceAfterDrag = true;
      setCursor(Cursors().moving);
      break;
    default: {
      CYVItem* hit = m_model.HitTest(point.x(), point.y());
      m_model.ClearLabels();
      if (hit != nullptr && m_model.m_itemVisible(hit)) {
        m_model.m_pHovered = hit;
        hit->m_bVisible = 1;
        setCursor(Cursors().overNode);
      }
      break;
    }
  }
  m_model.m_nLastX = point.x();
  m_model.m_nLastY = point.y();
  if (m_model.m_nDragState == CInfoMapModel::kDragBand || m_model.m_nDragState == CInfoMapModel::kDragMove)
    m_model.m_nEdgeDirection = m_model.EdgeDirection(point.x(), point.y());
  RedrawMap();
}

void CWndInfoMap::EndDrag(const QPoint&) {
  if (!m_bDrawing) return;
  WaitDrawn(false);
  m_model.SetBase(Base());
  m_model.CommitBand();
  if (m_bPlaceAfterDrag) {
    m_bPlaceAfterDrag = false;
    m_model.ComputeLayout();
  }
  RedrawMap();
  update();
  if (m_pHost != nullptr && m_pHost->MainWindow() != nullptr) {
    m_pHost->GetTreeItems()->repaint();
    m_pHost->GetListItems()->RestoreSelection();
  }
}

void CWndInfoMap::OnMapDoubleClick(const QPoint& point) {
  if (m_model.m_bAnimating || m_pHost == nullptr) return;
  CYVItem* hit = HitTest(point);
  if (hit == nullptr) return;
  switch (hit->m_nType) {
    case YVITEM_DOCUMENT: {
      std::string address = static_cast<CYVDocument*>(hit)->m_strURL;
      m_pHost->OpenUrl(address);
      break;
    }
    case YVITEM_CATEGORY:
    case YVITEM_QUERY: m_pHost->UpdateViews(hit); break;
    case YVITEM_CONTACT: m_pHost->OnImportItems(); break;
    default: break;
  }
}

// Window events ------------------------------------------------------------------------------------

void CWndInfoMap::resizeEvent(QResizeEvent*) {
  WaitDrawn(false);
  DestroyGraphics();
  CreateGraphics();
  RedrawMap();
}

void CWndInfoMap::paintEvent(QPaintEvent*) {
  // The picture itself is painted by the graphics core before this runs.
  QPainter painter(this);
  if (!m_bDrawing) {
    int r = 0, g = 0, b = 0;
    cGraphicsTools::wordToRgb(m_nBackColor, r, g, b);
    painter.fillRect(rect(), QColor(r, g, b));
    return;
  }
  if (m_model.m_nDragState == CInfoMapModel::kDragBand) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = QRect(QPoint(m_model.m_nBandX1, m_model.m_nBandY1), QPoint(m_model.m_nBandX2, m_model.m_nBandY2))
                      .normalized();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CWndInfoMap::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Without graphics the map shows nothing to act on, and a drag begun
  // here could not end (the release needs the graphics).
  if (!m_bDrawing) return;
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (QWidget* main = m_pHost != nullptr ? m_pHost->MainWindow() : nullptr) main->setFocus();
    UpdateMode(event->modifiers());
    if (m_model.m_nMouseMode == CInfoMapModel::kModeZoom) {
      m_model.m_bZoomButton = true;
      m_model.m_bZoomDrag = 0;
      m_model.m_nLastX = point.x();
      m_model.m_nLastY = point.y();
    } else {
      BeginDrag(point, event->modifiers());
    }
  } else if (event->button() == Qt::RightButton) {
    UpdateMode(event->modifiers());
    if (m_model.m_nMouseMode == CInfoMapModel::kModeZoom && !m_model.m_bZoomDrag) {
      m_model.StartZoom(static_cast<float>(point.x() - m_model.m_nCx), static_cast<float>(m_model.m_nCy - point.y()),
                        0.5f);
      StartAnimation();
    }
  }
}

void CWndInfoMap::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_model.m_bAnimating || !m_bDrawing) return;
  m_model.m_bZoomDrag = 0;
  if (m_model.m_bZoomButton) {
    m_model.m_bZoomDrag = 1;
    ZoomBy(point.y() >= m_model.m_nLastY ? 0.9f : 1.1f);
    m_model.m_nLastX = point.x();
    m_model.m_nLastY = point.y();
    return;
  }
  TrackPointer(point, event->modifiers());
}

void CWndInfoMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  if (m_model.m_bZoomButton && !m_model.m_bZoomDrag && m_bDrawing) {
    m_model.StartZoom(static_cast<float>(point.x() - m_model.m_nCx), static_cast<float>(m_model.m_nCy - point.y()),
                      2.0f);
    StartAnimation();
  }
  m_model.m_bZoomButton = false;
  EndDrag(point);
}

void CWndInfoMap::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnMapDoubleClick(event->position().toPoint());
}

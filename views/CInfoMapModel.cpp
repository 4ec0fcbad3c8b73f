/// @brief CInfoMapModel: the map's geometry, pointer rules and placement.
#include "views/CInfoMapModel.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "views/CMapRepulsion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

// Keeps item positions in place of a view matrix: zooms multiply and pans shift every item's own
// coordinates, and the 500+500 grid lines follow so that their spacing still tells the current
// scale. Pointer methods turn client pixels into that centre-based, y-upward space to find, flag
// and mark items. Placement computes score-weighted starts and then a repulsion push, either at
// once in PlaceDocuments or on a thread through StartPlacement, RunPlacement and ApplyPlacement.
// The generation counter links the two sides: moving items raises it, which makes a result
// computed from older positions unusable. Base locks are not nested here, and an item's lock is
// taken inside the base's.
unsigned CInfoMapModel::s_nLayoutThreads = 0;


// A null base is accepted, so AnimationStep and ZoomBy can still scale the grid when nothing is
// shown.
CInfoMapModel::CBaseLock::CBaseLock(CYVWorkSpace* base) : m_pBase(base) {
  if (m_pBase != nullptr) m_pBase->Lock();
}

CInfoMapModel::CBaseLock::~CBaseLock() {
  if (m_pBase != nullptr) m_pBase->Unlock();
}

// The first point sets all four sides, since the fields start at 0: a first point (50, 60) gives
// an empty-sized box there, not one stretched to the origin.
void CMapBox::Add(float x, float y) {
  if (bEmpty) {
    fLeft = fRight = x;
    fBottom = fTop = y;
    bEmpty = false;
    return;
  }
  fLeft = std::min(fLeft, x);
  fRight = std::max(fRight, x);
  fBottom = std::min(fBottom, y);
  fTop = std::max(fTop, y);
}

// The three callbacks are called without a test for emptiness, so they get working defaults here
// and must not be replaced by empty functions.
CInfoMapModel::CInfoMapModel() {
  m_typeShown = [](CYVItem*) { return true; };
  m_itemVisible = [](CYVItem*) { return true; };
  m_onlyNewItems = [] { return false; };
  InitGrid();
}

void CInfoMapModel::SetClientSize(int width, int height) {
  m_nWidth = std::max(width, 0);
  m_nHeight = std::max(height, 0);
  // The width is rounded up to even, then 8 is added: 801 gives 810 and a centre of 405, 800 gives
  // 808 and 404. Even a width of 0 leaves m_nCx at 4, so after this call only m_nCy can be 0.
  m_nSurfaceWidth = m_nWidth + m_nWidth % 2 + 8;
  m_nCx = m_nSurfaceWidth / 2;
  m_nCy = m_nHeight / 2;
}

// Line k lies at -25000 + 100k, so line kAxisIndex (250) runs through 0 and the last one, 499,
// through 24900. The current end points start equal to the world ones.
void CInfoMapModel::InitGrid() {
  for (int k = 0; k < kGridLines; ++k) {
    const float at = -25000.0f + kGridSpacing * static_cast<float>(k);
    CMapLine& v = m_vertical[k];
    v.fWorldX1 = v.fWorldX2 = at;
    v.fWorldY1 = -25000.0f;
    v.fWorldY2 = 25000.0f;
    CMapLine& h = m_horizontal[k];
    h.fWorldY1 = h.fWorldY2 = at;
    h.fWorldX1 = -25000.0f;
    h.fWorldX2 = 25000.0f;
    for (CMapLine* line : {&v, &h}) {
      line->fX1 = line->fWorldX1;
      line->fY1 = line->fWorldY1;
      line->fX2 = line->fWorldX2;
      line->fY2 = line->fWorldY2;
    }
  }
}

// The difference of two neighbours cancels every pan, so only zooms change it; this is what lets
// ScaleAllowed use it as the scale.
float CInfoMapModel::GridSpacing() const { return m_vertical[kAxisIndex + 1].fX1 - m_vertical[kAxisIndex].fX1; }

int CInfoMapModel::Trunc(float value) {
  if (std::isnan(value)) return 0;
  // Casting a float outside the int range is undefined in C++, hence the tests before the cast.
  // 2147483647 has no exact float and becomes 2^31, which the >= still catches.
  if (value >= 2147483647.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

int CInfoMapModel::NodeRadius(const CYVItem* item) {
  if (item->m_nType != YVITEM_DOCUMENT) return 10;
  // A length from a peer's record may be negative: no words.
  const int length = std::max(static_cast<const CYVDocument*>(item)->m_nLength, 0);
  // The radius grows with the square root of the length: 4000 gives 0.2 * 63.2, cut to 12. Lengths
  // under 625 end at the minimum 5, those from 10000 up at 20.
  const int radius = static_cast<int>(0.2 * std::sqrt(static_cast<double>(length)));
  return std::clamp(radius, 5, 20);
}

bool CInfoMapModel::IsDrawn(CYVItem* item) {
  const auto type = static_cast<std::size_t>(item->m_nType);
  // A type code beyond the 16 cached entries is asked about directly each time instead of indexing
  // past the array; a negative one becomes a huge size_t and goes the same way.
  if (!m_bHeld || type >= m_shownByType.size()) {
    if (!m_typeShown(item)) return false;
    if (item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY) return true;
    return !m_onlyNewItems() || item->m_bNew;
  }
  // The first item of a type decides for all later ones while answers are held, so m_typeShown
  // must depend on the type alone.
  if (m_shownByType[type] < 0) m_shownByType[type] = m_typeShown(item) ? 1 : 0;
  if (m_shownByType[type] == 0) return false;
  if (item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY) return true;
  if (m_onlyNew < 0) m_onlyNew = m_onlyNewItems() ? 1 : 0;
  return m_onlyNew == 0 || item->m_bNew;
}

void CInfoMapModel::HoldAnswers(bool hold) {
  m_bHeld = hold;
  // Cleared on release as well as on hold, so answers from one redraw cannot reach the next.
  m_shownByType.fill(-1);
  // Asked at once: the walk that follows may run on a thread of its own.
  m_onlyNew = hold ? (m_onlyNewItems() ? 1 : 0) : -1;
}

CYVItem* CInfoMapModel::HitTest(int x, int y) {
  if (m_pBase == nullptr) return nullptr;
  // The client point is moved to the map's origin, with y turned upward. The sums use long long
  // because Trunc may return INT_MIN or INT_MAX, and a difference from those would overflow an
  // int.
  const long long mx = static_cast<long long>(x) + kPointerOffset - m_nWidth / 2;
  const long long my = static_cast<long long>(m_nHeight / 2) - y - kPointerOffset;
  CYVItem* hit = nullptr;
  auto test = [&](CYVItem* item) {
    if (!m_typeShown(item)) return;
    const long long dx = std::llabs(mx - Trunc(item->m_fX));
    const long long dy = std::llabs(my - Trunc(item->m_fY));
    // The hit area is a diamond: offsets 12 and 7 (sum 19) hit, 12 and 8 (sum 20) miss. Each hit
    // replaces the one before, so a category wins over a document at the same place.
    if (dx < 20 && dy < 20 && dx + dy < 20) hit = item;
  };
  CBaseLock lock(m_pBase);
  for (CYVDocument* item : m_pBase->m_arDocuments) test(item);
  for (CYVContact* item : m_pBase->m_arContacts) test(item);
  for (CYVQuery* item : m_pBase->m_arQueries) test(item);
  for (CYVCenterOfInterest* item : m_pBase->m_arCategories) test(item);
  return hit;
}

// Zoom -------------------------------------------------------------------------------------------

void CInfoMapModel::GetSubtreeBounds(CYVItem* item, CMapBox& box) {
  // An item below several parents has one place: walking it once per path
  // would give the same box in exponential time.
  std::unordered_set<CYVItem*> seen;
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. The caller
  // holds the base lock.
  std::vector<CYVItem*> stack{item};
  box.Add(item->m_fX, item->m_fY);
  seen.insert(item);
  while (!stack.empty()) {
    CYVItem* at = stack.back();
    stack.pop_back();
    for (CYVItem* son : at->m_lstSons) {
      // A hidden son is neither added nor walked, so what lies below it counts only if another
      // shown parent leads there. The seen set also ends the walk when the links form a cycle.
      if (!m_typeShown(son) || !seen.insert(son).second) continue;
      box.Add(son->m_fX, son->m_fY);
      stack.push_back(son);
    }
  }
}

bool CInfoMapModel::ZoomToItem(CYVItem* item) {
  // A collapsed map row (height 0, cy 0) would divide by nothing.
  if (m_nWidth == 0 || m_nHeight == 0 || m_nCx == 0 || m_nCy == 0 || m_pBase == nullptr) return false;
  CMapBox box;
  float targetX = 0, targetY = 0;
  {
    CBaseLock lock(m_pBase);
    if (item != nullptr) {
      GetSubtreeBounds(item, box);
      targetX = item->m_fX;
      targetY = item->m_fY;
    } else {
      for (CYVItem* marked : m_pBase->m_arItems)
        if (marked->m_bSelected) box.Add(marked->m_fX, marked->m_fY);
      if (box.bEmpty) return false;
      targetX = (box.fLeft + box.fRight) / 2;
      targetY = (box.fBottom + box.fTop) / 2;
    }
  }
  // The factor fits the box into 80% of the client area: a 400 x 100 box in 800 x 600 gives 0.8 *
  // min(2, 6) = 1.6. A box without width or height, such as a single item, keeps factor 1 and is
  // only centred. Small boxes are capped at 3.
  const float boxWidth = box.fRight - box.fLeft, boxHeight = box.fTop - box.fBottom;
  float factor = 1.0f;
  if (boxWidth != 0 && boxHeight != 0)
    factor = 0.8f * std::min(static_cast<float>(m_nWidth) / boxWidth, static_cast<float>(m_nHeight) / boxHeight);
  factor = std::min(factor, 3.0f);
  // Positions loaded with the base may be infinite or NaN; such a target would spread to every
  // item through the animation.
  if (!std::isfinite(factor) || !std::isfinite(targetX) || !std::isfinite(targetY)) return false;
  StartZoom(targetX, targetY, factor);
  return true;
}

// Only sets the goal; the positions change in later AnimationStep calls. A running animation is
// replaced by the new goal.
void CInfoMapModel::StartZoom(float x, float y, float factor) {
  m_fZoomX = x;
  m_fZoomY = y;
  m_fZoomFactor = factor;
  m_bAnimating = 1;
}

// Tests the scale as it would be after the factor. From the initial spacing of 100, the bounds
// allow 10000 times in and 10000 times out.
bool CInfoMapModel::ScaleAllowed(float factor) const {
  const float spacing = GridSpacing() * factor;
  return std::isfinite(spacing) && spacing >= kMinSpacing && spacing <= kMaxSpacing;
}

// Scales about (0, 0), the centre of the window. The caller holds the base lock and has checked
// the factor with ScaleAllowed.
void CInfoMapModel::ScaleItems(float factor) {
  ++m_nGeneration;
  if (m_pBase != nullptr)
    for (CYVItem* item : m_pBase->m_arItems) {
      item->m_fX *= factor;
      item->m_fY *= factor;
    }
  for (auto* lines : {&m_vertical, &m_horizontal})
    for (CMapLine& line : *lines) {
      line.fX1 *= factor;
      line.fY1 *= factor;
      line.fX2 *= factor;
      line.fY2 *= factor;
    }
}

bool CInfoMapModel::AnimationStep() {
  if (!m_bAnimating) return false;
  // Each step takes a fifth of the zoom still to do: factor 3 gives s = 0.4 and f = 1.4, leaving 3
  // / 1.4 = 2.14. The remaining factor tends to 1, so the steps shrink by themselves.
  const float s = (m_fZoomFactor - 1.0f) * 0.2f;
  const float f = 1.0f + s;
  // A step past the scale's bounds ends the animation where it is.
  if (!ScaleAllowed(f) || !std::isfinite(f)) {
    m_bAnimating = 0;
    return false;
  }
  CBaseLock lock(m_pBase);
  ScaleItems(f);
  // The target gets the same scaling and shift as the items, so it stays on the same spot of the
  // map while that spot moves to the centre. A target at x = 100 with f = 1.4 goes to 140, then by
  // -28 to 112; once f falls below 1.25 it comes nearer with each step.
  m_fZoomX *= f;
  m_fZoomY *= f;
  m_fZoomFactor /= f;
  const float tx = -0.2f * m_fZoomX, ty = -0.2f * m_fZoomY;
  MoveItems(tx, ty, false);
  m_fZoomX += tx;
  m_fZoomY += ty;
  // The grid moves by whole pixels only, while the items keep the fractions.
  MoveGrid(std::trunc(tx), std::trunc(ty));
  // Ends when the shift is under one pixel and the factor left is within 0.005 of 1. This last
  // step has moved the items too, although it returns false.
  if (tx * tx + ty * ty < 1.0f && std::fabs(s) < 0.001f) m_bAnimating = 0;
  return m_bAnimating != 0;
}

bool CInfoMapModel::ZoomBy(float factor) {
  if (!ScaleAllowed(factor)) return false;
  CBaseLock lock(m_pBase);
  ScaleItems(factor);
  return true;
}

// Moving -------------------------------------------------------------------------------------------

void CInfoMapModel::MoveItems(float dx, float dy, bool skipMarked) {
  // Raised before the null test, as for any change of the view; the caller holds the base lock.
  ++m_nGeneration;
  if (m_pBase == nullptr) return;
  for (CYVItem* item : m_pBase->m_arItems) {
    if (skipMarked && item->m_bSelected) continue;
    item->m_fX += dx;
    item->m_fY += dy;
  }
}

void CInfoMapModel::MoveGrid(float dx, float dy) {
  for (auto* lines : {&m_vertical, &m_horizontal})
    for (CMapLine& line : *lines) {
      line.fX1 += dx;
      line.fY1 += dy;
      line.fX2 += dx;
      line.fY2 += dy;
    }
}

void CInfoMapModel::ScrollBy(int dx, int dy) {
  // UpdateRubberBand takes the base lock itself, so it runs before the lock below.
  if (m_nDragState == kDragBand) UpdateRubberBand();
  {
    CBaseLock lock(m_pBase);
    // The items being moved stay under the pointer.
    MoveItems(static_cast<float>(dx), static_cast<float>(-dy), m_nDragState == kDragMove);
  }
  // Client y grows downward and map y upward, hence -dy here and in the other moves.
  MoveGrid(static_cast<float>(dx), static_cast<float>(-dy));
}

void CInfoMapModel::Pan(int dx, int dy) {
  {
    CBaseLock lock(m_pBase);
    MoveItems(static_cast<float>(dx), static_cast<float>(-dy), false);
  }
  MoveGrid(static_cast<float>(dx), static_cast<float>(-dy));
}

void CInfoMapModel::MoveMarked(int dx, int dy) {
  ++m_nGeneration;
  if (m_pBase == nullptr) return;
  CBaseLock lock(m_pBase);
  for (CYVItem* item : m_pBase->m_arItems) {
    if (!item->m_bSelected) continue;
    // Contacts and documents of other types stay put even when marked: theirs are the places that
    // the placement derives from scores. YVDOC_OTHER documents are skipped by it, so a place given
    // by hand lasts.
    bool moves = item->m_nType == YVITEM_CATEGORY || item->m_nType == YVITEM_QUERY ||
                 (item->m_nType == YVITEM_DOCUMENT && static_cast<CYVDocument*>(item)->m_nDocType == YVDOC_OTHER);
    if (!moves) continue;
    item->m_fX += static_cast<float>(dx);
    item->m_fY += static_cast<float>(-dy);
  }
  // Set even when no marked item could move. Pans and zooms change positions too but leave this
  // flag alone.
  m_pBase->m_bModified = true;
}

// Pointer ----------------------------------------------------------------------------------------

int CInfoMapModel::MouseMode(int toolMode, bool shift, bool ctrl) {
  int mode = toolMode;
  if (ctrl) mode = kModeSelection;
  if (shift) mode = kModeZoom;
  return mode;
}

void CInfoMapModel::UpdateClick(int x, int y) {
  if (std::abs(x - m_nPressX) + std::abs(y - m_nPressY) > 5) m_bClick = 0;
}

// The vertical edges are tested first, so a corner scrolls vertically: in 800 x 600, (795, 595)
// gives 1. Row 590 is still inside, 591 is not.
int CInfoMapModel::EdgeDirection(int x, int y) const {
  if (y > m_nHeight - 10) return 1;
  if (y < 10) return 2;
  if (x > m_nWidth - 10) return 3;
  if (x < 10) return 4;
  return 0;
}

void CInfoMapModel::UpdateRubberBand() {
  if (m_pBase == nullptr) return;
  // The band may be drawn in any direction, so its corners are sorted first.
  const long long left = std::min(m_nBandX1, m_nBandX2), right = std::max(m_nBandX1, m_nBandX2);
  const long long top = std::min(m_nBandY1, m_nBandY2), bottom = std::max(m_nBandY1, m_nBandY2);
  auto inside = [&](long long x, long long y) { return x >= left && x <= right && y >= top && y <= bottom; };
  CBaseLock lock(m_pBase);
  for (CYVItem* item : m_pBase->m_arItems) {
    if (!m_typeShown(item)) continue;
    // An item is in the band when either of two points 32 pixels apart is. With the centre at
    // (404, 300), an item at (50, 20) is tested at (460, 280) and (460, 312), so a band over rows
    // 300 to 320 takes it by the second.
    const long long px = static_cast<long long>(m_nCx) + Trunc(item->m_fX) + 6;
    const long long py = static_cast<long long>(m_nCy) - Trunc(item->m_fY);
    if (!inside(px, py) && !inside(px, py + 32))
      item->m_bHot = 0;
    else if (m_itemVisible(item))
      item->m_bHot = 1;
  }
}

void CInfoMapModel::CommitBand() {
  // The click is over whatever comes next: a later release (one in zoom
  // mode, whose press sets no click) must not take it for its own.
  const bool click = m_bClick != 0;
  m_bClick = 0;
  m_nDragState = kDragIdle;
  m_nEdgeDirection = 0;
  // A release while the animation runs answers a press the map ignored (or
  // the zoom click that started it): it marks and clears nothing.
  if (m_bAnimating != 0 || m_pBase == nullptr) return;
  {
    CBaseLock lock(m_pBase);
    // Marks are added to those already set, so several bands build up one selection.
    for (CYVItem* item : m_pBase->m_arItems)
      if (item->m_bHot) {
        item->m_bSelected = 1;
        item->m_bHot = 0;
      }
  }
  // Called after the block above has released the base lock, because ClearMarks takes it again.
  if (click) ClearMarks();
}

void CInfoMapModel::ClearMarks() {
  if (m_pBase == nullptr) return;
  CBaseLock lock(m_pBase);
  for (CYVItem* item : m_pBase->m_arItems) item->m_bSelected = 0;
}

void CInfoMapModel::ClearHot() {
  if (m_pBase == nullptr) return;
  CBaseLock lock(m_pBase);
  for (CYVItem* item : m_pBase->m_arItems) item->m_bHot = 0;
}

void CInfoMapModel::ClearLabels() {
  if (m_pBase == nullptr) return;
  CBaseLock lock(m_pBase);
  for (CYVDocument* item : m_pBase->m_arDocuments) item->m_bVisible = 0;
  for (CYVContact* item : m_pBase->m_arContacts) item->m_bVisible = 0;
  for (CYVQuery* item : m_pBase->m_arQueries) item->m_bVisible = 0;
}

// Placement --------------------------------------------------------------------------------------

bool CInfoMapModel::ScorePlace(CYVItem* item, float& x, float& y) {
  if (item->m_lstParents.empty()) return false;
  const CYVItem* parent = item->m_lstParents.front();
  x = parent->m_fX;
  y = parent->m_fY;
  double sum = 0;
  for (const CYVScore& score : item->m_lstScores) {
    const double v = score.nScore;
    sum += v * v;
  }
  // With no scores or only zeros the item sits on its parent; going on would divide by 0.
  if (sum == 0) return true;
  for (const CYVScore& score : item->m_lstScores) {
    // A score without a category still counts in the sum, so its share leaves the item nearer to
    // its parent.
    if (score.pCategory == nullptr) continue;
    const double v = score.nScore;
    const float weight = static_cast<float>(v * v / sum);
    x += (score.pCategory->m_fX - parent->m_fX) * weight;
    y += (score.pCategory->m_fY - parent->m_fY) * weight;
  }
  return true;
}

unsigned CInfoMapModel::LayoutThreads() {
  if (s_nLayoutThreads != 0) return s_nLayoutThreads;
  // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

CInfoMapModel::CStartPlaces CInfoMapModel::ScorePlaces(const std::vector<CYVDocument*>& documents) {
  const std::size_t n = documents.size();
  CStartPlaces places{std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n),
                      std::vector<char>(n, 0)};
  for (std::size_t i = 0; i < n; ++i) {
    CYVDocument* document = documents[i];
    // Old and new start equal, so a document that is not placed pushes the others from the same
    // spot whichever of the two is read.
    places.oldX[i] = places.newX[i] = document->m_fX;
    places.oldY[i] = places.newY[i] = document->m_fY;
    if (document->m_nDocType == YVDOC_OTHER || document->m_lstParents.empty()) continue;
    document->Lock();
    float x = 0, y = 0;
    ScorePlace(document, x, y);
    // Written into the document at once: PlaceDocuments later adds the push to this place, and
    // relies on it when it stops early.
    places.newX[i] = document->m_fX = x;
    places.newY[i] = document->m_fY = y;
    document->Unlock();
    places.placed[i] = 1;
  }
  return places;
}

bool CInfoMapModel::PlaceDocuments() {
  ++m_nPlacements;
  ++m_nGeneration;
  if (m_pBase == nullptr) return true;
  CBaseLock lock(m_pBase);
  const std::vector<CYVDocument*>& documents = m_pBase->m_arDocuments;
  if (documents.empty() || m_pBase->m_arCategories.empty()) return true;
  const std::size_t n = documents.size();
  const CStartPlaces start = ScorePlaces(documents);
  // A collapsed map row has no height to spread the documents over: they
  // keep their score-weighted places (dividing by cy would save inf or NaN).
  if (m_nCx == 0 || m_nCy == 0) return true;

  // Document i is pushed by the documents before it at their new places and
  // by those after it at their old places, exactly as one pass in order would
  // see them; with every new place known, the sums are independent.
  const float cx = static_cast<float>(m_nCx), cy = static_cast<float>(m_nCy);
  std::vector<float> sumX(n), sumY(n);
  CMapRepulsion::Compute({start.oldX.data(), start.oldY.data(), start.newX.data(), start.newY.data(),
                          start.placed.data(), n, cx, cy, LayoutThreads()},
                         sumX.data(), sumY.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (!start.placed[i]) continue;
    // The sums are fractions of the half window, damped to a fifth: cx = 404 and a sum of 0.5 move
    // the document by 40.4 pixels.
    documents[i]->m_fX += cx * sumX[i] * 0.2f;
    documents[i]->m_fY += cy * sumY[i] * 0.2f;
  }
  m_nPlacedDocuments = n;
  return true;
}

// Placement off the user-interface thread ---------------------------------------------------------

struct CInfoMapModel::CPlacementJob {
  CYVWorkSpace* base;
  float cx, cy;
  bool all, colors;
  // The model's counter at the start; ApplyPlacement compares it to see whether the items have
  // moved since.
  std::uint64_t generation;
  std::size_t placedBefore;
  std::function<void()> done;
  // What the thread copied and computed.
  std::vector<CYVDocument*> documents;
  std::size_t from = 0;
  CStartPlaces start;
  std::vector<float> sumX, sumY;
  // Stays false when the base is null or has no documents or no categories, which makes
  // ApplyPlacement drop the job.
  bool computed = false;
};

CInfoMapModel::~CInfoMapModel() {
  // The thread works on the job that m_pJob owns, and destroying a joinable std::thread ends the
  // program, so it must finish first.
  if (m_placer.joinable()) m_placer.join();
}

bool CInfoMapModel::StartPlacement(bool all, bool colors, std::function<void()> done) {
  if (m_pJob != nullptr) return false;
  auto job = std::make_unique<CPlacementJob>();
  job->base = m_pBase;
  job->cx = static_cast<float>(m_nCx);
  job->cy = static_cast<float>(m_nCy);
  job->all = all;
  job->colors = colors;
  // Everything the thread needs from the model is copied here, on the user-interface thread, so it
  // never reads the model's members.
  job->generation = m_nGeneration;
  job->placedBefore = m_nPlacedDocuments;
  job->done = std::move(done);
  if (m_placer.joinable()) m_placer.join();
  // The job stays at the same heap address when its owner moves to m_pJob below, so the thread's
  // pointer remains valid.
  CPlacementJob* raw = job.get();
  try {
    m_placer = std::thread([raw] {
      RunPlacement(*raw);
      // Called even when nothing was computed, so that the caller can still end the pending state.
      // done must not be empty, and must pass the word to the user-interface thread:
      // ApplyPlacement called from here would have the thread join itself.
      raw->done();
    });
  } catch (const std::system_error&) {
    return false;  // no thread: the next ask tries again
  }
  m_pJob = std::move(job);
  return true;
}

void CInfoMapModel::RunPlacement(CPlacementJob& job) {
  if (job.base == nullptr) return;
  {
    // The copy: the places before the pass and the score-weighted places,
    // under the locks PlaceDocuments takes, with nothing written but the
    // colours asked for.
    CBaseLock lock(job.base);
    const std::vector<CYVDocument*>& documents = job.base->m_arDocuments;
    if (documents.empty() || job.base->m_arCategories.empty()) return;
    job.documents = documents;
    const std::size_t n = documents.size();
    // Without all, only what came after the documents already placed; when
    // documents went meanwhile, every one.
    job.from = job.all || job.placedBefore > n ? 0 : job.placedBefore;
    job.start = {std::vector<float>(n), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n),
                 std::vector<char>(n, 0)};
    CStartPlaces& places = job.start;
    for (std::size_t i = 0; i < n; ++i) {
      CYVDocument* document = documents[i];
      places.oldX[i] = places.newX[i] = document->m_fX;
      places.oldY[i] = places.newY[i] = document->m_fY;
      // Skipped documents keep equal old and new places and placed = 0: they still push the others
      // but get no new place.
      if (i < job.from || document->m_nDocType == YVDOC_OTHER || document->m_lstParents.empty()) continue;
      document->Lock();
      if (job.colors) document->ComputeColor();
      float x = 0, y = 0;
      ScorePlace(document, x, y);
      document->Unlock();
      places.newX[i] = x;
      places.newY[i] = y;
      places.placed[i] = 1;
    }
    if (job.colors)
      for (CYVContact* contact : job.base->m_arContacts) contact->ComputeColor();
  }
  // The base lock is released by now; the long computation uses only the job's copies, so it does
  // not hold up the user interface.
  const std::size_t n = job.documents.size();
  job.sumX.assign(n, 0.0f);
  job.sumY.assign(n, 0.0f);
  if (job.cx != 0 && job.cy != 0)
    CMapRepulsion::Compute({job.start.oldX.data(), job.start.oldY.data(), job.start.newX.data(), job.start.newY.data(),
                            job.start.placed.data(), n, job.cx, job.cy, LayoutThreads()},
                           job.sumX.data(), job.sumY.data());
  job.computed = true;
}

bool CInfoMapModel::ApplyPlacement() {
  if (m_pJob == nullptr) return false;
  // The join also makes the thread's results visible here, so computed and the sums need no lock
  // of their own.
  if (m_placer.joinable()) m_placer.join();
  // Taken out of m_pJob before the checks, so every return below ends the pending state and lets a
  // new placement start.
  std::unique_ptr<CPlacementJob> job = std::move(m_pJob);
  if (!job->computed || job->base != m_pBase || job->generation != m_nGeneration ||
      job->cx != static_cast<float>(m_nCx) || job->cy != static_cast<float>(m_nCy))
    return false;
  CBaseLock lock(m_pBase);
  const std::vector<CYVDocument*>& documents = m_pBase->m_arDocuments;
  const std::size_t n = job->documents.size();
  // Documents appended meanwhile are accepted, since the first n still match; a removal or
  // reordering among those n is not. Comparing pointers reads nothing from documents that may be
  // gone.
  if (documents.size() < n || !std::equal(job->documents.begin(), job->documents.end(), documents.begin()))
    return false;
  const float cx = job->cx, cy = job->cy;
  for (std::size_t i = 0; i < n; ++i) {
    if (!job->start.placed[i]) continue;
    // The places are assigned, not added as in PlaceDocuments, because RunPlacement left the
    // documents at their old positions.
    float x = job->start.newX[i], y = job->start.newY[i];
    // As the pass in order: a collapsed map row keeps the score-weighted places.
    if (cx != 0 && cy != 0) {
      x += cx * job->sumX[i] * 0.2f;
      y += cy * job->sumY[i] * 0.2f;
    }
    documents[i]->m_fX = x;
    documents[i]->m_fY = y;
  }
  ++m_nGeneration;
  // Only the n documents copied count; those added while the thread ran are the start of the next
  // placement without all.
  m_nPlacedDocuments = n;
  return true;
}

// Contacts take their score-weighted place with no repulsion; one without a parent stays where it
// is.
bool CInfoMapModel::PlaceContacts() {
  if (m_pBase == nullptr) return true;
  CBaseLock lock(m_pBase);
  for (CYVContact* contact : m_pBase->m_arContacts) {
    contact->Lock();
    float x = 0, y = 0;
    if (ScorePlace(contact, x, y)) {
      contact->m_fX = x;
      contact->m_fY = y;
    }
    contact->Unlock();
  }
  return true;
}

// Both results are stored before they are combined, so the contacts are placed whatever the
// documents' pass returns.
bool CInfoMapModel::ComputeLayout() {
  const bool documents = PlaceDocuments();
  const bool contacts = PlaceContacts();
  PlaceCategories();
  return documents && contacts;
}

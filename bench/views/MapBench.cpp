// The map on a base of 20,000 documents under 300 categories (a tenth of the
// documents under two, each with a few words shared with its categories),
// offscreen, at 1280 x 800, every list shown, the root the current item:
// - a redraw (CWndInfoMap::Redraw) beside today's redraw, kept here as its
//   reference: the same lines, circles, discs, icons and labels (recorded
//   from one redraw) painted one by one with QPainter, each text measured and
//   laid out at each call, as the drawing core painted them before it wrote
//   its primitives itself. Target: at least 10 times faster.
// - a redraw costs what is visible: the view of a base of 2,000 documents
//   beside the same view of 20,000, the 2,000 with 18,000 more documents and
//   their categories off the window. Target: at most 2 times. (With all
//   20,000 documents in the window there are ten times the pixels to draw,
//   and the redraw takes about ten times as long: printed too.)
// - the pointer: a move over the nodes (hover, with the shared words), a pan
//   step, a wheel notch, and a step of a dragged category, each redraw
//   included, and the release of the drag (one placement and a redraw).
//   Target: a drag step at most 1.5 times a redraw.
// - the documents' placement (CInfoMapModel::PlaceDocuments) at 5,000 and
//   20,000 documents, beside today's placement (every pair, on the machine's
//   threads, kept here as its reference) and a plain one-thread loop, on the
//   same positions. Targets at 20,000: at least 8 times faster than today's
//   and 10 times the plain loop (stated for 8 hardware threads or more), every
//   position within 0.5 pixel of both.
// Absolute times are printed beside every ratio.
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicsTools.h"
#include "tests/views/PlainPlacement.h"
#include "views/CInfoMapModel.h"
#include "views/CWndInfoMap.h"
#include "widgets/CIconRegistry.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace {

constexpr double kTodayTarget = 10.0;
constexpr double kVisibleTarget = 2.0;
constexpr double kDragTarget = 1.5;
constexpr double kPlacementTodayTarget = 8.0;
constexpr double kPlacementPlainTarget = 10.0;
constexpr double kTolerancePx = 0.5;
constexpr int kCategories = 300;
constexpr int kWidth = 1280, kHeight = 800;
constexpr int kRounds = 15;

CWndInfoMap* g_map = nullptr;

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

/// A redraw until its picture is shown (it is drawn on the map's thread).
void RedrawShown() {
  g_map->Redraw();
  g_map->FrontImage();
}

double MedianRedraw() {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) times.push_back(Milliseconds(RedrawShown));
  return Median(times);
}

// The base ------------------------------------------------------------------------------------

/// The root, 30 categories with 9 sons each spread over the map, the
/// documents each under one category and a tenth of them under a second,
/// scored against both, with lengths up to 10,000 words; each category has
/// 60 words and each document 12 of its first category's. With elsewhere,
/// that many more documents under as many more categories lie beyond the
/// window's right edge, under one category linked to the root.
void BuildBase(CYVWorkSpace& base, int documents, int elsewhere = 0) {
  base.Clean();
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-600, 600), down(-380, 380);
  std::uniform_int_distribution<int> pick(0, kCategories - 1), score(1, 60), length(0, 10000);
  const std::vector<std::string> names =
      yvbench::FrenchLikeWords(static_cast<std::size_t>(documents + elsewhere + 2 * kCategories + 1));
  std::size_t named = 0;
  const std::vector<std::string> words = yvbench::FrenchLikeWords(600, 45);
  std::vector<_tagTIERDATA*> nodes;
  for (std::string word : words) nodes.push_back(base.m_trie.AddWord(word));
  // The categories and documents of one part of the map, shifted right by
  // shift, below top.
  auto part = [&](CYVItem* top, float shift, int count) {
    std::vector<CYVCenterOfInterest*> categories;
    for (int i = 0; i < kCategories; ++i) {
      auto* category = new CYVCenterOfInterest(&base);
      category->m_strName = names[named++];
      category->m_color = {static_cast<unsigned char>(random() % 256), static_cast<unsigned char>(random() % 256),
                           static_cast<unsigned char>(random() % 256)};
      category->m_fX = across(random) + shift;
      category->m_fY = down(random);
      base.AddItem(category);
      (i < 30 ? top : categories[static_cast<std::size_t>(i % 30)])->SonAttach(category, false);
      for (int w = 0; w < 60; ++w) category->m_pProfile->m_map.SetAt(nodes[static_cast<std::size_t>((i * 7 + w) % 600)], 1 + w);
      categories.push_back(category);
    }
    for (int i = 0; i < count; ++i) {
      auto* document = new CYVDocument(&base);
      document->m_strName = names[named++];
      document->m_nDocType = i % 50 == 0 ? YVDOC_OTHER : YVDOC_HTML;
      document->m_nLength = length(random);
      document->m_fX = across(random) + shift;
      document->m_fY = down(random);
      base.AddItem(document);
      const int which = pick(random);
      CYVCenterOfInterest* first = categories[static_cast<std::size_t>(which)];
      CYVCenterOfInterest* second = categories[static_cast<std::size_t>(pick(random))];
      first->SonAttach(document, false);
      if (i % 10 == 0 && second != first) second->SonAttach(document, false);
      document->m_lstScores = {{score(random), first}, {score(random), second}};
      document->m_color = first->m_color;
      // The words come after the attachments, which would score them.
      for (int w = 0; w < 12; ++w)
        document->m_pProfile->m_map.SetAt(nodes[static_cast<std::size_t>((which * 7 + w * 5 + i) % 600)], 1 + w);
    }
  };
  part(root, 0, documents);
  if (elsewhere > 0) {
    auto* away = new CYVCenterOfInterest(&base);
    away->m_strName = names[named++];
    away->m_fX = 5000;
    base.AddItem(away);
    root->SonAttach(away, false);
    part(away, 5000, elsewhere);
  }
}

// Today's redraw -------------------------------------------------------------------------------

/// One primitive of a redraw, in surface pixels.
struct Primitive {
  enum Kind { kLine, kCircle, kDisc, kIcon, kText } kind;
  int x1, y1, x2, y2;
  QColor colour;
  std::string text;
  int anchor;
  const QIcon* icon;
};
std::vector<Primitive> g_primitives;

/// The library's core, noting what the map asks it to draw while recording.
class RecordingCore : public cGDIGraphicCore {
 public:
  void open(QWidget* window, int width, int height, int depth) override {
    m_w = width;
    m_h = height;
    cGDIGraphicCore::open(window, width, height, depth);
  }
  void drawLine(cSurface* s, int x1, int y1, int x2, int y2, std::uint16_t c) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kLine, X(x1), Y(y1), X(x2), Y(y2), Colour(c, 255), {}, 0, nullptr});
    cGDIGraphicCore::drawLine(s, x1, y1, x2, y2, c);
  }
  void drawTransparencyLine(cSurface* s, int x1, int y1, int x2, int y2, std::uint16_t c) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kLine, X(x1), Y(y1), X(x2), Y(y2), Colour(c, 128), {}, 0, nullptr});
    cGDIGraphicCore::drawTransparencyLine(s, x1, y1, x2, y2, c);
  }
  void drawCircle(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kCircle, X(x), Y(y), r, 0, Colour(c, 255), {}, 0, nullptr});
    cGDIGraphicCore::drawCircle(s, x, y, r, c);
  }
  void drawTransparencyCircle(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kCircle, X(x), Y(y), r, 0, Colour(c, 128), {}, 0, nullptr});
    cGDIGraphicCore::drawTransparencyCircle(s, x, y, r, c);
  }
  void drawTransparencyDisc(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kDisc, X(x), Y(y), r, 0, Colour(c, 128), {}, 0, nullptr});
    cGDIGraphicCore::drawTransparencyDisc(s, x, y, r, c);
  }
  void drawIcon(cSurface* s, int x, int y, const QIcon& icon) override {
    if (s_bRecording) g_primitives.push_back({Primitive::kIcon, X(x), Y(y), 0, 0, {}, {}, 0, &icon});
    cGDIGraphicCore::drawIcon(s, x, y, icon);
  }
  void drawText(cSurface* s, int x, int y, cRgbColor c, int font, const std::string& text, int anchor) override {
    if (s_bRecording)
      g_primitives.push_back({Primitive::kText, X(x), Y(y), 0, 0, QColor(c.r, c.g, c.b), text, anchor, nullptr});
    cGDIGraphicCore::drawText(s, x, y, c, font, text, anchor);
  }
  static bool s_bRecording;

 private:
  int X(int x) const { return m_w / 2 + x; }
  int Y(int y) const { return m_h / 2 - y; }
  static QColor Colour(std::uint16_t word, int alpha) {
    int r, g, b;
    cGraphicsTools::wordToRgb(word, r, g, b);
    return QColor(r, g, b, alpha);
  }
  int m_w = 0, m_h = 0;
};
bool RecordingCore::s_bRecording = false;

/// The recorded primitives painted as the core painted them before: one
/// painter, a pen or brush per primitive, each text converted, measured and
/// laid out at each call, icons through QIcon::paint.
void PaintToday(QImage& image, std::uint16_t background) {
  int r, g, b;
  cGraphicsTools::wordToRgb(background, r, g, b);
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(image.rect(), QColor(r, g, b));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(11);
  for (const Primitive& s : g_primitives) {
    switch (s.kind) {
      case Primitive::kLine:
        p.setPen(s.colour);
        p.drawLine(s.x1, s.y1, s.x2, s.y2);
        break;
      case Primitive::kCircle:
        p.setPen(s.colour);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPoint(s.x1, s.y1), s.x2, s.x2);
        break;
      case Primitive::kDisc:
        p.setPen(Qt::NoPen);
        p.setBrush(s.colour);
        p.drawEllipse(QPoint(s.x1, s.y1), s.x2, s.x2);
        break;
      case Primitive::kIcon: s.icon->paint(&p, QRect(s.x1 - 8, s.y1 - 8, 16, 16)); break;
      case Primitive::kText: {
        const QString shown = QString::fromLatin1(s.text.data(), static_cast<qsizetype>(s.text.size()));
        const QFontMetrics metrics(font);
        int left = s.x1;
        if (s.anchor == 6) left -= metrics.horizontalAdvance(shown) / 2;
        p.setFont(font);
        p.setPen(s.colour);
        p.drawText(left, s.y1 + metrics.ascent(), shown);
        break;
      }
    }
  }
}

void BM_RedrawOfWhatIsVisible(benchmark::State& state) {
  for (auto _ : state) {
    BuildBase(theApp->m_workspace, 2000);
    state.counters["two_thousand_ms"] = MedianRedraw();
    BuildBase(theApp->m_workspace, 2000, 18000);
    state.counters["same_view_ms"] = MedianRedraw();
    BuildBase(theApp->m_workspace, 20000);
  }
}
BENCHMARK(BM_RedrawOfWhatIsVisible)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RedrawBesideToday(benchmark::State& state) {
  g_primitives.clear();
  RecordingCore::s_bRecording = true;
  RedrawShown();
  RecordingCore::s_bRecording = false;
  QImage today(g_map->Model().SurfaceWidth(), kHeight, QImage::Format_RGB16);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Milliseconds(RedrawShown));
      theirs.push_back(Milliseconds([&] { PaintToday(today, g_map->m_nBackColor); }));
    }
  }
  state.counters["ours_ms"] = Median(ours);
  state.counters["today_ms"] = Median(theirs);
  state.counters["primitives"] = static_cast<double>(g_primitives.size());
}
BENCHMARK(BM_RedrawBesideToday)->Iterations(1)->Unit(benchmark::kMillisecond);

// The pointer ------------------------------------------------------------------------------------

/// A client point over the item (the hit test's own offset found by trying).
QPoint PointOver(CYVItem* item) {
  const int cx = g_map->width() / 2, cy = g_map->height() / 2;
  const int x = cx + static_cast<int>(item->m_fX), y = cy - static_cast<int>(item->m_fY);
  for (int d = 0; d <= 20; ++d)
    for (const QPoint& at : {QPoint(x - d, y - d), QPoint(x, y), QPoint(x - d, y), QPoint(x, y - d)})
      if (g_map->HitTest(at) == item) return at;
  return QPoint(x, y);
}

void Send(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(g_map->mapToGlobal(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(g_map, &event);
}

void BM_Pointer(benchmark::State& state) {
  CYVWorkSpace& base = theApp->m_workspace;
  std::vector<double> hover, pan, wheel, drag;
  double release = 0, redraw = 0;
  for (auto _ : state) {
    redraw = MedianRedraw();
    // Hover: the pointer from node to node, the shared words at each.
    for (int i = 0; i < kRounds; ++i) {
      const QPoint at = PointOver(base.m_arCategories[static_cast<std::size_t>(1 + i)]);
      hover.push_back(Milliseconds([&] { Send(QEvent::MouseMove, at, Qt::NoButton); }));
    }
    // A pan from empty space, 5 pixels a step.
    const QPoint empty(3, g_map->height() - 3);
    Send(QEvent::MouseButtonPress, empty, Qt::LeftButton);
    for (int i = 1; i <= kRounds; ++i)
      pan.push_back(Milliseconds([&] { Send(QEvent::MouseMove, empty + QPoint(5 * i, -5 * i), Qt::LeftButton); }));
    Send(QEvent::MouseButtonRelease, empty + QPoint(5 * kRounds, -5 * kRounds), Qt::LeftButton);
    for (int i = 0; i < kRounds; ++i) wheel.push_back(Milliseconds([&] { g_map->ZoomBy(i % 2 ? 1.1f : 1.0f / 1.1f); }));
    // A category dragged 5 pixels a step, then let go.
    const QPoint from = PointOver(base.m_arCategories[40]);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= kRounds; ++i)
      drag.push_back(Milliseconds([&] { Send(QEvent::MouseMove, from + QPoint(5 * i, 0), Qt::LeftButton); }));
    release = Milliseconds([&] { Send(QEvent::MouseButtonRelease, from + QPoint(5 * kRounds, 0), Qt::LeftButton); });
  }
  state.counters["redraw_ms"] = redraw;
  state.counters["hover_ms"] = Median(hover);
  state.counters["pan_ms"] = Median(pan);
  state.counters["wheel_ms"] = Median(wheel);
  state.counters["drag_ms"] = Median(drag);
  state.counters["release_ms"] = release;
}
BENCHMARK(BM_Pointer)->Iterations(1)->Unit(benchmark::kMillisecond);

// Placement ------------------------------------------------------------------------------------

struct Places {
  std::vector<float> x, y;
};

Places Snapshot(CYVWorkSpace& base) {
  Places s;
  for (CYVDocument* d : base.m_arDocuments) {
    s.x.push_back(d->m_fX);
    s.y.push_back(d->m_fY);
  }
  return s;
}

void Restore(CYVWorkSpace& base, const Places& s) {
  for (std::size_t i = 0; i < base.m_arDocuments.size(); ++i) {
    base.m_arDocuments[i]->m_fX = s.x[i];
    base.m_arDocuments[i]->m_fY = s.y[i];
  }
}

double Worst(const Places& a, const Places& b) {
  double worst = 0;
  for (std::size_t i = 0; i < a.x.size(); ++i)
    worst = std::max({worst, static_cast<double>(std::fabs(a.x[i] - b.x[i])), static_cast<double>(std::fabs(a.y[i] - b.y[i]))});
  return worst;
}

/// The smallest float z whose float tanh is exactly 1.
float TanhSaturation() {
  std::uint32_t low = std::bit_cast<std::uint32_t>(1.0f), high = std::bit_cast<std::uint32_t>(20.0f);
  while (low + 1 < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    (std::tanh(std::bit_cast<float>(mid)) == 1.0f ? high : low) = mid;
  }
  return std::bit_cast<float>(high);
}

/// The placement as the map made it before its grid: the score-weighted
/// places, then every pair's repulsion on the machine's threads.
void TodaysPlacement(CYVWorkSpace& base, float cx, float cy) {
  const std::vector<CYVDocument*>& documents = base.m_arDocuments;
  const std::size_t n = documents.size();
  const CInfoMapModel::CStartPlaces start = CInfoMapModel::ScorePlaces(documents);
  const std::vector<float>&oldX = start.oldX, &oldY = start.oldY, &newX = start.newX, &newY = start.newY;
  const std::vector<char>& placed = start.placed;
  std::vector<float> sumX(n, 0.0f), sumY(n, 0.0f);
  const float saturation = TanhSaturation();
  auto repulse = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!placed[i]) continue;
      const float xi = newX[i], yi = newY[i];
      float sx = 0, sy = 0, total = 0;
      for (std::size_t j = 0; j < n; ++j) {
        const float xj = j < i ? newX[j] : (j == i ? xi : oldX[j]);
        const float yj = j < i ? newY[j] : (j == i ? yi : oldY[j]);
        const float dx = (xi - xj) / cx, dy = (yi - yj) / cy;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length == 0.0f) continue;
        const float z = 10.0f * length;
        if (z >= saturation) continue;
        const float t = 1.0f - std::tanh(z);
        sx += t * dx / length;
        sy += t * dy / length;
        total += t;
      }
      if (total != 0.0f) {
        sx /= total;
        sy /= total;
      }
      sumX[i] = sx;
      sumY[i] = sy;
    }
  };
  const unsigned threads = std::min<std::size_t>(CInfoMapModel::LayoutThreads(), std::max<std::size_t>(1, n / 256));
  std::vector<std::thread> pool;
  const std::size_t block = 64;
  std::atomic<std::size_t> next{0};
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t at = next.fetch_add(block); at < n; at = next.fetch_add(block)) repulse(at, std::min(n, at + block));
    });
  for (std::thread& thread : pool) thread.join();
  for (std::size_t i = 0; i < n; ++i) {
    if (!placed[i]) continue;
    documents[i]->m_fX += cx * sumX[i] * 0.2f;
    documents[i]->m_fY += cy * sumY[i] * 0.2f;
  }
}

/// A base of only the first count documents: the others leave the array
/// for the run and come back after.
void BM_PlaceDocuments(benchmark::State& state) {
  CYVWorkSpace& base = theApp->m_workspace;
  const int count = static_cast<int>(state.range(0));
  std::vector<CYVDocument*> all = base.m_arDocuments;
  base.m_arDocuments.resize(static_cast<std::size_t>(count));
  CInfoMapModel model;
  model.SetBase(&base);
  model.SetClientSize(kWidth, kHeight);
  const float cx = static_cast<float>(model.m_nCx), cy = static_cast<float>(model.m_nCy);
  const Places start = Snapshot(base);
  std::vector<double> ours, today;
  double plain = 0, worstToday = 0, worstPlain = 0;
  for (auto _ : state) {
    Places placed, todays;
    for (int round = 0; round < 3; ++round) {
      Restore(base, start);
      ours.push_back(Milliseconds([&] { model.PlaceDocuments(); }));
      placed = Snapshot(base);
      Restore(base, start);
      today.push_back(Milliseconds([&] { TodaysPlacement(base, cx, cy); }));
      todays = Snapshot(base);
    }
    Restore(base, start);
    plain = Milliseconds([&] { PlainPlacement(base, cx, cy); });
    worstToday = Worst(placed, todays);
    worstPlain = Worst(placed, Snapshot(base));
  }
  Restore(base, start);
  base.m_arDocuments = all;
  state.counters["ours_ms"] = Median(ours);
  state.counters["today_ms"] = Median(today);
  state.counters["plain_ms"] = plain;
  state.counters["worst_today_px"] = worstToday;
  state.counters["worst_plain_px"] = worstPlain;
}
BENCHMARK(BM_PlaceDocuments)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

const char* Met(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CYolvaneApp app;
  app.m_bListCat = app.m_bListDoc = app.m_bListCtc = app.m_bListQry = true;
  BuildBase(app.m_workspace, 20000);

  CWndInfoMap::SetCoreFactory([] { return new RecordingCore(); });
  CWndInfoMap map(&app);
  map.resize(kWidth, kHeight);
  map.show();
  map.InitMap();
  g_map = &map;

  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Counter("BM_RedrawBesideToday/ours_ms"), today = r.Counter("BM_RedrawBesideToday/today_ms");
    const double small = r.Counter("BM_RedrawOfWhatIsVisible/two_thousand_ms");
    const double same = r.Counter("BM_RedrawOfWhatIsVisible/same_view_ms");
    std::printf("redraw of 20,000 documents: %.1f ms (%.0f primitives), today's %.1f ms: %.1f times faster, target at "
                "least %.0f: %s\n",
                ours, r.Counter("BM_RedrawBesideToday/primitives"), today, ours > 0 ? today / ours : 0.0, kTodayTarget,
                Met(ours > 0 && today / ours >= kTodayTarget));
    if (small > 0) {
      std::printf("the view of 2,000 documents: %.1f ms; the same view of 20,000 (18,000 off the window): %.1f ms: ",
                  small, same);
      yvbench::PrintRatio("a redraw costs what is visible", same / small, kVisibleTarget);
      std::printf("all 20,000 in the window beside the 2,000 (ten times the pixels): %.1f times\n", ours / small);
    }
    const std::string p = "BM_Pointer/";
    const double redraw = r.Counter(p + "redraw_ms"), drag = r.Counter(p + "drag_ms");
    std::printf("pointer, redraw %.1f ms: hover %.1f ms, pan step %.1f ms, wheel notch %.1f ms, drag step %.1f ms, "
                "release %.1f ms\n",
                redraw, r.Counter(p + "hover_ms"), r.Counter(p + "pan_ms"), r.Counter(p + "wheel_ms"), drag,
                r.Counter(p + "release_ms"));
    if (redraw > 0) yvbench::PrintRatio("a drag step beside a redraw", drag / redraw, kDragTarget);
    std::printf("placement on %u hardware threads:\n", CInfoMapModel::LayoutThreads());
    bool within = true;
    for (int count : {5000, 20000}) {
      const std::string name = "BM_PlaceDocuments/" + std::to_string(count) + "/";
      const double placed = std::max(1e-9, r.Counter(name + "ours_ms"));
      std::printf("  %d documents: %.1f ms, today's %.1f ms (%.1f times faster), plain loop %.1f ms (%.1f times), "
                  "worst difference %.5f px from today's, %.5f px from the plain loop\n",
                  count, placed, r.Counter(name + "today_ms"), r.Counter(name + "today_ms") / placed,
                  r.Counter(name + "plain_ms"), r.Counter(name + "plain_ms") / placed, r.Counter(name + "worst_today_px"),
                  r.Counter(name + "worst_plain_px"));
      within = within && r.Counter(name + "worst_today_px") <= kTolerancePx && r.Counter(name + "worst_plain_px") <= kTolerancePx;
    }
    const std::string big = "BM_PlaceDocuments/20000/";
    const double placed = std::max(1e-9, r.Counter(big + "ours_ms"));
    std::printf("the placement of 20,000 documents beside today's: %.1f times, target at least %.0f: %s\n",
                r.Counter(big + "today_ms") / placed, kPlacementTodayTarget,
                Met(r.Counter(big + "today_ms") / placed >= kPlacementTodayTarget));
    std::printf("the placement of 20,000 documents beside the plain loop: %.1f times, target at least %.0f: %s\n",
                r.Counter(big + "plain_ms") / placed, kPlacementPlainTarget,
                Met(r.Counter(big + "plain_ms") / placed >= kPlacementPlainTarget));
    std::printf("positions within %.1f px of today's and of the plain loop: %s\n", kTolerancePx, Met(within));
  });
}

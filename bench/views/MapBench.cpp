// The map on a base of 20,000 documents under 300 categories (a tenth of the
// documents under two), offscreen, at 1280 x 800:
// - CWndInfoMap::Redraw through the graphics library, beside the same lines,
//   circles, discs, icons and label texts (recorded from one redraw) painted
//   with QPainter straight into a QImage of the same format. Each round runs
//   both; the medians are compared. Target: at most 1.3 times.
// - The documents' placement (CInfoMapModel::PlaceDocuments) at 5,000 and
//   20,000 documents, beside a plain one-thread transcription of the
//   placement's loop on the same positions. Target at 20,000: at least 10
//   times faster (stated for a machine of 8 hardware threads or more), and
//   every position within 0.01 pixel of the plain loop's.
#include "app/CIconRegistry.h"
#include "app/CQtDispatcher.h"
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicsTools.h"
#include "views/CInfoMapModel.h"
#include "tests/views/PlainPlacement.h"
#include "views/CWndInfoMap.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace {

constexpr double kRedrawTarget = 1.3;
constexpr double kLayoutTarget = 10.0;
constexpr int kCategories = 300;
constexpr int kWidth = 1280, kHeight = 800;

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

// Redraw ----------------------------------------------------------------------------------------

/// One primitive of a redraw, in surface pixels.
struct Primitive {
  enum Kind { kLine, kCircle, kDisc, kIcon, kText } kind;
  int x1, y1, x2, y2;
  QColor colour;
  QString text;
  const QIcon* icon;
};
std::vector<Primitive> g_primitives;

/// The library's core, noting what it is asked to draw.
class RecordingCore : public cGDIGraphicCore {
 public:
  void open(QWidget* window, int width, int height, int depth) override {
    m_w = width;
    m_h = height;
    cGDIGraphicCore::open(window, width, height, depth);
  }
  void drawLine(cSurface* s, int x1, int y1, int x2, int y2, std::uint16_t c) override {
    Add({Primitive::kLine, X(x1), Y(y1), X(x2), Y(y2), Colour(c, 255), {}, nullptr});
    cGDIGraphicCore::drawLine(s, x1, y1, x2, y2, c);
  }
  void drawTransparencyLine(cSurface* s, int x1, int y1, int x2, int y2, std::uint16_t c) override {
    Add({Primitive::kLine, X(x1), Y(y1), X(x2), Y(y2), Colour(c, 128), {}, nullptr});
    cGDIGraphicCore::drawTransparencyLine(s, x1, y1, x2, y2, c);
  }
  void drawCircle(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    Add({Primitive::kCircle, X(x), Y(y), r, 0, Colour(c, 255), {}, nullptr});
    cGDIGraphicCore::drawCircle(s, x, y, r, c);
  }
  void drawTransparencyCircle(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    Add({Primitive::kCircle, X(x), Y(y), r, 0, Colour(c, 128), {}, nullptr});
    cGDIGraphicCore::drawTransparencyCircle(s, x, y, r, c);
  }
  void drawTransparencyDisc(cSurface* s, int x, int y, int r, std::uint16_t c) override {
    Add({Primitive::kDisc, X(x), Y(y), r, 0, Colour(c, 128), {}, nullptr});
    cGDIGraphicCore::drawTransparencyDisc(s, x, y, r, c);
  }
  void drawIcon(cSurface* s, int x, int y, const QIcon& icon) override {
    Add({Primitive::kIcon, X(x), Y(y), 0, 0, {}, {}, &icon});
    cGDIGraphicCore::drawIcon(s, x, y, icon);
  }
  void drawText(cSurface* s, int x, int y, cRgbColor c, int font, const std::string& text, int anchor) override {
    const QString shown = QString::fromLatin1(text);
    const int left = X(x) - (anchor == 6 ? QFontMetrics(Font()).horizontalAdvance(shown) / 2 : 0);
    Add({Primitive::kText, left, Y(y) + QFontMetrics(Font()).ascent(), 0, 0, QColor(c.r, c.g, c.b), shown, nullptr});
    cGDIGraphicCore::drawText(s, x, y, c, font, text, anchor);
  }
  static QFont Font() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    return font;
  }
  static bool s_bRecording;

 private:
  void Add(Primitive p) {
    if (s_bRecording) g_primitives.push_back(std::move(p));
  }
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

/// The same primitives with QPainter on an image of the surface's format.
void PaintReference(QImage& image, std::uint16_t background) {
  int r, g, b;
  cGraphicsTools::wordToRgb(background, r, g, b);
  image.fill(QColor(r, g, b));
  QPainter p(&image);
  const QFont font = RecordingCore::Font();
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
      case Primitive::kText:
        p.setFont(font);
        p.setPen(s.colour);
        p.drawText(s.x1, s.y1, s.text);
        break;
    }
  }
}

void BM_RedrawBesideQPainter(benchmark::State& state) {
  QImage reference(g_map->Model().SurfaceWidth(), kHeight, QImage::Format_RGB16);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < 15; ++round) {
      ours.push_back(Milliseconds([] { g_map->Redraw(); }));
      theirs.push_back(Milliseconds([&] { PaintReference(reference, g_map->m_nBackColor); }));
    }
  }
  state.counters["ours_ms"] = Median(ours);
  state.counters["reference_ms"] = Median(theirs);
  state.counters["primitives"] = static_cast<double>(g_primitives.size());
}
BENCHMARK(BM_RedrawBesideQPainter)->Iterations(1)->Unit(benchmark::kMillisecond);

// Placement ------------------------------------------------------------------------------------

struct Start {
  std::vector<float> x, y;
};

Start Snapshot(CYVWorkSpace& base) {
  Start s;
  for (CYVDocument* d : base.m_arDocuments) {
    s.x.push_back(d->m_fX);
    s.y.push_back(d->m_fY);
  }
  return s;
}

void Restore(CYVWorkSpace& base, const Start& s) {
  for (std::size_t i = 0; i < base.m_arDocuments.size(); ++i) {
    base.m_arDocuments[i]->m_fX = s.x[i];
    base.m_arDocuments[i]->m_fY = s.y[i];
  }
}

/// A base of only the first count documents: the others leave the array
/// for the run and come back after.
void BM_PlaceDocumentsBesidePlainLoop(benchmark::State& state) {
  CYVWorkSpace& base = theApp->m_workspace;
  const int count = static_cast<int>(state.range(0));
  std::vector<CYVDocument*> all = base.m_arDocuments;
  base.m_arDocuments.resize(static_cast<std::size_t>(count));
  CInfoMapModel model;
  model.SetBase(&base);
  model.SetClientSize(kWidth, kHeight);
  const Start start = Snapshot(base);
  std::vector<double> ours;
  double plain = 0, worst = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      Restore(base, start);
      ours.push_back(Milliseconds([&] { model.PlaceDocuments(); }));
    }
    const Start placed = Snapshot(base);
    Restore(base, start);
    plain = Milliseconds([&] { PlainPlacement(base, static_cast<float>(model.m_nCx), static_cast<float>(model.m_nCy)); });
    for (std::size_t i = 0; i < placed.x.size(); ++i)
      worst = std::max({worst, static_cast<double>(std::fabs(placed.x[i] - base.m_arDocuments[i]->m_fX)),
                        static_cast<double>(std::fabs(placed.y[i] - base.m_arDocuments[i]->m_fY))});
  }
  Restore(base, start);
  base.m_arDocuments = all;
  state.counters["ours_ms"] = Median(ours);
  state.counters["plain_ms"] = plain;
  state.counters["worst_px"] = worst;
}
BENCHMARK(BM_PlaceDocumentsBesidePlainLoop)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The base: the root, 30 categories with 9 sons each spread over the map,
/// the documents each under one category and a tenth of them under a second,
/// scored against both, with lengths up to 10,000 words.
void BuildBase(CYVWorkSpace& base, int documents) {
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-600, 600), down(-380, 380);
  std::vector<CYVCenterOfInterest*> categories;
  const std::vector<std::string> words = yvbench::FrenchLikeWords(documents + kCategories);
  for (int i = 0; i < kCategories; ++i) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = words[static_cast<std::size_t>(i)];
    category->m_color = {static_cast<unsigned char>(random() % 256), static_cast<unsigned char>(random() % 256),
                         static_cast<unsigned char>(random() % 256)};
    category->m_fX = across(random);
    category->m_fY = down(random);
    base.AddItem(category);
    (i < 30 ? static_cast<CYVItem*>(root) : categories[static_cast<std::size_t>(i % 30)])->SonAttach(category, false);
    categories.push_back(category);
  }
  std::uniform_int_distribution<int> pick(0, kCategories - 1), score(1, 60), length(0, 10000);
  for (int i = 0; i < documents; ++i) {
    auto* document = new CYVDocument(&base);
    document->m_strName = words[static_cast<std::size_t>(kCategories + i)];
    document->m_nDocType = i % 50 == 0 ? YVDOC_OTHER : YVDOC_HTML;
    document->m_nLength = length(random);
    document->m_fX = across(random);
    document->m_fY = down(random);
    base.AddItem(document);
    CYVCenterOfInterest* first = categories[static_cast<std::size_t>(pick(random))];
    CYVCenterOfInterest* second = categories[static_cast<std::size_t>(pick(random))];
    first->SonAttach(document, false);
    if (i % 10 == 0 && second != first) second->SonAttach(document, false);
    document->m_lstScores = {{score(random), first}, {score(random), second}};
    document->m_color = first->m_color;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CYolvaneApp app;
  app.m_bListCat = app.m_bListDoc = app.m_bListCtc = app.m_bListQry = true;
  BuildBase(app.m_workspace, 20000);

  CWndInfoMap::SetCoreFactory([] { return new RecordingCore(); });
  CWndInfoMap map;
  map.resize(kWidth, kHeight);
  map.show();
  map.InitMap();
  g_map = &map;
  RecordingCore::s_bRecording = true;
  map.Redraw();
  RecordingCore::s_bRecording = false;

  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Counter("BM_RedrawBesideQPainter/ours_ms");
    const double painter = r.Counter("BM_RedrawBesideQPainter/reference_ms");
    std::printf("redraw %.1f ms (%.1f redraws per second), QPainter %.1f ms, %zu primitives\n", ours,
                ours > 0 ? 1000.0 / ours : 0.0, painter, g_primitives.size());
    if (painter > 0) yvbench::PrintRatio("the map redrawn beside its primitives painted", ours / painter, kRedrawTarget);
    std::printf("placement on %u hardware threads:\n", CInfoMapModel::LayoutThreads());
    for (int count : {5000, 20000}) {
      const std::string name = "BM_PlaceDocumentsBesidePlainLoop/" + std::to_string(count);
      const double placed = r.Counter(name + "/ours_ms"), plain = r.Counter(name + "/plain_ms");
      std::printf("  %d documents: %.1f ms, plain loop %.1f ms, speed-up %.1f, worst difference %.5f px\n", count,
                  placed, plain, placed > 0 ? plain / placed : 0.0, r.Counter(name + "/worst_px"));
    }
    const std::string big = "BM_PlaceDocumentsBesidePlainLoop/20000";
    const double speedUp = r.Counter(big + "/plain_ms") / std::max(1e-9, r.Counter(big + "/ours_ms"));
    std::printf("the placement at 20,000 documents beside the plain loop: speed-up %.1f, target at least %.1f: %s\n",
                speedUp, kLayoutTarget, speedUp >= kLayoutTarget ? "met" : "NOT MET");
    std::printf("positions within 0.01 px of the plain loop: %s\n",
                r.Counter(big + "/worst_px") <= 0.01 && r.Counter("BM_PlaceDocumentsBesidePlainLoop/5000/worst_px") <= 0.01 ? "met" : "NOT MET");
  });
}

// One map-like frame on a 1288 x 800 RGB16 surface (fill; 1000 translucent
// lines; 20,000 translucent discs and 20,000 circles of radius 5 to 20; 2,000
// labels centred on their point; the copy to an offscreen window) through
// cGDIGraphicCore, beside the same primitives drawn with one QPainter
// straight on a QImage of the same format. Target: at most 1.15 times the
// reference (medians).
#include "bench/core/BenchSupport.h"
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cSurface.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws one fixed pseudo-random scene in two ways and times both: through the canvas core, and
// with a QPainter on an image. Both benchmarks read the same cached scene, whose coordinates have
// their origin at the centre of the surface and y pointing up. The main function creates the
// window and fills the scene before any benchmark runs, because the canvas benchmark opens its
// core on that window. The two times are then looked up by benchmark name and compared as a ratio.
constexpr int kWidth = 1288;
constexpr int kHeight = 800;

// One record serves all four kinds: lines ignore radius, discs and circles ignore x2 and y2, and
// labels use only x and y.
struct Shape {
  int x, y, x2, y2, radius;
  std::uint16_t color;
};

// labels and texts run in parallel: entry i of one belongs to entry i of the other, so both must
// grow together.
struct Scene {
  std::vector<Shape> lines, discs, circles, labels;
  std::vector<std::string> texts;
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 rng(2002);
    std::uniform_int_distribution<int> x(-kWidth / 2, kWidth / 2), y(-kHeight / 2, kHeight / 2), r(5, 20);
    std::uniform_int_distribution<int> c(0, 0xFFFF);
    // Braces evaluate their elements from left to right, so the random draws keep a fixed order;
    // unused fields consume draws too, and dropping one would change every later shape.
    auto shape = [&] { return Shape{x(rng), y(rng), x(rng), y(rng), r(rng), static_cast<std::uint16_t>(c(rng))}; };
    for (int i = 0; i < 1000; ++i) s.lines.push_back(shape());
    for (int i = 0; i < 20000; ++i) s.discs.push_back(shape());
    for (int i = 0; i < 20000; ++i) s.circles.push_back(shape());
    for (int i = 0; i < 2000; ++i) {
      s.labels.push_back(shape());
      // The byte E9 is Latin-1, hence fromLatin1 in the reference; the escape ends at the g, which
      // is no hexadecimal digit.
      s.texts.push_back("Cat\xE9gorie " + std::to_string(i));
    }
    return s;
  }();
  return scene;
}

QWidget* g_window = nullptr;

void BM_CanvasFrame(benchmark::State& state) {
  const Scene& s = TheScene();
  cGDIGraphicCore core;
  core.open(g_window, kWidth, kHeight, 16);
  cSurface* surface = core.createSurface();
  const std::uint16_t background = cGraphicsTools::rgbToWord(230, 230, 230);
  for (auto _ : state) {
    surface->fill(background);
    for (const Shape& l : s.lines) core.drawTransparencyLine(surface, l.x, l.y, l.x2, l.y2, l.color);
    for (const Shape& d : s.discs) core.drawTransparencyDisc(surface, d.x, d.y, d.radius, d.color);
    for (const Shape& c : s.circles) core.drawCircle(surface, c.x, c.y, c.radius, c.color);
    for (std::size_t i = 0; i < s.labels.size(); ++i)
      core.drawText(surface, s.labels[i].x, s.labels[i].y, cRgbColor{0, 0, 0}, 4, s.texts[i], 6);
    core.copyToScreen(surface);
    benchmark::DoNotOptimize(core.frontImage().constBits());
  }
}

QColor Color(std::uint16_t word, int alpha) {
  int r, g, b;
  cGraphicsTools::wordToRgb(word, r, g, b);
  return QColor(r, g, b, alpha);
}

void BM_ReferenceQPainterFrame(benchmark::State& state) {
  const Scene& s = TheScene();
  QImage image(kWidth, kHeight, QImage::Format_RGB16);
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPixelSize(11);
  const QFontMetrics metrics(font);
  const int cx = kWidth / 2, cy = kHeight / 2;
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(230, 230, 230));
    for (const Shape& l : s.lines) {
      // Alpha 128 of 255 blends at about half.
      p.setPen(Color(l.color, 128));
      // Centred coordinates become image ones: x -644 gives column 0 and y 400 gives row 0, while
      // x 644 gives column 1288, just past the edge, and is clipped.
      p.drawLine(cx + l.x, cy - l.y, cx + l.x2, cy - l.y2);
    }
    // Without this the discs would be outlined with the last line's pen.
    p.setPen(Qt::NoPen);
    for (const Shape& d : s.discs) {
      p.setBrush(Color(d.color, 128));
      p.drawEllipse(QPoint(cx + d.x, cy - d.y), d.radius, d.radius);
    }
    // Likewise, the circles would be filled with the last disc's brush.
    p.setBrush(Qt::NoBrush);
    for (const Shape& c : s.circles) {
      p.setPen(Color(c.color, 255));
      p.drawEllipse(QPoint(cx + c.x, cy - c.y), c.radius, c.radius);
    }
    p.setFont(font);
    p.setPen(Qt::black);
    for (std::size_t i = 0; i < s.labels.size(); ++i) {
      const QString text = QString::fromLatin1(s.texts[i].data(), static_cast<qsizetype>(s.texts[i].size()));
      // drawText takes the left end of the baseline, so half the width is subtracted and the
      // ascent added: the point becomes the top centre of the text.
      p.drawText(cx + s.labels[i].x - metrics.horizontalAdvance(text) / 2, cy - s.labels[i].y + metrics.ascent(),
                 text);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(yvbench::kRepetitions)
    ->ReportAggregatesOnly();
BENCHMARK(BM_ReferenceQPainterFrame)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which reads it; the 0 keeps a platform already set by the caller.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  QWidget window;
  window.resize(kWidth - 8, kHeight);
  g_window = &window;
  TheScene();
  // The repetitions of the two alternate, so that a busy moment of the
  // machine weighs on both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  // Placed after the program name and before the caller's own arguments; count is taken afterwards
  // to include it.
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  return yvbench::RunAndSummarise(count, args.data(), [](const yvbench::RecordingReporter& r) {
    // These names must match the registered functions.
    double ours = r.Time("BM_CanvasFrame"), reference = r.Time("BM_ReferenceQPainterFrame");
    std::printf("map-like frame through YVCanvas %.2f ms, one QPainter on a QImage %.2f ms\n", ours, reference);
    if (reference > 0) yvbench::PrintRatio("YVCanvas frame against one QPainter", ours / reference, 1.15);
  });
}

// The drawing core writes its lines, circles and discs itself and keeps its
// texts and icons: every pixel must stay the one QPainter gives for the same
// primitive, as the core drew them with QPainter before. Each case draws the
// same primitives both ways and compares the two pictures exactly.
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cSurface.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QWidget>

#include <cstdint>
#include <random>
#include <string>

namespace {

/// The primitives painted one by one with QPainter on an image of the
/// surface's size and format, positions relative to its centre, y upward.
class Painted {
 public:
  Painted(int width, int height, int depth)
      : m_image(width, height, depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32), m_painter(&m_image) {
    m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    m_font.setPixelSize(11);
  }
  void Fill(std::uint16_t word) {
    m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    m_painter.fillRect(m_image.rect(), Colour(word, 255));
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  void Line(int x1, int y1, int x2, int y2, std::uint16_t word, bool translucent) {
    m_painter.setPen(Colour(word, translucent ? 128 : 255));
    m_painter.drawLine(X(x1), Y(y1), X(x2), Y(y2));
  }
  void Circle(int x, int y, int radius, std::uint16_t word, bool translucent, bool filled) {
    if (filled) {
      m_painter.setPen(Qt::NoPen);
      m_painter.setBrush(Colour(word, translucent ? 128 : 255));
    } else {
      m_painter.setPen(Colour(word, translucent ? 128 : 255));
      m_painter.setBrush(Qt::NoBrush);
    }
    m_painter.drawEllipse(QPoint(X(x), Y(y)), radius, radius);
  }
  void Text(int x, int y, cRgbColor colour, const std::string& text, int anchor) {
    const QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(m_font);
    int left = X(x);
    if (anchor == 6) left -= metrics.horizontalAdvance(shown) / 2;
    m_painter.setFont(m_font);
    m_painter.setPen(QColor(colour.r, colour.g, colour.b));
    m_painter.drawText(left, Y(y) + metrics.ascent(), shown);
  }
  void Icon(int x, int y, const QIcon& icon) { icon.paint(&m_painter, QRect(X(x) - 8, Y(y) - 8, 16, 16)); }
  const QImage& Image() {
    m_painter.end();
    return m_image;
  }

 private:
  int X(int x) const { return m_image.width() / 2 + x; }
  int Y(int y) const { return m_image.height() / 2 - y; }
  static QColor Colour(std::uint16_t word, int alpha) {
    int r, g, b;
    cGraphicsTools::wordToRgb(word, r, g, b);
    return QColor(r, g, b, alpha);
  }
  QImage m_image;
  QPainter m_painter;
  QFont m_font;
};

/// The first pixel where the two pictures differ, or "" when none does.
std::string FirstDifference(const QImage& ours, const QImage& painted) {
  if (ours.size() != painted.size() || ours.format() != painted.format()) return "size or format";
  for (int y = 0; y < ours.height(); ++y)
    for (int x = 0; x < ours.width(); ++x)
      if (ours.pixel(x, y) != painted.pixel(x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + QColor(ours.pixel(x, y)).name().toStdString() +
               " instead of " + QColor(painted.pixel(x, y)).name().toStdString();
  return {};
}

class PainterParity : public testing::TestWithParam<int> {
 protected:
  void Open(int width, int height) {
    m_core.open(&m_window, width, height, GetParam());
    m_surface = m_core.createSurface();
    m_painted = std::make_unique<Painted>(width, height, GetParam());
  }
  QWidget m_window;
  cGDIGraphicCore m_core;
  cSurface* m_surface = nullptr;
  std::unique_ptr<Painted> m_painted;
};

TEST_P(PainterParity, LinesCirclesAndDiscsAnywhereOnOrOffTheSurface) {
  Open(97, 61);
  std::mt19937 random(2002);
  std::uniform_int_distribution<int> near(-80, 80), word(0, 0xFFFF), radius(0, 45), kind(0, 9);
  std::uniform_int_distribution<int> far(-(1 << 28), 1 << 28);
  m_surface->fill(0x8410);
  m_painted->Fill(0x8410);
  for (int i = 0; i < 6000; ++i) {
    const auto colour = static_cast<std::uint16_t>(word(random));
    const bool translucent = i >= 1500 && i % 3 != 0;  // opaque ones first: a background of every colour
    int x1 = near(random), y1 = near(random), x2 = near(random), y2 = near(random);
    switch (kind(random)) {
      case 0: x2 = x1, y2 = y1; break;                 // a point
      case 1: y2 = y1; break;                          // across
      case 2: x2 = x1; break;                          // down
      case 3: x2 = far(random), y2 = far(random); break;  // to far away
      case 4: x1 = far(random), y1 = far(random), x2 = far(random), y2 = far(random); break;
      case 5:
      case 6: {
        const int r = radius(random);
        const bool filled = kind(random) % 2 == 0;
        if (filled)
          m_core.drawTransparencyDisc(m_surface, x1, y1, r, colour);
        else if (translucent)
          m_core.drawTransparencyCircle(m_surface, x1, y1, r, colour);
        else
          m_core.drawCircle(m_surface, x1, y1, r, colour);
        m_painted->Circle(x1, y1, r, colour, filled || translucent, filled);
        continue;
      }
      default: break;
    }
    if (translucent)
      m_core.drawTransparencyLine(m_surface, x1, y1, x2, y2, colour);
    else
      m_core.drawLine(m_surface, x1, y1, x2, y2, colour);
    m_painted->Line(x1, y1, x2, y2, colour, translucent);
  }
  EXPECT_EQ(FirstDifference(m_surface->image(), m_painted->Image()), "");
}

TEST_P(PainterParity, TranslucentColoursBlendOverEveryPixelValue) {
  // A 256 x 256 surface holds every 16-bit word once; a disc over all of it
  // blends each colour with each of them, the next colour over the last one's.
  Open(256, 256);
  for (int w = 0; w <= 0xFFFF; ++w) {
    const int x = w % 256 - 128, y = 128 - w / 256;
    m_core.drawLine(m_surface, x, y, x, y, static_cast<std::uint16_t>(w));
    m_painted->Line(x, y, x, y, static_cast<std::uint16_t>(w), false);
  }
  // Colours that take every value of each channel between them, as discs
  // (rows of pixels) and as lines (pixel by pixel).
  for (int c = 0; c < 64; ++c) {
    const auto colour = static_cast<std::uint16_t>(((c % 32) << 11) | (c << 5) | ((31 - c % 32)));
    m_core.drawTransparencyDisc(m_surface, 0, 0, 182, colour);
    m_painted->Circle(0, 0, 182, colour, true, true);
    const int y = 127 - 4 * c;
    for (int row = y; row > y - 4; --row) {
      m_core.drawTransparencyLine(m_surface, -128, row, 127, row, colour);
      m_painted->Line(-128, row, 127, row, colour, true);
    }
  }
  EXPECT_EQ(FirstDifference(m_surface->image(), m_painted->Image()), "");
}

TEST_P(PainterParity, TextsAndIconsAtTheirPlacesAndAcrossTheEdges) {
  Open(160, 90);
  m_surface->fill(0xE73C);
  m_painted->Fill(0xE73C);
  QPixmap big(32, 32);
  big.fill(Qt::transparent);
  {
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(200, 30, 30, 180));
    p.drawEllipse(2, 2, 28, 28);
  }
  QPixmap small(8, 8);
  small.fill(QColor(0, 0, 255, 120));
  const QIcon icons[] = {QIcon(big), QIcon(small)};
  struct Text {
    int x, y;
    const char* text;
    int anchor;
    cRgbColor colour;
  } texts[] = {{0, 0, "Cat\xE9gorie", 6, {0, 0, 0}},      {-80, 30, "Sport", 0, {100, 100, 0}},
               {70, -40, "Musique et danse", 6, {0, 0, 0}}, {-20, 50, "au bord", 0, {0, 0, 0}},
               {0, -44, "en bas", 6, {10, 120, 200}},       {200, 0, "dehors", 0, {0, 0, 0}},
               {0, 0, "Cat\xE9gorie", 6, {0, 0, 0}}};  // again: laid out once
  for (const Text& t : texts) {
    m_core.drawText(m_surface, t.x, t.y, t.colour, 4, t.text, t.anchor);
    m_painted->Text(t.x, t.y, t.colour, t.text, t.anchor);
  }
  for (auto [x, y] : {std::pair{10, 10}, {-75, 40}, {78, -43}, {-30, -20}, {10, 10}})
    for (const QIcon& icon : icons) {
      m_core.drawIcon(m_surface, x, y, icon);
      m_painted->Icon(x, y, icon);
    }
  EXPECT_EQ(FirstDifference(m_surface->image(), m_painted->Image()), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, PainterParity, testing::Values(16, 32));

}  // namespace

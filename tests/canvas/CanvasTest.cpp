// The drawing core: colour words, where positions land, what a surface
// holds after drawing, and what the window shows.
#include "canvas/cGDIGraphicCore.h"
#include "canvas/cGraphicError.h"
#include "canvas/cGraphicsTools.h"
#include "canvas/cSurface.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <cstdint>

namespace {

// Draws on surfaces made by the core and checks the resulting pixels, after first checking the
// colour conversions on their own. The core tests open a core on a widget before asking it for a
// surface, then read the surface's image back or grab the window. Positions count from the centre
// with y upward, so (x, y) is expected at pixel (width / 2 + x, height / 2 - y). This helper reads
// a raw 16-bit word and so fits only surfaces opened at depth 16; the tests at depth 32 use
// QImage::pixel.
std::uint16_t wordAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const std::uint16_t*>(image.constScanLine(y))[x];
}

TEST(CanvasColorTest, WordsRoundTripAndTheMapDefault) {
  // Five bits of red, six of green and five of blue: 230 becomes 28, 57 and 28, and 28 << 11 | 57
  // << 5 | 28 is 0xE73C.
  EXPECT_EQ(cGraphicsTools::rgbToWord(230, 230, 230), 0xE73C);
  EXPECT_EQ(cGraphicsTools::rgbToWord(255, 255, 255), 0xFFFF);
  EXPECT_EQ(cGraphicsTools::rgbToWord(0, 0, 0), 0);
  // The counter is an int because a 16-bit one would wrap to 0 after 0xFFFF and the loop would
  // never end.
  for (int w = 0; w <= 0xFFFF; ++w) {
    int r, g, b;
    cGraphicsTools::wordToRgb(static_cast<std::uint16_t>(w), r, g, b);
    ASSERT_EQ(cGraphicsTools::rgbToWord(r, g, b), w);
    ASSERT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
  }
  int r, g, b;
  cGraphicsTools::wordToRgb(0xFFFF, r, g, b);
  // White must come back as 255 in each channel; merely shifting five bits up would stop at 31 <<
  // 3 = 248.
  EXPECT_EQ(r + g + b, 3 * 255);
}

TEST(CanvasCoreTest, OpenRefusesWhatItCannotDraw) {
  QWidget window;
  struct Case {
    QWidget* window;
    // Each case spoils one argument of an otherwise valid call: the window, a zero or negative
    // size, or the depth.
    int width, height, depth;
  } cases[] = {{nullptr, 100, 100, 16}, {&window, 0, 100, 16}, {&window, 100, 0, 16},
               {&window, -5, 100, 16}, {&window, 100, 100, 8}, {&window, 100, 100, 24}};
  for (const Case& c : cases) {
    // A fresh core for each case, so that no refused open can influence the next one.
    cGDIGraphicCore core;
    EXPECT_THROW(core.open(c.window, c.width, c.height, c.depth), cGraphicError);
  }
  cGDIGraphicCore core;
  EXPECT_THROW(core.createSurface(), cGraphicError);  // not open yet
  // The refused createSurface must leave the core usable: the same object is opened here and then
  // gives a surface.
  core.open(&window, 10, 10, 32);
  EXPECT_EQ(core.createSurface()->image().format(), QImage::Format_RGB32);
}

TEST(CanvasCoreTest, FillAndOpaqueLinesKeepTheirExactWord) {
  QWidget window;
  cGDIGraphicCore core;
  core.open(&window, 64, 48, 16);
  cSurface* surface = core.createSurface();
  const std::uint16_t background = cGraphicsTools::rgbToWord(230, 230, 230);
  const std::uint16_t ink = 0x8A51;  // odd bits in every channel
  surface->fill(background);
  core.drawLine(surface, -20, 0, 20, 0, ink);
  const QImage& image = surface->image();
  ASSERT_EQ(image.format(), QImage::Format_RGB16);
  EXPECT_EQ(wordAt(image, 0, 0), background);
  EXPECT_EQ(wordAt(image, 63, 47), background);
  // Both end points belong to the line: with the centre at (32, 24), x from -20 to 20 covers
  // pixels 12 to 52 of row 24.
  for (int x = 32 - 20; x <= 32 + 20; ++x) EXPECT_EQ(wordAt(image, x, 24), ink) << x;
  // The row above stays untouched, so the line is one pixel thick.
  EXPECT_EQ(wordAt(image, 32, 23), background);

  // A translucent line lies between the two.
  surface->fill(0);
  core.drawTransparencyLine(surface, -20, 5, 20, 5, 0xFFFF);
  int r, g, b;
  cGraphicsTools::wordToRgb(wordAt(surface->image(), 32, 19), r, g, b);
  // Half of 255 over black is about 128; the margin of 8 is about one step of a five-bit channel.
  EXPECT_NEAR(r, 128, 8);
  EXPECT_NEAR(g, 128, 8);
}

TEST(CanvasCoreTest, PositionsAreRelativeToTheCentreWithYUp) {
  QWidget window;
  cGDIGraphicCore core;
  core.open(&window, 200, 100, 16);
  cSurface* surface = core.createSurface();
  surface->fill(0);
  core.drawLine(surface, 0, 0, 1, 0, 0xFFFF);
  core.drawLine(surface, 10, 10, 11, 10, 0xF800);
  core.drawTransparencyDisc(surface, -50, -20, 3, 0x07E0);
  const QImage& image = surface->image();
  EXPECT_EQ(wordAt(image, 100, 50), 0xFFFF);
  EXPECT_EQ(wordAt(image, 110, 40), 0xF800);  // right and up
  EXPECT_NE(wordAt(image, 50, 70), 0);        // left and down
  // The disc's mirror image above the centre: it would be coloured here if y ran downward.
  EXPECT_EQ(wordAt(image, 50, 30), 0);
}

TEST(CanvasCoreTest, CirclesAreOutlinesAndDiscsAreFilled) {
  QWidget window;
  cGDIGraphicCore core;
  core.open(&window, 100, 100, 16);
  cSurface* surface = core.createSurface();
  surface->fill(0);
  // On this 100 x 100 surface the centres land at pixels (25, 50), (75, 25) and (75, 75), far
  // enough apart that the shapes of radius 10 never touch.
  core.drawCircle(surface, -25, 0, 10, 0xFFFF);
  core.drawTransparencyCircle(surface, 25, 25, 10, 0xFFFF);
  core.drawTransparencyDisc(surface, 25, -25, 10, 0xFFFF);
  const QImage& image = surface->image();
  EXPECT_EQ(wordAt(image, 25, 50), 0);        // inside the outline
  EXPECT_EQ(wordAt(image, 35, 50), 0xFFFF);   // on it
  EXPECT_EQ(wordAt(image, 75, 25), 0);        // inside the translucent outline
  EXPECT_NE(wordAt(image, 75, 75), 0);        // inside the disc
  EXPECT_NE(wordAt(image, 75, 75), 0xFFFF);   // at half strength
}

TEST(CanvasCoreTest, TextWidthIsTheWidthDrawTextCovers) {
  QWidget window;
  cGDIGraphicCore core;
  core.open(&window, 300, 60, 32);
  cSurface* surface = core.createSurface();
  // The text is Latin-1, one byte for the accented letter; the g after it is no hex digit, so the
  // escape ends there.
  const std::string text = "Cat\xE9gorie Yolvane";
  const int width = core.getTextWidth(surface, text);
  EXPECT_GT(width, 60);
  EXPECT_GT(width, core.getTextWidth(surface, "Cat"));
  // Anchor 0 starts the text at x, anchor 6 centres it on x.
  for (int anchor : {0, 6}) {
    surface->fill(0);
    core.drawText(surface, 0, 0, cRgbColor{255, 255, 255}, 4, text, anchor);
    const QImage& image = surface->image();
    // The bounds start inverted so that the first lit pixel sets them; if nothing is drawn, right
    // - left + 1 is -300 and the width check fails. Faint edge pixels, with red up to 64, are not
    // counted.
    int left = image.width(), right = -1, top = image.height();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 64) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
        }
    const int start = anchor == 6 ? 150 - width / 2 : 150;
    EXPECT_GE(left, start - 1) << anchor;
    EXPECT_LE(right, start + width) << anchor;
    EXPECT_GE(right - left + 1, width - 4) << anchor;  // side bearings only
    EXPECT_GE(top, 30) << anchor;                       // the top of the text is at y
    EXPECT_LE(top, 34) << anchor;
  }
}

TEST(CanvasCoreTest, CopyToScreenShowsTheSurfaceCentredInTheWindow) {
  QWidget window;
  window.resize(100, 80);
  cGDIGraphicCore core;
  // Centre lies on centre: surface column 54 shows at window column 50, and four columns are cut
  // off on either side.
  core.open(&window, 108, 80, 16);  // the map's surface is 8 pixels wider
  cSurface* surface = core.createSurface();
  surface->fill(cGraphicsTools::rgbToWord(255, 0, 0));
  core.drawLine(surface, 0, 0, 1, 0, 0xFFFF);
  core.drawLine(surface, 10, 10, 11, 10, 0x001F);
  core.copyToScreen(surface);
  const QImage shown = window.grab().toImage();
  EXPECT_EQ(QColor(shown.pixel(5, 5)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shown.pixel(50, 40)), QColor(255, 255, 255));  // (cx + 0, cy - 0)
  EXPECT_EQ(QColor(shown.pixel(60, 30)), QColor(0, 0, 255));      // (cx + 10, cy - 10)

  // Drawing after the copy changes the surface, not what the window shows.
  surface->fill(0);
  EXPECT_EQ(QColor(window.grab().toImage().pixel(5, 5)), QColor(255, 0, 0));
}

TEST(CanvasCoreTest, TheWindowLosesItsFilterWithTheCore) {
  QWidget window;
  window.resize(20, 20);
  // The window's own green background is what a grab shows once nothing paints over it any more.
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Qt::green);
  window.setPalette(palette);
  {
    // The inner scope destroys the core while the window lives on, which the last check depends
    // on.
    cGDIGraphicCore core;
    core.open(&window, 20, 20, 16);
    cSurface* surface = core.createSurface();
    surface->fill(cGraphicsTools::rgbToWord(0, 0, 255));
    core.copyToScreen(surface);
    EXPECT_EQ(QColor(window.grab().toImage().pixel(10, 10)), QColor(0, 0, 255));
  }
  EXPECT_EQ(QColor(window.grab().toImage().pixel(10, 10)), QColor(Qt::green));
}

TEST(CanvasCoreTest, AnIconIsDrawnSixteenPixelsSquareOnThePoint) {
  QWidget window;
  cGDIGraphicCore core;
  core.open(&window, 64, 64, 32);
  cSurface* surface = core.createSurface();
  surface->fill(0);
  QPixmap red(32, 32);
  red.fill(Qt::red);
  // The 32 pixel icon is scaled to 16 and centred on pixel (32, 32), so it covers 24 to 39 both
  // ways; 23 and 40 lie just outside.
  core.drawIcon(surface, 0, 0, QIcon(red));
  const QImage& image = surface->image();
  EXPECT_EQ(QColor(image.pixel(24, 24)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(39, 39)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(23, 23)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(40, 40)), QColor(Qt::black));
}

}  // namespace

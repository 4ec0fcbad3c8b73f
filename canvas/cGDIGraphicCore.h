/// @brief cGDIGraphicCore: the drawing core of the graphics library, bound to
/// one window, writing its lines and circles straight into its surfaces and
/// drawing texts and icons with QPainter.
#pragma once

#include "canvas/cGraphicCore.h"

#include <QFont>
#include <QImage>

#include <memory>
#include <vector>

class QObject;

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// How this core draws (the library's own choices):
/// - A surface is a QImage of Format_RGB16 for depth 16 and Format_RGB32 for
///   depth 32, of the size given to open. Any other depth, a null window or a
///   width or height <= 0 throws cGraphicError, as does the constructor when
///   there is no QGuiApplication to draw with.
/// - The position (x, y) is the surface pixel (width / 2 + x, height / 2 - y).
///   The surface is shown centred on the window, so a surface a few pixels
///   larger than the window (as the map makes it) puts the position at about
///   the client pixel (cx + x, cy - y).
/// - "Transparency" draws at 50 % alpha; lines and circles are one pixel wide
///   and not antialiased, so that an opaque primitive keeps its exact word.
///   The pixels are those QPainter gives for such a line, circle or disc
///   (cLineRaster, cShapeSpans) and blend as QPainter blends them, but the
///   core writes them itself: QPainter hands the pixels of a large primitive
///   to its thread pool, which costs more than the drawing.
/// - A primitive wholly outside the surface costs a test, nothing more.
/// - Font 4 (and any other number) is Liberation Sans, the face fontconfig
///   gives for "Arial" (package fonts-liberation2), 11 pixels high. Anchor 6
///   centres the text on x with its top at y; anchor 0 (and any other) puts
///   its top-left corner at the point. Texts are Latin-1. A text is laid out
///   once and kept with its width while it is drawn again; so is an icon's
///   picture.
/// - copyToScreen ends the surface's painter, copies the surface into the
///   window's front image and asks the window to repaint. open installs an
///   event filter on the window that paints the front image at each paint
///   event, before the window's own paintEvent (which may draw over it), so
///   the window's class needs no drawing code. The destructor removes it.
/// The core owns its surfaces; they live until the core is destroyed, also
/// across a second open (which changes the window and the size of the
/// surfaces made afterwards).
class cGDIGraphicCore : public cGraphicCore {
 public:
  cGDIGraphicCore();
  ~cGDIGraphicCore() override;
  cGDIGraphicCore(const cGDIGraphicCore&) = delete;
  cGDIGraphicCore& operator=(const cGDIGraphicCore&) = delete;

  void open(QWidget* window, int width, int height, int depth) override;
  cSurface* createSurface() override;

  void drawLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) override;
  void drawTransparencyLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) override;
  void drawCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) override;
  void drawTransparencyCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) override;
  void drawTransparencyDisc(cSurface* surface, int x, int y, int radius, std::uint16_t color) override;
  /// The icon's 16x16 image, centred on the point.
  void drawIcon(cSurface* surface, int x, int y, const QIcon& icon) override;
  void drawText(cSurface* surface, int x, int y, cRgbColor color, int font, const std::string& text,
                int anchor) override;
  /// Pixels, with the font drawText uses.
  int getTextWidth(cSurface* surface, const std::string& text) override;
  void copyToScreen(cSurface* surface) override;

  /// What the window shows (the last surface copied to it).
  const QImage& frontImage() const;

 private:
  class Presenter;
  struct Caches;

  /// Surface pixels of a position (wide: positions can be anything).
  long long px(int x) const { return m_width / 2 + static_cast<long long>(x); }
  long long py(int y) const { return m_height / 2 - static_cast<long long>(y); }
  void line(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color, bool translucent);
  void circle(cSurface* surface, int x, int y, int radius, std::uint16_t color, bool translucent, bool filled);
  template <class Pixel>
  void lineInto(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color, bool translucent);
  template <class Pixel>
  void circleInto(cSurface* surface, long long cx, long long cy, int radius, std::uint16_t color, bool translucent,
                  bool filled);

  std::unique_ptr<Presenter> m_presenter;
  std::unique_ptr<Caches> m_caches;
  std::vector<std::unique_ptr<cSurface>> m_surfaces;
  QFont m_font;
  int m_width = 0;
  int m_height = 0;
  QImage::Format m_format = QImage::Format_RGB16;
};
// NOLINTEND(readability-identifier-naming)

/// @brief cSurface: a drawing surface of the graphics library, an image the
/// core writes into, with the painter that draws its texts and icons.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>

class cGDIGraphicCore;

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// Made only by a drawing core (cGDIGraphicCore::createSurface), which owns it.
class cSurface {
 public:
  ~cSurface();
  cSurface(const cSurface&) = delete;
  cSurface& operator=(const cSurface&) = delete;

  /// Fills the whole surface with a colour word.
  void fill(std::uint16_t color);

  /// The pixels as drawn so far (ends the painter, so that they are all there).
  const QImage& image();

 private:
  friend class cGDIGraphicCore;
  cSurface(int width, int height, QImage::Format format);

  /// The painter stays open between calls: beginning one for every primitive
  /// costs several times the drawing itself.
  QPainter& painter();
  void endPainting();
  /// The pixels, to write straight into (the painter, when open, draws into
  /// the same memory: the image is never shared while it is).
  uchar* pixels() { return m_image.bits(); }
  qsizetype stride() const { return m_image.bytesPerLine(); }
  int width() const { return m_image.width(); }
  int height() const { return m_image.height(); }
  bool deep() const { return m_image.format() == QImage::Format_RGB32; }

  QImage m_image;
  std::unique_ptr<QPainter> m_painter;
};
// NOLINTEND(readability-identifier-naming)

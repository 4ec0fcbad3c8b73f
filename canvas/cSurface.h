/// @brief cSurface: a drawing surface of the graphics library, an image with
/// the painter that draws on it.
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

  QImage m_image;
  std::unique_ptr<QPainter> m_painter;
};
// NOLINTEND(readability-identifier-naming)

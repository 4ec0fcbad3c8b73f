/// @brief cSurface: an image and its open painter.
#include "canvas/cSurface.h"

#include "canvas/cGraphicsTools.h"

cSurface::cSurface(int width, int height, QImage::Format format) : m_image(width, height, format) {
  m_image.fill(Qt::black);
}

cSurface::~cSurface() { endPainting(); }

void cSurface::fill(std::uint16_t color) {
  int r, g, b;
  cGraphicsTools::wordToRgb(color, r, g, b);
  QPainter& p = painter();
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(m_image.rect(), QColor(r, g, b));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

const QImage& cSurface::image() {
  endPainting();
  return m_image;
}

QPainter& cSurface::painter() {
  if (!m_painter) m_painter = std::make_unique<QPainter>(&m_image);
  return *m_painter;
}

void cSurface::endPainting() {
  if (m_painter) {
    m_painter->end();
    m_painter.reset();
  }
}

/// @brief cSurface: an image, its pixels and its open painter.
#include "canvas/cSurface.h"

#include "canvas/cGraphicsTools.h"

cSurface::cSurface(int width, int height, QImage::Format format) : m_image(width, height, format) {
  // A new QImage has undefined pixels until filled.
  m_image.fill(Qt::black);
}

cSurface::~cSurface() { endPainting(); }

void cSurface::fill(std::uint16_t color) {
  if (deep()) {
    int r, g, b;
    cGraphicsTools::wordToRgb(color, r, g, b);
    m_image.fill(qRgb(r, g, b));
  } else {
    // For a 16-bit format this overload takes the raw pixel value, so the word is stored
    // unchanged.
    m_image.fill(static_cast<uint>(color));
  }
}

const QImage& cSurface::image() {
  // Callers may copy the image, so no painter may remain open on it.
  endPainting();
  return m_image;
}

QPainter& cSurface::painter() {
  if (!m_painter) m_painter = std::make_unique<QPainter>(&m_image);
  return *m_painter;
}

void cSurface::endPainting() {
  if (m_painter) {
    // Ended before release; the next painter() call opens a new one with default pen and font.
    m_painter->end();
    m_painter.reset();
  }
}

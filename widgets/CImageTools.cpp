/// @brief CImageTools: grey copies, colour shifts and the light-grey mask.
#include "widgets/CImageTools.h"

#include <algorithm>

// Computes new images and colours and leaves its arguments unchanged. The image functions convert
// to ARGB32, so that each scan line can be read as QRgb values, rewrite the result row by row and
// return it. The pixmap overload passes through the image one, and the colour shift works on a
// single value.
QImage CImageTools::GreyCopy(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      if (r == 0 && g == 0 && b == 0) continue;
      const int grey = static_cast<int>(0.299 * r + 0.587 * g + 0.114 * b);
      line[x] = qRgba(grey, grey, grey, qAlpha(p));
    }
  }
  return out;
}

QPixmap CImageTools::GreyCopy(const QPixmap& pixmap) {
  if (pixmap.isNull()) return {};
  return QPixmap::fromImage(GreyCopy(pixmap.toImage()));
}

QColor CImageTools::ShiftColor(const QColor& color, int offset) {
  const int r = color.red(), g = color.green(), b = color.blue();
  int amount = offset;
  // One amount serves all three channels, so their differences survive: (250, 100, 0) with offset
  // 20 gets min(20, 5, 155, 255) = 5 and becomes (255, 105, 5).
  if (offset > 0)
    amount = std::min({offset, 255 - r, 255 - g, 255 - b});
  else if (offset < 0)
    amount = std::max({offset, -r, -g, -b});
  return QColor(r + amount, g + amount, b + amount, color.alpha());
}

QImage CImageTools::MaskLightGrey(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = qRgb(192, 192, 192);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xFF000000u) == mask) line[x] = 0;
  }
  return out;
}

/// @brief cShapeSpans: a circle's rows read back from QPainter.
#include "canvas/cShapeSpans.h"

#include <QImage>
#include <QPainter>

std::vector<cShapeSpans::Span> cShapeSpans::make(int radius, bool filled) {
  // A margin around the shape: whatever QPainter covers lies inside.
  const int margin = 4, centre = radius + margin, side = 2 * centre + 1;
  QImage image(side, side, QImage::Format_RGB32);
  // White marks what is not covered; without antialiasing any other value is part of the shape.
  image.fill(Qt::white);
  {
    // Ends with this block, so drawing is complete before the rows are read.
    QPainter painter(&image);
    if (filled) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::black);
    } else {
      painter.setPen(Qt::black);
      painter.setBrush(Qt::NoBrush);
    }
    painter.drawEllipse(QPoint(centre, centre), radius, radius);
  }
  std::vector<Span> spans;
  for (int y = 0; y < side; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      if (row[x] == qRgb(255, 255, 255)) continue;
      int end = x;
      while (end + 1 < side && row[end + 1] != qRgb(255, 255, 255)) ++end;
      // For radius 5 the centre is 9, so column 4 is stored as -5.
      spans.push_back({y - centre, x - centre, end - centre});
      // The loop goes on after the run; an outline row can hold several.
      x = end;
    }
  }
  return spans;
}

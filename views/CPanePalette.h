/// @brief CPanePalette: the colours the panes of the main window share, and
/// the sunken edge they draw around their cells and swatches.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QWidget>

class CPanePalette {
 public:
  static QColor Background() { return QColor(192, 192, 192); }
  static QColor Card() { return QColor(210, 210, 210); }
  static QColor Frame() { return QColor(150, 150, 150); }
  static QColor SelectedRow() { return QColor(255, 255, 150); }

  /// The widget fills its background with the pane background.
  static void Apply(QWidget* widget) {
    ApplyColors(widget);
    widget->setAutoFillBackground(true);
  }
  /// The colours only, for an item view: its viewport fills itself, and the
  /// pane around it still paints.
  static void ApplyColors(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Background());
    palette.setColor(QPalette::Base, Background());
    widget->setPalette(palette);
  }

  /// A one-pixel sunken edge just inside the rectangle: dark on the top and
  /// left sides, light on the bottom and right ones.
  static void SunkenInnerEdge(QPainter& dc, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    dc.save();
    dc.setPen(QColor(128, 128, 128));
    dc.drawLine(r.left(), r.top(), r.right(), r.top());
    dc.drawLine(r.left(), r.top(), r.left(), r.bottom());
    dc.setPen(QColor(255, 255, 255));
    dc.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    dc.drawLine(r.right(), r.top(), r.right(), r.bottom());
    dc.restore();
  }
};

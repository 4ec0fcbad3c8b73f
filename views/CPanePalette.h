/// @brief CPanePalette: the colours the panes of the main window share.
#pragma once

#include <QColor>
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
};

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

  /// The widget fills its background with the pane background (its base,
  /// for item views, too).
  static void Apply(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Background());
    palette.setColor(QPalette::Base, Background());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
  }
};

/// @brief CDlgSplash: the start-up window shown while the main window is
/// being filled: frameless, centred, visible from its creation, picture 307
/// in its static ctl_1210.
#pragma once

#include <QWidget>

class CDlgSplash : public QWidget {
 public:
  static constexpr int IDD = 291;
  /// Shown at once, centred on the screen.
  explicit CDlgSplash(QWidget* parent = nullptr);
};

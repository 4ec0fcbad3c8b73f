/// @brief CDlgSplash: the start-up window shown while the program starts.
/// For now a stand-in: a frameless window saying "Yolvane Community V2.3".
#pragma once

#include <QWidget>

class CDlgSplash : public QWidget {
 public:
  /// Frameless, without parent, centred on the screen.
  CDlgSplash();
};

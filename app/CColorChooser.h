/// @brief CColorChooser: the one way the program asks the user for a colour,
/// so that tests can answer it.
#pragma once

#include <QColor>

#include <functional>

class QWidget;

class CColorChooser {
 public:
  /// Given the colour shown first; answers true with the chosen colour, or
  /// false when the user cancels.
  using Chooser = std::function<bool(QColor& color, QWidget* parent)>;

  /// The standard colour dialog (QColorDialog), or the chooser a test set.
  static bool Choose(QColor& color, QWidget* parent);
  /// An empty function restores the dialog. User-interface thread only.
  static void SetChooser(Chooser chooser);
};

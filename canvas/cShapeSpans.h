/// @brief cShapeSpans: the rows of pixels QPainter covers for an aliased
/// circle's outline or its inside, by radius, taken from QPainter once.
#pragma once

#include <vector>

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// QPainter lays out an aliased circle of an integer centre and radius on
/// whole pixels, the same wherever the centre is: the core asks it once per
/// radius and kind, and then writes those pixels itself, so that its circles
/// and discs stay QPainter's, pixel for pixel, without its per-primitive
/// cost. Each pixel of a shape is covered once.
class cShapeSpans {
 public:
  /// A row of the shape: the pixels x0..x1 of row dy, relative to the centre.
  struct Span {
    int dy, x0, x1;
  };

  /// The outline of a one-pixel pen (filled false) or the inside without a
  /// pen (filled true) of drawEllipse(centre, radius, radius). Needs a
  /// QGuiApplication; radius >= 0.
  static std::vector<Span> make(int radius, bool filled);
};
// NOLINTEND(readability-identifier-naming)

/// @brief cRgbColor: the colour triple of items and of the graphics library's
/// text, one type for the model (core/) and the drawing (canvas/).
#pragma once

#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming): the type keeps the name the graphics library uses.
struct cRgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};
// NOLINTEND(readability-identifier-naming)

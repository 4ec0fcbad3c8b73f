/// @brief cRgbColor: the colour triple of items, shared with the graphics library.
#pragma once

#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming): the type keeps the name the graphics library uses.
struct cRgbColor {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};
// NOLINTEND(readability-identifier-naming)

/// @brief cGraphicsTools: the 16-bit colour word of the drawing operations
/// and of the stored map background ("InfoMap" "Color").
#pragma once

#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
class cGraphicsTools {
 public:
  /// RGB565: ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3). 230, 230, 230
  /// gives 0xE73C. The stored word is made and read only by these two.
  static std::uint16_t rgbToWord(int r, int g, int b);

  /// The inverse: each channel scaled back to 0..255 (its top bits repeated
  /// into the low ones), so that rgbToWord(wordToRgb(w)) == w and a word
  /// drawn on a 16-bit surface reads back as the same word.
  static void wordToRgb(std::uint16_t word, int& r, int& g, int& b);
};
// NOLINTEND(readability-identifier-naming)

/// @brief cGraphicsTools: RGB565 colour words.
#include "canvas/cGraphicsTools.h"

namespace {
int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
}  // namespace

std::uint16_t cGraphicsTools::rgbToWord(int r, int g, int b) {
  // Clamped first because 300 >> 3 = 37 needs six bits and would spill into the neighbouring
  // channel.
  r = clampByte(r);
  g = clampByte(g);
  b = clampByte(b);
  return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

void cGraphicsTools::wordToRgb(std::uint16_t word, int& r, int& g, int& b) {
  const int r5 = (word >> 11) & 0x1F;
  const int g6 = (word >> 5) & 0x3F;
  const int b5 = word & 0x1F;
  // Repeating the top bits reaches full range: 31 gives 248 | 7 = 255, where a shift alone stops
  // at 248.
  r = (r5 << 3) | (r5 >> 2);
  g = (g6 << 2) | (g6 >> 4);
  b = (b5 << 3) | (b5 >> 2);
}

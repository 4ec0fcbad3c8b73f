/// @brief cGraphicCore: the drawing operations of the graphics library, as a
/// base class a drawing core implements (cGDIGraphicCore).
#pragma once

#include "platform/cRgbColor.h"

#include <cstdint>
#include <string>

class QIcon;
class QWidget;
class cSurface;

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// Positions are integers relative to the centre of the surface, x to the
/// right and y upward; colours are 16-bit words (cGraphicsTools::rgbToWord).
/// Every call is made on the user-interface thread.
class cGraphicCore {
 public:
  virtual ~cGraphicCore() = default;

  virtual void open(QWidget* window, int width, int height, int depth) = 0;
  virtual cSurface* createSurface() = 0;

  virtual void drawLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) = 0;
  virtual void drawTransparencyLine(cSurface* surface, int x1, int y1, int x2, int y2, std::uint16_t color) = 0;
  virtual void drawCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) = 0;
  virtual void drawTransparencyCircle(cSurface* surface, int x, int y, int radius, std::uint16_t color) = 0;
  virtual void drawTransparencyDisc(cSurface* surface, int x, int y, int radius, std::uint16_t color) = 0;
  virtual void drawIcon(cSurface* surface, int x, int y, const QIcon& icon) = 0;
  virtual void drawText(cSurface* surface, int x, int y, cRgbColor color, int font, const std::string& text,
                        int anchor) = 0;
  virtual int getTextWidth(cSurface* surface, const std::string& text) = 0;
  virtual void copyToScreen(cSurface* surface) = 0;
};
// NOLINTEND(readability-identifier-naming)

/// @brief cLineRaster: the pixels of a one-pixel line between two integer
/// points, laid out as QPainter lays out an aliased cosmetic line, cut to a
/// surface.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
/// The core writes its lines straight into the surface's pixels (QPainter
/// hands every few hundred pixels of a line to its thread pool, which costs
/// more than the line); these are the pixels QPainter's own line of a
/// one-pixel square-capped pen covers, so that the picture stays the same:
/// the line is first cut, in floating point, to the surface and one pixel
/// around it; its ends, in 26.6 fixed point, are pushed half a pixel out
/// along the major axis (the caps); each pixel of the major axis from the
/// first end to the last takes the minor coordinate of the line at its
/// centre, in 16.16 fixed point.
class cLineRaster {
 public:
  /// Calls plot(x, y) for each pixel of the line from (x1, y1) to (x2, y2),
  /// surface pixels, on a surface of width x height; pixels just outside
  /// the surface may be handed over too (plot drops them).
  template <class Plot>
  static void walk(double x1, double y1, double x2, double y2, int width, int height, Plot&& plot) {
    if (x1 == x2 && y1 == y2) {
      plot(static_cast<int>(x1), static_cast<int>(y1));
      return;
    }
    if (!clip(x1, y1, x2, y2, width, height)) return;
    int ax = static_cast<int>(x1 * 64.), ay = static_cast<int>(y1 * 64.);
    int bx = static_cast<int>(x2 * 64.), by = static_cast<int>(y2 * 64.);
    if (std::abs(bx - ax) < std::abs(by - ay)) {
      // Steep: one pixel per row.
      if (ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
      }
      std::int64_t x = 0, step = 0;
      int y = 0, end = 0;
      if (!start(ay, by, ax, bx, y, end, x, step)) return;
      do {
        plot(static_cast<int>(x >> 16), y);
        x += step;
      } while (++y < end);
    } else {
      if (bx == ax) return;
      if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
      }
      std::int64_t y = 0, step = 0;
      int x = 0, end = 0;
      if (!start(ax, bx, ay, by, x, end, y, step)) return;
      do {
        plot(x, static_cast<int>(y >> 16));
        y += step;
      } while (++x < end);
    }
  }

 private:
  /// The line cut to [-1, width + 1] x [-1, height + 1]; false when nothing is left.
  static bool clip(double& x1, double& y1, double& x2, double& y2, int width, int height) {
    const double left = -1, right = width + 1, top = -1, bottom = height + 1;
    auto cut = [](double& a1, double& b1, double& a2, double& b2, double low, double high) {
      if (a1 < low) {
        if (a2 <= low) return false;
        b1 += (b2 - b1) / (a2 - a1) * (low - a1);
        a1 = low;
      } else if (a1 > high) {
        if (a2 >= high) return false;
        b1 += (b2 - b1) / (a2 - a1) * (high - a1);
        a1 = high;
      }
      if (a2 < low) {
        b2 += (b2 - b1) / (a2 - a1) * (low - a2);
        a2 = low;
      } else if (a2 > high) {
        b2 += (b2 - b1) / (a2 - a1) * (high - a2);
        a2 = high;
      }
      return true;
    };
    return cut(x1, y1, x2, y2, left, right) && cut(y1, x1, y2, x2, top, bottom);
  }

  /// The major axis from a1 to a2 (26.6, a1 <= a2) with the minor one from
  /// b1 to b2: the first and one-past-last pixels of the major axis, and the
  /// minor coordinate at the first pixel and per pixel (16.16).
  static bool start(int a1, int a2, int b1, int b2, int& first, int& end, std::int64_t& minor, std::int64_t& step) {
    step = (static_cast<std::int64_t>(b2 - b1) << 16) / (a2 - a1);
    minor = static_cast<std::int64_t>(b1) << 10;
    a1 -= 32;  // the caps: half a pixel beyond each end
    minor -= step >> 1;
    a2 += 32;
    first = (a1 + 32) >> 6;
    end = (a2 + 32) >> 6;
    if (first == end) return false;
    const int round = step > 0 ? 32 : 0;
    minor += ((static_cast<std::int64_t>(first) * 64 + round - a1) * step) >> 6;
    return true;
  }
};
// NOLINTEND(readability-identifier-naming)

/// @brief CMapLaneSums: the map's repulsion with its cheaper weight, summed a
/// vector of pairs at a time on the widest vectors the processor has.
#pragma once

#include <cstddef>

/// One document's pushes from a run of sources: the weight 1 - tanh(z) in
/// the form 2q / (1 + q), q = e^-2z from a polynomial, z = 10 |d| with
/// d = ((x_i - x_j) / cx, (y_i - y_j) / cy), 0 where the pass in order's
/// float tanh reaches 1. The same arithmetic runs on every vector width.
class CMapLaneSums {
 public:
  /// The most lanes a sum keeps.
  static constexpr std::size_t kMaxLanes = 8;

  /// The document and the columns of the sources (padded by kMaxLanes
  /// lanes past the last one read).
  struct Pairs {
    const float* x;
    const float* y;
    /// A source pushes the documents i with from <= i < to (floats: exact
    /// below 2^24).
    const float* from;
    const float* to;
    float px, py;
    /// 1 / cx and 1 / cy.
    float perX, perY;
    /// The z from which the weight is 0.
    float saturation;
    float index;
  };

  /// Each lane's sums of the pushes' x, y and weights.
  struct Sums {
    alignas(32) float x[kMaxLanes] = {};
    alignas(32) float y[kMaxLanes] = {};
    alignas(32) float total[kMaxLanes] = {};
    float X() const;
    float Y() const;
    float Total() const;
  };

  /// Sources a to b - 1; with compare, only those whose from and to let the
  /// document's index through push it.
  struct Span {
    std::size_t a, b;
    bool compare;
  };

  /// Adds the pushes of the spans' sources.
  using Sum = void (*)(const Pairs& pairs, const Span* spans, std::size_t count, Sums& sums);

  /// The widest sum the processor runs.
  static Sum Best();
  /// The sum on the vectors every processor of the platform has.
  static Sum Narrow();
  /// The sum on 8 lanes (AVX2), or null where the build or the processor has none.
  static Sum Wide();

  /// The weight of one z, exactly as the lanes compute it before dividing
  /// by the length.
  static float Weight(float z, float saturation);
};

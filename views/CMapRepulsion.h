/// @brief CMapRepulsion: how hard the map's documents push each other apart,
/// computed only between the pairs close enough for it to matter.
#pragma once

#include <cstddef>

/// The placement's repulsion, as one pass over the documents in order sees
/// it: document i is pushed by every other document j, at j's new place when
/// j < i and at its old place when j > i, with the weight 1 - tanh(10 |d|),
/// d = ((x_i - x_j) / cx, (y_i - y_j) / cy); the push is the weighted mean
/// of the directions d / |d|.
///
/// Summed over every pair, that is quadratic in the documents. The weight
/// falls by e^-20 per unit of |d|, so the documents are kept in a grid and
/// each one sums only the cells within a radius of it; the radius grows
/// until what the cells beyond could add moves the document by less than
/// kCutOffPixels. Where the sum's total weight leaves room for it (nearly
/// everywhere in a crowded map), the weight takes a cheaper form, summed
/// several pairs at a time; elsewhere (a document with few neighbours,
/// whose push a few small weights decide) it is computed exactly as the pass
/// in order does.
class CMapRepulsion {
 public:
  /// The documents in the base's order.
  struct Input {
    const float* oldX;
    const float* oldY;
    const float* newX;
    const float* newY;
    /// Which documents are placed (pushed); the others only push, from where they are.
    const char* placed;
    std::size_t count;
    /// The units of d: the map's surface centre, both > 0.
    float cx, cy;
    /// Threads to sum on.
    unsigned threads;
  };

  /// The push of every placed document (0 for the others), each already
  /// divided by its total weight as the pass in order does. Documents at a
  /// place that is no number push nobody.
  static void Compute(const Input& input, float* sumX, float* sumY);

  /// The weight 1 - tanh(z) exactly as the pass in order computes it in float
  /// (0 from where float tanh reaches 1).
  static float Weight(float z);
  /// The smallest z whose weight is 0.
  static float Saturation();
  /// How far the cheaper weight of the lanes (CMapLaneSums) may stray from
  /// Weight for one pair: the cheaper form itself (CMapLaneSums::Weight, 1.4e-7
  /// at most), z from d times 1 / cx rather than over cx (0.9e-7), the weight
  /// taken back from the weight over the length (1.2e-7).
  static constexpr float kWeightError = 4e-7f;

  /// How far leaving out the pairs beyond the radius may move a document.
  static constexpr double kCutOffPixels = 0.01;
  /// How far the cheaper weight may move a document.
  static constexpr double kWeightPixels = 0.05;
};

/// @brief CMapLaneSums: the narrow sum, the choice of the widest, one weight.
#include "views/CMapLaneSums.h"

#include "views/CMapLaneKernel.h"

#include <experimental/simd>
#include <numeric>

namespace stdx = std::experimental;

// Folds the per-lane sums into one float, picks the kernel's width and weighs a single z through
// the lanes' own Decay. Lanes a narrower kernel leaves unfilled stay 0, so adding all kMaxLanes
// suits either width.
float CMapLaneSums::Sums::X() const { return std::accumulate(x, x + kMaxLanes, 0.0f); }
float CMapLaneSums::Sums::Y() const { return std::accumulate(y, y + kMaxLanes, 0.0f); }
float CMapLaneSums::Sums::Total() const { return std::accumulate(total, total + kMaxLanes, 0.0f); }

CMapLaneSums::Sum CMapLaneSums::Narrow() { return &CMapLaneKernel<stdx::native_simd<float>>::Sum; }

CMapLaneSums::Sum CMapLaneSums::Best() {
  // Chosen on the first call, then kept.
  static const Sum best = [] {
    Sum wide = Wide();
    return wide != nullptr ? wide : Narrow();
  }();
  return best;
}

float CMapLaneSums::Weight(float z, float saturation) {
  // Written negated so that a NaN z also gives 0.
  if (!(z < saturation)) return 0.0f;
  using One = stdx::simd<float, stdx::simd_abi::scalar>;
  // A negative z counts as 0: q = 1, so the weight is 2 / 2 = 1.
  const One q = CMapLaneKernel<One>::Decay(One(z < 0.0f ? 0.0f : z));
  return ((q + q) / (One(1.0f) + q))[0];
}

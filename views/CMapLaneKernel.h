/// @brief CMapLaneKernel: the arithmetic of CMapLaneSums on one vector type,
/// compiled once per vector width.
#pragma once

#include "views/CMapLaneSums.h"

#include <cstdint>
#include <experimental/simd>

// Internal to each file that includes it: the wide copy is built for
// processors the narrow one must not need.
namespace {

template <class Lanes>
class CMapLaneKernel {
 public:
  using Bits = std::experimental::rebind_simd_t<std::int32_t, Lanes>;

  /// e^-2z for 0 <= z <= 20: 2^y, y = -2z / ln 2, as 2^round(y) from the
  /// exponent's bits times a polynomial of the rest (relative error ~2e-7).
  static Lanes Decay(Lanes z) {
    namespace stdx = std::experimental;
    const Lanes y = z * Lanes(-2.8853900817779268f);
    const Lanes shifter(12582912.0f);  // 1.5 x 2^23: adding it rounds to an integer
    const Lanes rounded = (y + shifter) - shifter;
    const Lanes f = y - rounded;
    Lanes p(1.535336188319500e-4f);
    p = p * f + Lanes(1.339887440266574e-3f);
    p = p * f + Lanes(9.618437357674640e-3f);
    p = p * f + Lanes(5.550332471162809e-2f);
    p = p * f + Lanes(2.402264791363012e-1f);
    p = p * f + Lanes(6.931472028550421e-1f);
    p = p * f + Lanes(1.0f);
    // The integer sits in the low bits of y + shifter.
    const Bits n = stdx::__proposed::simd_bit_cast<Bits>(y + shifter) - stdx::__proposed::simd_bit_cast<Bits>(shifter);
    return p * stdx::__proposed::simd_bit_cast<Lanes>((n + 127) << 23);
  }

  static void Sum(const CMapLaneSums::Pairs& pairs, const CMapLaneSums::Span* spans, std::size_t count,
                  CMapLaneSums::Sums& sums) {
    namespace stdx = std::experimental;
    static_assert(Lanes::size() <= CMapLaneSums::kMaxLanes);
    Lanes sx(sums.x, stdx::element_aligned), sy(sums.y, stdx::element_aligned), st(sums.total, stdx::element_aligned);
    for (std::size_t s = 0; s < count; ++s) {
      if (spans[s].compare)
        Run<true>(pairs, spans[s].a, spans[s].b, sx, sy, st);
      else
        Run<false>(pairs, spans[s].a, spans[s].b, sx, sy, st);
    }
    sx.copy_to(sums.x, stdx::element_aligned);
    sy.copy_to(sums.y, stdx::element_aligned);
    st.copy_to(sums.total, stdx::element_aligned);
  }

 private:
  template <bool kCompare>
  [[gnu::always_inline]] static void Run(const CMapLaneSums::Pairs& p, std::size_t a, std::size_t b, Lanes& sx,
                                         Lanes& sy, Lanes& st) {
    namespace stdx = std::experimental;
    constexpr std::size_t kLanes = Lanes::size();
    const Lanes px(p.px), py(p.py), perX(p.perX), perY(p.perY), index(p.index);
    for (std::size_t k = a; k < b; k += kLanes) {
      const Lanes x(p.x + k, stdx::element_aligned), y(p.y + k, stdx::element_aligned);
      const Lanes dx = (px - x) * perX, dy = (py - y) * perY;
      const Lanes length = stdx::sqrt(dx * dx + dy * dy);
      // Far beyond the saturation the weight is not used: keep it finite.
      const Lanes z = stdx::min(Lanes(10.0f) * length, Lanes(20.0f));
      auto live = length != 0.0f && z < p.saturation;
      if (k + kLanes > b) live = live && Lanes([](int l) { return static_cast<float>(l); }) < static_cast<float>(b - k);
      if constexpr (kCompare) {
        const Lanes from(p.from + k, stdx::element_aligned), to(p.to + k, stdx::element_aligned);
        live = live && from <= index && index < to;
      }
      const Lanes q = Decay(z);
      Lanes w = (q + q) / ((Lanes(1.0f) + q) * length);  // the weight over the length
      stdx::where(!live, w) = 0.0f;
      sx += w * dx;
      sy += w * dy;
      st += w * length;
    }
  }
};

}  // namespace

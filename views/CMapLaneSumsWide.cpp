/// @brief CMapLaneSums: the sum on 8 lanes, built for AVX2 (and without
/// fused multiplies, so that it computes what the narrow one does).
#include "views/CMapLaneSums.h"

#if defined(__AVX2__)
#include "views/CMapLaneKernel.h"

#include <experimental/simd>

CMapLaneSums::Sum CMapLaneSums::Wide() {
  static_assert(std::experimental::native_simd<float>::size() == 8);
  return __builtin_cpu_supports("avx2") ? &CMapLaneKernel<std::experimental::native_simd<float>>::Sum : nullptr;
}
#else
CMapLaneSums::Sum CMapLaneSums::Wide() { return nullptr; }
#endif

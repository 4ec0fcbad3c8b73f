/// @brief CNameOrder: the order of names in the views: Latin-1 lower case,
/// then unsigned bytes.
#pragma once

#include "platform/Text.h"

#include <string_view>

class CNameOrder {
 public:
  /// -1, 0 or 1. With lowerCase (the sorts by name and every case-insensitive
  /// sort) both texts compare as lower-cased; without, as they stand.
  static int Compare(std::string_view a, std::string_view b, bool lowerCase = true) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      const char ca = lowerCase ? yv::Latin1Lower(a[i]) : a[i];
      const char cb = lowerCase ? yv::Latin1Lower(b[i]) : b[i];
      const auto ua = static_cast<unsigned char>(ca), ub = static_cast<unsigned char>(cb);
      if (ua != ub) return ua < ub ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
};

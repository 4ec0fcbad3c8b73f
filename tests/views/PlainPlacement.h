/// @brief The documents' placement on the map as a plain one-thread loop, in
/// float: the reference the map model's placement is compared with, by its
/// tests and by its benchmark.
#pragma once

#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "views/CInfoMapModel.h"

#include <cmath>
#include <vector>

/// One pass over the base's documents in order, each pushed by every other at
/// the place it has at that moment.
inline void PlainPlacement(CYVWorkSpace& base, float cx, float cy) {
  const std::size_t n = base.m_arDocuments.size();
  std::vector<float> sx(n, 0), sy(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    CYVDocument* d = base.m_arDocuments[i];
    if (d->m_nDocType == YVDOC_OTHER || d->m_lstParents.empty()) continue;
    float x = 0, y = 0;
    CInfoMapModel::ScorePlace(d, x, y);
    d->m_fX = x;
    d->m_fY = y;
    float total = 0;
    for (std::size_t j = 0; j < n; ++j) {
      CYVDocument* o = base.m_arDocuments[j];
      const float dx = (d->m_fX - o->m_fX) / cx, dy = (d->m_fY - o->m_fY) / cy;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (length == 0) continue;
      const float t = 1.0f - std::tanh(10.0f * length);
      sx[i] += t * dx / length;
      sy[i] += t * dy / length;
      total += t;
    }
    if (total != 0) {
      sx[i] /= total;
      sy[i] /= total;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    base.m_arDocuments[i]->m_fX += cx * sx[i] * 0.2f;
    base.m_arDocuments[i]->m_fY += cy * sy[i] * 0.2f;
  }
}

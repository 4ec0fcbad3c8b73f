/// @brief CMapRepulsion: the documents' repulsion over a grid of cells.
#include "views/CMapRepulsion.h"

#include "views/CMapLaneSums.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>
#include <tuple>
#include <vector>

namespace {

/// The sources' columns are read this far past a span's end.
constexpr std::size_t kLanes = CMapLaneSums::kMaxLanes;

/// The side of a cell, in units of d: the weight falls by e^-1 across one.
constexpr double kCell = 0.05;
/// The rings of cells a thread's first document sums at first; each next
/// one starts from where the last one ended, less a ring.
constexpr int kStartRings = 9;
constexpr int kMinRings = 3;
/// Places this far out (in units of d) are kept out of the grid, whose cells
/// are numbered in 64 bits; the few documents there are summed pair by pair.
constexpr double kFarPlace = 1099511627776.0;  // 2^40
/// Indices are compared as floats in the lanes: exact below 2^24.
constexpr std::size_t kMaxLaneIndex = std::size_t{1} << 24;
/// The documents are cut into this many runs of the base's order: a source
/// pushes a run from its new place when it comes before it, from its old
/// place when it comes after, so only the run's own documents compare
/// indices pair by pair.
constexpr std::size_t kRuns = 4;

/// The smallest float z whose float tanh is exactly 1: from there on the
/// weight is exactly 0, and the pass in order leaves the pair out.
float TanhSaturation() {
  static const float saturation = [] {
    std::uint32_t low = std::bit_cast<std::uint32_t>(1.0f), high = std::bit_cast<std::uint32_t>(20.0f);
    while (low + 1 < high) {
      std::uint32_t mid = low + (high - low) / 2;
      if (std::tanh(std::bit_cast<float>(mid)) == 1.0f)
        high = mid;
      else
        low = mid;
    }
    return std::bit_cast<float>(high);
  }();
  return saturation;
}

/// The documents that push, as columns, sorted by row of cells, then group,
/// then column, and padded with lanes that never count.
struct Sources {
  std::vector<float> x, y;
  /// A source counts for the documents i with first <= i < end; the lanes
  /// compare them as floats.
  std::vector<std::size_t> first, end;
  std::vector<float> from, to;
  void Add(float px, float py, std::size_t a, std::size_t b) {
    x.push_back(px);
    y.push_back(py);
    first.push_back(a);
    end.push_back(b);
    from.push_back(static_cast<float>(a));
    to.push_back(static_cast<float>(b));
  }
  std::size_t Size() const { return x.size(); }
};

struct Cell {
  std::int64_t column;
  std::uint32_t begin, end;  // sources, or for a row's counts: end - begin sources
};

/// The sources of one row of cells and one group: those that push every
/// document (group 0), the new places of run r (1 + r), the old places of
/// run r (1 + kRuns + r). Its columns are found in its cells or, where they
/// lie close together, straight from the first source of each column.
struct Group {
  std::int64_t row;
  std::uint32_t group;
  std::uint32_t firstCell, endCell;
  std::int64_t firstColumn = 0, endColumn = 0;
  std::size_t starts = SIZE_MAX;  // into the columns' starts, or SIZE_MAX
};

/// One row of cells with every group's sources counted together.
struct CountRow {
  std::int64_t row;
  std::uint32_t firstCell, endCell;  // into the rows' counts
};

/// A group near the cell being summed: how many whole rows of cells lie
/// between, and which documents it pushes.
struct Candidate {
  std::size_t group;
  int rows;
  bool fresh;       // new places (else old); unused for group 0
  std::size_t run;  // the run, or SIZE_MAX for group 0
};

/// A group near a document, and its sources summed so far.
struct NearGroup {
  std::size_t group;
  int rows;
  bool compare;
  std::size_t begin = 0, end = 0;
};

/// What a thread keeps from one document to the next: the cell it was in,
/// with the bound of what lies beyond each number of rings of cells around
/// it and the groups near it, and the rings the last document summed.
struct Scratch {
  std::int64_t row = INT64_MIN, column = 0;
  std::vector<double> beyond;
  std::vector<Candidate> candidates;
  std::vector<NearGroup> near;
  std::vector<CMapLaneSums::Span> spans;
  int rings = kStartRings;
};

/// A document's sums so far: the lanes' (cheaper weight) and the exact ones.
struct Sums {
  CMapLaneSums::Sums lanes;
  float exactX = 0, exactY = 0, exactTotal = 0;
  /// The pairs the lanes summed, at most.
  std::size_t pairs = 0;
  float X() const { return lanes.X() + exactX; }
  float Y() const { return lanes.Y() + exactY; }
  float Total() const { return lanes.Total() + exactTotal; }
};

class Grid {
 public:
  Grid(const CMapRepulsion::Input& in, float saturation)
      : m_in(in), m_saturation(saturation), m_zero(saturation / 10.0 * (1 + 1e-5) + 1e-9),
        m_zeroRings(static_cast<int>(std::ceil(m_zero / kCell))), m_scale(0.2 * std::max(in.cx, in.cy)),
        m_runLength((in.count + kRuns - 1) / kRuns), m_perX(1.0f / in.cx), m_perY(1.0f / in.cy),
        m_sum(CMapLaneSums::Best()) {
    Build();
  }

  /// One document's push, by the pass in order's rules.
  void Push(std::size_t i, float& outX, float& outY, Scratch& scratch) const {
    const float xi = m_in.newX[i], yi = m_in.newY[i];
    const double u = xi / static_cast<double>(m_in.cx), v = yi / static_cast<double>(m_in.cy);
    Sums sums;
    if (std::fabs(u) >= kFarPlace || std::fabs(v) >= kFarPlace) {
      // Far out: every source, pair by pair.
      Exact(m_all, 0, m_all.Size(), i, xi, yi, sums);
    } else {
      const auto row = static_cast<std::int64_t>(std::floor(v / kCell));
      const auto column = static_cast<std::int64_t>(std::floor(u / kCell));
      if (row != scratch.row || column != scratch.column) Profile(row, column, scratch);
      const int start = std::max(kMinRings, scratch.rings - 1);
      if (m_in.count >= kMaxLaneIndex || !Near(i, true, sums, scratch, start)) {
        sums = Sums{};
        Near(i, false, sums, scratch, scratch.rings);
      }
    }
    const float total = sums.Total();
    outX = total != 0.0f ? sums.X() / total : 0.0f;
    outY = total != 0.0f ? sums.Y() / total : 0.0f;
  }

  /// The documents to push, in the order of their cells.
  const std::vector<std::size_t>& Order() const { return m_order; }

 private:
  /// For the cell (row, column): the groups near it and, in beyond[K], a
  /// bound of the weight of every source outside the K rings of cells
  /// around it (a cell i rows and j columns of whole cells away, with
  /// i^2 + j^2 > K^2, is at least sqrt(i^2 + j^2) cells from any point of it).
  void Profile(std::int64_t row, std::int64_t column, Scratch& scratch) const {
    scratch.row = row;
    scratch.column = column;
    const int zero = m_zeroRings;
    std::vector<double> counts(static_cast<std::size_t>(2 * zero * zero + 1), 0.0);
    auto countRow = std::lower_bound(m_countRows.begin(), m_countRows.end(), row - zero - 1,
                                     [](const CountRow& r, std::int64_t n) { return r.row < n; });
    for (; countRow != m_countRows.end() && countRow->row <= row + zero + 1; ++countRow) {
      const std::int64_t i = std::max<std::int64_t>(0, std::llabs(countRow->row - row) - 1);
      const Cell* end = m_counts.data() + countRow->endCell;
      const Cell* c = std::lower_bound(m_counts.data() + countRow->firstCell, end, column - zero - 1,
                                       [](const Cell& cell, std::int64_t n) { return cell.column < n; });
      for (; c != end && c->column <= column + zero + 1; ++c) {
        const std::int64_t j = std::max<std::int64_t>(0, std::llabs(c->column - column) - 1);
        counts[static_cast<std::size_t>(i * i + j * j)] += c->end - c->begin;
      }
    }
    scratch.beyond.assign(static_cast<std::size_t>(zero) + 1, 0.0);
    double outside = 0;
    int ring = zero;
    for (std::int64_t k = static_cast<std::int64_t>(counts.size()) - 1; k >= 0; --k) {
      // Every k above ring^2 lies outside the ring's cells.
      while (ring >= 0 && static_cast<std::int64_t>(ring) * ring >= k)
        scratch.beyond[static_cast<std::size_t>(ring--)] = outside;
      if (counts[static_cast<std::size_t>(k)] != 0)
        outside += counts[static_cast<std::size_t>(k)] * MaxWeight(std::sqrt(static_cast<double>(k)) * kCell);
    }
    scratch.candidates.clear();
    auto at = std::lower_bound(m_groups.begin(), m_groups.end(), row - zero - 1,
                               [](const Group& g, std::int64_t r) { return g.row < r; });
    for (; at != m_groups.end() && at->row <= row + zero + 1; ++at) {
      const int between = static_cast<int>(std::max<std::int64_t>(0, std::llabs(at->row - row) - 1));
      const bool fresh = at->group <= kRuns;
      const std::size_t run = at->group == 0 ? SIZE_MAX : fresh ? at->group - 1 : at->group - 1 - kRuns;
      scratch.candidates.push_back({static_cast<std::size_t>(at - m_groups.begin()), between, fresh, run});
    }
  }

  /// The sums over the rings of cells around the document's cell, grown
  /// until the cells beyond cannot move it by kCutOffPixels. With the
  /// cheaper weight (fast): false when its error could move the document by
  /// more than kWeightPixels, and the sums are to be made again exactly.
  bool Near(std::size_t i, bool fast, Sums& sums, Scratch& scratch, int rings) const {
    const float xi = m_in.newX[i], yi = m_in.newY[i];
    const std::size_t run = i / m_runLength;
    std::vector<NearGroup>& near = scratch.near;
    near.clear();
    for (const Candidate& c : scratch.candidates) {
      // A source pushes from its new place the documents after it, from its
      // old place those before it: only the document's own run compares.
      if (c.run != SIZE_MAX && (c.fresh ? c.run > run : c.run < run)) continue;
      near.push_back({c.group, c.rows, c.run == run});
    }
    const int zero = m_zeroRings;
    rings = std::min(rings, zero);
    const CMapLaneSums::Pairs pairs{m_sources.x.data(), m_sources.y.data(), m_sources.from.data(),
                                    m_sources.to.data(), xi, yi, m_perX, m_perY, m_saturation, static_cast<float>(i)};
    for (;;) {
      // The sources newly within the rings: each group's span of columns
      // grown on both sides.
      std::vector<CMapLaneSums::Span>& spans = scratch.spans;
      spans.clear();
      for (NearGroup& g : near) {
        if (g.rows > rings) continue;
        const std::int64_t across = m_across[static_cast<std::size_t>(rings * (zero + 1) + g.rows)];
        const auto [a, b] = Span(m_groups[g.group], scratch.column - across, scratch.column + across);
        if (a >= b) continue;
        if (g.begin == g.end) {
          spans.push_back({a, b, g.compare});
        } else {
          if (a < g.begin) spans.push_back({a, g.begin, g.compare});
          if (g.end < b) spans.push_back({g.end, b, g.compare});
        }
        g.begin = a;
        g.end = b;
      }
      if (fast) {
        m_sum(pairs, spans.data(), spans.size(), sums.lanes);
        for (const CMapLaneSums::Span& span : spans) sums.pairs += span.b - span.a;
      } else {
        for (const CMapLaneSums::Span& span : spans) Exact(m_sources, span.a, span.b, i, xi, yi, sums);
      }
      // Weight F left out moves the mean push S / T by at most
      // F (T + |S|) / T^2, T and |S| taken at their worst for the cheaper weight.
      const double slack = fast ? static_cast<double>(sums.pairs) * CMapRepulsion::kWeightError : 0.0;
      const double total = sums.Total() - slack;
      const double push = std::hypot(static_cast<double>(sums.X()), static_cast<double>(sums.Y())) + slack;
      const auto movedBy = [&](int r) {
        return total > 0 ? m_scale * scratch.beyond[static_cast<std::size_t>(r)] * (total + push) / (total * total)
                         : HUGE_VAL;
      };
      if (rings >= zero || scratch.beyond[static_cast<std::size_t>(rings)] == 0 ||
          movedBy(rings) <= CMapRepulsion::kCutOffPixels)
        break;
      // The fewest rings that would do with the weight summed so far.
      int more = rings + 1;
      while (more < zero && movedBy(more) > CMapRepulsion::kCutOffPixels) ++more;
      rings = more;
    }
    scratch.rings = rings;
    if (!fast || sums.pairs == 0) return true;
    // The cheaper weight's error on each pair moves S and T by at most
    // slack each: S / T by at most slack (T + |S|) / (T (T - slack)).
    const double slack = static_cast<double>(sums.pairs) * CMapRepulsion::kWeightError;
    const double total = sums.Total();
    const double push = std::hypot(static_cast<double>(sums.X()), static_cast<double>(sums.Y()));
    return total - slack > 0 &&
           m_scale * slack * (total + push) / (total * (total - slack)) <= CMapRepulsion::kWeightPixels;
  }

  /// At most what a source at distance d (units of d) or more weighs: 2e^-20d
  /// bounds 1 - tanh(10d); nothing from where the weight is exactly 0.
  double MaxWeight(double distance) const {
    const double d = distance * (1 - 1e-6);
    return d >= m_zero ? 0.0 : 2 * std::exp(-20 * d);
  }

  /// The sources of the group's columns first to last.
  std::pair<std::size_t, std::size_t> Span(const Group& group, std::int64_t first, std::int64_t last) const {
    if (group.starts != SIZE_MAX) {
      first = std::max(first, group.firstColumn);
      last = std::min(last, group.endColumn - 1);
      if (first > last) return {0, 0};
      const std::uint32_t* starts = m_starts.data() + group.starts;
      return {starts[first - group.firstColumn], starts[last - group.firstColumn + 1]};
    }
    const Cell* cells = m_cells.data();
    const Cell* a = std::lower_bound(cells + group.firstCell, cells + group.endCell, first,
                                     [](const Cell& c, std::int64_t n) { return c.column < n; });
    const Cell* b = std::upper_bound(a, cells + group.endCell, last,
                                     [](std::int64_t n, const Cell& c) { return n < c.column; });
    if (a == b) return {0, 0};
    return {a->begin, (b - 1)->end};
  }

  /// The pass in order's own arithmetic, pair by pair.
  void Exact(const Sources& s, std::size_t a, std::size_t b, std::size_t i, float xi, float yi, Sums& sums) const {
    for (std::size_t k = a; k < b; ++k) {
      if (!(s.first[k] <= i && i < s.end[k])) continue;
      const float dx = (xi - s.x[k]) / m_in.cx, dy = (yi - s.y[k]) / m_in.cy;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (length == 0.0f) continue;
      const float z = 10.0f * length;
      if (z >= m_saturation) continue;
      const float t = 1.0f - std::tanh(z);
      sums.exactX += t * dx / length;
      sums.exactY += t * dy / length;
      sums.exactTotal += t;
      ++sums.pairs;
    }
  }

  void Build() {
    const std::size_t n = m_in.count;
    for (int rings = 0; rings <= m_zeroRings; ++rings)
      for (int rows = 0; rows <= m_zeroRings; ++rows)
        m_across.push_back(rows > rings ? -1
                                        : 1 + static_cast<std::int64_t>(std::sqrt(static_cast<double>(rings * rings - rows * rows))));
    // Each document pushes from one place or, placed and moved, from two:
    // its new place for those after it, its old place for those before.
    Sources raw;
    std::vector<std::tuple<std::int64_t, std::uint32_t, std::int64_t>> keys;  // row, group, column
    auto add = [&](float x, float y, std::size_t first, std::size_t end, std::uint32_t group) {
      if (first >= end || !std::isfinite(x) || !std::isfinite(y)) return;
      m_all.Add(x, y, first, end);
      const double u = x / static_cast<double>(m_in.cx), v = y / static_cast<double>(m_in.cy);
      // Farther out than any document summed over the grid can reach.
      if (std::fabs(u) >= kFarPlace + 2 || std::fabs(v) >= kFarPlace + 2) return;
      raw.Add(x, y, first, end);
      keys.emplace_back(static_cast<std::int64_t>(std::floor(v / kCell)), group,
                        static_cast<std::int64_t>(std::floor(u / kCell)));
    };
    for (std::size_t j = 0; j < n; ++j) {
      const bool moved = m_in.placed[j] && (m_in.newX[j] != m_in.oldX[j] || m_in.newY[j] != m_in.oldY[j]);
      const auto run = static_cast<std::uint32_t>(j / m_runLength);
      if (moved) {
        add(m_in.newX[j], m_in.newY[j], j + 1, n, 1 + run);
        add(m_in.oldX[j], m_in.oldY[j], 0, j, 1 + static_cast<std::uint32_t>(kRuns) + run);
      } else {
        add(m_in.newX[j], m_in.newY[j], 0, n, 0);
      }
    }
    std::vector<std::uint32_t> order(raw.Size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::uint32_t from = order[k];
      m_sources.Add(raw.x[from], raw.y[from], raw.first[from], raw.end[from]);
      const auto [row, group, column] = keys[from];
      const auto at = static_cast<std::uint32_t>(k);
      if (m_groups.empty() || m_groups.back().row != row || m_groups.back().group != group) {
        const auto cell = static_cast<std::uint32_t>(m_cells.size());
        m_groups.push_back({row, group, cell, cell});
      }
      Group& last = m_groups.back();
      if (last.endCell == last.firstCell || m_cells.back().column != column) {
        m_cells.push_back({column, at, at});
        last.endCell = static_cast<std::uint32_t>(m_cells.size());
      }
      ++m_cells.back().end;
    }
    for (std::size_t k = 0; k < kLanes; ++k) m_sources.Add(0, 0, 1, 0);  // lanes past the end never count
    for (Group& g : m_groups) {
      // Each column's first source, where the columns lie close enough.
      const Cell* first = m_cells.data() + g.firstCell;
      const Cell* last = m_cells.data() + g.endCell;
      const std::int64_t width = (last - 1)->column - first->column + 1;
      if (width > 4 * (last - first) + 64) continue;
      g.firstColumn = first->column;
      g.endColumn = first->column + width;
      g.starts = m_starts.size();
      const Cell* c = first;
      for (std::int64_t column = g.firstColumn; column <= g.endColumn; ++column) {
        while (c != last && c->column < column) ++c;
        m_starts.push_back(c != last ? c->begin : (last - 1)->end);
      }
    }
    // Each row's counts, every group together, for the bounds.
    for (std::size_t at = 0; at < m_groups.size();) {
      const std::int64_t row = m_groups[at].row;
      std::vector<Cell> merged;
      for (; at < m_groups.size() && m_groups[at].row == row; ++at)
        for (std::uint32_t c = m_groups[at].firstCell; c < m_groups[at].endCell; ++c)
          merged.push_back({m_cells[c].column, 0, m_cells[c].end - m_cells[c].begin});
      std::sort(merged.begin(), merged.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
      const auto start = static_cast<std::uint32_t>(m_counts.size());
      for (const Cell& c : merged) {
        if (m_counts.size() > start && m_counts.back().column == c.column)
          m_counts.back().end += c.end;
        else
          m_counts.push_back(c);
      }
      m_countRows.push_back({row, start, static_cast<std::uint32_t>(m_counts.size())});
    }
    // The documents to push, in the order of their cells, so that each
    // thread's next document sums nearly the same sources.
    std::vector<std::pair<std::int64_t, std::int64_t>> cellOf(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!m_in.placed[i] || !std::isfinite(m_in.newX[i]) || !std::isfinite(m_in.newY[i])) continue;
      const double u = m_in.newX[i] / static_cast<double>(m_in.cx), v = m_in.newY[i] / static_cast<double>(m_in.cy);
      const bool far = std::fabs(u) >= kFarPlace || std::fabs(v) >= kFarPlace;
      cellOf[i] = far ? std::pair<std::int64_t, std::int64_t>{INT64_MAX, 0}
                      : std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(std::floor(v / kCell)),
                                                              static_cast<std::int64_t>(std::floor(u / kCell))};
      m_order.push_back(i);
    }
    std::sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) { return cellOf[a] < cellOf[b]; });
  }

  const CMapRepulsion::Input& m_in;
  const float m_saturation;
  /// Where the weight is exactly 0, in units of d (a hair beyond, for
  /// rounding), and in rings of cells.
  const double m_zero;
  const int m_zeroRings;
  /// Pixels a document moves per unit of its mean push.
  const double m_scale;
  const std::size_t m_runLength;
  const float m_perX, m_perY;
  const CMapLaneSums::Sum m_sum;
  /// For K rings and a row i whole rows away: the columns either side of
  /// the middle one within them, 1 + floor(sqrt(K^2 - i^2)).
  std::vector<std::int64_t> m_across;
  Sources m_sources, m_all;
  std::vector<Group> m_groups;
  std::vector<Cell> m_cells;
  std::vector<std::uint32_t> m_starts;
  std::vector<CountRow> m_countRows;
  std::vector<Cell> m_counts;
  std::vector<std::size_t> m_order;
};

}  // namespace

float CMapRepulsion::Saturation() { return TanhSaturation(); }

float CMapRepulsion::Weight(float z) {
  if (z >= TanhSaturation()) return 0.0f;
  return 1.0f - std::tanh(z);
}

void CMapRepulsion::Compute(const Input& input, float* sumX, float* sumY) {
  std::fill(sumX, sumX + input.count, 0.0f);
  std::fill(sumY, sumY + input.count, 0.0f);
  if (input.count == 0 || !(input.cx > 0) || !(input.cy > 0)) return;
  const Grid grid(input, TanhSaturation());
  const std::vector<std::size_t>& order = grid.Order();
  // Blocks of neighbours, taken in turn by the threads. Each block starts
  // afresh, so that a document's sums are the same, in the same order,
  // whatever the number of threads.
  constexpr std::size_t kBlock = 32;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    Scratch scratch;
    for (std::size_t at = next.fetch_add(kBlock); at < order.size(); at = next.fetch_add(kBlock)) {
      scratch.row = INT64_MIN;
      scratch.rings = kStartRings;
      for (std::size_t k = at; k < std::min(order.size(), at + kBlock); ++k)
        grid.Push(order[k], sumX[order[k]], sumY[order[k]], scratch);
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(std::max(1u, input.threads), std::max<std::size_t>(1, order.size() / 256));
  if (threads <= 1) {
    work();
    return;
  }
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
}

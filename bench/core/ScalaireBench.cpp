/// @brief Similarity of two 200-word profiles over a 50,000-word vocabulary,
/// against a plain dot product over two sorted arrays of (key, weight).
#include "bench/core/BenchSupport.h"
#include "core/CYVProfile.h"

#include <algorithm>
#include <memory>

namespace {

// Draws 512 random profiles and keeps each in two forms, a CYVProfile and a sorted array with the
// same keys and weights. The three benchmarks walk the same pairs, profile 2k against 2k + 1, so
// their times differ by the method and the storage, not by the input. Main divides the time of
// Scalaire by those of the two array merges, and only the ratio to the branching merge has a
// target.
constexpr std::size_t kVocabulary = 50000;
constexpr std::size_t kWords = 200;
// Many pairs, so that the branch predictor cannot learn one merge walk.
constexpr std::size_t kPairs = 256;

// Entries must be in ascending key order with no key twice, since both merges below rely on it.
struct Flat {
  std::vector<std::pair<std::uintptr_t, std::int32_t>> entries;
};

struct Data {
  CYVTrie trie;
  std::vector<std::unique_ptr<CYVProfile>> profiles;  // 2 * kPairs
  std::vector<Flat> flats;                            // the same, as sorted arrays

  Data() {
    std::vector<_tagTIERDATA*> nodes;
    for (const std::string& w : yvbench::FrenchLikeWords(kVocabulary)) nodes.push_back(trie.AddWord(w.c_str()));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> weight(1, 20);
    for (std::size_t p = 0; p < 2 * kPairs; ++p) {
      // The first kWords nodes of a fresh shuffle serve as a draw without repeats. Two profiles of
      // 200 words from 50,000 share 200 * 200 / 50,000 = 0.8 word on average, so a merge mostly
      // skips.
      std::shuffle(nodes.begin(), nodes.end(), rng);
      auto profile = std::make_unique<CYVProfile>();
      for (std::size_t i = 0; i < kWords; ++i) profile->m_map.SetAt(nodes[i], weight(rng));
      Flat flat;
      // The node's address serves as the key, which gives the arrays an order without comparing
      // any text.
      for (const auto& [node, w] : profile->m_map) flat.entries.emplace_back(reinterpret_cast<std::uintptr_t>(node), w);
      std::sort(flat.entries.begin(), flat.entries.end());
      profiles.push_back(std::move(profile));
      flats.push_back(std::move(flat));
    }
  }
};

Data& Shared() {
  static Data data;
  return data;
}

// The conventional merge: a branch on each key comparison.
std::int64_t Dot(const Flat& a, const Flat& b) {
  // The smaller key advances, since the other array can no longer hold it. With (1,2) (4,3)
  // against (4,5) (9,1), key 1 is skipped, the two 4s add 3 * 5 = 15, and the walk ends with the
  // first array. An empty array gives 0.
  std::int64_t dot = 0;
  std::size_t i = 0, j = 0;
  while (i < a.entries.size() && j < b.entries.size()) {
    if (a.entries[i].first < b.entries[j].first)
      ++i;
    else if (b.entries[j].first < a.entries[i].first)
      ++j;
    else
      dot += static_cast<std::int64_t>(a.entries[i++].second) * b.entries[j++].second;
  }
  return dot;
}

// The same merge without branches on the keys, for comparison.
std::int64_t BranchFreeDot(const Flat& a, const Flat& b) {
  std::int64_t dot = 0;
  const auto* x = a.entries.data();
  const auto* const xEnd = x + a.entries.size();
  const auto* y = b.entries.data();
  const auto* const yEnd = y + b.entries.size();
  while (x != xEnd && y != yEnd) {
    const std::int64_t term = static_cast<std::int64_t>(x->second) * y->second;
    // The negated comparison is a mask: -1, all bits set, keeps the term when the keys are equal,
    // and 0 wipes it out otherwise.
    dot += term & -static_cast<std::int64_t>(x->first == y->first);
    // Equal keys advance both pointers and unequal keys the smaller one, so at least one moves at
    // each step and the loop ends.
    const bool advanceX = x->first <= y->first, advanceY = y->first <= x->first;
    x += advanceX;
    y += advanceY;
  }
  return dot;
}

void BM_Scalaire(benchmark::State& state) {
  Data& d = Shared();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.profiles[2 * k]->Scalaire(d.profiles[2 * k + 1].get(), false));
    // Wraps after the last pair, so 2 * k + 1 stays at most 511, the last index.
    k = (k + 1) % kPairs;
  }
}
BENCHMARK(BM_Scalaire)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_ReferenceDotProduct(benchmark::State& state) {
  Data& d = Shared();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Dot(d.flats[2 * k], d.flats[2 * k + 1]));
    k = (k + 1) % kPairs;
  }
}
BENCHMARK(BM_ReferenceDotProduct)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

void BM_BranchFreeDotProduct(benchmark::State& state) {
  Data& d = Shared();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(BranchFreeDot(d.flats[2 * k], d.flats[2 * k + 1]));
    k = (k + 1) % kPairs;
  }
}
BENCHMARK(BM_BranchFreeDotProduct)->Repetitions(yvbench::kRepetitions)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  Shared();  // build the data before anything is timed
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_Scalaire"), reference = r.Time("BM_ReferenceDotProduct");
    double branchFree = r.Time("BM_BranchFreeDotProduct");
    if (ours == 0 || reference == 0 || branchFree == 0) return;
    std::printf("Scalaire %.0f ns, sorted-array dot product %.0f ns (branch-free %.0f ns)\n", ours, reference,
                branchFree);
    yvbench::PrintRatio("Scalaire / sorted-array dot product", ours / reference, 2.0);
    std::printf("Scalaire / branch-free sorted-array dot product: ratio %.2f (for information)\n", ours / branchFree);
  });
}

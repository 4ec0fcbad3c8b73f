/// @brief The profile pass after filing: 10,000 documents of 150 words
/// filed under 200 categories in two levels, one pass (every category
/// recomputed, every document rescored); then 30,000 more documents, to
/// 40,000, and the pass again. The pass must cost at most 4.5 times more
/// at 40,000 documents than at 10,000.
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

#include <chrono>

namespace {

// Fills a base in two stages and times UpdateItemProfiles after each, so the second pass meets a
// base that has already been through one. The timings go to g_first and g_second, one value per
// repetition, and main compares their medians. Building the base and filing the documents stay
// outside the measured time.
constexpr std::size_t kVocabulary = 60000;
constexpr std::size_t kWordsPerDocument = 150;
constexpr std::size_t kFirst = 10000;
constexpr std::size_t kSecond = 40000;
constexpr int kTops = 10;
constexpr int kLeavesPerTop = 19;  // with the tops, 200 categories besides the root
constexpr double kTarget = 4.5;
constexpr int kRuns = 3;

std::vector<double> g_first, g_second;

// Takes a copy, so sorting leaves the caller's vector in order. Three runs give element 1, the
// middle one; an even count gives the upper of the two middle values, and an empty vector 0.0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_PassAfterFiling(benchmark::State& state) {
  for (auto _ : state) {
    CYVWorkSpace base;
    std::mt19937 rng(5);
    std::vector<_tagTIERDATA*> nodes = yvbench::ShuffledVocabulary(base.m_trie, kVocabulary, rng);
    CYVCenterOfInterest* root = yvbench::AddCategory(base, nullptr);
    std::vector<CYVCenterOfInterest*> leaves;
    for (int t = 0; t < kTops; ++t) {
      CYVCenterOfInterest* top = yvbench::AddCategory(base, root);
      // Only the leaves are kept for filing: 10 * 19 = 190 of them, or about 53 documents each at
      // 10,000 and 211 at 40,000.
      for (int l = 0; l < kLeavesPerTop; ++l) leaves.push_back(yvbench::AddCategory(base, top));
    }
    yvbench::ZipfRanks ranks(nodes.size());
    std::uniform_int_distribution<std::size_t> pick(0, leaves.size() - 1);
    auto file = [&](std::size_t count) {
      for (std::size_t d = 0; d < count; ++d)
        yvbench::FileDocument(base, nodes, ranks, rng, kWordsPerDocument, leaves[pick(rng)]);
    };
    auto pass = [&] {
      auto start = std::chrono::steady_clock::now();
      base.UpdateItemProfiles();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    file(kFirst);
    double first = pass();
    file(kSecond - kFirst);
    double second = pass();
    g_first.push_back(first);
    g_second.push_back(second);
    // With UseManualTime the reported time is what is set here, the two passes without the filing
    // between them.
    state.SetIterationTime(first + second);
    state.counters["first_ms"] = first * 1e3;
    state.counters["second_ms"] = second * 1e3;
  }
}
BENCHMARK(BM_PassAfterFiling)->Iterations(1)->Repetitions(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter&) {
    double first = Median(g_first), second = Median(g_second);
    if (first == 0 || second == 0) return;
    std::printf("profile pass (median of %d): %.0f ms at %zu documents, %.0f ms at %zu\n", kRuns, first * 1e3, kFirst,
                second * 1e3, kSecond);
    // Four times the documents at a strictly linear cost would give 4.0, so the target leaves an
    // eighth on top.
    yvbench::PrintRatio("pass cost 40,000 / 10,000 documents", second / first, kTarget);
  });
}

/// @brief Rescoring a base: InitData over 20,000 documents of 150 words and
/// 300 categories (every document against every category but the root),
/// against the same Scalaire calls on the same profiles in a plain loop.
/// The cost per (document, category) pair must stay within 1.5 times the
/// plain call: score records, colours and locks add little. (InitData
/// compares through an index of the categories' words, on every processor,
/// and now takes far less than the plain calls; the threads are printed.)
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

namespace {

constexpr std::size_t kVocabulary = 60000;
constexpr std::size_t kWordsPerDocument = 150;
constexpr std::size_t kDocuments = 20000;
constexpr std::size_t kCategories = 300;  // the root included
constexpr double kTarget = 1.5;
constexpr int kRuns = 3;  // each run compares six million pairs

struct Data {
  CYVWorkSpace base;

  Data() {
    std::mt19937 rng(5);
    std::vector<_tagTIERDATA*> nodes = yvbench::ShuffledVocabulary(base.m_trie, kVocabulary, rng);
    CYVCenterOfInterest* root = yvbench::AddCategory(base, nullptr);
    std::vector<CYVCenterOfInterest*> categories;
    for (std::size_t i = 1; i < kCategories; ++i) categories.push_back(yvbench::AddCategory(base, root));
    yvbench::ZipfRanks ranks(nodes.size());
    std::uniform_int_distribution<std::size_t> pick(0, categories.size() - 1);
    for (std::size_t d = 0; d < kDocuments; ++d)
      yvbench::FileDocument(base, nodes, ranks, rng, kWordsPerDocument, categories[pick(rng)]);
    // The categories' own profiles (100 words each), and a first scoring.
    base.UpdateItemProfiles();
  }
};

Data& Shared() {
  static Data data;
  return data;
}

double Pairs() {
  return static_cast<double>(kDocuments) * static_cast<double>(kCategories - 1);
}

void BM_InitData(benchmark::State& state) {
  Data& d = Shared();
  for (auto _ : state) d.base.InitData();
}
BENCHMARK(BM_InitData)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

// The same comparisons, in the same order, as a plain loop.
void BM_ScalaireLoop(benchmark::State& state) {
  Data& d = Shared();
  const std::vector<CYVCenterOfInterest*>& categories = d.base.m_arCategories;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (CYVDocument* doc : d.base.m_arDocuments)
      for (std::size_t i = 1; i < categories.size(); ++i) sum += doc->m_pProfile->Scalaire(categories[i]->m_pProfile, false);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ScalaireLoop)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Shared();  // build the base before anything is timed
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_InitData"), reference = r.Time("BM_ScalaireLoop");
    if (ours == 0 || reference == 0) return;
    // The reporter's times are in the benchmarks' unit, milliseconds.
    std::printf("InitData %.1f ns per (document, category) pair on %u threads, plain Scalaire loop %.1f ns\n",
                ours * 1e6 / Pairs(), CYVWorkSpace::ScoringThreads(), reference * 1e6 / Pairs());
    yvbench::PrintRatio("InitData / plain Scalaire loop, per pair", ours / reference, kTarget);
  });
}

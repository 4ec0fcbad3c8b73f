/// @brief Filing documents in the item tree: 20,000 and then 80,000
/// documents of 150 words attached under 100 categories in three levels,
/// with propagation to every ancestor and the category history. The cost
/// must grow at most 4.5 times when the work grows 4 times; the memory per
/// entry of the stored profiles is reported beside the 24-byte target.
#include "bench/core/BenchSupport.h"
#include "bench/core/CountingAllocator.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr std::size_t kVocabulary = 60000;
constexpr std::size_t kWordsPerDocument = 150;
// The growth check compares these two sizes, and kTargetGrowth only makes sense while kLarge is
// four times kSmall. The summary's label spells both numbers out as text, so a change here needs
// one there too.
constexpr std::size_t kSmall = 20000;
constexpr std::size_t kLarge = 80000;
constexpr double kTargetGrowth = 4.5;
constexpr double kTargetBytesPerEntry = 24.0;
constexpr int kRuns = 3;

// A base whose documents are built but not yet filed; the base owns them all.
struct Base {
  CYVWorkSpace base;
  std::vector<CYVCenterOfInterest*> categories;  // the root first
  std::vector<CYVCenterOfInterest*> leaves;
  std::vector<CYVDocument*> documents;
  // Divided by documentProfileEntries in the benchmark to give the bytes per document entry. Both
  // are set once, in the constructor.
  std::int64_t documentProfileBytes = 0;
  std::int64_t documentProfileEntries = 0;

  explicit Base(std::size_t count) {
    std::mt19937 rng(5);
    std::vector<_tagTIERDATA*> nodes = yvbench::ShuffledVocabulary(base.m_trie, kVocabulary, rng);

    // Puts the category straight into the base's arrays. A parent must be created before its
    // children, and the root first of all, because categories keeps creation order.
    auto category = [this](const std::string& name, CYVCenterOfInterest* parent) {
      auto* c = new CYVCenterOfInterest(&base);
      c->m_strName = name;
      categories.push_back(c);
      base.m_arCategories.push_back(c);
      base.m_arItems.push_back(c);
      if (parent != nullptr) parent->SonAttach(c, true);
      return c;
    };
    CYVCenterOfInterest* root = category("Racine", nullptr);
    base.m_pRoot = root;
    // 4 tops, 16 mids and 80 leaves make the 100 categories under the root, so categories holds
    // 101 and leaves 80.
    for (int i = 0; i < 4; ++i) {
      CYVCenterOfInterest* top = category("h" + std::to_string(i), root);
      for (int j = 0; j < 4; ++j) {
        CYVCenterOfInterest* mid = category("m" + std::to_string(j), top);
        for (int k = 0; k < 5; ++k) leaves.push_back(category("f" + std::to_string(k), mid));
      }
    }

    yvbench::ZipfRanks ranks(nodes.size());
    // The live-byte count is read around the filling loop alone, and the sizes of the two objects
    // made per document are summed in objects and taken off, so that they don't count as entry
    // storage.
    std::int64_t before = yvbench::LiveBytes();
    std::int64_t objects = 0;
    for (std::size_t d = 0; d < count; ++d) {
      auto* doc = new CYVDocument(&base);
      objects += static_cast<std::int64_t>(sizeof(CYVDocument) + sizeof(CYVProfile));
      yvbench::FillLikeText(doc->m_pProfile, nodes, ranks, rng, kWordsPerDocument);
      documents.push_back(doc);
    }
    documentProfileBytes = yvbench::LiveBytes() - before - objects;
    // Exact, since FillLikeText stops at kWordsPerDocument distinct words: 20,000 documents give
    // 3,000,000 entries.
    documentProfileEntries = static_cast<std::int64_t>(count * kWordsPerDocument);
    // Done after the measurement, so that the growth of the base's own arrays stays out of
    // documentProfileBytes.
    for (CYVDocument* doc : documents) {
      base.m_arDocuments.push_back(doc);
      base.m_arItems.push_back(doc);
    }
  }

  // Bytes of the lists the attaches grow besides the profiles.
  std::int64_t LinkBytes() const {
    // Capacity, not size, because the allocator count this is subtracted from sees whole buffers,
    // spare room included.
    std::int64_t bytes = 0;
    for (const CYVCenterOfInterest* c : categories)
      bytes += static_cast<std::int64_t>(c->m_lstSons.capacity() * sizeof(CYVItem*) +
                                         c->m_lstHistory.capacity() * sizeof(CYVHistory));
    for (const CYVDocument* d : documents)
      bytes += static_cast<std::int64_t>(d->m_lstParents.capacity() * sizeof(CYVItem*));
    return bytes;
  }
};

// Figures for one document count, gathered over the repetitions.
struct Result {
  std::vector<double> seconds;  // one per repetition
  double bytesPerCategoryEntry = 0.0;
  double bytesPerDocumentEntry = 0.0;

  double Median() const {
    // Sorts a copy, leaving seconds in run order. Three runs give index 1, the middle one; no run
    // gives 0.0, which the summary takes as "not measured".
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  }
};
// Filled by the benchmark under its document count and read by the summary after all runs.
std::map<std::size_t, Result> g_results;

void BM_AttachDocuments(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // A fresh base for each run, since the attaches change it. Building it falls outside the
    // manual time.
    Base b(count);
    std::mt19937 rng(9);
    std::uniform_int_distribution<std::size_t> leaf(0, b.leaves.size() - 1);
    std::vector<CYVCenterOfInterest*> targets;
    // Targets are drawn beforehand, so that neither the random draws nor this vector's growth
    // enters the time or the byte count.
    for (std::size_t d = 0; d < count; ++d) targets.push_back(b.leaves[leaf(rng)]);
    std::int64_t linksBefore = b.LinkBytes();
    std::int64_t before = yvbench::LiveBytes();

    auto start = std::chrono::steady_clock::now();
    for (std::size_t d = 0; d < count; ++d) targets[d]->SonAttach(b.documents[d], true);
    auto end = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);

    std::int64_t entries = 0;
    for (CYVCenterOfInterest* c : b.categories) entries += c->m_pSonsProfile->m_map.GetCount();
    // The growth of the son, history and parent lists is taken off, leaving the bytes put down to
    // the categories' profiles.
    std::int64_t profileBytes = yvbench::LiveBytes() - before - (b.LinkBytes() - linksBefore);
    Result& r = g_results[count];
    // Times accumulate across repetitions, while the two byte figures below are overwritten and
    // keep the last run's values.
    r.seconds.push_back(seconds);
    r.bytesPerCategoryEntry = static_cast<double>(profileBytes) / static_cast<double>(entries);
    r.bytesPerDocumentEntry =
        static_cast<double>(b.documentProfileBytes) / static_cast<double>(b.documentProfileEntries);
    state.counters["category_entries"] = static_cast<double>(entries);
    state.counters["us_per_attach"] =
        std::chrono::duration<double, std::micro>(end - start).count() / static_cast<double>(count);
  }
}
// One iteration per repetition means one base and one entry in seconds each time, so Median works
// on kRuns values per size.
BENCHMARK(BM_AttachDocuments)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter&) {
    double small = g_results[kSmall].Median();
    double large = g_results[kLarge].Median();
    // A size left out by a benchmark filter has median 0; stopping here also avoids dividing by
    // it.
    if (small == 0 || large == 0) return;
    // Seconds to microseconds per document: 0.2 s over 20,000 documents prints as 10.00 us.
    std::printf("time per attach (median of %d): %.2f us at %zu documents, %.2f us at %zu\n", kRuns,
                small * 1e6 / kSmall, kSmall, large * 1e6 / kLarge, kLarge);
    for (const auto& [count, result] : g_results)
      std::printf("bytes per stored profile entry at %zu documents: categories %.2f, documents %.2f\n", count,
                  result.bytesPerCategoryEntry, result.bytesPerDocumentEntry);
    // Strictly linear cost would give 4.0, so the target leaves 12.5% for a dearer attach in the
    // larger base.
    yvbench::PrintRatio("attach cost 80,000 / 20,000 documents", large / small, kTargetGrowth);
    // The highest figure of either kind at either size decides: 30 bytes anywhere gives 1.25, and
    // the target is not met.
    double worst = 0.0;
    for (const auto& [count, result] : g_results)
      worst = std::max({worst, result.bytesPerCategoryEntry, result.bytesPerDocumentEntry});
    yvbench::PrintRatio("profile entry bytes / 24-byte target", worst / kTargetBytesPerEntry, 1.0);
  });
}

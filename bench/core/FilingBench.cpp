/// @brief Filing local pages through the acquisition workers: 2,000 and
/// then 20,000 pages, each time in four batches without a query started at
/// once into an empty base of twenty categories. Every page is read,
/// parsed, profiled, tested against the known addresses and filed under
/// its best category; the profile pass runs once, when the last batch
/// ends. The cost per document must grow at most 1.5 times from the small
/// run to the large one: nothing in filing may depend on the base's size.
#include "bench/core/BenchSupport.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t kSmall = 2000;
constexpr std::size_t kLarge = 20000;
constexpr int kBatches = 4;
constexpr int kCategories = 20;
constexpr std::size_t kVocabulary = 2000;
constexpr std::size_t kWordsPerPage = 60;
constexpr double kTarget = 1.5;

/// A folder of kLarge pages of French-like words, removed at exit.
class Pages {
 public:
  Pages() {
    char pattern[] = "/tmp/yv-filing-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    m_folder = made;
    m_words = yvbench::FrenchLikeWords(kVocabulary, 31);
    yvbench::ZipfRanks ranks(kVocabulary);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < kLarge; ++i) {
      std::ofstream out(Path(i));
      out << "<html><title>Page " << i << "</title><body>";
      for (std::size_t w = 0; w < kWordsPerPage; ++w) out << m_words[ranks(rng)] << ' ';
      out << "</body></html>";
    }
  }
  ~Pages() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  std::string Path(std::size_t i) const { return m_folder + "/p" + std::to_string(i) + ".html"; }
  const std::vector<std::string>& Words() const { return m_words; }

 private:
  std::string m_folder;
  std::vector<std::string> m_words;
};

Pages& SharedPages() {
  static Pages pages;
  return pages;
}

void BM_FileLocalPages(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  Pages& pages = SharedPages();
  for (auto _ : state) {
    state.PauseTiming();
    auto base = std::make_unique<CYVWorkSpace>();
    CYVCenterOfInterest* root = yvbench::AddCategory(*base, nullptr);
    // Each category is about its own stretch of the vocabulary.
    for (int c = 0; c < kCategories; ++c) {
      CYVCenterOfInterest* category = yvbench::AddCategory(*base, root);
      for (std::size_t w = static_cast<std::size_t>(c); w < 200; w += kCategories)
        category->m_pProfile->m_map.SetAt(base->m_trie.AddWord(pages.Words()[w].c_str()), 10);
    }
    std::vector<std::vector<CYVDocument*>> batches(kBatches);
    for (std::size_t i = 0; i < count; ++i) {
      auto* document = new CYVDocument(base.get());
      document->SetURL(pages.Path(i).c_str());
      batches[i % kBatches].push_back(document);
    }
    state.ResumeTiming();

    for (auto& batch : batches) CAddDocuments::GoAddDocuments(&batch, "bench", base.get(), nullptr, nullptr);
    while (base->RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    state.PauseTiming();
    if (base->m_arDocuments.size() != count) state.SkipWithError("not every page was filed");
    base.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FileLocalPages)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SharedPages();  // write the pages before anything is timed
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double small = r.Time("BM_FileLocalPages/" + std::to_string(kSmall)) / static_cast<double>(kSmall);
    double large = r.Time("BM_FileLocalPages/" + std::to_string(kLarge)) / static_cast<double>(kLarge);
    if (small == 0 || large == 0) return;
    std::printf("filing: %.1f us per document at %zu pages, %.1f us at %zu\n", small * 1000, kSmall, large * 1000,
                kLarge);
    yvbench::PrintRatio("cost per document, 20,000 / 2,000 pages", large / small, kTarget);
  });
}

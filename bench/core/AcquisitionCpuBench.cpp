/// @brief Acquisition where the processor is the limit: 300 generated pages
/// of real size (10 to 60 KB of varied text and markup) read from disk by
/// absolute path, so that nothing waits on the network, filed into a base
/// of eight categories.
/// - Six batches of 50 pages started at once against one batch of the 300
///   pages: at most 0.33 of its time on a machine of at least 8 cores (the
///   batches share the vocabulary and the base, and must not run as one).
///   Pages per second and processor milliseconds per page for both.
/// - Within one batch's work, BuildProfile of every page's text (into a new
///   base each time, so the vocabulary grows as it does in filing) against
///   the HTML parse of the same pages that gives that text: at most 1.5 times.
#include "bench/core/BenchSupport.h"
#include "core/CAddDocuments.h"
#include "core/CXmlNotify_HTML.h"
#include "core/CXmlReader.h"
#include "tests/core/GeneratedPages.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t kPages = 300;
constexpr int kBatches = 6;
constexpr double kBatchTarget = 1.0 / 3.0;
constexpr double kProfileTarget = 1.5;

/// The pages in a folder of their own (removed at exit), and their texts
/// as the HTML subscriber gives them to BuildProfile.
struct Pages {
  yvtest::GeneratedPages pages{kPages, 2002};
  std::string folder;
  std::vector<std::string> texts;

  Pages() {
    char pattern[] = "/tmp/yv-acquisition-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    for (std::size_t i = 0; i < kPages; ++i) {
      std::ofstream(Path(i), std::ios::binary) << pages.Pages()[i];
      CXmlReader reader{Path(i)};
      CXmlNotify_HTML html;
      reader.setSubscriber(&html);
      reader.m_strText = pages.Pages()[i];
      reader.Parse(0);
      texts.push_back(html.m_strContent);
    }
  }
  ~Pages() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string Path(std::size_t i) const { return folder + "/page" + std::to_string(i) + ".html"; }
};

Pages& Shared() {
  static Pages pages;
  return pages;
}

/// A base of one category per theme of the pages, under its root.
std::unique_ptr<CYVWorkSpace> NewBase() {
  auto base = std::make_unique<CYVWorkSpace>();
  CYVCenterOfInterest* root = yvbench::AddCategory(*base, nullptr);
  root->m_strName = "Racine";
  for (std::size_t t = 0; t < yvtest::GeneratedPages::kThemes; ++t) {
    CYVCenterOfInterest* category = yvbench::AddCategory(*base, root);
    category->m_strName = "Th\xE8me " + std::to_string(t);
    for (std::size_t w = 0; w < 12; ++w)
      category->m_pProfile->m_map.SetAt(base->m_trie.AddWord(Shared().pages.ThemeWords(t)[w].c_str()), 10);
  }
  return base;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void File(benchmark::State& state, int batches) {
  Pages& pages = Shared();
  double processor = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CYVWorkSpace> base = NewBase();
    std::vector<std::vector<CYVDocument*>> lists(static_cast<std::size_t>(batches));
    for (std::size_t i = 0; i < kPages; ++i) {
      auto* document = new CYVDocument(base.get());
      document->SetURL(pages.Path(i).c_str());
      lists[i * static_cast<std::size_t>(batches) / kPages].push_back(document);
    }
    double start = ProcessorSeconds();
    state.ResumeTiming();
    for (auto& list : lists) CAddDocuments::GoAddDocuments(&list, "bench", base.get(), nullptr, nullptr);
    while (base->RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.PauseTiming();
    processor += ProcessorSeconds() - start;
    if (base->m_arDocuments.size() != kPages) state.SkipWithError("not every page was filed");
    base.reset();
    state.ResumeTiming();
  }
  state.counters["cpu_ms_per_page"] = processor * 1e3 / static_cast<double>(state.iterations() * kPages);
}

// The reference: one batch files the 300 pages one after another.
void BM_OneBatch(benchmark::State& state) {
  File(state, 1);
}
BENCHMARK(BM_OneBatch)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_SixBatches(benchmark::State& state) {
  File(state, kBatches);
}
BENCHMARK(BM_SixBatches)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The reference of the profile: the HTML parse that yields each page's text.
void BM_HtmlParse(benchmark::State& state) {
  Pages& pages = Shared();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPages; ++i) {
      state.PauseTiming();
      CXmlReader reader{pages.Path(i)};
      CXmlNotify_HTML html;
      reader.setSubscriber(&html);
      reader.m_strText = pages.pages.Pages()[i];
      state.ResumeTiming();
      reader.Parse(0);
      benchmark::DoNotOptimize(html.m_strContent.data());
    }
  }
}
BENCHMARK(BM_HtmlParse)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_BuildProfile(benchmark::State& state) {
  Pages& pages = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CYVWorkSpace> base = NewBase();
    std::vector<std::string> texts = pages.texts;
    std::vector<std::unique_ptr<CYVDocument>> documents;
    for (std::size_t i = 0; i < kPages; ++i) documents.push_back(std::make_unique<CYVDocument>(base.get()));
    state.ResumeTiming();
    for (std::size_t i = 0; i < kPages; ++i) documents[i]->BuildProfile(texts[i]);
    state.PauseTiming();
    documents.clear();
    base.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildProfile)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Pages& pages = Shared();  // written and parsed before anything is timed
  std::printf("%zu pages, %.1f MB, %u cores\n", kPages, static_cast<double>(pages.pages.Bytes()) / 1e6,
              std::thread::hardware_concurrency());
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double one = r.Time("BM_OneBatch"), six = r.Time("BM_SixBatches");
    if (one > 0 && six > 0) {
      for (const char* name : {"BM_OneBatch", "BM_SixBatches"}) {
        double ms = r.Time(name);
        std::printf("%s: %.0f ms, %.0f pages/s, %.2f ms of processor per page\n", name + 3, ms,
                    static_cast<double>(kPages) / (ms / 1e3), r.Counter(std::string(name) + "/cpu_ms_per_page"));
      }
      yvbench::PrintRatio("six batches of 50 at once / one batch of 300", six / one, kBatchTarget);
    }
    double profile = r.Time("BM_BuildProfile"), parse = r.Time("BM_HtmlParse");
    if (profile > 0 && parse > 0) {
      std::printf("BuildProfile %.1f ms, HTML parse %.1f ms, for the %zu pages\n", profile, parse, kPages);
      yvbench::PrintRatio("BuildProfile / HTML parse of the same pages", profile / parse, kProfileTarget);
    }
  });
}

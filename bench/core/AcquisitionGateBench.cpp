/// @brief Six batches of 50 pages each acquired at once from a server on the
/// loopback whose every answer is 50 ms late, against one batch over the
/// same 300 pages. The reader lets six downloads be open at once, so the
/// six batches must all be done in at most a third of the single batch's
/// time (one batch reads its pages one after another).
#include "bench/core/BenchSupport.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/LoopbackHttpServer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kBatches = 6;
constexpr int kPagesPerBatch = 50;
constexpr int kPages = kBatches * kPagesPerBatch;
constexpr std::chrono::milliseconds kDelay{50};
constexpr double kTarget = 1.0 / 3.0;

const char* const kThemes[] = {"jazz", "football", "recette", "plage"};

/// A base with four categories, and a server of kPages slow pages about them.
struct Setup {
  CYVWorkSpace base;
  yvtest::LoopbackHttpServer server{kPages + 10};

  Setup() {
    CYVCenterOfInterest* root = yvbench::AddCategory(base, nullptr);
    root->m_strName = "Racine";
    for (const char* theme : kThemes) {
      CYVCenterOfInterest* category = yvbench::AddCategory(base, root);
      category->m_strName = theme;
      category->m_pProfile->m_map.SetAt(base.m_trie.AddWord(theme), 10);
    }
    for (int i = 0; i < kPages; ++i) {
      yvtest::HttpReply reply;
      reply.contentType = "text/html";
      reply.body = "<html><title>Page " + std::to_string(i) + "</title><body>" + kThemes[i % 4] +
                   " texte commun</body></html>";
      reply.delay = kDelay;
      server.Serve(Path(i), reply);
    }
  }
  static std::string Path(int i) { return "/p" + std::to_string(i) + ".html"; }

  /// Starts batches batches that share the pages between them.
  void Start(int batches) {
    int per = kPages / batches;
    for (int b = 0; b < batches; ++b) {
      std::vector<CYVDocument*> documents;
      for (int i = b * per; i < (b + 1) * per; ++i) {
        auto* document = new CYVDocument(&base);
        document->SetURL(server.Address(Path(i)).c_str());
        documents.push_back(document);
      }
      CAddDocuments::GoAddDocuments(&documents, "bench", &base, nullptr, nullptr);
    }
  }
  void Wait() {
    while (base.RunningWorkers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

void Acquire(benchmark::State& state, int batches) {
  for (auto _ : state) {
    auto setup = std::make_unique<Setup>();
    auto start = std::chrono::steady_clock::now();
    setup->Start(batches);
    setup->Wait();
    auto elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    if (setup->base.m_arDocuments.size() != static_cast<std::size_t>(kPages))
      state.SkipWithError("not every page was filed");
  }
}

// The reference: one batch reads the 300 pages one after another.
void BM_OneBatch(benchmark::State& state) {
  Acquire(state, 1);
}
BENCHMARK(BM_OneBatch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SixBatches(benchmark::State& state) {
  Acquire(state, kBatches);
}
BENCHMARK(BM_SixBatches)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double one = r.Time("BM_OneBatch");
    double six = r.Time("BM_SixBatches");
    if (one == 0 || six == 0) return;
    std::printf("one batch of %d pages: %.0f ms; %d batches of %d pages at once: %.0f ms\n", kPages, one, kBatches,
                kPagesPerBatch, six);
    yvbench::PrintRatio("six batches at once / one batch", six / one, kTarget);
  });
}

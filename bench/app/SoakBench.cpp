/// @brief The window while pages keep coming into a large base: the real main
/// frame, offscreen and shown, files 3,000 generated local pages handed over
/// one at a time at 60 pages a second (one batch each, as the browser band's
/// pages come), into a new base of twenty categories, into a base of 2,000
/// documents and into one of 100,000, both under 300 categories. A timer on
/// the window's thread every 10 ms measures the window's longest wait (the
/// timer's lateness) from the first page until the window has shown the
/// last; the process's CPU time is read over the same span.
/// Targets (medians of the runs): the longest wait into the 100,000 base at
/// most 100 ms, and at most 2 times that of the same run into the new base;
/// the CPU per filed page at 100,000 at most 2 times that at 2,000.
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "bench/app/ProgramBenchSupport.h"
#include "bench/core/BenchSupport.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"
#include "pluginapi/CInfosClient.h"
#include "tests/support/MemorySecretStore.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr std::size_t kPages = 3000;
constexpr double kPagesPerSecond = 60.0;
constexpr int kTickMs = 10;
constexpr int kNewCategories = 20;
constexpr std::size_t kSmallDocuments = 2000;
constexpr std::size_t kLargeDocuments = 100000;
constexpr std::size_t kPageVocabulary = 2000;
constexpr std::size_t kWordsPerPage = 60;
constexpr double kWaitTargetMs = 100.0;
constexpr double kWaitRatioTarget = 2.0;
constexpr double kCpuRatioTarget = 2.0;

std::string g_root;
std::vector<std::string> g_bases;  // new, 2,000, 100,000
std::vector<std::string> g_words;

std::string PagePath(std::size_t run, std::size_t i) {
  return g_root + "/pages" + std::to_string(run) + "/p" + std::to_string(i) + ".html";
}

// Pages of their own for every run: a page filed once is known to the base.
void WritePages(std::size_t run) {
  std::filesystem::create_directories(g_root + "/pages" + std::to_string(run));
  yvbench::WriteRankedPages([run](std::size_t i) { return PagePath(run, i); }, kPages, kWordsPerPage, g_words,
                            static_cast<std::uint32_t>(5 + run));
}

double ProcessCpuSeconds() {
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::size_t g_run = 0;

// Argument: the base, new (0), 2,000 (1) or 100,000 (2) documents.
void BM_Soak(benchmark::State& state) {
  const std::string& path = g_bases[static_cast<std::size_t>(state.range(0))];
  double longest = 0, cpuPerPage = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t run = g_run++;
    WritePages(run);
    if (!theApp->LoadBase(path)) {
      state.SkipWithError("load failed");
      break;
    }
    CMainFrame* frame = theApp->m_pMainWnd;
    frame->FlushRepaints();
    QCoreApplication::processEvents();
    CYVWorkSpace& base = theApp->m_workspace;
    const std::size_t before = base.m_arDocuments.size();
    state.ResumeTiming();

    // The window's timer and its lateness.
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0, worst = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      if (due != 0) worst = std::max(worst, now - due);
      due = now + kTickMs;
    });
    timer.start(kTickMs);
    // The pages handed over on the window's thread at their pace, one batch each.
    std::size_t handed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
      const auto wanted = std::min(kPages, static_cast<std::size_t>(static_cast<double>(clock.elapsed()) *
                                                                    kPagesPerSecond / 1000.0) + 1);
      for (; handed < wanted; ++handed) {
        auto* document = new CYVDocument(&base);
        document->SetURL(PagePath(run, handed).c_str());
        std::vector<CYVDocument*> batch{document};
        CAddDocuments::GoAddDocuments(&batch, "bench", &base, nullptr, nullptr);
      }
      if (handed == kPages) feeder.stop();
    });
    const double cpuBefore = ProcessCpuSeconds();
    feeder.start(5);
    QTimer wake;
    wake.start(2);
    // Until the window shows the last page, the whole base placed.
    while (handed < kPages || base.RunningWorkers() != 0 || frame->HasPendingRepaints())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    timer.stop();

    state.PauseTiming();
    longest = std::max(longest, static_cast<double>(worst));
    cpuPerPage = cpu / static_cast<double>(kPages);
    if (base.m_arDocuments.size() != before + kPages) {
      state.SkipWithError("not every page was filed");
      break;
    }
    base.m_bModified = false;
    state.ResumeTiming();
  }
  state.counters["longest_wait_ms"] = longest;
  state.counters["cpu_ms_per_page"] = cpuPerPage * 1e3;
}
BENCHMARK(BM_Soak)->ArgName("base")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_root = yvbench::PrivateProgramFolders("soak", std::string(YV_FAKES_DIR) + "/full");
  if (g_root.empty()) return 2;

  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  yv::SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDNO; });
  yv::SetSecretStore(std::make_shared<yvtest::MemorySecretStore>());

  g_words = yvbench::FrenchLikeWords(kPageVocabulary, 31);
  g_bases = {g_root + "/new.yvs", g_root + "/small.yvs", g_root + "/large.yvs"};
  if (!yvbench::SaveCategoriesBase(g_bases[0], g_words, kNewCategories) ||
      !yvbench::SaveLargeBase(g_bases[1], kSmallDocuments) || !yvbench::SaveLargeBase(g_bases[2], kLargeDocuments))
    return 2;

  CInfosClient user;
  user.m_nUID = 42;
  user.m_strLogin = "bench";
  user.m_strPassword = "bench-password";
  user.m_bLoginAtStart = 1;
  user.SaveToRegistry();
  CYVRegistry registry;
  registry.SetDWord("", "bHideIntro", 1);
  registry.SetDWord("P2P", "bOnlineAtStart", 0);
  registry.SetString("", "Current Base", g_bases[0]);

  auto app = std::make_unique<CYolvaneApp>();
  app->SetCommandLine({});
  if (!app->InitInstance()) return 2;
  app->m_pMainWnd->resize(1600, 1000);
  app->m_pMainWnd->show();
  QCoreApplication::processEvents();

  int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double waitNew = r.Counter("BM_Soak/base:0/longest_wait_ms");
    const double waitLarge = r.Counter("BM_Soak/base:2/longest_wait_ms");
    const double cpuSmall = r.Counter("BM_Soak/base:1/cpu_ms_per_page");
    const double cpuLarge = r.Counter("BM_Soak/base:2/cpu_ms_per_page");
    std::printf("the window's longest wait: new base %.0f ms, 2,000 documents %.0f ms, 100,000 documents %.0f ms\n",
                waitNew, r.Counter("BM_Soak/base:1/longest_wait_ms"), waitLarge);
    std::printf("longest wait into the 100,000 base: %.0f ms, target at most %.0f ms: %s\n", waitLarge,
                kWaitTargetMs, waitLarge <= kWaitTargetMs ? "met" : "NOT MET");
    if (waitNew > 0) yvbench::PrintRatio("longest wait, 100,000 / new base", waitLarge / waitNew, kWaitRatioTarget);
    std::printf("CPU per filed page: new base %.2f ms, 2,000 documents %.2f ms, 100,000 documents %.2f ms\n",
                r.Counter("BM_Soak/base:0/cpu_ms_per_page"), cpuSmall, cpuLarge);
    if (cpuSmall > 0) yvbench::PrintRatio("CPU per page, 100,000 / 2,000", cpuLarge / cpuSmall, kCpuRatioTarget);
  });

  app->m_workspace.m_bModified = false;
  app->ExitInstance();
  app.reset();
  yv::SetSecretStore(nullptr);
  yv::SetMessageBoxHook({});
  std::error_code error;
  std::filesystem::remove_all(g_root, error);
  return result;
}

// The program's start-up and shut-down: CYolvaneApp::InitInstance up to the
// event loop, then ExitInstance and the application object's destruction,
// offscreen, with every fake plug-in, a registered user whose password is
// remembered, the notice hidden and no going on line, on a base of 20,000
// documents (150 words each), 300 categories, 50 queries and 200 contacts.
// Reference, in the same run: CYVWorkSpace::Load of the same file into a
// fresh base and that base's destruction. Target: at most 1.2 times the
// reference (medians), since everything start-up adds (settings, libraries,
// windows, the load window) is waited for by the user on top of the load.
// The map's layout at start-up step 21 is timed apart and printed beside the
// ratio, outside it.
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "bench/app/ProgramBenchSupport.h"
#include "bench/core/BenchSupport.h"
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"
#include "pluginapi/CInfosClient.h"
#include "tests/support/MemorySecretStore.h"
#include "views/CWndInfoMap.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTarget = 1.2;

std::string g_basePath;
Clock::duration g_layout{};

/// The map pane, its layout timed.
class TimedMap : public CWndInfoMap {
 public:
  using CWndInfoMap::CWndInfoMap;
  bool ComputeLayout() override {
    auto start = Clock::now();
    const bool placed = CWndInfoMap::ComputeLayout();
    g_layout += Clock::now() - start;
    return placed;
  }
};

void BM_StartUpAndShutDown(benchmark::State& state) {
  g_layout = {};
  for (auto _ : state) {
    auto app = std::make_unique<CYolvaneApp>();
    app->SetCommandLine({});
    if (!app->InitInstance()) state.SkipWithError("start-up ended early");
    QCoreApplication::processEvents();  // the loop's first turn
    app->ExitInstance();
    app.reset();
  }
  state.counters["layout_ms"] = std::chrono::duration<double, std::milli>(g_layout).count();
}
BENCHMARK(BM_StartUpAndShutDown)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

void BM_LoadAndDestroyBase(benchmark::State& state) {
  for (auto _ : state) {
    auto base = std::make_unique<CYVWorkSpace>();
    if (base->Load(g_basePath) != 1) state.SkipWithError("load failed");
    base.reset();
  }
}
BENCHMARK(BM_LoadAndDestroyBase)->Iterations(1)->Repetitions(yvbench::kRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Private folders: settings, home, runtime, the plug-in folder.
  std::string root = yvbench::PrivateProgramFolders("startup", std::string(YV_FAKES_DIR) + "/full");
  if (root.empty()) return 2;

  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  yv::SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
  yv::SetSecretStore(std::make_shared<yvtest::MemorySecretStore>());

  g_basePath = root + "/base.yvs";
  {
    std::vector<std::unique_ptr<yvtest::PeerSlot>> peerSlots;
    CYVWorkSpace base;
    yvbench::BuildLargeBase(base, peerSlots);
    base.m_bBackup = false;
    if (base.Save(g_basePath, false) != 1) return 2;
  }

  CInfosClient user;
  user.m_nUID = 42;
  user.m_strLogin = "bench";
  user.m_strPassword = "bench-password";
  user.m_bLoginAtStart = 1;
  user.SaveToRegistry();
  CYVRegistry registry;
  registry.SetDWord("", "bHideIntro", 1);
  registry.SetDWord("P2P", "bOnlineAtStart", 0);
  registry.SetString("", "Current Base", g_basePath);
  CMainFrame::PaneFactories().infoMap = [](IViewHost* host, QWidget* parent) { return new TimedMap(host, parent); };

  int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    double ours = r.Time("BM_StartUpAndShutDown");
    double reference = r.Time("BM_LoadAndDestroyBase");
    double layout = r.Counter("BM_StartUpAndShutDown/layout_ms");
    if (reference > 0) {
      yvbench::PrintRatio("start-up and shut-down beside the base's load and destruction",
                          (ours - layout) / reference, kTarget);
    }
    std::printf("the map's layout at start-up (outside the ratio): %.1f ms\n", layout);
  });

  yv::SetSecretStore(nullptr);
  yv::SetMessageBoxHook({});
  std::error_code error;
  std::filesystem::remove_all(root, error);
  return result;
}

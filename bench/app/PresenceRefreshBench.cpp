// The program's load of a base of 200 contacts (CYolvaneApp::LoadBase, which
// ends by asking the peer plug-in whether each contact is present) with the
// real plug-in joined to the stand-in server, while the plug-in's thread keeps
// sending console lines to the program's window (the answers of statistics
// requests asked before each load): while the load runs, that thread waits
// for the window's, the user-interface thread. Reference, in the same run: the
// same load with the plug-in idle. Target: at most 1.25 times the reference
// (medians). A presence question that waited for the plug-in's thread would
// cost its 30 s time-out, each.
#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "bench/app/ProgramBenchSupport.h"
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVWorkSpace.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "tests/net/ServerProcess.h"
#include "widgets/CMessageReceiver.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QTemporaryDir>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kContacts = 200;
constexpr double kTarget = 1.25;
/// Loads of a few milliseconds on a busy machine: many short runs, mixed.
constexpr int kRepetitions = 15;

/// Serves the user-interface thread until the condition holds or the
/// seconds have passed.
bool ServeUntil(const std::function<bool()>& condition, int seconds = 20) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

CYolvaneApp* g_app = nullptr;
std::string g_basePath;
std::atomic<long> g_lines{0};

/// Serves the user-interface thread until no line has come for a while.
void Quiet() {
  for (long seen = -1; seen != g_lines;) {
    seen = g_lines;
    const auto until = Clock::now() + std::chrono::milliseconds(100);
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

/// Each load, timed alone. With lines coming, statistics are asked first and
/// the window's thread served until their answers' lines come: the plug-in's
/// thread has more of them to send (four per answer) and waits for the
/// window with the next one while the load runs. Whether it did is counted:
/// the lines the window takes as soon as the load is over.
void TimeLoads(benchmark::State& state, bool linesComing) {
  constexpr int kRequests = 10;
  Quiet();
  long loadsWithALineWaiting = 0;
  for (auto _ : state) {
    if (linesComing) {
      const long before = g_lines;
      for (int i = 0; i < kRequests; ++i) g_app->m_pPeerSeek->fStatQuery(&g_app->m_user, nullptr);
      if (!ServeUntil([before] { return g_lines > before; })) state.SkipWithError("no line came");
    }
    const auto start = Clock::now();
    const bool loaded = g_app->LoadBase(g_basePath);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!loaded) state.SkipWithError("the load was refused");
    const long before = g_lines;
    QCoreApplication::processEvents();
    if (g_lines > before) ++loadsWithALineWaiting;
    Quiet();
  }
  state.counters["loads_with_a_line_waiting"] =
      static_cast<double>(loadsWithALineWaiting) / static_cast<double>(state.iterations());
}

void BM_LoadWhileThePlugInSendsLines(benchmark::State& state) { TimeLoads(state, true); }
void BM_LoadWithThePlugInIdle(benchmark::State& state) { TimeLoads(state, false); }

BENCHMARK(BM_LoadWhileThePlugInSendsLines)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithThePlugInIdle)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

/// The base: a category and the contacts, none of whose users is on line.
void WriteBase(const std::string& path) {
  CYVWorkSpace base;
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.m_pRoot = root;
  base.AddItem(root);
  auto* jazz = new CYVCenterOfInterest(&base);
  jazz->m_strName = "Jazz";
  base.AddItem(jazz);
  root->SonAttach(jazz, true);
  for (int i = 0; i < kContacts; ++i) {
    auto* contact = new CYVContact(&base);
    contact->m_nUID = static_cast<std::uint32_t>(1000 + i);
    contact->m_nCIID = 1;
    contact->m_strName = "peer" + std::to_string(i) + ":Jazz";
    contact->m_strEmail = "peer" + std::to_string(i) + "@example.org";
    base.AddItem(contact);
    jazz->SonAttach(contact, true);
  }
  base.Save(path, false);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  // Nothing is dialled beyond this machine's loopback.
  setenv("YV_LOCAL_IP", "127.0.0.1", 1);
  // The program's private folders, its plug-in folder holding the real
  // peer plug-in alone.
  QTemporaryDir plugIn;
  std::filesystem::copy_file(YV_PEERSEEK, plugIn.path().toStdString() + "/libYVPeerSeek.so");
  const std::string root = yvbench::PrivateProgramFolders("presence", plugIn.path().toStdString());
  if (root.empty()) return 1;
  g_basePath = root + "/contacts.yvs";
  WriteBase(g_basePath);

  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  const std::uint16_t port = nettest::Listener().port();
  const std::string server = "127.0.0.1:" + std::to_string(port) + ":tcp";
  nettest::ServerProcess central({YV_CENTRAL, "--listen", server}, root + "/central.log");
  if (!central.waitListening(port)) {
    std::fprintf(stderr, "the stand-in server did not start\n");
    return 1;
  }

  int result = 0;
  {
    CYolvaneApp app;
    g_app = &app;
    // The program's main window as far as the plug-in sees it: the lines
    // counted, the records it hands over freed as the program frees them.
    CMessageReceiver window(nullptr, [](UINT msg, WPARAM, LPARAM) -> LRESULT {
      if (msg == WM_YV_LOG_TEXT) ++g_lines;
      return 0;
    });
    app.m_workspace.m_hWnd = window.Handle();
    app.m_user.m_strServer = server;
    app.m_user.m_strLogin = "ada";
    app.m_user.m_strPassword = "secret-ada";
    app.m_user.m_strEmail = "ada@example.org";
    app.m_user.m_strGroup = "lab";
    if (!app.m_pPeerSeek->Load()) {
      std::fprintf(stderr, "the peer plug-in did not load\n");
      return 1;
    }
    app.m_bPeerSeekLoaded = true;
    std::string none;
    app.m_pPeerSeek->fSetProxyParams(false, false, &none, &none, &none);
    app.m_pPeerSeek->fInitialise(&app.m_workspace, &app.m_user);
    app.m_pPeerSeek->fRestoreMeEx(&app.m_user, nullptr);
    yv::RequestEvent* joined = yv::RequestEvent::Create();
    app.m_pPeerSeek->fConnectP2Pnetwork(&app.m_user, joined);
    // The event is taken by the wait that sees it.
    bool answered = false;
    const bool online = ServeUntil([&] {
      answered = answered || joined->Wait(0);
      return answered && app.m_workspace.m_bOnline.load();
    });
    joined->Release();
    if (!online) {
      std::fprintf(stderr, "the plug-in did not join the stand-in server\n");
      return 1;
    }

    // The repetitions of the two alternate, so that a busy moment of the
    // machine weighs on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    result = yvbench::RunAndSummarise(count, args.data(), [](const yvbench::RecordingReporter& r) {
      const double busy = r.Time("BM_LoadWhileThePlugInSendsLines");
      const double idle = r.Time("BM_LoadWithThePlugInIdle");
      std::printf("load of %d contacts and their presence: %.2f ms while the plug-in sends lines (it waited for the "
                  "window during %.0f%% of the loads), %.2f ms with it idle\n",
                  kContacts, busy, 100.0 * r.Counter("BM_LoadWhileThePlugInSendsLines/loads_with_a_line_waiting"), idle);
      if (idle > 0) yvbench::PrintRatio("the load while lines come against the load with the plug-in idle", busy / idle, kTarget);
    });
    // The plug-in unloads with the application object, its threads first.
    app.m_workspace.m_hWnd = 0;
    ServeUntil([] { return false; }, 0);
    g_app = nullptr;
  }
  central.stop();
  std::error_code error;
  std::filesystem::remove_all(root, error);
  return result;
}

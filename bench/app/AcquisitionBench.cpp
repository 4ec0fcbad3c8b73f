/// @brief The program's window while the base grows: the real main frame,
/// offscreen and shown, receives the notices of acquisition workers filing
/// generated local pages (four batches at once, as a drop of several
/// addresses does), into a new base of twenty categories and into bases of
/// 20,000 and 100,000 documents; and those of a running query receiving 2,000 answers
/// from another thread, as the peer plug-in files them. Reference, in the
/// same run: the same work on a base loaded from the same file whose notices
/// go to a stand-in window on the same thread, which accepts them and does
/// nothing. Each run lasts until the window has shown its last notice.
/// Targets (medians): filing at most 1.3 times the stand-in's into the new
/// base and 1.5 times into the large ones; the answers at most 2 times.
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "bench/app/ProgramBenchSupport.h"
#include "bench/core/BenchSupport.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "platform/CYVRegistry.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "pluginapi/CInfosClient.h"
#include "tests/support/MemorySecretStore.h"
#include "widgets/CMessageReceiver.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// As many as the real pages the window was first measured with.
constexpr std::size_t kPages = 3000;
constexpr int kBatches = 4;
constexpr std::size_t kAnswers = 2000;
constexpr int kCategories = 20;
constexpr std::size_t kPageVocabulary = 2000;
constexpr std::size_t kWordsPerPage = 60;
constexpr double kTargetNew = 1.3;
constexpr double kTargetLarge = 1.5;
constexpr std::size_t kHugeDocuments = 100000;
constexpr double kTargetAnswers = 2.0;

std::string g_root;
std::string g_newBase;
std::string g_largeBase;
std::string g_hugeBase;
std::vector<std::string> g_words;

std::string PagePath(std::size_t i) { return g_root + "/pages/p" + std::to_string(i) + ".html"; }

void WritePages() {
  std::filesystem::create_directories(g_root + "/pages");
  g_words = yvbench::FrenchLikeWords(kPageVocabulary, 31);
  yvbench::WriteRankedPages(PagePath, kPages, kWordsPerPage, g_words, 5);
}

/// Runs the event loop until done() holds, waking at least every 2 ms.
template <class Done>
void RunLoopUntil(Done done) {
  QTimer wake;
  wake.start(2);
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

/// What receives the notices: the program's frame, or a stand-in.
class Window {
 public:
  virtual ~Window() = default;
  virtual CYVWorkSpace& Base() = 0;
  /// Loads the base (untimed).
  virtual bool Load(const std::string& path) = 0;
  /// True once every notice received is shown.
  virtual bool Shown() = 0;
};

class ProgramWindow : public Window {
 public:
  CYVWorkSpace& Base() override { return theApp->m_workspace; }
  bool Load(const std::string& path) override {
    if (!theApp->LoadBase(path)) return false;
    QCoreApplication::processEvents();
    return true;
  }
  bool Shown() override { return !theApp->m_pMainWnd->HasPendingRepaints(); }
};

class StandInWindow : public Window {
 public:
  StandInWindow() : m_receiver(&m_widget, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }) {}
  CYVWorkSpace& Base() override { return *m_base; }
  bool Load(const std::string& path) override {
    m_base = std::make_unique<CYVWorkSpace>();
    if (m_base->Load(path) != 1) return false;
    // The program's folders: the documents are read and cached as its are.
    m_base->m_strInstallPath = theApp->m_workspace.m_strInstallPath;
    m_base->m_strPagesPath = theApp->m_workspace.m_strPagesPath;
    m_base->m_hWnd = m_receiver.Handle();
    return true;
  }
  // What its base's workers told it has reached it.
  bool Shown() override { return m_base == nullptr || !m_base->NoticesWaiting(); }

 private:
  QWidget m_widget;
  CMessageReceiver m_receiver;
  std::unique_ptr<CYVWorkSpace> m_base;
};

std::unique_ptr<Window> MakeWindow(bool program) {
  if (program) return std::make_unique<ProgramWindow>();
  return std::make_unique<StandInWindow>();
}

// Arguments: program (1) or stand-in (0); the base, new (0), of 20,000 (1)
// or of 100,000 documents (2).
void BM_FilePages(benchmark::State& state) {
  const bool program = state.range(0) != 0;
  const std::string& path = state.range(1) == 2 ? g_hugeBase : state.range(1) != 0 ? g_largeBase : g_newBase;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Window> window = MakeWindow(program);
    if (!window->Load(path)) {
      state.SkipWithError("load failed");
      break;
    }
    CYVWorkSpace& base = window->Base();
    const std::size_t before = base.m_arDocuments.size();
    std::vector<std::vector<CYVDocument*>> batches(kBatches);
    for (std::size_t i = 0; i < kPages; ++i) {
      auto* document = new CYVDocument(&base);
      document->SetURL(PagePath(i).c_str());
      batches[i % kBatches].push_back(document);
    }
    state.ResumeTiming();

    for (auto& batch : batches) CAddDocuments::GoAddDocuments(&batch, "bench", &base, nullptr, nullptr);
    RunLoopUntil([&] { return base.RunningWorkers() == 0 && window->Shown(); });

    state.PauseTiming();
    if (base.m_arDocuments.size() != before + kPages) {
      state.SkipWithError("not every page was filed");
      break;
    }
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FilePages)
    ->ArgNames({"program", "large"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

/// The answers of a running query as the peer plug-in files them, each on
/// its "callback" thread: the document handed to the base, attached under
/// the query, then the answer's notice and its console line, told through
/// the base as the plug-in tells them.
void AnswerQuery(CYVWorkSpace& base, CYVQuery& query) {
  std::vector<_tagTIERDATA*> nodes;
  for (std::size_t w = 0; w < 300; ++w) nodes.push_back(base.m_trie.AddWord(g_words[w].c_str()));
  yvbench::ZipfRanks ranks(nodes.size());
  std::mt19937 rng(17);
  for (std::size_t i = 0; i < kAnswers; ++i) {
    auto* document = new CYVDocument(&base);
    document->m_strName = "R\xE9ponse " + std::to_string(i);
    document->SetURL(("www.pair.fr/reponse" + std::to_string(i) + ".html").c_str());
    document->m_bNew = true;
    yvbench::FillLikeText(document->m_pProfile, nodes, ranks, rng, 40);
    base.AddItem(document);
    query.SonAttach(document, true);
    base.Notify(WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(&query), reinterpret_cast<LPARAM>(document));
    std::string line = "R\xE9" "ception d'une r\xE9ponse de requ\xEAte de [pair(7)] : " + document->m_strName;
    base.Notify(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
  }
}

// Argument: program (1) or stand-in (0); into the base of 20,000 documents.
void BM_QueryAnswers(benchmark::State& state) {
  const bool program = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Window> window = MakeWindow(program);
    if (!window->Load(g_largeBase)) {
      state.SkipWithError("load failed");
      break;
    }
    CYVWorkSpace& base = window->Base();
    auto* query = new CYVQuery(&base);
    query->m_strName = "Requ\xEAte en cours";
    query->m_nStatus = YVQUERY_RUNNING;
    base.AddItem(query);
    base.m_pRoot->SonAttach(query, true);
    RunLoopUntil([&] { return window->Shown(); });
    std::atomic<bool> done{false};
    state.ResumeTiming();

    std::thread callback([&] {
      AnswerQuery(base, *query);
      done = true;
    });
    RunLoopUntil([&] { return done.load() && window->Shown(); });
    callback.join();

    state.PauseTiming();
    query->m_nStatus = YVQUERY_STOPPED;  // a running query holds the next load back
    if (query->m_lstSons.size() != kAnswers) {
      state.SkipWithError("not every answer was filed");
      break;
    }
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QueryAnswers)
    ->ArgName("program")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The program with its full menus and panes, contacts included.
  g_root = yvbench::PrivateProgramFolders("acquisition", std::string(YV_FAKES_DIR) + "/full");
  if (g_root.empty()) return 2;

  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  yv::SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDNO; });
  yv::SetSecretStore(std::make_shared<yvtest::MemorySecretStore>());

  WritePages();
  g_newBase = g_root + "/new.yvs";
  g_largeBase = g_root + "/large.yvs";
  g_hugeBase = g_root + "/huge.yvs";
  if (!yvbench::SaveCategoriesBase(g_newBase, g_words, kCategories) ||
      !yvbench::SaveLargeBase(g_largeBase, yvbench::largebase::kDocuments) ||
      !yvbench::SaveLargeBase(g_hugeBase, kHugeDocuments))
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
  registry.SetString("", "Current Base", g_newBase);

  auto app = std::make_unique<CYolvaneApp>();
  app->SetCommandLine({});
  if (!app->InitInstance()) return 2;
  app->m_pMainWnd->resize(1600, 1000);
  app->m_pMainWnd->show();
  QCoreApplication::processEvents();

  int result = yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    auto print = [&](const char* what, const std::string& ours, const std::string& reference, double target) {
      const double program = r.Time(ours);
      const double standIn = r.Time(reference);
      if (program <= 0 || standIn <= 0) return;
      std::printf("%s: the program %.1f ms, the stand-in %.1f ms\n", what, program, standIn);
      yvbench::PrintRatio(what, program / standIn, target);
    };
    print("filing 3,000 pages into a new base", "BM_FilePages/program:1/large:0", "BM_FilePages/program:0/large:0",
          kTargetNew);
    print("filing 3,000 pages into a base of 20,000 documents", "BM_FilePages/program:1/large:1",
          "BM_FilePages/program:0/large:1", kTargetLarge);
    print("filing 3,000 pages into a base of 100,000 documents", "BM_FilePages/program:1/large:2",
          "BM_FilePages/program:0/large:2", kTargetLarge);
    print("a running query receiving 2,000 answers", "BM_QueryAnswers/program:1", "BM_QueryAnswers/program:0",
          kTargetAnswers);
  });

  // Nothing left to ask about: the base was filed by the benchmark only.
  app->m_workspace.m_bModified = false;
  app->ExitInstance();
  app.reset();
  yv::SetSecretStore(nullptr);
  yv::SetMessageBoxHook({});
  std::error_code error;
  std::filesystem::remove_all(g_root, error);
  return result;
}

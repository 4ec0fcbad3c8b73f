// One update pass of every command of the menus, the tool bars and the tray
// (the snapshot of the state, taken in one walk of the base under its lock,
// then every rule) on a base of 100,000 items with a tenth of them marked,
// beside the reference: one plain walk of the base's items under its lock
// that counts the marked items by type. Each round runs the pass then the
// reference, so that both meet the same load of the machine; the medians of
// the rounds are compared. Target: at most 2 times the reference (a pass
// that ran the selection rule for each command would walk the base about a
// dozen times).
#include "app/CCommandState.h"
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>

namespace {

constexpr double kTarget = 2.0;
constexpr int kItems = 100000;
constexpr int kCategories = 100;
constexpr int kQueries = 2000;
constexpr int kContacts = 2000;
constexpr int kRounds = 31;

CYolvaneApp* g_app = nullptr;

/// Every command with a rule or a handler, the always-disabled ones and the
/// three without a handler.
std::vector<UINT> AllCommands() {
  std::vector<UINT> ids = ApplicationCommands();
  for (UINT id : {33016u, 32985u, 33014u, 33007u, 33065u, 33009u, 33052u, 33056u, 33054u}) ids.push_back(id);
  return ids;
}

int Pass(const std::vector<UINT>& ids) {
  const CCommandState state = CCommandState::Take(*g_app);
  int enabled = 0;
  for (UINT id : ids) enabled += CommandUpdate(id, state).m_bEnabled ? 1 : 0;
  return enabled;
}

int Reference() {
  CYVWorkSpace& base = g_app->m_workspace;
  std::array<int, 16> counts{};
  base.Lock();
  for (const CYVItem* item : base.m_arItems)
    if (item->m_bSelected != 0) ++counts[static_cast<std::size_t>(item->m_nType & 15)];
  base.Unlock();
  return counts[1] + counts[2] + counts[4] + counts[8];
}

template <class F>
double Microseconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(work());
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_UpdatePassBesideOneWalk(benchmark::State& state) {
  const std::vector<UINT> ids = AllCommands();
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Microseconds([&] { return Pass(ids); }));
      theirs.push_back(Microseconds(Reference));
    }
  }
  state.counters["ours_us"] = Median(ours);
  state.counters["reference_us"] = Median(theirs);
  state.counters["commands"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_UpdatePassBesideOneWalk)->Iterations(1)->Unit(benchmark::kMicrosecond);

/// The root, the categories under it, then documents, queries and contacts
/// up to kItems, a tenth of all marked at random.
void BuildBase(CYVWorkSpace& base) {
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  std::vector<CYVCenterOfInterest*> categories;
  for (int i = 0; i < kCategories; ++i) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = "c" + std::to_string(i);
    base.AddItem(category);
    root->SonAttach(category, false);
    categories.push_back(category);
  }
  const int documents = kItems - 1 - kCategories - kQueries - kContacts;
  for (int i = 0; i < documents; ++i) {
    auto* document = new CYVDocument(&base);
    document->m_strName = "d" + std::to_string(i);
    base.AddItem(document);
  }
  for (int i = 0; i < kQueries; ++i) {
    auto* query = new CYVQuery(&base);
    query->m_strName = "q" + std::to_string(i);
    query->m_nStatus = i % 7 == 0 ? YVQUERY_RUNNING : YVQUERY_STOPPED;
    base.AddItem(query);
  }
  for (int i = 0; i < kContacts; ++i) {
    auto* contact = new CYVContact(&base);
    contact->m_strName = "u" + std::to_string(i);
    contact->m_bOnline = i % 3 == 0 ? 1 : 0;
    base.AddItem(contact);
  }
  std::mt19937 random(11);
  std::uniform_int_distribution<int> tenth(0, 9);
  for (CYVItem* item : base.m_arItems) item->m_bSelected = tenth(random) == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CYolvaneApp app;
  app.m_bListCat = app.m_bListDoc = app.m_bListQry = true;  // the contacts' list hidden
  BuildBase(app.m_workspace);
  g_app = &app;

  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Counter("BM_UpdatePassBesideOneWalk/ours_us");
    const double reference = r.Counter("BM_UpdatePassBesideOneWalk/reference_us");
    std::printf("update pass of %.0f commands: %.0f us, one counting walk: %.0f us (%d items)\n",
                r.Counter("BM_UpdatePassBesideOneWalk/commands"), ours, reference, kItems);
    if (reference > 0) yvbench::PrintRatio("one update pass beside one walk of the base", ours / reference, kTarget);
  });
}

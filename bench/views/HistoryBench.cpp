// Filling the history page from a generated places.sqlite of 50,000 visits
// over 90 days and 2,000 sites, offscreen: CCtrlTreeListHistory's read and
// rows (the private copy, the statement, one entry per page and day, the
// day, site and page rows with their items), beside the same SELECT read
// through libsqlite3 from the same file in place and as many plain
// QTreeWidgetItems as the list made rows inserted into a tree. Each round runs the operation then
// its reference; the medians of the rounds are compared. Target: at most 3
// times the reference, since the day and site rows are found through maps.
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "views/CCtrlTreeListHistory.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <random>

namespace {

constexpr double kTarget = 3.0;
constexpr int kVisits = 50000;
constexpr int kDays = 90;
constexpr int kSites = 2000;
constexpr int kPagesPerSite = 10;
constexpr int kRounds = 5;

std::string g_places;
CCtrlTreeListHistory* g_list = nullptr;
QTreeWidget* g_plain = nullptr;
CYVWorkSpace* g_base = nullptr;

void MakePlaces(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT);"
               "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER);"
               "BEGIN;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* place = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO moz_places VALUES(?, ?, ?)", -1, &place, nullptr);
  for (int i = 0; i < kSites * kPagesPerSite; ++i) {
    const std::string url = "http://site" + std::to_string(i / kPagesPerSite) + ".example.org/page" + std::to_string(i);
    const std::string title = "Page " + std::to_string(i);
    sqlite3_bind_int(place, 1, i + 1);
    sqlite3_bind_text(place, 2, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(place, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(place);
    sqlite3_reset(place);
  }
  sqlite3_finalize(place);
  sqlite3_stmt* visit = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO moz_historyvisits(place_id, visit_date) VALUES(?, ?)", -1, &visit, nullptr);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> page(1, kSites * kPagesPerSite);
  std::uniform_int_distribution<int> second(0, kDays * 86400 - 1);
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (int i = 0; i < kVisits; ++i) {
    sqlite3_bind_int(visit, 1, page(random));
    sqlite3_bind_int64(visit, 2, (now - second(random)) * 1000000);
    sqlite3_step(visit);
    sqlite3_reset(visit);
  }
  sqlite3_finalize(visit);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

/// The rows the history list made in the last round.
int g_nRows = 0;

int CountRows(QTreeWidgetItem* holder) {
  int count = holder->childCount();
  for (int i = 0; i < holder->childCount(); ++i) count += CountRows(holder->child(i));
  return count;
}

/// The reference: the statement read in place, and as many plain rows as
/// the history list made, each with a text of its visit.
void Reference() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(g_places.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT p.url, COALESCE(p.title, ''), v.visit_date FROM moz_historyvisits v "
                     "JOIN moz_places p ON p.id = v.place_id",
                     -1, &statement, nullptr);
  std::vector<QString> titles;
  while (sqlite3_step(statement) == SQLITE_ROW)
    titles.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < g_nRows && !titles.empty(); ++i) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, titles[static_cast<std::size_t>(i) % titles.size()]);
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  g_plain->addTopLevelItems(rows);
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_HistoryFillBesideRows(benchmark::State& state) {
  std::vector<double> ours, theirs, reads;
  std::size_t rows = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double read = 0;
      ours.push_back(Milliseconds([&] {
        std::vector<CCtrlTreeListHistory::CHistoryEntry> entries;
        read = Milliseconds([&] { entries = CCtrlTreeListHistory::ReadFirefox(g_places); });
        g_list->FillEntries(entries);
      }));
      reads.push_back(read);
      g_nRows = CountRows(g_list->invisibleRootItem());
      theirs.push_back(Milliseconds(Reference));
      rows = static_cast<std::size_t>(g_nRows);
      g_list->DeleteAllItems();
      g_plain->clear();
      g_base->UpdateCIProfile();  // the freed rows' items
    }
  }
  state.counters["ours_ms"] = Median(ours);
  state.counters["reference_ms"] = Median(theirs);
  state.counters["read_ms"] = Median(reads);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_HistoryFillBesideRows)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CYolvaneApp app;
  auto* root = new CYVCenterOfInterest(&app.m_workspace);
  root->m_strName = "Racine";
  app.m_workspace.AddItem(root);
  app.m_workspace.m_pRoot = root;
  g_base = &app.m_workspace;
  QTemporaryDir folder;
  g_places = folder.path().toStdString() + "/places.sqlite";
  MakePlaces(g_places);
  CCtrlTreeListHistory list(&app);
  list.InsertColumn(0, "Item", 0, 150);
  list.InsertColumn(1, "Profile", 0, 100);
  list.InsertColumn(2, "Destination Category", 1, 100);
  list.resize(500, 600);
  list.show();
  g_list = &list;
  QTreeWidget plain;
  plain.resize(500, 600);
  plain.show();
  g_plain = &plain;
  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double ours = r.Counter("BM_HistoryFillBesideRows/ours_ms");
    const double reference = r.Counter("BM_HistoryFillBesideRows/reference_ms");
    std::printf("history %.1f ms (of which the read %.1f ms), statement and as many plain rows %.1f ms (%.0f rows)\n",
                ours, r.Counter("BM_HistoryFillBesideRows/read_ms"), reference,
                r.Counter("BM_HistoryFillBesideRows/rows"));
    if (reference > 0)
      yvbench::PrintRatio("the history page filled beside its visits read and listed", ours / reference, kTarget);
  });
}

// Filling the views from the root of a base of 20,000 documents under 300
// categories (a tenth of the documents under two), offscreen:
// CWndListItems::RefillLists (the four lists: the walk, the look-up of each
// row, the order of the names, the marks, the distance sort), beside
// inserting the same rows into the same lists with no walk, no look-up and
// no sort; and CCtrlItemTree::InsertItems with the documents shown, beside
// inserting the same nodes into the same tree with no look-up, no order and
// no index. Each round runs the operation then its reference, so that both
// meet the same load of the machine, and the medians of 15 rounds are
// compared. Targets: at most 1.5 times the rows' reference and 2 times the
// nodes', since a refill runs each time the current item changes and a fill
// after each load and filter change.
#include "app/CYolvaneApp.h"
#include "bench/core/BenchSupport.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CCtrlItemListContact.h"
#include "views/CCtrlItemListDocument.h"
#include "views/CCtrlItemListQuery.h"
#include "views/CCtrlItemTree.h"
#include "views/CWndListItems.h"
#include "widgets/CQtDispatcher.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

namespace {

constexpr double kListsTarget = 1.5;
constexpr double kTreeTarget = 2.0;
constexpr int kDocuments = 20000;
constexpr int kCategories = 300;

CWndListItems* g_pane = nullptr;
CCtrlItemTree* g_tree = nullptr;

/// The texts a list stores in a row, as its own filling writes them.
template <class List>
class Texts : public List {
 public:
  explicit Texts(IViewHost* host) : List(host) {}
  void Write(QTreeWidgetItem* row, CYVItem* item) { this->SetRowTexts(row, item); }
};

/// The nodes of the tree as the fill makes them, for the reference: the
/// parent's index in this list (-1 for the top), the item and the image.
struct Node {
  int parent;
  CYVItem* item;
  int image;
};
std::vector<Node> g_nodes;

void Collect(CYVItem* item, int parent) {
  int image = item->m_nType == YVITEM_CATEGORY ? 0 : 2;
  g_nodes.push_back({parent, item, image});
  const int self = static_cast<int>(g_nodes.size()) - 1;
  for (CYVItem* son : item->m_lstSons) Collect(son, self);
}

/// The rows of the lists' reference: the same texts, written by lists of
/// the same kinds that are never shown.
struct RowsReference {
  struct List {
    CCtrlItemList* list;
    std::function<void(QTreeWidgetItem*, CYVItem*)> texts;
    std::vector<CYVItem*> items;
  };
  std::vector<List> lists;

  RowsReference() {
    static Texts<CCtrlItemListCategory> categoryTexts(theApp);
    static Texts<CCtrlItemListDocument> documentTexts(theApp);
    CYVWorkSpace& base = theApp->m_workspace;
    lists = {{g_pane->m_pListCategories, [](QTreeWidgetItem* r, CYVItem* i) { categoryTexts.Write(r, i); }, {}},
             {g_pane->m_pListDocuments, [](QTreeWidgetItem* r, CYVItem* i) { documentTexts.Write(r, i); }, {}}};
    for (CYVItem* item : base.m_arCategories)
      if (item != base.m_pRoot) lists[0].items.push_back(item);
    for (CYVItem* item : base.m_arDocuments) lists[1].items.push_back(item);
  }
  void Run() {
    for (List& l : lists) {
      l.list->clear();
      QList<QTreeWidgetItem*> rows;
      rows.reserve(static_cast<qsizetype>(l.items.size()));
      for (CYVItem* item : l.items) {
        auto* row = new QTreeWidgetItem;
        l.texts(row, item);
        rows.push_back(row);
      }
      l.list->addTopLevelItems(rows);
    }
  }
  void Clear() {
    for (List& l : lists) l.list->DeleteAllItems();
  }
};

/// The nodes of the tree's reference, made from the same items with the
/// same labels and images, each appended under its parent.
void InsertNodes() {
  g_tree->DeleteAllItems();
  std::vector<QTreeWidgetItem*> made;
  made.reserve(g_nodes.size());
  for (const Node& n : g_nodes) {
    auto* node = new QTreeWidgetItem;
    node->setText(0, QString::fromLatin1(n.item->m_strName.data(), static_cast<qsizetype>(n.item->m_strName.size())));
    node->setIcon(0, g_tree->m_imageList[static_cast<std::size_t>(n.image)]);
    if (n.parent >= 0) made[static_cast<std::size_t>(n.parent)]->addChild(node);
    made.push_back(node);
  }
  g_tree->addTopLevelItem(made.front());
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

/// Each round runs the operation and then its reference, so that both meet
/// the same load of the machine; the rounds' medians are compared.
constexpr int kRounds = 15;

void BM_RefillListsBesideRows(benchmark::State& state) {
  RowsReference reference;
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Milliseconds([] { g_pane->RefillLists(); }));
      theirs.push_back(Milliseconds([&] { reference.Run(); }));
    }
  }
  reference.Clear();
  state.counters["ours_ms"] = Median(ours);
  state.counters["reference_ms"] = Median(theirs);
}
BENCHMARK(BM_RefillListsBesideRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InsertItemsBesideNodes(benchmark::State& state) {
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Milliseconds([] { g_tree->InsertItems(nullptr, true); }));
      theirs.push_back(Milliseconds(InsertNodes));
    }
  }
  g_tree->DeleteAllItems();
  state.counters["ours_ms"] = Median(ours);
  state.counters["reference_ms"] = Median(theirs);
}
BENCHMARK(BM_InsertItemsBesideNodes)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The base: the root, 30 categories with 9 sons each, the documents each
/// under one category and a tenth of them under a second.
void BuildBase(CYVWorkSpace& base) {
  auto* root = new CYVCenterOfInterest(&base);
  root->m_strName = "Racine";
  base.AddItem(root);
  base.m_pRoot = root;
  base.m_pSelected = root;
  std::vector<CYVCenterOfInterest*> categories;
  const std::vector<std::string> words = yvbench::FrenchLikeWords(kDocuments + kCategories);
  for (int i = 0; i < kCategories; ++i) {
    auto* category = new CYVCenterOfInterest(&base);
    category->m_strName = words[static_cast<std::size_t>(i)];
    base.AddItem(category);
    (i < 30 ? static_cast<CYVItem*>(root) : categories[static_cast<std::size_t>(i % 30)])->SonAttach(category, false);
    categories.push_back(category);
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, kCategories - 1);
  for (int i = 0; i < kDocuments; ++i) {
    auto* document = new CYVDocument(&base);
    document->m_strName = words[static_cast<std::size_t>(kCategories + i)];
    document->SetURL(("http://www.example.org/" + document->m_strName).c_str());
    document->m_strFrom = "bench";
    document->m_nDocType = YVDOC_HTML;
    base.AddItem(document);
    const int first = pick(random);
    categories[static_cast<std::size_t>(first)]->SonAttach(document, false);
    if (i % 10 == 0) categories[static_cast<std::size_t>((first + 1) % kCategories)]->SonAttach(document, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  CQtDispatcher dispatcher;
  CYolvaneApp app;
  app.m_bListCat = app.m_bListDoc = app.m_bListCtc = app.m_bListQry = true;
  BuildBase(app.m_workspace);

  CWndListItems pane(&app);
  pane.resize(1000, 800);
  pane.show();
  g_pane = &pane;
  CCtrlItemTree tree(&app);
  tree.m_bShowDocuments = 1;
  tree.m_bShowContacts = 1;
  tree.m_bShowQueries = 1;
  tree.resize(300, 800);
  tree.show();
  g_tree = &tree;
  Collect(app.m_workspace.m_pRoot, -1);

  return yvbench::RunAndSummarise(argc, argv, [](const yvbench::RecordingReporter& r) {
    const double lists = r.Counter("BM_RefillListsBesideRows/ours_ms");
    const double rows = r.Counter("BM_RefillListsBesideRows/reference_ms");
    const double fill = r.Counter("BM_InsertItemsBesideNodes/ours_ms");
    const double nodes = r.Counter("BM_InsertItemsBesideNodes/reference_ms");
    std::printf("lists %.1f ms, rows %.1f ms; tree %.1f ms, nodes %.1f ms (%zu)\n", lists, rows, fill, nodes,
                g_nodes.size());
    if (rows > 0) yvbench::PrintRatio("the four lists refilled beside their rows inserted", lists / rows, kListsTarget);
    if (nodes > 0) yvbench::PrintRatio("the tree filled beside its nodes inserted", fill / nodes, kTreeTarget);
  });
}

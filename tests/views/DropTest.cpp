// Addresses dropped on the list pane, the tree pane and the map: the effect
// shown while dragging, and the batches handed to the acquisition, each
// once, filed under the category at the drop point.
#include "tests/views/ViewsSupport.h"
#include "core/CYVCenterOfInterest.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CItemDropTarget.h"
#include "views/CWndInfoMap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <set>

using yvtest::ViewsTest;

namespace {

/// A map whose hit test finds the category it is told to.
class HitMap : public CWndInfoMap {
 public:
  using CWndInfoMap::CWndInfoMap;
  // The point is ignored: the test decides the hit by setting m_pHit, and null means that no
  // category is there.
  CYVItem* HitTest(const QPoint&) override { return m_pHit; }
  // Counts the call and paints nothing, so a test can check how many redraws a drag asked for.
  void Redraw(bool /*bFlag*/ = true) override { ++m_nRedraws; }
  CYVItem* m_pHit = nullptr;
  int m_nRedraws = 0;
};

// What one call of the acquisition callback received, copied into plain values because the
// documents are deleted before the call returns. A missing category is stored as the text "null",
// which keeps it apart from an item with an empty name.
struct Batch {
  std::vector<std::string> urls;
  std::string origin;
  std::string category;
  bool query;
};

// Replaces the acquisition with a callback that only records batches, then drives the panes with
// hand-made Qt drag events. A test usually calls Over() for the effect, Drop() for the release,
// and reads the result in batches.
class Drops : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    CItemDropTarget::SetAddDocuments([this](std::vector<CYVDocument*>* documents, const std::string& origin,
                                            CYVWorkSpace*, CYVItem* category, CYVQuery* query) {
      Batch batch{{}, origin, category != nullptr ? category->m_strName : "null", query != nullptr};
      // Each address is copied before its document is deleted. Only the documents are freed here,
      // not the vector that holds them.
      for (CYVDocument* d : *documents) {
        batch.urls.push_back(d->m_strURL);
        delete d;  // the acquisition's to free
      }
      batches.push_back(batch);
      return true;
    });
  }
  void TearDown() override {
    // The installed callback captures this fixture, so it is taken out before the fixture goes
    // away. Left in place, a later drop would write into a destroyed batches vector.
    CItemDropTarget::SetAddDocuments({});
    ViewsTest::TearDown();
  }

  static std::unique_ptr<QMimeData> Text(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
  }

  /// The effect of a drag move over the pane at the point.
  static Qt::DropAction Over(QWidget* pane, const QMimeData& data, const QPoint& point, bool ctrl) {
    // Ctrl is carried by both events, since the effect may differ with it at either step.
    const Qt::KeyboardModifiers keys = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(pane, &enter);
    // A pane that refuses the enter gets no move, as in a real Qt drag, and the result is
    // IgnoreAction.
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(pane, &move);
    // An event that was not accepted may still hold an action, so its dropAction() counts only
    // after the acceptance check.
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
  }
  // Sends the drop alone, without an enter or a move before it. Tests that need the hover state
  // set up call Over() first with the same point.
  static void Drop(QWidget* pane, const QMimeData& data, const QPoint& point) {
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(pane, &drop);
  }

  /// A point of the list pane over a row of the category list (whose
  /// coordinates are the pane's).
  QPoint OverCategoryRow(CYVItem* category) {
    // CellPoint's result is in the viewport's coordinates, while the drag events go to the pane,
    // so the point is shifted by the viewport's place in the list.
    CCtrlItemList& list = *Lists().m_pListCategories;
    return list.viewport()->mapTo(&list, CellPoint(list, category, 1));
  }
  /// A point of the tree pane over a node's label.
  QPoint OverNode(CYVItem* item) {
    CCtrlItemTree& tree = Tree();
    return tree.viewport()->mapTo(&TreePane(), LabelPoint(tree, tree.NodesOf(item).front()));
  }
  /// The console's last line ("" when there is none).
  std::string LastConsoleLine() {
    // Pending repaints are flushed before the list is read, so that the line asked for is the last
    // one after they have been carried out.
    Frame().FlushRepaints();
    QListWidget* console = Frame().ConsoleList();
    return console->count() > 0 ? console->item(console->count() - 1)->text().toStdString() : std::string();
  }

  std::vector<Batch> batches;
};

// Runs a table of drags. Each case starts with no batches, checks the effect of a move, drops the
// same data at the same point, and compares every batch field by field.
TEST_F(Drops, AddressesFileUnderTheCategoryAtThePointAndNothingElseIsTaken) {
  StartWith();
  BuildFixture();
  m_app->m_user.m_strLogin = "ada";
  Show();
  m_app->UpdateViews(m_sport);  // the lists show Sport's sons: the category Foot
  CCtrlItemTree& tree = Tree();
  // Nodes inside a closed branch have no place on screen, so the tree is opened before OverNode()
  // asks for a label's position.
  tree.expandAll();
  QWidget* lists = &Lists();
  QWidget* trees = &TreePane();
  const std::string long300 = "http://www.example.org/" + std::string(277, 'a');
  ASSERT_EQ(long300.size(), 300u);

  // The data and the point are functions, called only when the case runs. Each case thus gets
  // fresh mime data, and a point computed from the layout as the earlier drops left it. A case
  // that names no effect expects MoveAction.
  struct Case {
    const char* what;
    QWidget* pane;
    std::function<std::unique_ptr<QMimeData>()> data;
    std::function<QPoint()> point;
    std::vector<Batch> batches;
    Qt::DropAction effect = Qt::MoveAction;
  } cases[] = {
      {"text on a category row",
       lists,
       [] { return Text("http://a.org/x"); },
       [&] { return OverCategoryRow(m_foot); },
       {{{"a.org/x"}, "ada", "Foot", false}}},
      {"text on empty list space: the current item",
       lists,
       [] { return Text("http://b.org"); },
       [&] { return QPoint(40, lists->height() - 8); },
       {{{"b.org"}, "ada", "Sport", false}}},
      {"a file manager's local files, read as local documents",
       lists,
       [] {
         // Three entries go in and two are expected: the last one names a server, so it is not a
         // local path. The space in the second name must arrive as a space, not in its encoded
         // form.
         auto data = std::make_unique<QMimeData>();
         data->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ada/notes.txt")),
                        QUrl::fromLocalFile(QStringLiteral("/home/ada/Rapport annuel.pdf")),
                        QUrl(QStringLiteral("file://server/share/x.txt"))});
         return data;
       },
       [&] { return OverCategoryRow(m_foot); },
       {{{"/home/ada/notes.txt", "/home/ada/Rapport annuel.pdf"}, "ada", "Foot", false}}},
      {"text on a tree node",
       trees,
       [] { return Text("http://c.org"); },
       [&] { return OverNode(m_music); },
       {{{"c.org"}, "ada", "Musique", false}}},
      {"the tree away from any node: refused",
       trees,
       [] { return Text("http://d.org"); },
       [&] { return QPoint(20, trees->height() - 6); },
       {},
       Qt::IgnoreAction},
      {"a list and a text: one batch of the list, each address once",
       lists,
       [] {
         auto data = Text("http://e.org/text");
         data->setUrls({QUrl(QStringLiteral("http://e.org/1")), QUrl(QStringLiteral("file:///tmp/x")),
                        QUrl(QStringLiteral("https://e.org/2")), QUrl(QStringLiteral("http://e.org/1")),
                        QUrl(QStringLiteral("ftp://e.org/3"))});
         return data;
       },
       [&] { return OverCategoryRow(m_foot); },
       {{{"e.org/1", "/tmp/x", "https://e.org/2"}, "ada", "Foot", false}}},
      {"a list alone: its addresses, not its text form as one more",
       lists,
       [] {
         // No text is set here, but QMimeData makes one from its URLs when asked for text. Reading
         // that too would add an address to the two expected.
         auto data = std::make_unique<QMimeData>();
         data->setUrls({QUrl(QStringLiteral("http://g.org/1")), QUrl(QStringLiteral("http://g.org/2"))});
         return data;
       },
       [&] { return OverCategoryRow(m_foot); },
       {{{"g.org/1", "g.org/2"}, "ada", "Foot", false}}},
      {"a 300-byte address arrives whole",
       lists,
       [&] { return Text(QString::fromStdString(long300)); },
       [&] { return OverCategoryRow(m_foot); },
       {{{long300.substr(7)}, "ada", "Foot", false}}},
      {"text that is no address",
       lists,
       [] { return Text("see http://f.org"); },
       [&] { return OverCategoryRow(m_foot); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    batches.clear();
    const auto data = c.data();
    const QPoint point = c.point();
    EXPECT_EQ(Over(c.pane, *data, point, false), c.effect);
    Drop(c.pane, *data, point);
    // Stops the test on a wrong count, because the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(batches.size(), c.batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
      EXPECT_EQ(batches[i].urls, c.batches[i].urls) << i;
      EXPECT_EQ(batches[i].origin, c.batches[i].origin) << i;
      EXPECT_EQ(batches[i].category, c.batches[i].category) << i;
      EXPECT_FALSE(batches[i].query) << i;
    }
  }
  EXPECT_EQ(tree.m_hDropHover, nullptr);  // the highlight goes with the drop
}

// One unusable name must not spoil the rest of the drop: of two files, the accented one is
// reported on the console and the other still arrives in a batch of its own.
TEST_F(Drops, AFileWhoseNameCannotBeAnAddressIsNamedOnTheConsole) {
  StartWith();
  BuildFixture();
  Show();
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(QString::fromUtf8("/home/ada/r\xC3\xA9sum\xC3\xA9.txt")),
                 QUrl::fromLocalFile(QStringLiteral("/home/ada/cv.txt"))});
  // Eight pixels above the pane's bottom edge, below the rows, so the drop falls on empty list
  // space.
  const QPoint empty(40, Lists().height() - 8);
  EXPECT_EQ(Over(&Lists(), *data, empty, false), Qt::MoveAction);  // a list alone is taken
  Drop(&Lists(), *data, empty);
  ASSERT_EQ(batches.size(), 1U);
  EXPECT_EQ(batches[0].urls, std::vector<std::string>{"/home/ada/cv.txt"});
  QListWidget* console = Frame().ConsoleList();
  ASSERT_GT(console->count(), 0);
  // Only the end of the line is compared, which leaves room for whatever the console puts before
  // the message.
  EXPECT_TRUE(console->item(console->count() - 1)
                  ->text()
                  .endsWith(QString::fromUtf8("Ce nom ne peut pas servir d'adresse : /home/ada/r\xC3\xA9sum\xC3\xA9.txt")))
      << console->item(console->count() - 1)->text().toStdString();
}

TEST_F(Drops, CtrlIsRefusedOverARowANodeAndTheMapButNotOverEmptyListSpace) {
  StartWith();
  BuildFixture();
  Show();
  m_app->UpdateViews(m_sport);
  Tree().expandAll();
  // The map is tested without Qt's event delivery: the target's methods are called directly, with
  // the map passed as the window, and their return values are checked.
  HitMap map(&Host());
  map.resize(200, 200);
  CItemDropTarget mapTarget(&Host());
  const auto text = Text("http://a.org");
  // Declared before the event that uses it, as a QDragEnterEvent keeps only a pointer to its mime
  // data.
  const QMimeData nothing;

  // No plain text: refused at once.
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &nothing, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Lists(), &enter);
  EXPECT_FALSE(enter.isAccepted());

  struct Case {
    const char* what;
    QWidget* pane;
    std::function<QPoint()> point;
    Qt::DropAction withCtrl;
    Qt::DropAction without;
  } cases[] = {
      {"a category row", &Lists(), [&] { return OverCategoryRow(m_foot); }, Qt::IgnoreAction, Qt::MoveAction},
      {"empty list space", &Lists(), [&] { return QPoint(40, Lists().height() - 8); }, Qt::MoveAction,
       Qt::MoveAction},
      {"a tree node", &TreePane(), [&] { return OverNode(m_sport); }, Qt::IgnoreAction, Qt::MoveAction},
      // Nothing would be filed there: refused, with Ctrl or without.
      {"empty tree space", &TreePane(), [&] { return QPoint(20, TreePane().height() - 6); }, Qt::IgnoreAction,
       Qt::IgnoreAction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both calls send a fresh enter and move, so the second answer does not depend on the first
    // having been accepted. Over a category row the pair is IgnoreAction with Ctrl, then
    // MoveAction without.
    EXPECT_EQ(Over(c.pane, *text, c.point(), true), c.withCtrl);
    EXPECT_EQ(Over(c.pane, *text, c.point(), false), c.without);
  }
  // Over a row the category is selected (and marked); over a node it is
  // the drop highlight, expanded.
  Over(&Lists(), *text, OverCategoryRow(m_foot), false);
  EXPECT_EQ(m_foot->m_bSelected, 1);
  EXPECT_TRUE(Lists().m_pListCategories->RowOf(m_foot)->isSelected());
  // No drop follows, so the highlight is still set when the next line reads it. The leave event
  // sent afterwards is what clears it.
  Over(&TreePane(), *text, OverNode(m_sport), false);
  EXPECT_EQ(CCtrlWorkspaceTree::ItemOf(Tree().m_hDropHover), m_sport);
  QDragLeaveEvent leave;
  QApplication::sendEvent(&TreePane(), &leave);
  EXPECT_EQ(Tree().m_hDropHover, nullptr);

  // The map: redrawn while dragging, Ctrl refused, the hit category the target.
  EXPECT_EQ(mapTarget.OnDragEnter(&map, text.get(), Qt::ControlModifier, {}), Qt::CopyAction);
  // The enter just before answered Ctrl with CopyAction. It is the move, which has a position,
  // that refuses it.
  EXPECT_EQ(mapTarget.OnDragOver(&map, text.get(), Qt::ControlModifier, QPoint(10, 10)), Qt::IgnoreAction);
  EXPECT_EQ(mapTarget.OnDragOver(&map, text.get(), Qt::NoModifier, QPoint(10, 10)), Qt::MoveAction);
  // The enter and the two moves together account for two redraws, and the refused move is among
  // those calls.
  EXPECT_EQ(map.m_nRedraws, 2);
  // Until here the hit was null, so the MoveAction above was given with no category under the
  // pointer. From now on any point of the map finds Musique.
  map.m_pHit = m_music;
  EXPECT_TRUE(mapTarget.OnDrop(&map, text.get(), Qt::MoveAction, QPoint(10, 10)));
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].category, "Musique");
  // The category is still hit, so the action alone makes the difference: MoveAction was filed
  // above, CopyAction is turned down.
  EXPECT_FALSE(mapTarget.OnDrop(&map, text.get(), Qt::CopyAction, QPoint(10, 10)));
}

// Checks that the highlighted row and the row that receives the drop are the same across the
// height of every row, and that below the last row there is neither a highlight nor a batch.
TEST_F(Drops, ATreeDropIsFiledOnTheRowUnderThePointerOrRefusedWithALine) {
  StartWith();
  Base().m_pRoot->m_strName = "Racine";
  CYVItem* python = Add<CYVCenterOfInterest>("Python");
  CYVItem* rust = Add<CYVCenterOfInterest>("Rust");
  m_app->m_user.m_strLogin = "ada";
  Show();
  CCtrlItemTree& tree = Tree();
  tree.expandAll();
  QWidget* pane = &TreePane();
  // The tree's rows, top to bottom: the root, then its two sons.
  std::vector<QTreeWidgetItem*> rows;
  // itemBelow() steps through visible rows only, so this walk finds the two sons because the tree
  // was expanded first.
  for (QTreeWidgetItem* node = tree.topLevelItem(0); node != nullptr; node = tree.itemBelow(node)) rows.push_back(node);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(CCtrlWorkspaceTree::ItemOf(rows[0]), Base().m_pRoot);
  // Compared as sets, so the test does not depend on which of the two sons the tree lists first.
  ASSERT_EQ((std::set<CYVItem*>{CCtrlWorkspaceTree::ItemOf(rows[1]), CCtrlWorkspaceTree::ItemOf(rows[2])}),
            (std::set<CYVItem*>{python, rust}));
  auto inPane = [&](const QPoint& inRows) { return tree.viewport()->mapTo(pane, inRows); };
  // One x serves every row, taken from the last row's label, so only the height varies between the
  // points tried.
  const int x = LabelPoint(tree, rows[2]).x();

  for (QTreeWidgetItem* row : rows) {
    const QRect rect = tree.visualItemRect(row);
    CYVItem* item = CCtrlWorkspaceTree::ItemOf(row);
    // The heights lie just inside the top edge, on both sides of the middle, and just inside the
    // bottom edge. For a row 20 pixels high starting at 0, QRect gives a centre of 9 and a bottom
    // of 19, so y is 1, 8, 10 and 18. An offset between the pane's and the rows' coordinates would
    // show up at the edges first.
    for (const int y : {rect.top() + 1, rect.center().y() - 1, rect.center().y() + 1, rect.bottom() - 1}) {
      SCOPED_TRACE(item->m_strName + " at " + std::to_string(y - rect.top()) + " of " + std::to_string(rect.height()));
      batches.clear();
      // The address carries the item's name, so each row is dropped a text of its own.
      const auto data = Text("http://" + QString::fromStdString(item->m_strName) + ".org");
      const QPoint point = inPane(QPoint(x, y));
      EXPECT_EQ(Over(pane, *data, point, false), Qt::MoveAction);
      EXPECT_EQ(tree.m_hDropHover, row);  // the mark shows the row under the pointer
      Drop(pane, *data, point);
      EXPECT_EQ(tree.m_hDropHover, nullptr);  // and goes with the drop
      ASSERT_EQ(batches.size(), 1u);
      EXPECT_EQ(batches[0].category, item->m_strName);
    }
  }

  // Below the last row: refused while dragging, so that the source is never
  // told the data moved, and a drop there files nothing and says so.
  batches.clear();
  auto files = std::make_unique<QMimeData>();
  files->setUrls({QUrl::fromLocalFile(QStringLiteral("/home/ada/a.txt")),
                  QUrl::fromLocalFile(QStringLiteral("/home/ada/b.txt"))});
  // QRect's bottom() is the last pixel still inside the row, so adding 4 lands clear of it, in
  // space that belongs to no node.
  const QPoint below = inPane(QPoint(x, tree.visualItemRect(rows[2]).bottom() + 4));
  EXPECT_EQ(Over(pane, *files, below, false), Qt::IgnoreAction);
  EXPECT_EQ(tree.m_hDropHover, nullptr);
  // Built here rather than through Drop(), because the event itself has to be looked at afterwards
  // to see that it was not accepted.
  QDropEvent drop(QPointF(below), Qt::CopyAction | Qt::MoveAction, files.get(), Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(pane, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_TRUE(batches.empty());
  EXPECT_NE(LastConsoleLine().find("D\xC3\xA9p\xC3\xB4t refus\xC3\xA9 : aucune ligne de l'arbre sous le pointeur"),
            std::string::npos)
      << LastConsoleLine();
}

// Sends the same three URLs twice to the same empty spot. Only the HTML part differs, so it alone
// decides whether the file entries are read.
TEST_F(Drops, ADragFromABrowserTakesNoLocalFileAndAFileManagersDoes) {
  StartWith();
  BuildFixture();
  Show();
  const QPoint empty(40, Lists().height() - 8);
  const QList<QUrl> urls = {QUrl(QStringLiteral("http://a.org/page")),
                            QUrl::fromLocalFile(QStringLiteral("/home/ada/.ssh/id_rsa")),
                            QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))};
  // A link dragged from a page: the page chooses what the drag carries,
  // markup included, so its file: entries are not read.
  auto fromPage = std::make_unique<QMimeData>();
  // The web address is taken and both file entries are left out, so one batch with a single
  // address is expected.
  fromPage->setUrls(urls);
  fromPage->setHtml(QStringLiteral("<a href=\"file:///etc/passwd\">x</a>"));
  EXPECT_EQ(Over(&Lists(), *fromPage, empty, false), Qt::MoveAction);
  Drop(&Lists(), *fromPage, empty);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].urls, std::vector<std::string>{"a.org/page"});
  // The last console line names /etc/passwd because that is the last of the refused entries in the
  // list.
  EXPECT_NE(LastConsoleLine().find("Fichier local non pris, le glisser vient d'une page web : file:///etc/passwd"),
            std::string::npos)
      << LastConsoleLine();
  // The same entries from a file manager, which carries no markup: read.
  batches.clear();
  auto fromFiles = std::make_unique<QMimeData>();
  fromFiles->setUrls(urls);
  EXPECT_EQ(Over(&Lists(), *fromFiles, empty, false), Qt::MoveAction);
  Drop(&Lists(), *fromFiles, empty);
  ASSERT_EQ(batches.size(), 1u);
  // Without markup all three entries arrive in the order of the list, the files as plain paths and
  // the web address without its scheme.
  EXPECT_EQ(batches[0].urls, (std::vector<std::string>{"a.org/page", "/home/ada/.ssh/id_rsa", "/etc/passwd"}));
}

}  // namespace

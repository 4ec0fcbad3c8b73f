// The tree list: its pure rules, the ownership of its rows' items through an
// import and a freeing, and its sources (favourites folder, history
// databases, a peer's answers).
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "platform/CYVRegistry.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "tests/app/fakes/FakePeerSeekControl.h"
#include "tests/support/PeerPublicAnswer.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CCtrlTreeListFavorites.h"
#include "views/CCtrlTreeListHistory.h"
#include "views/CCtrlTreeListPeer.h"
#include "views/CCtrlTreeListUrls.h"
#include "views/CTreeHit.h"
#include "views/CTreeListFrame.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <tuple>

using treelist::ScrollRequest;
using yvtest::ViewsTest;

namespace {

// Pure rules ------------------------------------------------------------------------------------

TEST(TreeListItem, ColumnTexts) {
  // The cases are built from the real separator, so they hold whichever character it is.
  const std::string sep(1, CTreeListItem::m_cSeparator);
  struct Case {
    std::string before;
    int column;
    std::string text;
    std::string after;
  };
  // Setting a column beyond the last one adds the separators in between: "a" with column 2 set
  // gets an empty column 1. Setting an existing column replaces just its text, and an empty text
  // keeps the separator, so later columns do not move.
  const std::vector<Case> cases = {
      {"a", 2, "c", "a" + sep + sep + "c"},
      {"", 1, "b", sep + "b"},
      {"a" + sep + "b" + sep + "c", 1, "X", "a" + sep + "X" + sep + "c"},
      {"a" + sep + "b", 0, "", sep + "b"},
      {"a" + sep + "b", 1, "Y", "a" + sep + "Y"},
  };
  for (const Case& c : cases) {
    CTreeListItem record;
    record.m_strColumns = c.before;
    record.SetColumnText(c.column, c.text);
    EXPECT_EQ(record.m_strColumns, c.after) << c.column << " " << c.text;
  }
  CTreeListItem record;
  record.m_strColumns = "a" + sep + sep + "c";
  EXPECT_EQ(record.GetColumnText(0), "a");
  EXPECT_EQ(record.GetColumnText(1), "");
  EXPECT_EQ(record.GetColumnText(2), "c");
  // Reading past the last column gives an empty text, not an error.
  EXPECT_EQ(record.GetColumnText(3), "");
  EXPECT_NE(record.m_crText, QGuiApplication::palette().color(QPalette::Base));
}

TEST(TreeListItem, NaturalOrder) {
  struct Case {
    const char* a;
    const char* b;
    int ascending;  // sign of the ascending comparison
  };
  // Runs of digits compare as numbers, so x9 comes before x10 and x08 after x7. At equal value the
  // one with more leading zeros comes first, as x007 before x7. The two long numbers do not fit a
  // 64-bit integer, so they cannot be compared by converting them.
  const std::vector<Case> cases = {
      {"x9", "x10", -1},  {"abc", "ABC", 0},
      {"abc", "abd", -1}, {"x007", "x7", -1},
      {"x08", "x7", 1},   {"a", "a1", -1},
      {"b1", "a2", 1},    {"n123456789012345678901234567890", "n99999999999999999999999999999", 1},
      // Case folds with the Latin-1 table, accented capitals included.
      {"\xC9" "cole", "\xE9" "cole", 0}, {"\xC9" "cole", "\xE9" "colf", -1},
      {"\xDE", "\xFE", 0},              {"\xD7", "\xF7", -1},  // the multiplication sign has no lower case
  };
  // Only the sign of the result is part of the rule, so its size is dropped before comparing.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(treelist::NaturalCompare(c.a, c.b, false)), c.ascending) << c.a << " " << c.b;
    // The descending order is the exact reverse of the ascending one, and equal names stay equal.
    EXPECT_EQ(sign(treelist::NaturalCompare(c.a, c.b, true)), -c.ascending) << c.a << " " << c.b;
  }
}

// A line moves by 6 and a page by the page width, and the result stays between 0 and limit - 1: 10
// goes to 16, 30 to 70, and both 95 plus a line and 80 plus a page stop at 99. A thumb position is
// brought to a step of 6: 6 and 7 both give 12, 98 is held at 99, and 0 remains 0 so that the
// start can be reached.
TEST(TreeListItem, ScrollSteps) {
  struct Case {
    ScrollRequest request;
    int position;
    int expected;
  };
  // Limit 100, page 40.
  const std::vector<Case> cases = {
      {ScrollRequest::LineLeft, 3, 0},  {ScrollRequest::LineRight, 95, 99}, {ScrollRequest::LineRight, 10, 16},
      {ScrollRequest::PageLeft, 30, 0}, {ScrollRequest::PageRight, 30, 70}, {ScrollRequest::PageRight, 80, 99},
      {ScrollRequest::Thumb, 0, 0},     {ScrollRequest::Thumb, 6, 12},      {ScrollRequest::Thumb, 7, 12},
      {ScrollRequest::Thumb, 98, 99},   {ScrollRequest::LeftEnd, 50, 0},    {ScrollRequest::RightEnd, 50, 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(treelist::ScrollStep(c.request, c.position, 100, 40), c.expected) << static_cast<int>(c.request);
}

// The measuring function is passed in, so the rule can be tested without a font: each character
// counts 10 units. At width 3 not even one letter has room, and the result is empty, without dots.
TEST(TreeListItem, FittingRule) {
  auto width = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
  EXPECT_EQ(treelist::FitText("abcdef", 100, width), "abcdef");
  EXPECT_EQ(treelist::FitText("abcdefghij", 60, width), "abcd...");  // 5 fit, one more goes
  EXPECT_EQ(treelist::FitText("abc", 3, width), "");
  EXPECT_EQ(treelist::FitText("", 100, width), "");
}

// Lists on the small base ------------------------------------------------------------------------

class TreeList : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    StartWith();
    BuildFixture();
    m_imported.clear();
    // The hook replaces the update that would follow an import. It copies the batch, because the
    // vector behind the pointer belongs to the caller, and keeps the remote flag of the latest
    // call.
    CCtrlTreeList::SetGoUpdate([this](std::vector<CYVItem*>* items, CYVWorkSpace*, CYVItem*, bool remote) {
      m_imported.push_back(*items);
      m_remote = remote;
    });
  }
  void TearDown() override {
    // The dialog goes while the base still exists, since the rows refer to its items. The hook is
    // static and captures this fixture, so it must not outlive the test.
    m_dialog.reset();
    CCtrlTreeList::SetGoUpdate(nullptr);
    ViewsTest::TearDown();
  }
  /// A dialog with the frame of a kind in its control 1285, mask and columns set.
  CCtrlTreeList& Make(int kind) {
    m_dialog = std::make_unique<QWidget>();
    m_dialog->resize(500, 400);
    auto* holder = new QWidget(m_dialog.get());
    // The frame looks its control up by this object name, made of ctl_ and the number passed to
    // SubclassDlgItem.
    holder->setObjectName(QStringLiteral("ctl_1285"));
    holder->setGeometry(0, 0, 500, 400);
    m_frame = new CTreeListFrame(&Host());
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(m_frame->SubclassDlgItem(1285, m_dialog.get(), kind));
    CCtrlTreeList& list = *m_frame->m_pTreeList;
    list.SetTypeMask(15);
    // The widths add up to 350, the total the first frame test expects. Column 2 holds the
    // destination, over which the chooser is placed.
    list.InsertColumn(0, "Item", 0, 150);
    list.InsertColumn(1, "Profile", 0, 100);
    list.InsertColumn(2, "Destination Category", 1, 100);
    return list;
  }
  // Direct children only, in display order; a null row stands for the top level.
  static std::vector<std::string> Labels(CCtrlTreeList& list, QTreeWidgetItem* row) {
    std::vector<std::string> labels;
    QTreeWidgetItem* holder = row != nullptr ? row : list.invisibleRootItem();
    for (int i = 0; i < holder->childCount(); ++i) labels.push_back(list.GetRowColumnText(holder->child(i), 0));
    return labels;
  }
  // Gives the first direct child with this label, or null when there is none, for instance because
  // its parent has not been expanded yet.
  static QTreeWidgetItem* Child(CCtrlTreeList& list, QTreeWidgetItem* row, const std::string& label) {
    QTreeWidgetItem* holder = row != nullptr ? row : list.invisibleRootItem();
    for (int i = 0; i < holder->childCount(); ++i)
      if (list.GetRowColumnText(holder->child(i), 0) == label) return holder->child(i);
    return nullptr;
  }
  // Counts by address without reading the item. 1 means given up exactly once, 0 still kept, and 2
  // would be a double deletion.
  int TimesDeleted(CYVItem* item) {
    return static_cast<int>(std::count(Base().m_lstDeleted.begin(), Base().m_lstDeleted.end(), item));
  }
  bool InBase(CYVItem* item) { return Base().IsKnownItem(item); }
  // The row is expanded before the tick is passed down: until then it may hold only its
  // placeholder, and the children to be ticked would not exist.
  static void Tick(CCtrlTreeList& list, QTreeWidgetItem* row) {
    row->setCheckState(0, Qt::Checked);
    list.OnExpandRow(row);
    list.CheckChildren(row, true);
  }

  std::unique_ptr<QWidget> m_dialog;
  CTreeListFrame* m_frame = nullptr;
  std::vector<std::vector<CYVItem*>> m_imported;
  bool m_remote = false;
};

TEST_F(TreeList, FrameNeedsItsControlAndAKnownKind) {
  QWidget dialog;
  CTreeListFrame lone(&Host());
  // The dialog has no child named ctl_1285, so the call fails and no tree is created.
  EXPECT_FALSE(lone.SubclassDlgItem(1285, &dialog, 4));
  EXPECT_EQ(lone.m_pTreeList, nullptr);
  auto* holder = new QWidget(&dialog);
  holder->setObjectName(QStringLiteral("ctl_1286"));
  auto* frame = new CTreeListFrame(&Host());
  // Here the control does exist; it is the kind 2 that is refused, again without leaving a tree
  // behind.
  EXPECT_FALSE(frame->SubclassDlgItem(1286, &dialog, 2));
  EXPECT_EQ(frame->m_pTreeList, nullptr);
  CCtrlTreeList& list = Make(3);
  EXPECT_EQ(list.m_nTotalWidth, 350);
  EXPECT_EQ(list.GetColumnFormat(2), 1);
  // A column that does not exist has width 0.
  EXPECT_EQ(list.GetColumnWidth(7), 0);
}

TEST_F(TreeList, ScrollBarOnlyForColumnsWiderThanTheTree) {
  CCtrlTreeList& list = Make(3);
  m_dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
  EXPECT_TRUE(m_frame->m_hScrollBar->isHidden());
  EXPECT_EQ(list.m_nHOffset, 0);
  // The holder shrinks to 200 while the first column grows to 300, so the columns take 500 in all
  // and the bar is needed.
  m_dialog->findChild<QWidget*>(QStringLiteral("ctl_1285"))->resize(200, 300);
  list.m_header->resizeSection(0, 300);
  // The sizes are read only after the pending resize and layout events have been handled.
  QApplication::processEvents();
  ASSERT_TRUE(m_frame->m_hScrollBar->isVisible());
  EXPECT_EQ(m_frame->m_hScrollBar->maximum(), list.m_nTotalWidth - list.viewport()->width());
  m_frame->m_hScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The offset is zero or negative: it is what the columns are shifted by, to the left. One step
  // of the bar is 6.
  EXPECT_EQ(list.m_nHOffset, -6);
  m_frame->m_hScrollBar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(list.m_nHOffset, -m_frame->m_hScrollBar->maximum());
  // A column narrowed while at the end: the columns still end at the client edge.
  const int total = list.m_nTotalWidth;
  // The bar stands at its end when the columns lose 50. The offset has to be brought back by as
  // much, otherwise a gap would open to the right of the last column.
  list.m_header->resizeSection(0, 250);
  QApplication::processEvents();
  EXPECT_EQ(list.m_nTotalWidth, total - 50);
  EXPECT_EQ(list.m_nHOffset, list.viewport()->width() - list.m_nTotalWidth);
}

TEST_F(TreeList, AHeaderClickSortsEveryLevelInDescendingNaturalOrder) {
  CCtrlTreeList& list = Make(3);
  for (const char* label : {"x9", "a", "x10"}) list.InsertRow(label, nullptr);
  QTreeWidgetItem* a = Child(list, nullptr, "a");
  for (const char* label : {"p2", "p10", "p1"}) list.InsertRow(label, a);
  // Emitting the signal of the header stands for the click. The rows below "a" are sorted among
  // themselves and stay under their parent.
  emit list.m_header->sectionClicked(0);
  EXPECT_EQ(Labels(list, nullptr), (std::vector<std::string>{"x10", "x9", "a"}));
  EXPECT_EQ(Labels(list, a), (std::vector<std::string>{"p10", "p2", "p1"}));
}

TEST_F(TreeList, ADoubleClickOnARowOpensAndClosesIt) {
  CCtrlTreeList& list = Make(3);
  QTreeWidgetItem* folder = list.InsertRow("dossier", nullptr);
  list.InsertRow("page", folder);
  m_dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
  auto doubleClick = [&list](const QPoint& at) {
    // A double click reaches a widget as four events: press, release, double click, release. All
    // four are sent, because the first press can already act on the row.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease})
      Mouse(list.viewport(), type, Qt::LeftButton, at);
  };
  const QPoint label = LabelPoint(list, folder);
  ASSERT_EQ(CTreeHit::At(list, label).where, CTreeHit::Label);
  ASSERT_FALSE(folder->isExpanded());
  doubleClick(label);
  EXPECT_TRUE(folder->isExpanded());
  doubleClick(label);
  EXPECT_FALSE(folder->isExpanded());
  // On its button the press opens it, and the second click of the pair
  // leaves it open.
  const QPoint button(CTreeHit::PartsOf(list, folder).item.left() - 5, label.y());
  // This check makes sure that the point five pixels left of the item really lies on the button;
  // without it the test could pass while clicking elsewhere.
  ASSERT_EQ(CTreeHit::At(list, button).where, CTreeHit::Button);
  // The row was closed by the double click before, so it is this press that opens it.
  doubleClick(button);
  EXPECT_TRUE(folder->isExpanded());
}

/// A favourites folder: shortcuts, nested folders, hidden ones.
class Favorites : public TreeList {
 protected:
  void SetUp() override {
    TreeList::SetUp();
    ASSERT_TRUE(m_folder.isValid());
    const std::string root = m_folder.path().toStdString();
    // Each file stands for one case: spaces around the equals sign with CRLF line ends, a section
    // and key in small letters, a shortcut without its section, a hidden file, an extension in
    // capitals, and a file that is no shortcut. The first three get rows, the last three do not.
    Write(root + "/News.url", "[InternetShortcut]\r\nURL = http://news.example.org/a\r\n");
    Write(root + "/Known.url", "[internetshortcut]\nurl=www.both.org\n");
    Write(root + "/Empty.url", "[Other]\nURL=http://nowhere\n");
    Write(root + "/.hidden.url", "[InternetShortcut]\nURL=http://hidden\n");
    Write(root + "/Upper.URL", "[InternetShortcut]\nURL=http://upper\n");
    Write(root + "/notes.txt", "x");
    QDir(m_folder.path()).mkpath(QStringLiteral("Sport/Deep"));
    QDir(m_folder.path()).mkpath(QStringLiteral(".private"));
    QDir(m_folder.path()).mkpath(QStringLiteral("Filed"));
    Write(root + "/Sport/Goal.url", "[InternetShortcut]\nURL=http://goal.example.org\n");
    Write(root + "/Filed/Old.url", "[InternetShortcut]\nURL=http://old.example.org\n");
    m_filed = Add<CYVCenterOfInterest>("Filed");
    // The path is what ties a category to a folder. It makes the folder Filed count as known,
    // whatever the category is called.
    m_filed->m_strPath = root + "/Filed";
    CYVRegistry().SetString("Options", "Favorites", root);
    m_both->SetURL("www.both.org");  // indexed by its address
  }
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // function returns.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  QTemporaryDir m_folder;
  CYVCenterOfInterest* m_filed = nullptr;
};

TEST_F(Favorites, ListsOneLevelAndMarksWhatIsKnown) {
  CCtrlTreeList& list = Make(4);
  list.Fill("");
  // Shortcuts come before folders, each group in alphabetical order. A hidden folder is listed
  // although a hidden shortcut is not.
  EXPECT_EQ(Labels(list, nullptr), (std::vector<std::string>{"Empty", "Known", "News", ".private", "Filed", "Sport"}));
  QTreeWidgetItem* news = Child(list, nullptr, "News");
  auto* doc = static_cast<CYVDocument*>(list.GetRowItem(news));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_strURL, "news.example.org/a");
  EXPECT_EQ(doc->m_strComment, m_folder.path().toStdString() + "/News.url");
  // A shortcut without an address still gets a row and a document, whose address is empty.
  EXPECT_EQ(static_cast<CYVDocument*>(list.GetRowItem(Child(list, nullptr, "Empty")))->m_strURL, "");
  EXPECT_TRUE(list.IsImported(Child(list, nullptr, "Known")));
  QTreeWidgetItem* filed = Child(list, nullptr, "Filed");
  EXPECT_TRUE(list.IsImported(filed));
  // A known folder's row carries no item of its own: the category belongs to the base, and the
  // list must neither import nor free it.
  EXPECT_EQ(list.GetRowItem(filed), nullptr);
  QTreeWidgetItem* sport = Child(list, nullptr, "Sport");
  // The single "..." row stands for contents not read yet. Expanding the folder replaces it, and
  // expanding once more must not add the rows a second time.
  EXPECT_EQ(Labels(list, sport), (std::vector<std::string>{"..."}));
  list.OnExpandRow(sport);
  EXPECT_EQ(Labels(list, sport), (std::vector<std::string>{"Goal", "Deep"}));
  list.OnExpandRow(sport);  // listed once
  EXPECT_EQ(Labels(list, sport), (std::vector<std::string>{"Goal", "Deep"}));
}

TEST_F(Favorites, ImportOwnsEveryItemOnce) {
  CCtrlTreeList& list = Make(4);
  list.Fill("");
  QTreeWidgetItem* sport = Child(list, nullptr, "Sport");
  QTreeWidgetItem* filed = Child(list, nullptr, "Filed");
  // The category of a folder exists as soon as its row does, but it enters the base only through
  // an import.
  auto* sportCategory = list.GetRowItem(sport);
  Tick(list, sport);
  // Filed is expanded but not ticked; only the document in it is. Its import must therefore go
  // under the category already in the base.
  list.OnExpandRow(filed);
  Tick(list, Child(list, filed, "Old"));
  CYVItem* goal = list.GetRowItem(Child(list, sport, "Goal"));
  CYVItem* deep = list.GetRowItem(Child(list, sport, "Deep"));
  CYVItem* old = list.GetRowItem(Child(list, filed, "Old"));
  // The destination of the document is the category of its folder's row, although that category is
  // not in the base yet. This is why the import has to add parents first.
  EXPECT_EQ(goal->m_pBestCI, sportCategory);
  // Ticking lists the sub-folders too (Deep is empty).
  EXPECT_TRUE(Labels(list, Child(list, sport, "Deep")).empty());
  CYVItem* news = list.GetRowItem(Child(list, nullptr, "News"));
  CYVItem* empty = list.GetRowItem(Child(list, nullptr, "Empty"));
  Child(list, nullptr, "Empty")->setCheckState(0, Qt::Checked);
  // Ticked but without a destination: the import leaves it out, so the list keeps it and must free
  // it later.
  empty->m_pBestCI = nullptr;  // refused by the import
  EXPECT_TRUE(list.ImportCheckedItems());
  // Parents first, and their documents under them; the known folder's
  // document under the known category.
  EXPECT_TRUE(InBase(sportCategory));
  EXPECT_EQ(goal->m_lstParents, (std::vector<CYVItem*>{sportCategory}));
  EXPECT_EQ(deep->m_lstParents, (std::vector<CYVItem*>{sportCategory}));
  EXPECT_EQ(old->m_lstParents, (std::vector<CYVItem*>{m_filed}));
  ASSERT_EQ(m_imported.size(), 1U);
  // Filed stands above Sport, hence the document in it comes first, followed by the category of
  // Sport and its contents.
  EXPECT_EQ(m_imported[0], (std::vector<CYVItem*>{old, sportCategory, goal, deep}));  // rows in order
  EXPECT_FALSE(InBase(empty));
  // Emptying the list frees only what it still owns: the document never ticked and the refused
  // one, once each. Imported items now belong to the base, and deleting them here as well would
  // destroy them under it.
  list.DeleteAllItems();
  EXPECT_EQ(TimesDeleted(news), 1);
  EXPECT_EQ(TimesDeleted(empty), 1);
  for (CYVItem* item : {sportCategory, goal, deep, old}) EXPECT_EQ(TimesDeleted(item), 0);
  EXPECT_EQ(TimesDeleted(m_filed), 0);
  EXPECT_EQ(TimesDeleted(list.m_pHiddenRoot), 0);
}

TEST_F(Favorites, NothingTickedStartsNoBatch) {
  CCtrlTreeList& list = Make(4);
  list.Fill("");
  // Without a tick the import reports false and the update hook is not called, not even with an
  // empty batch.
  EXPECT_FALSE(list.ImportCheckedItems());
  EXPECT_TRUE(m_imported.empty());
}

TEST_F(Favorites, MissingFolderOfTheSetting) {
  // The recorder is in place before the list is filled, so that the message about the missing
  // folder is caught.
  yvtest::BoxRecorder boxes;
  CYVRegistry().SetString("Options", "Favorites", "$HOME/no-such-folder");
  // Both spellings are expanded, with braces and without, also when a variable directly follows
  // other text.
  EXPECT_EQ(CCtrlTreeListFavorites::ExpandVariables("${HOME}/x$HOME"),
            std::string(getenv("HOME")) + "/x" + getenv("HOME"));
  CCtrlTreeList& list = Make(4);
  list.Fill("");
  EXPECT_EQ(list.topLevelItemCount(), 0);
  const auto shown = boxes.Boxes();
  // Other boxes may have been recorded as well, so the expected one is searched for and not taken
  // by position.
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [](const yvtest::RecordedBox& box) { return box.text == "Favorites folder not found\n"; }));
}

// History -----------------------------------------------------------------------------------------

class History : public TreeList {
 protected:
  // A local time in March 2026; tm_mon counts from 0, so 2 is March. With tm_isdst at -1 mktime
  // works out summer time itself. As the list groups by local day too, the expected labels hold in
  // any time zone.
  std::time_t At(int day, int hour) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_isdst = -1;
    return std::mktime(&local);
  }
  /// A places.sqlite made from SQL text.
  std::string Places(const std::vector<std::tuple<int, std::string, std::string, std::time_t>>& visits) {
    const std::string path = m_folder.path().toStdString() + "/places.sqlite";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT);"
        "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, place_id INTEGER, visit_date INTEGER);";
    std::set<int> places;
    for (const auto& [id, url, title, when] : visits) {
      // A page visited several times has one row in moz_places, whose id is a primary key, and one
      // row in moz_historyvisits for each visit.
      if (places.insert(id).second)
        sql += "INSERT INTO moz_places VALUES(" + std::to_string(id) + ",'" + url + "','" + title + "');";
      // The visit time is stored in microseconds, seconds times 1000000. The texts are pasted into
      // the SQL as they are, so a title or address given here must not contain a single quote.
      sql += "INSERT INTO moz_historyvisits(place_id, visit_date) VALUES(" + std::to_string(id) + "," +
             std::to_string(static_cast<long long>(when) * 1000000) + ");";
    }
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the path is handed out, so that the reader opens a finished database.
    sqlite3_close(db);
    return path;
  }
  QTemporaryDir m_folder;
};

TEST_F(History, DaysSitesAndKnownPages) {
  CYVCenterOfInterest* site = Add<CYVCenterOfInterest>("site");
  // For the history a category is tied to a site by the host name in its path.
  site->m_strPath = "known.org";
  const std::string places = Places({
      {1, "http://a.org/p", "Caf\xC3\xA9", At(3, 10)},
      {1, "http://a.org/p", "Caf\xC3\xA9", At(4, 10)},
      {2, "https://b.org/", "B", At(4, 11)},
      {3, "file:///etc/passwd", "F", At(4, 12)},
      {4, "ftp://c.org/", "C", At(4, 13)},
      {5, "httpnoslash/x", "N", At(4, 14)},
      {6, "http://known.org/x", "K", At(4, 15)},
  });
  const auto entries = CCtrlTreeListHistory::ReadFirefox(places);
  // Reading filters nothing: all seven visits come back, the file and ftp addresses included. It
  // is FillEntries that leaves those two out, as the site rows below show.
  EXPECT_EQ(entries.size(), 7U);
  EXPECT_EQ(entries.front().strUrl, "http://known.org/x");  // newest first
  auto& list = static_cast<CCtrlTreeListHistory&>(Make(5));
  list.FillEntries(entries);
  // One row for each local day, newest first, written day/month/year without leading zeros. The
  // page visited on both days appears under each.
  EXPECT_EQ(Labels(list, nullptr), (std::vector<std::string>{"4/3/2026", "3/3/2026"}));
  QTreeWidgetItem* day4 = Child(list, nullptr, "4/3/2026");
  // Within a day the sites follow the latest visit: 15, 14, 11 and 10 o'clock. Whatever begins
  // with http counts as a page, even without the slashes.
  EXPECT_EQ(Labels(list, day4), (std::vector<std::string>{"known.org", "httpnoslash", "b.org", "a.org"}));
  // The database holds UTF-8 and the rows hold Latin-1, so the two bytes C3 A9 become the single
  // byte E9.
  EXPECT_EQ(Labels(list, Child(list, day4, "a.org")), (std::vector<std::string>{"Caf\xE9 (http://a.org/p)"}));
  QTreeWidgetItem* known = Child(list, day4, "known.org");
  EXPECT_TRUE(list.IsImported(known));
  CYVItem* page = list.GetRowItem(known->child(0));
  // The page takes the known site's category as its destination, so ticking the page alone is
  // enough to file it there.
  EXPECT_EQ(page->m_pBestCI, site);
  known->child(0)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(list.ImportCheckedItems());
  EXPECT_EQ(page->m_lstParents, (std::vector<CYVItem*>{site}));
}

TEST_F(History, ChromiumVisitsByLocalDayInAHalfHourZone) {
  // Chromium counts microseconds since 1601. 18:20 and 18:40 UTC on
  // 2026-03-04 are 23:50 on the 4th and 00:10 on the 5th in Kolkata (+5:30).
  const char* zone = std::getenv("TZ");
  // The value is copied, since the pointer from getenv need not stay valid once setenv changes the
  // variable.
  const std::string saved = zone != nullptr ? zone : "";
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // Both instants are 4 March in UTC. With an offset of a whole 5 hours both would still be on the
  // 4th, with 6 both on the 5th, so only the exact half hour puts them on different days.
  const std::time_t before = 1772648400;  // 2026-03-04 18:20:00 UTC
  const std::time_t after = before + 20 * 60;
  // 11644473600 is the number of seconds from 1601 to 1970. For the first visit the sum is
  // 13417122000 seconds, which is then turned into microseconds.
  auto chromium = [](std::time_t t) { return std::to_string((static_cast<long long>(t) + 11644473600LL) * 1000000); };
  const std::string path = m_folder.path().toStdString() + "/History";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string sql =
      "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT);"
      "CREATE TABLE visits(id INTEGER PRIMARY KEY, url INTEGER, visit_time INTEGER);"
      "INSERT INTO urls VALUES(1, 'https://a.org/p', 'Caf\xC3\xA9'), (2, 'http://b.org/', NULL);"
      "INSERT INTO visits(url, visit_time) VALUES(1, " + chromium(before) + "), (1, " + chromium(after) + "), (2, " +
      chromium(before) + ");";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const auto entries = CCtrlTreeListHistory::ReadChromium(path);
  auto& list = static_cast<CCtrlTreeListHistory&>(Make(5));
  list.FillEntries(entries);
  // The zone is put back before the assertions below, which may leave the test early. The labels
  // were already made while it was set. A zone that was not set is removed again, because an empty
  // TZ is not the same as none.
  if (zone != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_EQ(entries[0].strUrl, "https://a.org/p");
  EXPECT_EQ(entries[0].strTitle, "Caf\xE9");
  EXPECT_EQ(entries[0].tLastVisited, after);
  // The other two visits share one time, so their order is not fixed and only the time of the last
  // entry is checked.
  EXPECT_EQ(entries[2].tLastVisited, before);
  EXPECT_EQ(Labels(list, nullptr), (std::vector<std::string>{"5/3/2026", "4/3/2026"}));
  // A title of NULL is read as an empty text, so the label begins with the space before the
  // bracket.
  EXPECT_EQ(Labels(list, Child(list, Child(list, nullptr, "4/3/2026"), "b.org")),
            std::vector<std::string>{" (http://b.org/)"});
}

TEST_F(History, UnreadableHistoryIsEmpty) {
  // A missing database and a file that is no database both give an empty history, without an error
  // for the caller.
  EXPECT_TRUE(CCtrlTreeListHistory::ReadFirefox("/nonexistent/places.sqlite").empty());
  const std::string bad = m_folder.path().toStdString() + "/places.sqlite";
  std::ofstream(bad) << "not a database";
  EXPECT_TRUE(CCtrlTreeListHistory::ReadFirefox(bad).empty());
  // The unreadable file belongs to the user and must still be there after the attempt.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(bad)));
}

TEST_F(History, HostsAndIcons) {
  EXPECT_EQ(CCtrlTreeListHistory::HostOf("http://a.org/b"), "a.org");
  // Without "://" nothing is cut off in front, and the host is everything up to the first slash.
  EXPECT_EQ(CCtrlTreeListHistory::HostOf("httpa.org/b"), "httpa.org");
  CSysImageList images;
  const int shortcut = GetUrlIconIndex(images, "http://a.org/page");
  // The icon depends only on the extension, so any name ending in .pdf gives the same index.
  EXPECT_EQ(GetUrlIconIndex(images, "http://a.org/doc.pdf"), images.IndexOfFileName(QStringLiteral("x.pdf")));
  // The .org of an address without a path is part of the host and must not be taken for an
  // extension.
  EXPECT_EQ(GetUrlIconIndex(images, "http://a.org"), shortcut);
  EXPECT_EQ(GetUrlIconIndex(images, "c:\\\\a\\doc.pdf"), images.IndexOfFileName(QStringLiteral("x.pdf")));
  // If the two icons were the same, the comparisons above would prove nothing.
  EXPECT_NE(shortcut, images.IndexOfFileName(QStringLiteral("x.pdf")));
}

// A peer's answers --------------------------------------------------------------------------------

class PeerList : public TreeList {
 protected:
  // Each son is given as identifier, type, a number and name. A category whose number is 1 gets a
  // "..." row to expand, one with 0 does not; a contact gets it even with 0.
  static CPeerPublicMessage2 Answer(std::uint32_t sender, std::uint32_t category,
                                    const std::vector<std::tuple<std::uint32_t, int, int, std::string>>& sons) {
    return PeerPublicAnswer(sender, category, sons);
  }
};

TEST_F(PeerList, AnswersPlaceholdersAndForwarding) {
  auto& list = static_cast<CCtrlTreeListPeer&>(Make(1));
  EXPECT_TRUE(list.m_bRemote);
  // A contact for category 3 of user 7 is already in the base. This pair of identifiers, not the
  // name, is what marks the row with identifier 3 as imported.
  auto* subscribed = new CYVContact(&Base());
  subscribed->m_strName = "Sub";
  subscribed->m_nUID = 7;
  subscribed->m_nCIID = 3;
  Base().AddItem(subscribed);
  Base().m_pRoot->SonAttach(subscribed, false);
  // An answer for category 0 fills the top level. The son of type 99 is of no known type and gets
  // no row.
  list.OnCategoryDetails(Answer(7, 0,
                                {{1, YVITEM_CATEGORY, 1, "Jazz"},
                                 {2, YVITEM_CATEGORY, 0, "Rock"},
                                 {3, YVITEM_CATEGORY, 0, "Subscribed"},
                                 {4, YVITEM_CONTACT, 0, "Carol"},
                                 {5, 99, 0, "Odd"}}));
  EXPECT_EQ(Labels(list, nullptr), (std::vector<std::string>{"Jazz", "Rock", "Subscribed", "Carol"}));
  EXPECT_EQ(Labels(list, Child(list, nullptr, "Jazz")), (std::vector<std::string>{"..."}));
  EXPECT_EQ(Labels(list, Child(list, nullptr, "Carol")), (std::vector<std::string>{"..."}));
  EXPECT_TRUE(Labels(list, Child(list, nullptr, "Rock")).empty());
  EXPECT_TRUE(list.IsImported(Child(list, nullptr, "Subscribed")));
  // A son arrives: the placeholder goes.
  list.OnCategoryDetails(Answer(7, 1, {{10, YVITEM_DOCUMENT, 0, "Blue"}}));
  EXPECT_EQ(Labels(list, Child(list, nullptr, "Jazz")), (std::vector<std::string>{"Blue"}));
  // Forwarded: the row asked through user 7 belongs to user 8's category 40.
  CPeerPublicMessage2 forwarded = Answer(8, 40, {{41, YVITEM_DOCUMENT, 0, "Far"}});
  // The passing pair says through whom the question was asked: user 7 and item 2, the row of Rock.
  // The sender and category of the answer name the real owner, and the row's item takes them over
  // as its origin.
  forwarded.m_nPassingUID = 7;
  forwarded.m_nPassingItemID = 2;
  list.OnCategoryDetails(forwarded);
  CYVItem* rock = list.GetRowItem(Child(list, nullptr, "Rock"));
  EXPECT_EQ(rock->m_nOriginUID, 8U);
  EXPECT_EQ(rock->m_nOriginID, 40U);
  EXPECT_EQ(Labels(list, Child(list, nullptr, "Rock")), (std::vector<std::string>{"Far"}));
  CPeerPublicMessage2 stray = Answer(9, 50, {{51, YVITEM_DOCUMENT, 0, "Stray"}});
  // No row has this passing pair, so the answer is dropped. It must not end up at the top level
  // instead.
  stray.m_nPassingUID = 70;
  stray.m_nPassingItemID = 70;
  list.OnCategoryDetails(stray);
  EXPECT_EQ(list.FindRowByName("Stray", nullptr, true), nullptr);
}

TEST_F(PeerList, SubscribeMakesOneContactPerTickedCategory) {
  auto& list = static_cast<CCtrlTreeListPeer&>(Make(1));
  // In this mode a ticked category is not imported itself; a contact pointing to it is created and
  // goes into the batch.
  list.m_bSubscribe = true;
  list.SetTypeMask(2);
  list.OnCategoryDetails(Answer(7, 0, {{1, YVITEM_CATEGORY, 1, "Jazz"}, {2, YVITEM_CATEGORY, 0, "Rock"}}));
  QTreeWidgetItem* jazz = Child(list, nullptr, "Jazz");
  CYVItem* jazzCategory = list.GetRowItem(jazz);
  Tick(list, jazz);
  // The placeholder is neither ticked nor imported.
  EXPECT_EQ(jazz->child(0)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(list.ImportCheckedItems());  // a contact entered the base
  ASSERT_EQ(m_imported.size(), 1U);
  EXPECT_TRUE(m_remote);
  ASSERT_EQ(m_imported[0].size(), 1U);
  // The contact is a new item: it takes its name from the row and its identifiers, 7 and 1, from
  // the category. The category stays out of the base and remains the property of the list.
  auto* contact = static_cast<CYVContact*>(m_imported[0][0]);
  EXPECT_EQ(contact->m_nType, YVITEM_CONTACT);
  EXPECT_EQ(contact->m_strName, "Jazz");
  EXPECT_EQ(contact->m_bOnline, 1);
  EXPECT_EQ(Base().FindContactOfUIDandCIID(7, 1), contact);
  EXPECT_FALSE(InBase(jazzCategory));
  EXPECT_TRUE(list.IsImported(jazz));
  // The row was marked as imported the first time, so no second batch is started even though it is
  // still ticked.
  list.ImportCheckedItems();  // a second press imports nothing twice
  EXPECT_EQ(m_imported.size(), 1U);
  list.DeleteAllItems();
  // The category was never handed over, so the list frees it, once. The hidden root is its own and
  // never passes through the base.
  EXPECT_EQ(TimesDeleted(jazzCategory), 1);
  EXPECT_EQ(TimesDeleted(list.m_pHiddenRoot), 0);
  EXPECT_FALSE(InBase(list.m_pHiddenRoot));
}

}  // namespace

namespace {

TEST_F(PeerList, DetailsReachARowItemOnlyWhileItsRowLives) {
  auto& list = static_cast<CCtrlTreeListPeer&>(Make(1));
  // The log already holds earlier calls; only what follows this position was caused by the answer
  // below.
  const std::size_t before = m_plugins->Log().size();
  list.OnCategoryDetails(Answer(7, 0, {{1, YVITEM_DOCUMENT, 0, "Blue"}, {2, YVITEM_DOCUMENT, 0, "Red"}}));
  ASSERT_TRUE(FakeIdle());
  std::vector<std::uint32_t> refs;
  const std::vector<std::string> log = m_plugins->Log();
  for (std::size_t i = before; i < log.size(); ++i) {
    const std::string& line = log[i];
    // Searching from position 0 only tests whether the line begins with the call's name. The
    // reference is the second argument, after the first comma.
    if (line.rfind("YVPeerSeek fGetItem(", 0) != 0) continue;
    const auto comma = line.find(", ");
    refs.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(comma + 2))));
  }
  ASSERT_EQ(refs.size(), 2U);
  // The top bit tells a reference to a row's item from an identifier, so an answer for the one
  // cannot be applied to the other.
  for (std::uint32_t ref : refs) EXPECT_NE(ref & 0x80000000U, 0U);  // never an identifier
  CYVItem* blue = list.GetRowItem(Child(list, nullptr, "Blue"));
  auto deliver = Fake<yvfake_DeliverItem_t>("yvfake_DeliverItem");
  // The answer goes to the frame's handle and not to the list; the reference in it is what leads
  // to the row's item.
  auto answer = [&](std::uint32_t ref, std::uint32_t sender, const std::string& name) {
    CPeerItemMessage record;
    record.m_hReplyWnd = Frame().Handle();
    record.m_nItemRef = ref;
    record.m_strName = name;
    record.m_strURL = "www.example.org/blue";
    record.m_nSenderUID = sender;
    deliver(Frame().Handle(), &record, true);
    ASSERT_TRUE(FakeIdle());
  };
  // Cleared first, to show below that an answer to an item still outside the base does not count
  // as a change of the base.
  Base().m_bModified = false;
  // Blue came from user 7, so an answer from user 8 is ignored even though its reference is right.
  answer(refs[0], 8, "Other owner");
  EXPECT_EQ(blue->m_strName, "Blue");
  answer(refs[0], 7, "Bleu");
  EXPECT_EQ(blue->m_strName, "Bleu");
  EXPECT_EQ(static_cast<CYVDocument*>(blue)->m_strURL, "www.example.org/blue");
  EXPECT_FALSE(Base().m_bModified);
  // Red's row is freed: its answer reaches nothing.
  list.DeleteRow(Child(list, nullptr, "Red"));
  answer(refs[1], 7, "Rouge");
  EXPECT_EQ(list.FindRowByName("Rouge", nullptr, true), nullptr);
}

}  // namespace

namespace {

TEST_F(Favorites, BrowserBookmarksOneLevelAtATime) {
  const std::string home = Home();
  QDir(QString::fromStdString(home)).mkpath(QStringLiteral(".mozilla/firefox/abc.default"));
  // The profile path is relative to the folder of profiles.ini, so it leads to the abc.default
  // made above.
  std::ofstream(home + "/.mozilla/firefox/profiles.ini")
      << "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\nDefault=1\n";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((home + "/.mozilla/firefox/abc.default/places.sqlite").c_str(), &db), SQLITE_OK);
  // In moz_bookmarks type 2 is a folder and type 1 a page, whose fk points into moz_places. Folder
  // 1 is the root, menu lies in it, Travail in menu, and Profond in Travail, so the last is
  // reached only after three expansions.
  const char* sql =
      "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT, title TEXT);"
      "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER, position INTEGER,"
      " title TEXT);"
      "INSERT INTO moz_places VALUES(1, 'https://fx.example.org/', 'x'), (2, 'http://deep.example.org/', 'y');"
      "INSERT INTO moz_bookmarks VALUES(1, 2, NULL, 0, 0, ''), (2, 2, NULL, 1, 0, 'menu'),"
      " (3, 1, 1, 2, 0, 'Fx page'), (4, 2, NULL, 2, 1, 'Travail'), (5, 1, 2, 4, 0, 'Profond');";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  QDir(QString::fromStdString(home)).mkpath(QStringLiteral(".config/chromium/Default"));
  std::ofstream(home + "/.config/chromium/Default/Bookmarks")
      << R"({"roots": {"bookmark_bar": {"name": "Barre", "type": "folder", "children": [
           {"type": "url", "name": "Chr\u00f4me", "url": "https://chr.example.org/"}]}}})";
  auto* filed = Add<CYVCenterOfInterest>("Travail connu");
  // A bookmark folder has no path on disk, so this prefix followed by the folder names takes its
  // place. The category's own name differs on purpose from the folder's: only the path counts.
  filed->m_strPath = "firefox-bookmarks:menu/Travail";

  CCtrlTreeList& list = Make(4);
  list.Fill("");
  const std::vector<std::string> top = Labels(list, nullptr);
  ASSERT_GE(top.size(), 2U);
  // The rows of the favourites folder come first, so the browsers are looked for at the end.
  EXPECT_EQ(std::vector<std::string>(top.end() - 2, top.end()), (std::vector<std::string>{"Firefox", "Chromium"}));
  QTreeWidgetItem* firefox = Child(list, nullptr, "Firefox");
  EXPECT_EQ(Labels(list, firefox), (std::vector<std::string>{"..."}));
  list.OnExpandRow(firefox);
  QTreeWidgetItem* menu = Child(list, firefox, "menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(static_cast<CYVCenterOfInterest*>(list.GetRowItem(menu))->m_strPath, "firefox-bookmarks:menu");
  list.OnExpandRow(menu);
  EXPECT_EQ(Labels(list, menu), (std::vector<std::string>{"Fx page", "Travail"}));
  QTreeWidgetItem* work = Child(list, menu, "Travail");
  EXPECT_TRUE(list.IsImported(work));
  list.OnExpandRow(work);
  QTreeWidgetItem* deep = Child(list, work, "Profond");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(list.GetRowItem(deep)->m_pBestCI, filed);  // the known folder's documents go there
  QTreeWidgetItem* chromium = Child(list, nullptr, "Chromium");
  list.OnExpandRow(chromium);
  QTreeWidgetItem* bar = Child(list, chromium, "Barre");
  list.OnExpandRow(bar);
  EXPECT_EQ(Labels(list, bar), (std::vector<std::string>{"Chr\xF4me"}));
}

}  // namespace

namespace {

TEST_F(TreeList, TheChooserEditsTheSelectedRowsDestination) {
  CCtrlTreeList& list = Make(3);
  m_dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
  auto* document = new CYVDocument(&Base());
  document->m_strName = "page";
  QTreeWidgetItem* row = list.InsertRow("page", nullptr);
  list.SetRowItem(row, document);
  // Making the row current is what shows the chooser, placed over the destination column of that
  // row.
  list.setCurrentItem(row);
  ASSERT_TRUE(list.m_combo->isVisible());
  EXPECT_EQ(list.m_combo->geometry().left(), list.header()->sectionViewportPosition(2));
  EXPECT_EQ(list.m_combo->m_pItem, document);
  list.m_combo->OnChoose(m_music);
  // The choice is written into the row's item at once; there is no separate step to confirm it.
  EXPECT_EQ(document->m_pBestCI, m_music);
  Grab(m_dialog.get(), "tree_list_chooser");
  list.verticalScrollBar()->setValue(1);
  list.SetImported(row, true);
  list.setCurrentItem(nullptr);
  // With no current row there is no item to edit, so the chooser disappears.
  EXPECT_FALSE(list.m_combo->isVisible());
}

TEST_F(TreeList, ADeletedDestinationFallsBackToTheRoot) {
  CCtrlTreeList& list = Make(3);
  m_dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
  // This category is the destination of a row whose document is not in the base, so the base
  // cannot clear that pointer by going over its own items.
  auto* gone = Add<CYVCenterOfInterest>("Gone");
  auto* document = new CYVDocument(&Base());
  document->m_pBestCI = gone;
  QTreeWidgetItem* row = list.InsertRow("page", nullptr);
  list.SetRowItem(row, document);
  row->setCheckState(0, Qt::Checked);
  Base().DeleteItem(gone, 0);
  Base().UpdateCIProfile();  // destroyed while the row still names it
  // Painting reads the destination to show it in its column. It runs before the import, so both
  // are tried with a pointer to a destroyed category.
  list.viewport()->repaint();
  EXPECT_TRUE(list.ImportCheckedItems());
  // The document is not lost with its destination: it is filed under the root of the base.
  EXPECT_EQ(document->m_lstParents, (std::vector<CYVItem*>{Base().m_pRoot}));
}

}  // namespace

namespace {

TEST_F(PeerList, FillFromAContactAsksItsUserForItsCategory) {
  auto& list = static_cast<CCtrlTreeListPeer&>(Make(1));
  // A row from an earlier answer, to show that filling empties the list before the new answer
  // arrives.
  list.OnCategoryDetails(Answer(7, 0, {{1, YVITEM_CATEGORY, 0, "Old"}}));
  m_alice->m_nCIID = 33;
  const std::size_t before = m_plugins->Log().size();
  // Filling only sends the question. The rows come later through OnCategoryDetails, hence the
  // empty list below.
  list.Fill(m_alice);
  ASSERT_TRUE(FakeIdle());
  EXPECT_EQ(list.topLevelItemCount(), 0);
  const std::vector<std::string> log = m_plugins->Log();
  ASSERT_GT(log.size(), before);
  const std::string handle = std::to_string(list.Handle());
  // The handle passed is the list's own, so that the answer finds its way back to it, and 33 is
  // the category set on the contact above. Only the start of the logged line is compared.
  EXPECT_EQ(log.back().rfind("YVPeerSeek fGetPublicCIEx(" + handle + ", 11, 42, 33, 15)", 0), 0U) << log.back();
}

}  // namespace

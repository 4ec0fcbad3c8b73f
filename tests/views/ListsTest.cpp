// The item lists: their rows, the stored and the shown counts, the sorts,
// the name order, the selection kept with the items' marks, the context
// menus' greying, the double clicks, the chooser's place, the profile bar,
// and the score list's bars.
#include "canvas/cGDIGraphicCore.h"
#include "platform/Messages.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CCtrlItemListContact.h"
#include "views/CCtrlItemListDocument.h"
#include "views/CCtrlItemListQuery.h"
#include "views/CCtrlScoreList.h"
#include "views/CListMenu.h"
#include "views/CNameOrder.h"
#include "views/CWndInfoMap.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <atomic>

using yvtest::MenuEntry;
using yvtest::PluginSet;
using yvtest::PumpUntil;
using yvtest::ViewsTest;

namespace {

// Starts a test application, drives the four item lists with simulated mouse and key input, and
// checks the result in rows, item marks, recorded commands and screen pixels. A test first calls
// StartShown or StartWith; the accessors reach the lists through the running application, so they
// can be used just after that. A selection lives twice, as a selected row and as the item's
// m_bSelected, and many checks compare the two sides. For context menus, the answer is set with
// AnswerMenu before the right press that opens the menu, and the entries are then read from
// m_lastMenu.
class Lists : public ViewsTest {
 protected:
  // Both list flags are set before BuildFixture and ShowItemList run. The window is made large
  // because later tests click in cells and read pixels from them. The default plug-in is the peer
  // one; passing another set, or an empty one, changes which columns and controls appear.
  void StartShown(const std::vector<std::string>& fakes = {"full/libYVPeerSeek.so"}) {
    StartWith(fakes);
    m_app->m_bListDoc = true;
    m_app->m_bListQry = true;
    BuildFixture();
    Frame().ShowItemList(0, false);
    Show(1200, 900);
  }
  // The base class's Lists() has to be qualified here: inside this class the bare name Lists means
  // the class itself and hides the inherited method.
  CCtrlItemListCategory& Categories() { return *ViewsTest::Lists().m_pListCategories; }
  CCtrlItemListDocument& Documents() { return *ViewsTest::Lists().m_pListDocuments; }
  CCtrlItemListContact& Contacts() { return *ViewsTest::Lists().m_pListContacts; }
  CCtrlItemListQuery& Queries() { return *ViewsTest::Lists().m_pListQueries; }
  /// The entries greyed in the next context menu of the list.
  std::set<UINT> Greyed(CCtrlItemList& list) {
    // The answer must be in place before the press, since the press opens the menu. 0 is none of
    // the command ids used in these tests, so looking at the menu runs no command.
    AnswerMenu(0);
    Mouse(list.viewport(), QEvent::MouseButtonPress, Qt::RightButton, QPoint(5, 5));
    std::set<UINT> greyed;
    for (const MenuEntry& e : m_lastMenu)
      if (!e.enabled) greyed.insert(e.id);
    return greyed;
  }
  // Reads the integer of the stored cell text, row by row from the top, so it shows both the order
  // and the values that a sort worked on. The count painted in the cell may differ.
  static std::vector<int> Column(const CCtrlItemList& list, int column) {
    std::vector<int> values;
    for (int i = 0; i < list.RowCount(); ++i) values.push_back(list.GetItemInt(i, column));
    return values;
  }
};

/// A drawing core that counts the map's pictures.
class CountingCore : public cGDIGraphicCore {
 public:
  // The counter is static because the map gets its core through a factory and the test holds no
  // pointer to it. Whoever counts must reset it first.
  static int& Shown() {
    static int shown = 0;
    return shown;
  }
  // Counts, then passes the call on, so the map still gets its real picture.
  void copyToScreen(cSurface* surface) override {
    ++Shown();
    cGDIGraphicCore::copyToScreen(surface);
  }
};

TEST_F(Lists, ARowClickAndTheListsDeselectionEachRedrawTheMapOnce) {
  StartShown();
  // The factory is set before InitMap so that the map is set up with the counting core.
  CWndInfoMap::SetCoreFactory([] { return new CountingCore(); });
  CWndInfoMap& map = *Frame().GetInfoMap();
  map.InitMap();
  // The condition is never true, so this just lets events run for the given time; redraws left
  // over from the start are done before the counting begins.
  PumpUntil([] { return false; }, 50);
  struct Case {
    const char* what;
    std::function<void()> action;
  } cases[] = {
      {"the four lists deselected", [&] { ViewsTest::Lists().DeselectAll(); }},
      {"a press on a row",
       [&] { Mouse(Documents().viewport(), QEvent::MouseButtonPress, Qt::LeftButton, CellPoint(Documents(), m_match, 1)); }},
      {"its release, before the zoom's first step",
       [&] { Mouse(Documents().viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, CellPoint(Documents(), m_match, 1)); }},
      {"a press below the rows",
       [&] { Mouse(Categories().viewport(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, Categories().viewport()->height() - 3)); }},
  };
  // One number per case, in the same order. The cases build on each other: the release belongs to
  // the press before it and adds no redraw, and the last press removes the mark that the row press
  // set on Match.
  const int redraws[] = {1, 1, 0, 1};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].what);
    CountingCore::Shown() = 0;
    cases[c].action();
    // Asking for the picture makes a pending redraw happen now. Without it the count could be read
    // before the drawing and stay at 0.
    map.FrontImage();  // the picture asked for, drawn
    EXPECT_EQ(CountingCore::Shown(), redraws[c]);
  }
  EXPECT_EQ(m_match->m_bSelected, 0) << "the press below the rows deselected it";
  // The row click started a zoom; it has to end before the factory is taken back.
  PumpUntil([&] { return !map.IsAnimating(); }, 10000);
  // The factory is set on the class, not on this window, so it would otherwise stay in force for
  // the tests that follow.
  CWndInfoMap::SetCoreFactory(nullptr);
}

TEST_F(Lists, EachListHoldsItsTypeBelowTheCurrentItemOncePerItem) {
  StartShown();
  // Sorts a copy of the names, so the checks below depend on which rows are present and not on
  // their order.
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(Rows(Categories())), (std::vector<std::string>{"Foot", "Musique", "Sport"}));
  EXPECT_EQ(sorted(Rows(Documents())), (std::vector<std::string>{"Both", "Concert", "Match"}));  // Both once
  EXPECT_EQ(sorted(Rows(Contacts())), (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_EQ(sorted(Rows(Queries())), (std::vector<std::string>{"Running", "Stopped"}));
  // With Musique as the current item, Match drops out of the documents, and no category is left
  // because none lies below Musique.
  m_app->UpdateViews(m_music);
  EXPECT_EQ(sorted(Rows(Documents())), (std::vector<std::string>{"Both", "Concert"}));
  EXPECT_TRUE(Rows(Categories()).empty());
  // The lists' controls and titles.
  EXPECT_EQ(Documents().objectName(), QStringLiteral("ctl_1020"));
  EXPECT_EQ(Categories().headerItem()->text(4), QStringLiteral("# contacts"));
  EXPECT_EQ(Contacts().headerItem()->text(2), QStringLiteral("e_mail"));
  EXPECT_EQ(Documents().headerItem()->text(5), QStringLiteral("Date"));
  EXPECT_EQ(Queries().headerItem()->text(1), QString::fromLatin1("Mots cl\xE9s"));
}

// The default start has a fifth column, index 4, titled "# contacts"; without the peer plug-in the
// count stops at four.
TEST_F(Lists, WithoutThePeerPlugInTheCategoriesHaveNoContactColumn) {
  StartShown(PluginSet::SearchWithoutPeer());
  EXPECT_EQ(Categories().columnCount(), 4);
}

TEST_F(Lists, TheCountsSortAsInsertedWhileTheCellsShowThemNow) {
  StartShown();
  m_app->m_workspace.m_bFillLists = false;
  m_app->Refresh();
  // These documents arrive after Sport's row was made. The row's stored text stays "0", while
  // CellText counts afresh and gives 3.
  for (const char* name : {"Un", "Deux", "Trois"}) Add<CYVDocument>(name, m_sport);
  const QTreeWidgetItem* sport = Categories().RowOf(m_sport);
  EXPECT_EQ(sport->text(2), QStringLiteral("0"));
  EXPECT_EQ(Categories().CellText(m_sport, 2, sport), QStringLiteral("3"));
  // "# documents": by the counts at insertion, Sport (0) first.
  Categories().header()->sectionClicked(2);
  EXPECT_EQ(Rows(Categories()).front(), "Sport");
  // Sorted by the stored texts: Sport's 0 comes before the two 2s. By the shown counts, Sport with
  // 3 would have come last.
  EXPECT_EQ(Column(Categories(), 2), (std::vector<int>{0, 2, 2}));
}

// SortByIntColumn takes a column, a direction and a first and last row, both included; a last row
// of -1 reaches to the end. It reads numbers from the cell texts, so the test can write whatever
// values it likes into the rows.
TEST_F(Lists, TheIntegerSortIsTheQuicksortOfTheStoredTexts) {
  StartWith();
  std::vector<CYVCenterOfInterest*> items;
  for (const char* name : {"a", "b", "c", "d", "e"}) items.push_back(Add<CYVCenterOfInterest>(name));
  CCtrlItemListCategory list(&Host());
  // The range case sorts rows 1 and 2 alone: 9 8 7 6 5 becomes 9 7 8 6 5. A range of one row has
  // nothing to sort, so the call returns false and the rows stay put.
  struct Case {
    const char* what;
    std::vector<int> values;
    bool ascending;
    int first, last;
    bool result;
    std::vector<int> sorted;
  } cases[] = {
      {"ties", {3, 1, 3, 2, 1}, true, 0, -1, true, {1, 1, 2, 3, 3}},
      {"descending", {3, 1, 3, 2, 1}, false, 0, -1, true, {3, 3, 2, 1, 1}},
      {"reversed", {5, 4, 3, 2, 1}, true, 0, -1, true, {1, 2, 3, 4, 5}},
      {"already sorted", {1, 2, 3, 4, 5}, true, 0, -1, true, {1, 2, 3, 4, 5}},
      {"two rows of five", {9, 8, 7, 6, 5}, true, 1, 2, true, {9, 7, 8, 6, 5}},
      {"no number counts 0", {4, 0, 2, -1, 3}, true, 0, -1, true, {-1, 0, 2, 3, 4}},
      {"one row", {2, 1, 3, 4, 5}, true, 2, 2, false, {2, 1, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllItems();
    // Refilling before each case gives fresh rows, so no order or text is carried over from the
    // case before.
    list.FillFrom(nullptr);
    ASSERT_EQ(list.RowCount(), 5);
    // Each row's name tells its value, so whole rows must move together.
    std::map<std::string, int> owner;
    for (int i = 0; i < 5; ++i) {
      QTreeWidgetItem* row = list.topLevelItem(i);
      // A value of 0 is written as "x", a text that holds no number. It must sort as 0, between -1
      // and 2 in the case made for it.
      row->setText(1, c.values[i] == 0 ? QStringLiteral("x") : QString::number(c.values[i]));
      owner[CCtrlItemList::ItemOf(row)->m_strName] = c.values[i];
    }
    EXPECT_EQ(list.SortByIntColumn(1, c.ascending, c.first, c.last), c.result);
    EXPECT_EQ(Column(list, 1), c.sorted);
    // Checks that the item moved along with its cell text. Rows with equal values may end in
    // either order, since the value looked up by name is the same for both.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(owner[Rows(list)[i]], c.sorted[i]) << i;
  }
  // The column count is one past the last valid index; such a column is refused with false.
  EXPECT_FALSE(list.SortByIntColumn(list.columnCount(), true, 0, -1));
}

TEST_F(Lists, TheDistanceSortPutsMarksFirstAndKeepsTheKeysForTheRoot) {
  StartShown();
  m_sport->m_nSortKey = 5;
  m_foot->m_nSortKey = 9;
  m_music->m_nSortKey = 5;
  // Musique's key of 5 is below Foot's 9, so only its mark can bring it to the top. The expected
  // order is then Musique, Foot with 9, Sport with 5.
  m_music->m_bSelected = 1;
  Categories().SortByDistance(Base().m_pRoot);
  EXPECT_EQ(Rows(Categories()), (std::vector<std::string>{"Musique", "Foot", "Sport"}));
  EXPECT_EQ(m_foot->m_nSortKey, 9);  // not recomputed
  // Without the mark the keys decide: Foot's 9 leads, and Musique and Sport tie at 5. Musique
  // stays before Sport because the previous sort left them that way, so the sort has to be stable.
  m_music->m_bSelected = 0;
  Categories().SortByDistance(Base().m_pRoot);
  EXPECT_EQ(Rows(Categories()), (std::vector<std::string>{"Foot", "Musique", "Sport"}));  // ties keep their order
  // Another reference: the keys are the similarities to it.
  Categories().SortByDistance(m_music);
  for (CYVItem* item : {static_cast<CYVItem*>(m_sport), static_cast<CYVItem*>(m_foot)})
    EXPECT_EQ(item->m_nSortKey, item->ComputeDistanceTo(m_music, false));
  // An item compared with itself must give 0, which a sort needs from its comparison.
  EXPECT_EQ(CCtrlItemList::CompareByDistance(m_music, m_music), 0);
}

TEST(NameOrder, LowerCasesLatin1ThenComparesUnsignedBytes) {
  // The literals are split after \xC9 and \xE9 because a hex escape takes in every hex digit that
  // follows, and the c of "cole" is one. Before a t no split is needed.
  struct Case {
    const char* a;
    const char* b;
    bool lowerCase;
    int result;
  } cases[] = {
      {"\xC9"
       "cole",
       "\xE9"
       "cole",
       true, 0},                      // an accented capital
      {"\xC9t\xE9", "zoo", true, 1},  // above every ASCII letter
      {"Alpha", "beta", true, -1},
      {"beta", "Alpha", false, 1},
      {"a", "B", false, 1},  // as they stand: 'a' after 'B'
      {"abc", "ab", true, 1},
      {"", "", true, 0},
  };
  // Results are exactly -1, 0 or 1. For "\xC9t\xE9" against "zoo", the first byte is lowered to
  // 0xE9, 233, which is above z, 122, hence 1; read as a signed char it would be negative and give
  // -1. Where one text begins with the other, the longer one is the greater.
  for (const Case& c : cases) EXPECT_EQ(CNameOrder::Compare(c.a, c.b, c.lowerCase), c.result) << c.a << " " << c.b;
}

TEST_F(Lists, AFillOrdersTheDocumentsByTheirWholeNamesPastTheirFirstEightBytes) {
  StartShown();
  // Added out of order; several share their first eight lower-cased bytes,
  // one is shorter than eight, one differs in case and accent only.
  for (const char* name : {"Page num\xE9ro 9", "PAGE NUM\xC9RO 1 b", "Page nu", "page num\xE9ro 10", "Page num",
                           "Page num\xE9ro 1"})
    Add<CYVDocument>(name, m_music);
  Base().m_bFillLists = false;  // no reference: the names alone
  m_app->UpdateViews(m_music);
  // "Page num" fills the first eight bytes, so the names beginning with it are told apart by what
  // follows. The space in "1 b" sorts before the 0 of "10", and "10" comes before "9" because
  // digits are compared as characters, not as numbers.
  EXPECT_EQ(Rows(Documents()),
            (std::vector<std::string>{"Both", "Concert", "Page nu", "Page num", "Page num\xE9ro 1", "PAGE NUM\xC9RO 1 b",
                                      "page num\xE9ro 10", "Page num\xE9ro 9"}));
}

TEST_F(Lists, DateAndKeywordsHeadersLeaveTheRowsAsTheyAre) {
  StartShown();
  // Both orders are taken before the clicks, so the test holds whatever order the fill produced.
  const std::vector<std::string> documents = Rows(Documents()), queries = Rows(Queries());
  Documents().header()->sectionClicked(5);
  Queries().header()->sectionClicked(1);
  EXPECT_EQ(Rows(Documents()), documents);
  EXPECT_EQ(Rows(Queries()), queries);
  // "Nom" sorts by name.
  Documents().header()->sectionClicked(0);
  EXPECT_EQ(Rows(Documents()), (std::vector<std::string>{"Both", "Concert", "Match"}));
}

// A plain click clears the marks in the other lists too, not just in the one clicked: picking
// Concert among the documents also unmarks Foot among the categories. With Ctrl, Foot and Match
// stay marked together.
TEST_F(Lists, APlainClickClearsTheFourListsAndCtrlKeepsThem) {
  StartShown();
  ClickRow(Categories(), m_foot);
  EXPECT_EQ(m_foot->m_bSelected, 1);
  ClickRow(Documents(), m_match, Qt::ControlModifier);
  EXPECT_EQ(m_foot->m_bSelected, 1);
  EXPECT_TRUE(Categories().RowOf(m_foot)->isSelected());
  EXPECT_EQ(m_match->m_bSelected, 1);
  ClickRow(Documents(), m_concert);
  EXPECT_EQ(m_foot->m_bSelected, 0);
  EXPECT_EQ(m_match->m_bSelected, 0);
  EXPECT_EQ(m_concert->m_bSelected, 1);
  EXPECT_FALSE(Categories().RowOf(m_foot)->isSelected());
  // A refill selects the marked rows again.
  m_app->Refresh();
  EXPECT_TRUE(Documents().RowOf(m_concert)->isSelected());
  // Hiding a list clears its items' marks.
  m_app->m_bListDoc = false;
  Frame().ShowItemList(YVITEM_DOCUMENT, false);
  EXPECT_EQ(m_concert->m_bSelected, 0);
}

TEST_F(Lists, AKeyboardSelectionRedrawsTheMapWithItsMarks) {
  StartShown();
  CWndInfoMap& map = *Frame().GetInfoMap();
  // Waits until the map is at rest before nodes are placed by hand, so that a running animation
  // does not interfere with the positions the pixels are read at.
  ASSERT_TRUE(PumpUntil([&map] { return !map.IsAnimating(); }));
  // Three categories side by side on the map, the root out of the picture;
  // the white ring is a marked node's.
  Base().m_pRoot->m_fX = 5000;
  CCtrlItemListCategory& list = Categories();
  ASSERT_GE(list.RowCount(), 3);
  std::vector<CYVItem*> rows;
  for (int i = 0; i < 3; ++i) {
    rows.push_back(list.ItemOf(list.topLevelItem(i)));
    rows.back()->m_fX = -300.0f + 150.0f * static_cast<float>(i);  // away from the other items, at (0, 0)
    rows.back()->m_fY = 20;
  }
  // The one redraw the test asks for itself, after moving the nodes. Those that follow must come
  // from the key presses.
  map.Redraw();
  // Reads one pixel 11 to the left of the node's centre, where the ring passes. Map coordinates
  // start at the middle of the picture and y grows upwards, so y is subtracted: a node at (-150,
  // 20) is probed 161 left of the middle and 20 above it.
  auto ring = [&map](const CYVItem* item) {
    const QImage image = map.FrontImage();
    return image.pixelColor(map.Model().SurfaceWidth() / 2 + static_cast<int>(item->m_fX) - 11,
                            image.height() / 2 - static_cast<int>(item->m_fY));
  };
  const QColor white(255, 255, 255);
  list.setFocus();
  // NoUpdate makes row 0 current without selecting it, so the first Down key moves to row 1 and
  // creates the first mark.
  list.setCurrentItem(list.topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  QTest::keyClick(&list, Qt::Key_Down);
  ASSERT_EQ(rows[1]->m_bSelected, 1);
  EXPECT_EQ(ring(rows[1]), white) << "the new mark";
  // The second Down key moves the mark on: row 1 loses it, row 2 gains it, and the map must show
  // both changes.
  QTest::keyClick(&list, Qt::Key_Down);
  ASSERT_EQ(rows[1]->m_bSelected, 0);
  ASSERT_EQ(rows[2]->m_bSelected, 1);
  EXPECT_NE(ring(rows[1]), white) << "the old mark gone";
  EXPECT_EQ(ring(rows[2]), white);
}

TEST_F(Lists, TheContextMenusGreyTheirEntriesByTheSelection) {
  StartShown();
  using M = CListMenu;
  // Some commands need exactly one item, others at least one: two categories enable the merge but
  // grey 32963, 32964 and 32968. For contacts it also counts who is on line: Bob alone greys four
  // entries, while Alice and Bob together grey just the properties, so one contact on line is
  // enough for the others.
  struct Case {
    const char* what;
    CCtrlItemList* list;
    std::vector<CYVItem*> selected;
    std::set<UINT> greyed;
  } cases[] = {
      {"no category", &Categories(), {}, {32963, 32964, 32965, 32966, 32967, 32968}},
      {"one category", &Categories(), {m_sport}, {M::ID_ONLISTCI_MERGECATEGORIES}},
      {"two categories", &Categories(), {m_sport, m_foot}, {32963, 32964, 32968}},
      {"no document", &Documents(), {}, {32969, 32970, 32971, 32972, 32973, 32974}},
      {"one document", &Documents(), {m_match}, {M::ID_ONLISTDOC_SHARE}},
      {"two documents", &Documents(), {m_match, m_both}, {32969, 32970, 32973}},
      {"no contact", &Contacts(), {}, {32975, 32976, 32977, 32978, 33000, 33154, 33155}},
      {"an off-line contact", &Contacts(), {m_bob}, {32978, 33000, 33154, 33155}},
      {"an on-line contact", &Contacts(), {m_alice}, {}},
      {"two contacts, one on line", &Contacts(), {m_alice, m_bob}, {M::ID_ONLISTCONTACT_PROPERTIES}},
      {"no query", &Queries(), {}, {32979, 32980, 32981, 32982, 32983, 32984}},
      {"one query", &Queries(), {m_running}, {}},
      {"two queries", &Queries(), {m_running, m_stopped}, {32979, 32980, 32984}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewsTest::Lists().DeselectAll();
    // Ctrl adds each row to the selection; a plain click would leave just the last one.
    for (CYVItem* item : c.selected) ClickRow(*c.list, item, Qt::ControlModifier);
    EXPECT_EQ(Greyed(*c.list), c.greyed);
  }
}

TEST_F(Lists, TheContextCommandsReachTheirHandlers) {
  StartShown();
  // Each row names a list, the item to select, the id chosen in the menu and the handler calls
  // that must be recorded. The last one, 33011, must reach no handler at all.
  struct Case {
    CCtrlItemList* list;
    CYVItem* selected;
    UINT command;
    std::vector<std::string> commands;
  } cases[] = {
      {&Categories(), m_sport, 32963, {"OnOpenCategory"}},
      {&Categories(), m_sport, 32964, {"OnProperties null"}},
      {&Categories(), m_sport, 32967, {"OnDeleteItem null"}},
      {&Documents(), m_match, 32969, {"OnOpen"}},
      {&Documents(), m_match, 32974, {"OnNewCategory null"}},
      {&Contacts(), m_alice, 32978, {"OnChatToContacts null"}},
      {&Contacts(), m_alice, 33155, {"OnExportItems"}},
      {&Queries(), m_running, 32983, {"OnLaunchQuery null"}},
      {&Queries(), m_running, 32984, {"OnCategoryColor null"}},
      {&Queries(), m_running, 33011, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ClickRow(*c.list, c.selected);
    // Set after the selecting click and before the right press, which opens the menu and takes
    // this answer at once.
    AnswerMenu(c.command);
    Mouse(c.list->viewport(), QEvent::MouseButtonPress, Qt::RightButton, CellPoint(*c.list, c.selected));
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_TRUE(c.list->RowOf(c.selected)->isSelected());  // the right click kept the selection
  }
  // "Ouvrir" of a query makes it the current item.
  ClickRow(Queries(), m_running);
  // This command is handled without a recorded call, so its effect is checked on the base's
  // current item, and the record must stay empty.
  AnswerMenu(CListMenu::ID_ONLISTQUERY_OPEN);
  Mouse(Queries().viewport(), QEvent::MouseButtonPress, Qt::RightButton, CellPoint(Queries(), m_running));
  EXPECT_EQ(Base().m_pSelected, m_running);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(Lists, ADoubleClickOpensOneItemByItsTypeAndRefusesTheRest) {
  StartShown();
  m_match->m_strURL = "http://www.match.org/";
  // Selects the given items, then double-clicks at one fixed point with Ctrl held so the selection
  // stays. What opens depends on the selected items, not on the row under the pointer.
  auto doubleClick = [&](CCtrlItemList& list, const std::vector<CYVItem*>& selected) {
    ViewsTest::Lists().DeselectAll();
    for (CYVItem* item : selected) ClickRow(list, item, Qt::ControlModifier);
    Mouse(list.viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(5, 5), Qt::ControlModifier);
  };
  doubleClick(Categories(), {m_foot});
  EXPECT_EQ(Base().m_pSelected, m_foot);
  // Opening Foot made it the current item, and the lists show what lies below the current item.
  // Going back brings the other items into the lists again.
  m_app->UpdateViews(nullptr);
  doubleClick(Contacts(), {m_alice});
  EXPECT_EQ(Commands(), std::vector<std::string>{"OnImportItems"});
  doubleClick(Documents(), {m_match});
  // Stops the test here if no address was opened, since the next line reads the first entry.
  ASSERT_EQ(m_urls->urls.size(), 1u);
  EXPECT_EQ(m_urls->urls[0], QUrl(QStringLiteral("http://www.match.org/")));
  doubleClick(Queries(), {m_running});
  ASSERT_EQ(dialogs.size(), 1u);
  // The title is compared as UTF-8, the box texts further down as Latin-1. The first split in the
  // literal is needed because the e after \xA9 would be read as part of the hex escape.
  EXPECT_EQ(dialogs[0].title,
            "Cr\xC3\xA9"
            "er une requ\xC3\xAA"
            "te");
  // The refusals.
  boxes.clear();
  doubleClick(Categories(), {m_foot, m_sport});
  doubleClick(Contacts(), {});
  doubleClick(Documents(), {m_match, m_both});
  doubleClick(Queries(), {});
  // Four refusals, one box each, in the order of the double clicks. No item and two items are
  // refused alike; the wording goes with the list, "un item" for categories and contacts, "un seul
  // item" for documents and queries.
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"S\xE9lectionner un item", "S\xE9lectionner un item",
                                             "S\xE9lectionner un seul item", "S\xE9lectionner un seul item"}));
}

TEST_F(Lists, TheChooserStandsOverTheParentCellOfTheOneSelectedRow) {
  StartShown();
  ClickRow(Documents(), m_match);
  // Gives the event loop time to show and place the chooser before it is looked at.
  PumpUntil([] { return false; }, 30);
  CCtrlCategoryCombo* chooser = Documents().m_pChooser;
  ASSERT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->m_pItem, m_match);
  EXPECT_EQ(chooser->m_pCategory, m_foot);
  const QRect cell = Documents().visualRect(Documents().indexFromItem(Documents().RowOf(m_match), 3));
  // The cell's rectangle is in viewport coordinates and the chooser's in those of the list, hence
  // the mapping. The chooser starts one pixel above the cell and is six higher: a cell 18 high
  // gives a chooser of 24.
  EXPECT_EQ(chooser->geometry(), QRect(Documents().viewport()->mapTo(&Documents(), cell.topLeft() - QPoint(0, 1)),
                                       QSize(cell.width(), cell.height() + 6)));
  // Two rows selected: none.
  ClickRow(Documents(), m_concert, Qt::ControlModifier);
  PumpUntil([] { return false; }, 30);
  EXPECT_FALSE(chooser->isVisible());
  // Ends the first run before a second one starts in the same test. The list and its chooser are
  // fetched anew afterwards, as the earlier pointer belongs to the first run.
  Finish();
  // Reader mode: none either.
  StartShown({});
  ClickRow(Documents(), m_match);
  PumpUntil([] { return false; }, 30);
  EXPECT_FALSE(Documents().m_pChooser->isVisible());
}

TEST_F(Lists, TheProfileBarShowsEachCategoryScoreInItsColour) {
  StartShown();
  m_app->UpdateViews(m_foot);
  Base().m_nMaxDocScore = 100;
  // Set straight on the item. Against the maximum of 100, Sport's 40 takes the first 40 percent of
  // the bar and Musique's 30 the next 30, and the rest stays black.
  m_match->m_lstScores = {{40, m_sport}, {30, m_music}};
  PumpUntil([] { return false; }, 30);
  const QImage shot = Grab(Documents().viewport(), "profile-bar");
  const QRect cell = Documents().visualRect(Documents().indexFromItem(Documents().RowOf(m_match), 4));
  const QRect inner = cell.adjusted(2, 2, -2, -2);
  const int y = inner.center().y();
  // The same whole-number division as a share of the inner width: at 100 pixels, red is 40 wide
  // and blue 30, so the probes fall at 20, 55 and 75, the middle of each segment and just past the
  // last.
  const int red = inner.width() * 40 / 100, blue = inner.width() * 30 / 100;
  EXPECT_EQ(shot.pixel(inner.left() + red / 2, y), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(inner.left() + red + blue / 2, y), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(inner.left() + red + blue + 5, y), qRgb(0, 0, 0));
  // Without a maximum: no segment.
  Base().m_nMaxDocScore = 0;
  // Writing the field does not repaint the list, so the repaint is asked for here.
  Documents().viewport()->update();
  PumpUntil([] { return false; }, 30);
  const QImage none = Grab(Documents().viewport(), "profile-bar-none");
  EXPECT_EQ(none.pixel(inner.left() + red / 2, y), qRgb(0, 0, 0));
}

TEST_F(Lists, ACellOneLineHighEndsItsTooLongTextInDotsAndShowsItWholeInAToolTip) {
  StartShown();
  m_app->UpdateViews(m_foot);
  // Tall letters and letters that reach below the line, so this short name covers the full height
  // of one text line and serves as the measure for the long one.
  m_match->m_strName = "Jglpq";
  m_both->m_strName = "Une page dont le nom ne tient pas dans sa cellule, de loin";
  CCtrlItemListDocument& list = Documents();
  // Narrow enough to cut the long name, wide enough for the short one.
  list.header()->resizeSection(0, 140);
  list.viewport()->update();
  PumpUntil([] { return false; }, 30);
  const QImage shot = Grab(list.viewport(), "list-elided");
  // The rows of the cell that hold dark pixels: a wrapped text would fill
  // more of them than a short name with ascenders and descenders.
  auto inkRows = [&](CYVItem* item) {
    const QRect cell = list.visualRect(list.indexFromItem(list.RowOf(item), 0));
    std::pair<int, int> span{cell.bottom(), cell.top()};
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
      for (int x = cell.left() + 20; x < cell.right(); ++x)
        if (qGray(shot.pixel(x, y)) < 100) span = {std::min(span.first, y - cell.top()), std::max(span.second, y - cell.top())};
    return span;
  };
  const auto one = inkRows(m_match), long_ = inkRows(m_both);
  ASSERT_LE(one.first, one.second) << "no text drawn";
  EXPECT_GE(long_.first, one.first - 1);
  EXPECT_LE(long_.second, one.second + 1);

  // A tool tip for the cut text, none for the one that fits.
  auto tip = [&](CYVItem* item) {
    // A tip still on screen from the call before would be taken for this item's, so it has to be
    // gone first.
    QToolTip::hideText();
    PumpUntil([] { return !QToolTip::isVisible(); }, 2000);
    const QPoint at = CellPoint(list, item, 0);
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    // The event is delivered directly, without waiting for the pointer to rest, and is handled
    // before the call returns; the tip can be checked right after.
    QApplication::sendEvent(list.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tip(m_both), QString::fromLatin1(m_both->m_strName));
  EXPECT_EQ(tip(m_match), QString());
  QToolTip::hideText();
}

TEST_F(Lists, TheScoreListDrawsEachRelevanceAsABarAndSortsLargestFirst) {
  StartWith();
  CCtrlScoreList list;
  list.resize(200, 120);
  for (int relevance : {0, 40, 100, 150}) list.AddRow(QString::number(relevance), relevance);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QImage shot = Grab(list.viewport(), "score-list");
  const QRgb blue = qRgb(192, 192, 255), grey = qRgb(150, 150, 150);
  // Three probes per row: near the left end, at 45 percent and at the right end. Relevance 40 is
  // blue at the first alone, because its bar ends before 45 percent; 100 is blue at all three, and
  // 150 looks the same because the bar cannot go past the cell.
  struct Case {
    int row;
    bool nearLeft, pastForty, nearRight;
  } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, true, true}, {3, true, true, true}};
  for (const Case& c : cases) {
    const QRect r = list.visualItemRect(list.item(c.row)).adjusted(1, 1, -1, -1);
    const int y = r.top();
    EXPECT_EQ(shot.pixel(r.left() + 30, y), c.nearLeft ? blue : grey) << c.row;  // right of the number
    EXPECT_EQ(shot.pixel(r.right() * 45 / 100, y), c.pastForty ? blue : grey) << c.row;
    EXPECT_EQ(shot.pixel(r.right() - 1, y), c.nearRight ? blue : grey) << c.row;
  }
  list.SortByScore();
  std::vector<std::string> order;
  for (int i = 0; i < list.count(); ++i) order.push_back(list.item(i)->text().toStdString());
  // The order is by number. Sorted as text from the largest down, "40" would have come before
  // "150".
  EXPECT_EQ(order, (std::vector<std::string>{"150", "100", "40", "0"}));
}

TEST_F(Lists, AWorkersBatchLeavesThePanesAsTheBaseReadAfreshWouldShowThem) {
  StartShown();
  constexpr int kDocuments = 40;
  std::vector<CYVDocument*> documents;
  // Written by the worker and read by the main thread while both run, so it is atomic.
  std::atomic<bool> done{false};
  // As a batch files them: each document handed to the base, attached, its
  // console line; then a few moved to another category.
  std::thread worker([&] {
    for (int i = 0; i < kDocuments; ++i) {
      auto* document = new CYVDocument(&Base());
      // Counting from 100 gives names of equal length, Page 100 to Page 139, so their order by
      // text is also their order by number.
      document->m_strName = "Page " + std::to_string(100 + i);
      Base().AddItem(document);
      m_foot->SonAttach(document, false);
      std::string line = "Insertion du document : " + document->m_strName;
      // The message carries the address of a string local to this loop step, so the receiver must
      // be done with it before the call returns. A message queued for later would point at a
      // string already destroyed.
      yv::SendMessage(Frame().Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
      documents.push_back(document);
    }
    // Moves every eighth document, 0, 8, 16, 24 and 32, so five go from Foot to Musique and both
    // branches of the tree change after their first insertions.
    for (int i = 0; i < kDocuments; i += 8) {
      m_foot->SonDetach(documents[static_cast<std::size_t>(i)], false);
      m_music->SonAttach(documents[static_cast<std::size_t>(i)], false);
    }
    done = true;
  });
  // The main thread pumps while the worker runs, so the messages sent to the frame can be handled;
  // joining first could leave each thread waiting for the other. Pending repaints must also be
  // gone, or the panes would be read half updated.
  ASSERT_TRUE(PumpUntil([&] { return done.load() && !Frame().HasPendingRepaints(); }));
  worker.join();
  // The panes are copied as the batch left them, before the refill below replaces their contents.
  const std::vector<std::string> rows = Rows(Documents());
  const std::vector<std::string> foot = Children(Tree().NodesOf(m_foot).front(), Tree());
  const std::vector<std::string> music = Children(Tree().NodesOf(m_music).front(), Tree());
  QListWidget* console = Frame().ConsoleList();
  // Makes sure the index count minus kDocuments cannot be negative. The last 40 lines must be the
  // worker's, in the order sent; just their ends are compared, so a line may have something in
  // front.
  ASSERT_GE(console->count(), kDocuments);
  for (int i = 0; i < kDocuments; ++i)
    EXPECT_TRUE(console->item(console->count() - kDocuments + i)
                    ->text()
                    .endsWith(QString::fromStdString("Insertion du document : Page " + std::to_string(100 + i))))
        << i;
  // The fixture's three documents plus 40. The five moved ones stay below the current item and are
  // neither lost nor listed twice.
  EXPECT_EQ(rows.size(), 3u + kDocuments);

  // What the panes show when filled from the base itself.
  ViewsTest::Lists().RefillLists();
  Tree().InsertItems(Base().m_pRoot, true);
  EXPECT_EQ(Rows(Documents()), rows);
  EXPECT_EQ(Children(Tree().NodesOf(m_foot).front(), Tree()), foot);
  EXPECT_EQ(Children(Tree().NodesOf(m_music).front(), Tree()), music);
}

}  // namespace

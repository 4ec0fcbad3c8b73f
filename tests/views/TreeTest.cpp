// The workspace trees: the order of siblings, items under several parents,
// the filters, the check boxes, renaming in place, dragging onto a category
// and the context menus of the main tree.
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CListMenu.h"
#include "views/CTreeHit.h"
#include "widgets/CAppStrings.h"
#include "widgets/CMenuResources.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

using yvtest::MenuEntry;
using yvtest::PumpUntil;
using yvtest::ViewsTest;

namespace {

// Drives the workspace trees through a started frame: the tests send synthesised mouse and key
// events, then read back the node labels, the fields of the base's items and the commands noted by
// the recording host. Each Trees test starts the program and builds the same small workspace
// first. StartShown also turns on documents and contacts, while the tests that call StartWith
// themselves begin with the default filters. Mouse points come from the laid-out nodes, so a node
// has to be expanded into view before it is clicked. The last test needs no frame and reads the
// menu resource directly.
class Trees : public ViewsTest {
 protected:
  // The filters are set before expandAll because switching one fills the tree again. Expanding
  // earlier would not cover the nodes that the refill makes.
  void StartShown() {
    StartWith();
    BuildFixture();
    Tree().ShowDocuments(true);
    Tree().ShowContacts(true);
    Tree().expandAll();
    Show();
  }
  // The item must have at least one node, since front() on an empty list is undefined. For an item
  // under several parents this is just the first node of NodesOf.
  QTreeWidgetItem* Node(CYVItem* item) { return Tree().NodesOf(item).front(); }
  /// Presses on the item's label, moves past the drag distance, then to the
  /// target's label (or the point) and releases there.
  void Drag(CYVItem* item, const std::function<QPoint()>& to, bool& grabbedDuring) {
    QWidget* viewport = Tree().viewport();
    const QPoint from = LabelPoint(Tree(), Node(item));
    Mouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, from);
    Mouse(viewport, QEvent::MouseMove, Qt::LeftButton, from + QPoint(0, 12));
    // Sampled between the first move and the release, because the release ends the drag and clears
    // all three conditions.
    grabbedDuring = Tree().m_bDragging != 0 && QWidget::mouseGrabber() == &Tree() && Tree().m_pDragImage != nullptr;
    // The target is computed only now, with the drag under way, so it reflects the layout at that
    // moment and not the one before the press.
    const QPoint target = to();
    Mouse(viewport, QEvent::MouseMove, Qt::LeftButton, target);
    Mouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, target);
  }
};

TEST_F(Trees, SiblingsShowCategoriesAndQueriesFirstThenDocumentsAndContactsByLabel) {
  StartShown();
  QTreeWidgetItem* root = Tree().topLevelItem(0);
  ASSERT_EQ(CCtrlWorkspaceTree::ItemOf(root), Base().m_pRoot);
  // Categories and queries in the reverse order of the sons list.
  EXPECT_EQ(Children(root, Tree()), (std::vector<std::string>{"Stopped", "Musique", "Sport", "Bob"}));
  // Foot was attached to Sport before Running, so the reversed order puts Running first.
  EXPECT_EQ(Children(Node(m_sport), Tree()), (std::vector<std::string>{"Running", "Foot"}));
  // Contacts and documents share one alphabetical run: Alice, a contact attached last, still
  // precedes the two documents.
  EXPECT_EQ(Children(Node(m_music), Tree()), (std::vector<std::string>{"Alice", "Both", "Concert"}));
  // Labels compare lower-cased, accented capitals included, byte by byte.
  for (const char* name : {"zulu",
                           "\xC9"
                           "cho",
                           "beta", "Alpha"})
    Add<CYVDocument>(name, m_foot)->m_nDocType = YVDOC_TEXT;
  // The capital \xC9 lower-cases to \xE9, which as a byte is above 'z' (\x7A), so that label comes
  // after "zulu". Likewise "beta" precedes "Both" because only the lower-cased letters count, and
  // 'e' is below 'o'.
  EXPECT_EQ(Children(Node(m_foot), Tree()), (std::vector<std::string>{"Alpha", "beta", "Both", "Match", "zulu",
                                                                      "\xC9"
                                                                      "cho"}));
}

TEST_F(Trees, AnItemUnderTwoParentsHasANodeUnderEachOfThem) {
  StartShown();
  auto* jazz = Add<CYVCenterOfInterest>("Jazz", m_music);
  m_sport->SonAttach(jazz, false);
  EXPECT_EQ(NodesShowing(jazz), 2);
  auto* blues = Add<CYVCenterOfInterest>("Blues", jazz);
  // Blues has one parent, Jazz, but Jazz has two nodes, so Blues needs a node below each.
  EXPECT_EQ(NodesShowing(blues), 2);
  // A third parent: the sons come below the new node only.
  m_foot->SonAttach(jazz, false);
  EXPECT_EQ(NodesShowing(jazz), 3);
  EXPECT_EQ(NodesShowing(blues), 3);
  // The total of three could also come from two Blues nodes under one Jazz node and none under
  // another, so each Jazz node is checked for exactly one.
  for (QTreeWidgetItem* node : Tree().NodesOf(jazz))
    EXPECT_EQ(Children(node, Tree()), std::vector<std::string>{"Blues"});
  // Selected on every node.
  Tree().SelectItem(jazz);
  for (QTreeWidgetItem* node : Tree().NodesOf(jazz)) EXPECT_TRUE(node->isSelected());
  // Removed from one parent only.
  m_sport->SonDetach(jazz, false);
  EXPECT_EQ(NodesShowing(jazz), 2);
  EXPECT_EQ(NodesShowing(blues), 2);
  // The count alone does not tell which node went. The remaining ones must not hang below Sport.
  for (QTreeWidgetItem* node : Tree().NodesOf(jazz)) EXPECT_NE(CCtrlWorkspaceTree::ItemOf(node->parent()), m_sport);
}

TEST_F(Trees, SwitchingAFilterFillsTheTreeAgainFromTheRoot) {
  StartWith();
  BuildFixture();
  // The counts that follow depend on documents being hidden at first, hence an ASSERT that stops
  // the test.
  ASSERT_FALSE(Tree().GetShowDocuments());  // the settings' default
  // Foot's sons are documents only: a leaf.
  EXPECT_EQ(Node(m_foot)->childCount(), 0);
  EXPECT_EQ(NodesShowing(m_match), 0);
  Tree().ShowDocuments(true);
  EXPECT_EQ(Children(Node(m_foot), Tree()), (std::vector<std::string>{"Both", "Match"}));
  // One node under Foot and one under Musique.
  EXPECT_EQ(NodesShowing(m_both), 2);
  Tree().ShowQueries(false);
  EXPECT_EQ(NodesShowing(m_running), 0);
  // The refill for the query filter must keep the document filter as it was set before.
  EXPECT_EQ(NodesShowing(m_both), 2);
}

TEST_F(Trees, ABoxClickedCarriesDownOnlyInAPlainWorkspaceTree) {
  StartWith();
  BuildFixture();
  // The tree of the export dialog: exactly this class.
  CCtrlWorkspaceTree plain(&Base());
  // The tree needs a size and must be shown before PartsOf can give a usable position for the box.
  plain.resize(300, 300);
  plain.show();
  plain.InsertItems(nullptr, true);
  plain.expandAll();
  EXPECT_FALSE(plain.ToggleCheckBoxes());
  QTreeWidgetItem* sport = plain.NodesOf(m_sport).front();
  EXPECT_EQ(sport->checkState(0), Qt::Unchecked);
  // Computed once and used for both ticks, as ticking does not move the row.
  const QPoint box = CTreeHit::PartsOf(plain, sport).check.center();
  Mouse(plain.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, box);
  Mouse(plain.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, box);
  std::vector<CYVItem*> checked;
  plain.GetCheckedItems(checked, nullptr);
  // Only Sport's box was clicked, so Foot is in the result because the tick was carried down to
  // it.
  EXPECT_EQ(checked, (std::vector<CYVItem*>{m_sport, m_foot}));  // queries are filtered out here
  // Unticked again, the descendants follow.
  Mouse(plain.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, box);
  // The vector still holds the two items of the first call. The check for empty therefore also
  // requires GetCheckedItems to replace the contents and not append to them. No release was sent
  // yet: the box changes on the press.
  plain.GetCheckedItems(checked, nullptr);
  EXPECT_TRUE(checked.empty());

  // The main tree: the box is the item's follow-up mark, and its own only.
  Show();
  m_app->m_bSurveyBoxes = true;
  // Makes Sport the current item, so the category list has Foot, its son, to show.
  m_app->UpdateViews(m_sport);
  Tree().expandAll();
  Tree().ToggleCheckBoxes();
  ASSERT_EQ(Rows(*Lists().m_pListCategories), std::vector<std::string>{"Foot"});
  const QPoint footBox = CTreeHit::PartsOf(Tree(), Node(m_foot)).check.center();
  Mouse(Tree().viewport(), QEvent::MouseButtonPress, Qt::LeftButton, footBox);
  Mouse(Tree().viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, footBox);
  EXPECT_TRUE(m_foot->m_bChecked);
  // The tick on Foot must not reach its parent either.
  EXPECT_EQ(Node(m_sport)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(Rows(*Lists().m_pListCategories).empty());  // hidden in follow-up mode
  Mouse(Tree().viewport(), QEvent::MouseButtonPress, Qt::LeftButton, footBox);
  EXPECT_FALSE(m_foot->m_bChecked);
  EXPECT_EQ(Rows(*Lists().m_pListCategories), std::vector<std::string>{"Foot"});  // back below the current item
}

TEST_F(Trees, ARenameChangesTheNameOnlyWhenTheTextIsNewAndNotEmpty) {
  StartShown();
  struct Case {
    const char* what;
    const char* typed;  // null: the edit is cancelled
    std::string name;
    bool modified;
  } cases[] = {
      {"cancelled", "Other", "Both", false},
      {"empty", "", "Both", false},
      {"the same text", "Both", "Both", false},
      {"a new text", "Les deux", "Les deux", true},
  };
  // The order of the cases matters: the last one really renames the item, while those before it
  // expect to find and keep "Both".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared on each round, so that the flag read at the end can only come from this edit.
    Base().m_bModified = false;
    QTreeWidgetItem* node = Tree().NodesOf(m_both).front();
    Tree().editItem(node);
    QLineEdit* editor = nullptr;
    // An editor closed in an earlier round may still be a child of the viewport until it is
    // deleted, so only a visible one is taken.
    for (QLineEdit* each : Tree().viewport()->findChildren<QLineEdit*>())
      if (each->isVisible()) editor = each;
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromLatin1(c.typed));
    // The key is chosen by the case's label: changing the text "cancelled" in the table would turn
    // that case into a confirmed edit.
    QTest::keyClick(editor, std::string(c.what) == "cancelled" ? Qt::Key_Escape : Qt::Key_Return);
    // The condition is never true, so events run for the whole wait and the editor can commit and
    // close.
    PumpUntil([] { return false; }, 20);
    // Deferred deletions are not certain to be delivered by a nested event loop, so they are
    // forced here before the next round looks for its editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_both->m_strName, c.name);
    EXPECT_EQ(Base().m_bModified, c.modified);
    // The edit took place on one node, but Both has two and the new label must show on each.
    for (QTreeWidgetItem* each : Tree().NodesOf(m_both)) EXPECT_EQ(each->text(0).toLatin1().toStdString(), c.name);
  }
}

TEST_F(Trees, ADragMovesAnItemOntoACategoryOnlyAndAlwaysEnds) {
  StartShown();
  // Makes the viewport taller than the rows, so that a point 4 pixels above its bottom edge hits
  // no node.
  Tree().resize(Tree().width(), 600);
  struct Case {
    const char* what;
    CYVItem* dragged;
    CYVItem* onto;  // null: empty space
    std::vector<CYVItem*> parents;
    bool modified;
  } cases[] = {
      {"onto a category", m_match, m_music, {m_music}, true},
      {"onto a document", m_concert, m_both, {m_music}, false},
      {"onto a query", m_concert, m_stopped, {m_music}, false},
      {"onto empty space", m_concert, nullptr, {m_music}, false},
      {"onto its own descendant", m_sport, m_foot, {Base().m_pRoot}, false},
  };
  // The cases share one workspace: Match stays under Musique after the first, and the checks below
  // the loop rely on that. The other four must leave parents and modified flag untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Base().m_bModified = false;
    Tree().expandAll();
    bool grabbed = false;
    Drag(
        c.dragged,
        [&] {
          if (c.onto == nullptr) return QPoint(40, Tree().viewport()->height() - 4);
          return LabelPoint(Tree(), Node(c.onto));
        },
        grabbed);
    // Even a drag that will be refused has to start properly; otherwise the unchanged parents
    // would prove nothing.
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(c.dragged->m_lstParents, c.parents);
    EXPECT_EQ(Base().m_bModified, c.modified);
    // Ended: no drag, no candidate, no grab, no image.
    EXPECT_EQ(Tree().m_bDragging, 0);
    EXPECT_EQ(Tree().m_pDragItem, nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(Tree().m_pDragImage, nullptr);
  }
  // A move, not a second attachment: the node under Foot is gone and the single one left is below
  // Musique.
  EXPECT_EQ(NodesShowing(m_match), 1);
  EXPECT_EQ(CCtrlWorkspaceTree::ItemOf(Node(m_match)->parent()), m_music);
}

TEST_F(Trees, TheContextMenuOfEachTypeReachesItsCommandWithTheItem) {
  StartShown();
  // The disabled set is compared whole, so an entry greyed by mistake fails as well. In the root's
  // delete case 32967 is chosen although disabled; the menu runner returns it all the same, and no
  // command may follow.
  struct Case {
    const char* what;
    CYVItem* item;
    std::set<UINT> disabled;
    UINT chosen;
    std::vector<std::string> commands;
  } cases[] = {
      {"the root", Base().m_pRoot, {33011, 32966, 32967}, 32964, {"OnProperties Racine"}},
      {"the root's delete does nothing", Base().m_pRoot, {33011, 32966, 32967}, 32967, {}},
      {"a category", m_sport, {33011, 32966}, 32967, {"OnDeleteItem Sport"}},
      {"a category's colour", m_sport, {33011, 32966}, 32968, {"OnCategoryColor Sport"}},
      {"a document", m_match, {33011, 32973}, 32974, {"OnNewCategory Match"}},
      {"a document's move", m_match, {33011, 32973}, 32971, {"OnMoveItem Match"}},
      {"an off-line contact", m_bob, {33011, 32978, 33000, 33154, 33155}, 32977, {"OnDeleteItem Bob"}},
      {"an on-line contact", m_alice, {33011}, 33000, {"OnSendEmail Alice"}},
      {"an on-line contact's import", m_alice, {33011}, 33154, {"OnImportItems"}},
      {"an on-line contact's export", m_alice, {33011}, 33155, {"OnExportItems"}},
      {"a query", m_running, {33011}, 32983, {"OnLaunchQuery Running"}},
      {"a query's colour", m_running, {33011}, 32984, {"OnCategoryColor Running"}},
      {"nothing chosen", m_running, {33011}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree().expandAll();
    // Marks another item beforehand, so that the right click has a selection to clear.
    m_music->m_bSelected = 1;
    // Must come before the press, because the menu opens and is answered while the press is being
    // handled.
    AnswerMenu(c.chosen);
    Mouse(Tree().viewport(), QEvent::MouseButtonPress, Qt::RightButton, LabelPoint(Tree(), Node(c.item)));
    std::set<UINT> disabled;
    for (const MenuEntry& e : m_lastMenu)
      if (!e.enabled) disabled.insert(e.id);
    EXPECT_EQ(disabled, c.disabled);
    // Commands also empties the record, so each case sees only what its own choice sent.
    EXPECT_EQ(Commands(), c.commands);
    EXPECT_EQ(Tree().m_pMenuItem, nullptr);
    // The right click marked the item alone.
    EXPECT_EQ(c.item->m_bSelected, 1);
    // Keeps the check valid should a case on Musique itself be added, which would rightly stay
    // marked.
    if (c.item != m_music) {
      EXPECT_EQ(m_music->m_bSelected, 0);
    }
  }
  // "Ouvrir" makes the item current.
  AnswerMenu(CListMenu::ID_ONLISTCI_OPEN);
  Mouse(Tree().viewport(), QEvent::MouseButtonPress, Qt::RightButton, LabelPoint(Tree(), Node(m_foot)));
  EXPECT_EQ(Base().m_pSelected, m_foot);
  // The popup's entries as the user reads them.
  std::vector<std::string> texts;
  for (const MenuEntry& e : m_lastMenu) texts.push_back(e.text);
  // The accents are Latin-1 bytes because the menu runner stores each text converted to Latin-1.
  EXPECT_EQ(texts, (std::vector<std::string>{"Classe les \xE9l\xE9ments", "Ouvrir", "Propri\xE9t\xE9s", "D\xE9placer",
                                             "Fusionner Cat\xE9gories", "D\xE9truire", "Couleur de la cat\xE9gorie"}));
}

// Needs no frame: the resource is read once per language, and the popup names must be the same in
// both while the entries' texts differ.
TEST(ListMenus, MenuThreeHundredFourHoldsTheFourPopupsInBothLanguages) {
  struct Case {
    UINT language;
    std::vector<std::string> popups;
    std::vector<std::string> contacts;
  } cases[] = {
      {CAppStrings::kFrench,
       {"OnListCI", "OnListDoc", "OnListContact", "OnListQuery"},
       {"Classe les \xE9l\xE9ments", "Propri\xE9t\xE9s", "D\xE9placer", "D\xE9truire", "Chat", "Email",
        "Importer Elements", "Exporter \xE9l\xE9ments"}},
      {CAppStrings::kEnglish,
       {"OnListCI", "OnListDoc", "OnListContact", "OnListQuery"},
       {"Sort Items", "Properties", "Move", "Delete", "Chat", "Email", "Get Items from Contact",
        "Push Items to Contact"}},
  };
  for (const Case& c : cases) {
    const std::vector<CMenuItem> menu = CMenuResources::Menu(CMenuResources::kMenuLists, c.language);
    std::vector<std::string> popups, contacts;
    for (const CMenuItem& popup : menu) popups.push_back(popup.text);
    // Index 2 is OnListContact and index 3 below is OnListQuery, in the order of the popups list.
    // A missing popup makes at() throw instead of reading past the end.
    for (const CMenuItem& entry : menu.at(2).items) contacts.push_back(entry.text);
    EXPECT_EQ(popups, c.popups) << c.language;
    EXPECT_EQ(contacts, c.contacts) << c.language;
    std::vector<UINT> queries;
    // Queries are compared by id, so one expected list serves both languages.
    for (const CMenuItem& entry : menu.at(3).items) queries.push_back(entry.id);
    EXPECT_EQ(queries, (std::vector<UINT>{33011, 32979, 32980, 32981, 32982, 32983, 32984}));
  }
}

}  // namespace

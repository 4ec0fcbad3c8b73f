// The item dialogs on the small base: moving and copying, deleting with and
// without the sons, the document and contact properties, sharing, and the
// category sheet.
#include "app/CCtrlItemListBox.h"
#include "app/CDlgContactProps.h"
#include "app/CDlgDocumentProps.h"
#include "app/CDlgMoveItems.h"
#include "app/CDlgRemoveItems.h"
#include "app/CDlgShareDocument.h"
#include "app/CColorChooser.h"
#include "app/CCtrlColorCombo.h"
#include "app/CTabNewCI.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlCategoryCombo.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using yvtest::ViewsTest;

namespace {

// Each test starts from the small base with its modified flag cleared, so a flag found set later
// comes from what the test did and not from building the fixture.
class ItemDialogs : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    StartWith();
    BuildFixture();
    Base().m_bModified = false;
  }
  static std::vector<std::string> Names(const std::vector<CYVItem*>& items) {
    std::vector<std::string> names;
    for (CYVItem* item : items) names.push_back(item->m_strName);
    return names;
  }
  // Texts are returned as Latin-1 bytes, the form the expected strings use, so an accented letter
  // counts as one byte.
  static std::vector<std::string> ListTexts(const QListWidget& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i) texts.push_back(list.item(i)->text().toLatin1().toStdString());
    return texts;
  }
  /// Gone from the base (the profile pass that follows a deletion frees it).
  bool Deleted(CYVItem* item) { return std::count(Base().m_arItems.begin(), Base().m_arItems.end(), item) == 0; }
  /// The documents given as the selection of a shown document list.
  void Select(std::initializer_list<CYVItem*> items) {
    // Both parts are needed for a selection: the application must be showing a document list, and
    // the items must carry the flag. Flags set earlier are not cleared, so a second call adds to
    // the selection.
    m_app->m_bListDoc = true;
    for (CYVItem* item : items) item->m_bSelected = 1;
  }
};

// Runs the dialog once as a move and once as a copy on the same documents. Each round has its own
// target, because the first one has already changed the parents the second starts from.
TEST_F(ItemDialogs, MoveDetachesAndCopyKeepsTheOtherParents) {
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    CYVCenterOfInterest* target = Add<CYVCenterOfInterest>(copy ? "CopyTarget" : "MoveTarget");
    // Saved before the dialog runs. The move must leave only the new target; the copy must append
    // it, so after both rounds Both has MoveTarget followed by CopyTarget.
    std::vector<CYVItem*> parents = m_both->m_lstParents;
    CDlgMoveItems dialog;
    dialog.m_arrItems = {m_both, m_concert};
    // An item without a name must still have a visible line in the list, shown as "---".
    m_concert->m_strName = "";
    dialog.OnInitDialog();
    EXPECT_TRUE(dialog.m_radMove->isChecked());
    EXPECT_EQ(dialog.m_cboTarget->m_pCategory, Base().m_pRoot);
    EXPECT_EQ(ListTexts(*dialog.m_list), (std::vector<std::string>{"Both", "---"}));
    EXPECT_EQ(dialog.m_list->item(0)->data(Qt::UserRole).toInt(), YVITEM_DOCUMENT);
    dialog.m_cboTarget->SelectCategory(target);
    if (copy) dialog.m_radCopy->setChecked(true);
    dialog.accept();
    EXPECT_TRUE(dialog.m_arrItems.empty());
    EXPECT_EQ(dialog.m_progress->value(), 100);
    if (!copy) parents.clear();
    parents.push_back(target);
    EXPECT_EQ(m_both->m_lstParents, parents);
    EXPECT_TRUE(Base().m_bModified);
    m_concert->m_strName = "Concert";
  }
}

// Cancel has to clear the arrays as OK does, so no item pointers stay behind in the dialog, while
// the items themselves remain in the base.
TEST_F(ItemDialogs, CancelEmptiesTheArrays) {
  CDlgMoveItems move;
  move.m_arrItems = {m_both};
  move.reject();
  EXPECT_TRUE(move.m_arrItems.empty());
  CDlgRemoveItems remove;
  remove.m_arrItems = {m_both};
  remove.reject();
  EXPECT_TRUE(remove.m_arrItems.empty());
  EXPECT_FALSE(Deleted(m_both));
}

TEST_F(ItemDialogs, RemoveRehomesTheSonsUnlessRecursive) {
  // Foot holds Both (also under Musique) and Match (only under Foot).
  CDlgRemoveItems dialog;
  // The root is put in the array on purpose: the dialog must leave it out of its list and must not
  // delete it.
  dialog.m_arrItems = {m_foot, Base().m_pRoot};
  // Foot is made the current item, so its deletion forces the views to choose another one.
  m_app->UpdateViews(m_foot);
  dialog.OnInitDialog();
  EXPECT_EQ(ListTexts(*dialog.m_list), (std::vector<std::string>{"Foot"}));  // never the root
  dialog.accept();
  EXPECT_TRUE(Deleted(m_foot));
  EXPECT_FALSE(Deleted(m_match));
  // Match had no other parent and takes Foot's own, Sport. Both keeps Musique and is not added to
  // Sport as well: only a son that would be left without a parent is rehomed.
  EXPECT_EQ(m_match->m_lstParents, (std::vector<CYVItem*>{m_sport}));
  EXPECT_EQ(m_both->m_lstParents, (std::vector<CYVItem*>{m_music}));
  EXPECT_EQ(Base().m_pSelected, m_sport);  // the first parent became current
  EXPECT_EQ(Lists().m_pCurrentItem, m_sport);
  EXPECT_FALSE(Deleted(Base().m_pRoot));
}

TEST_F(ItemDialogs, RemoveRecursiveDeletesTheSons) {
  CDlgRemoveItems dialog;
  dialog.m_arrItems = {m_foot};
  dialog.m_chkRecursive->setChecked(true);
  // The sons are not listed even though they will be deleted, so the nameless Match must not add a
  // "---" line.
  m_match->m_strName = "";
  dialog.OnInitDialog();
  EXPECT_EQ(ListTexts(*dialog.m_list), (std::vector<std::string>{"Foot"}));
  dialog.accept();
  EXPECT_TRUE(Deleted(m_foot));
  EXPECT_TRUE(Deleted(m_match));
  // Being under Musique as well does not save Both: the recursive choice deletes every son,
  // including shared ones.
  EXPECT_TRUE(Deleted(m_both));
}

TEST_F(ItemDialogs, ContactPropertiesShowFifteenFields) {
  m_alice->m_strPseudo = "alice";
  // The number is above the signed 32-bit range and is shown as signed: 4000000000 - 4294967296 =
  // -294967296.
  m_alice->m_nUID = 4000000000U;
  m_alice->m_strLabel = "Jazz";
  m_alice->m_strEmail = "alice@example.org";
  m_alice->m_strResume = "Pianiste";
  // Each entry gets a different text, so two swapped fields would show. The order is not that of
  // the window: group is entry 9 and web is entry 8.
  for (int i = 0; i < 10; ++i) m_alice->m_strInfo[static_cast<size_t>(i)] = "info" + std::to_string(i);
  CDlgContactProps dialog(nullptr, m_alice);
  auto field = [&](const char* name) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("ctl_") + QLatin1String(name))->text().toStdString();
  };
  const std::vector<std::pair<const char*, std::string>> expected = {{"pseudo", "alice"},
                                                                     {"uid", "-294967296"},
                                                                     {"group", "info9"},
                                                                     {"category", "Jazz"},
                                                                     {"name1", "info0"},
                                                                     {"name2", "info1"},
                                                                     {"company", "info2"},
                                                                     {"address1", "info3"},
                                                                     {"address2", "info4"},
                                                                     {"address3", "info5"},
                                                                     {"country", "info6"},
                                                                     {"phone", "info7"},
                                                                     {"email", "alice@example.org"},
                                                                     {"web", "info8"},
                                                                     {"resume", "Pianiste"}};
  for (const auto& [name, text] : expected) EXPECT_EQ(field(name), text) << name;
  // The fields were already filled by the constructor. Changing the contact and then showing the
  // window checks that they are read again at that moment.
  m_alice->m_strPseudo = "alice2";
  dialog.show();
  EXPECT_EQ(field("pseudo"), "alice2");
  EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("ctl_pseudo"))->isReadOnly());
}

TEST_F(ItemDialogs, DocumentPropertiesWriteTheFieldsAndMove) {
  m_match->m_strURL = "www.match.org";
  CDlgDocumentProps dialog(nullptr, m_match);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.m_editName->text(), "Match");
  EXPECT_EQ(dialog.m_cboCategory->m_pCategory, m_foot);
  EXPECT_TRUE(dialog.m_btnBrowse->isHidden());
  EXPECT_FALSE(dialog.m_btnShare->isEnabled());
  dialog.m_editName->setText(QStringLiteral("Finale"));
  dialog.m_editURL->setText(QStringLiteral("http://www.finale.org/a"));
  // The accented letters are Unicode in the field and become one Latin-1 byte each, \xE9, in the
  // document.
  dialog.m_editComment->setPlainText(QStringLiteral("Le r\u00e9sum\u00e9"));
  dialog.m_cboCategory->SelectCategory(m_music);
  dialog.accept();
  EXPECT_EQ(m_match->m_strName, "Finale");
  EXPECT_EQ(m_match->m_strURL, "www.finale.org/a");
  EXPECT_EQ(m_match->m_strComment, "Le r\xE9sum\xE9");
  // Choosing another category in this window is a move: Musique replaces Foot instead of joining
  // it.
  EXPECT_EQ(m_match->m_lstParents, (std::vector<CYVItem*>{m_music}));
  EXPECT_TRUE(m_match->m_bSelected);
  EXPECT_TRUE(Base().m_bModified);
}

// OK alone must not mark the base as modified; only a field that really differs does. A second
// dialog is used for the edit so that it starts from freshly loaded fields.
TEST_F(ItemDialogs, DocumentPropertiesEditedFieldMarksTheBase) {
  CDlgDocumentProps dialog(nullptr, m_match);
  dialog.OnInitDialog();
  dialog.accept();
  EXPECT_FALSE(Base().m_bModified);  // nothing changed
  CDlgDocumentProps again(nullptr, m_match);
  again.OnInitDialog();
  again.m_editComment->setPlainText(QStringLiteral("x"));
  again.accept();
  EXPECT_TRUE(Base().m_bModified);
}

TEST_F(ItemDialogs, ShareDialogTakesTheFirstDocumentsModeAndEditsTheList) {
  // The first selected document is the only one given a mode and a list here, so what the dialog
  // shows must come from it and not from Match.
  m_both->m_nSharing = YVSHARE_LISTED;
  m_both->m_lstShared = {11, 99};
  Select({m_both, m_match});
  CDlgShareDocument dialog;
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.m_radOnly->isChecked());
  EXPECT_EQ(ListTexts(*dialog.m_listDocuments), (std::vector<std::string>{"Both", "Match"}));
  EXPECT_EQ(ListTexts(*dialog.m_listUsers), (std::vector<std::string>{"Utilisateur 11 (Alice)", "Utilisateur 99"}));
  // Of these eight entries only the first "12" and "7" are added. The repeated 12 is a duplicate,
  // "abc", "", "-3" and "1x" are not plain positive numbers, and 99999999999 does not fit in 32
  // bits.
  for (const char* text : {"12", "12", "abc", "", "-3", "1x", "99999999999", "7"}) {
    dialog.m_editUID->setText(QString::fromLatin1(text));
    dialog.OnAdd();
  }
  EXPECT_EQ(ListTexts(*dialog.m_listUsers),
            (std::vector<std::string>{"Utilisateur 11 (Alice)", "Utilisateur 99", "Utilisateur 12 (Bob)",
                                      "Utilisateur 7 (Inconnu)"}));
  // Row 1 is user 99, which came from the document's stored list; removing it leaves 11, 12 and 7
  // in their order.
  dialog.m_listUsers->setCurrentRow(1);
  dialog.OnRemove();
  EXPECT_EQ(dialog.m_lstUsers, (std::vector<std::int32_t>{11, 12, 7}));
  dialog.accept();
  EXPECT_TRUE(Base().m_bModified);
  // OK writes the mode and the list to every selected document, so Match takes on what was edited
  // from Both's settings.
  for (CYVDocument* doc : {m_both, m_match}) {
    EXPECT_EQ(doc->m_nSharing, YVSHARE_LISTED);
    EXPECT_EQ(doc->m_lstShared, (std::vector<std::int32_t>{11, 12, 7}));
  }
}

// With no document selected the dialog opens empty, and OK leaves the base unmarked. The second
// half checks the stored values behind the buttons: 1 for none, 0 for all, 2 for listed users
// only.
TEST_F(ItemDialogs, ShareDialogRadiosAndNoSelection) {
  m_app->UpdateViews(m_foot);  // a category: no document in the selection
  CDlgShareDocument empty;
  empty.OnInitDialog();
  EXPECT_EQ(empty.m_listDocuments->count(), 0);
  empty.accept();
  EXPECT_FALSE(Base().m_bModified);

  m_match->m_nSharing = 1;
  Select({m_match});
  CDlgShareDocument dialog;
  dialog.OnInitDialog();
  EXPECT_TRUE(dialog.m_radNone->isChecked());
  EXPECT_FALSE(dialog.m_btnAdd->isEnabled());
  // click() is used because it emits clicked as a user's press would, whereas setChecked would
  // not.
  dialog.m_radAll->click();
  EXPECT_EQ(dialog.m_nMode, 0);
  EXPECT_FALSE(dialog.m_listUsers->isEnabled());
  dialog.m_radOnly->click();
  EXPECT_EQ(dialog.m_nMode, 2);
  EXPECT_TRUE(dialog.m_editUID->isEnabled());
  dialog.accept();
  EXPECT_EQ(m_match->m_nSharing, 2);
}

TEST_F(ItemDialogs, CategorySheetOnTheRoot) {
  CTabNewCI sheet(Base().m_pRoot);
  sheet.OnInitDialog();
  // The root has no parent to choose, so the box is disabled and blank. OK must then leave its
  // parent list empty rather than file it somewhere.
  EXPECT_FALSE(sheet.m_pageGeneral.m_cboParent->isEnabled());
  EXPECT_EQ(sheet.m_pageGeneral.m_cboParent->currentText(), QString());
  // The private box is visible only when the application has m_bPeerSeekLoaded set; on the root it
  // stays disabled in both cases.
  EXPECT_TRUE(sheet.m_pageGeneral.m_chkPrivate->isHidden() == !m_app->m_bPeerSeekLoaded);
  EXPECT_FALSE(sheet.m_pageGeneral.m_chkPrivate->isEnabled());
  sheet.accept();
  EXPECT_TRUE(Base().m_pRoot->m_lstParents.empty());
}

TEST_F(ItemDialogs, NewCategoryFilesTheSelectedDocuments) {
  // The current category becomes the parent suggested for the new one.
  m_app->UpdateViews(m_sport);
  Select({m_both, m_match, m_concert});
  const size_t before = Base().m_arCategories.size();
  CYVCenterOfInterest* made = nullptr;
  {
    CTabNewCI sheet;
    EXPECT_TRUE(sheet.m_bNew);
    EXPECT_EQ(sheet.windowTitle().toLatin1().toStdString(), "Nouvelle cat\xE9gorie");
    sheet.OnInitDialog();
    EXPECT_EQ(sheet.m_pageGeneral.m_cboParent->m_pCategory, m_sport);
    sheet.m_pageGeneral.m_editName->setText(QStringLiteral("Tri"));
    sheet.accept();
    // The pointer is kept past the sheet's scope: the category belongs to the base after OK, so it
    // outlives the window that made it.
    made = sheet.m_pCategory;
  }
  ASSERT_EQ(Base().m_arCategories.size(), before + 1);
  EXPECT_EQ(made->m_strName, "Tri");
  EXPECT_EQ(made->m_lstParents, (std::vector<CYVItem*>{m_sport}));
  // The selected documents are moved, not copied. Both loses its two former parents and has only
  // the new category.
  for (CYVDocument* doc : {m_both, m_match, m_concert}) EXPECT_EQ(doc->m_lstParents, (std::vector<CYVItem*>{made}));
}

TEST_F(ItemDialogs, TheColourChosenInTheSheetIsTheCategorysInTheFileToo) {
  // Row 0 is the category's own colour; 4 is "Red"; the last row asks.
  CColorChooser::SetChooser([](QColor& color, QWidget*) {
    // Answers in place of the colour window, which would otherwise wait for a user. The chooser is
    // set for the whole program, so it is cleared after the loop.
    color = QColor(10, 200, 30);
    return true;
  });
  struct Case {
    int row;
    bool edit;
  };
  std::map<CYVCenterOfInterest*, QColor> expected;  // the last colour of each
  // Three rounds create a category and two edit Foot. Foot is first given "Red" and then the
  // custom colour, so its map entry ends as (10, 200, 30).
  for (const Case c : {Case{0, false}, Case{4, false}, Case{CCtrlColorCombo::kCustomRow, false}, Case{4, true},
                       Case{CCtrlColorCombo::kCustomRow, true}}) {
    CTabNewCI sheet(c.edit ? m_foot : nullptr);
    sheet.OnInitDialog();
    CCtrlColorCombo& combo = *sheet.m_pageGeneral.m_cboColor;
    combo.setCurrentIndex(c.row);
    // Setting the index from code does not emit activated, which Qt reserves for a user's choice,
    // so the signal that asks for a custom colour is sent by hand.
    if (c.row == CCtrlColorCombo::kCustomRow) emit combo.activated(c.row);
    const QColor chosen = combo.GetSelectedColor();
    sheet.accept();
    const cRgbColor kept = sheet.m_pCategory->m_color;
    EXPECT_EQ(QColor(kept.r, kept.g, kept.b), chosen) << c.row << c.edit;
    expected[sheet.m_pCategory] = chosen;
  }
  CColorChooser::SetChooser({});
  EXPECT_EQ(expected[m_foot], QColor(10, 200, 30));
  // The profile pass and the map's colours leave them as they are.
  Base().UpdateItemProfiles();
  QTemporaryDir folder;
  const std::string path = (folder.path() + QStringLiteral("/colours.yvs")).toStdString();
  ASSERT_EQ(Base().Save(path, false), 1);
  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(path), 1);
  for (const auto& [category, colour] : expected) {
    // The loaded base has objects of its own, so a category is found again by its identifier and
    // not by its pointer.
    const CYVItem* back = loaded.FindItemByIdent(category->m_nIdent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(QColor(back->m_color.r, back->m_color.g, back->m_color.b), colour) << category->m_strName;
  }
}

TEST_F(ItemDialogs, CategorySheetCancelLeavesTheBase) {
  const size_t before = Base().m_arItems.size();
  {
    CTabNewCI sheet;
    sheet.OnInitDialog();
    sheet.reject();
  }
  // Checked once the sheet is gone, so that neither cancelling nor closing it may leave a
  // half-made category behind.
  EXPECT_EQ(Base().m_arItems.size(), before);
  {
    CTabNewCI sheet(m_foot);
    sheet.OnInitDialog();
    sheet.m_pageGeneral.m_editName->setText(QStringLiteral("Autre"));
    sheet.reject();
  }
  EXPECT_EQ(m_foot->m_strName, "Foot");
  EXPECT_FALSE(Base().m_bModified);
  // A change made elsewhere while the sheet was open stays marked.
  {
    CTabNewCI sheet;
    sheet.OnInitDialog();
    // The flag is raised between opening and cancelling. Cancel may not put back the clear value
    // from the time of opening, or the other change would go unsaved without notice.
    Base().m_bModified = true;
    sheet.reject();
  }
  EXPECT_TRUE(Base().m_bModified);
}

TEST_F(ItemDialogs, EditedCategoryMovesAndMarksTheBase) {
  CTabNewCI sheet(m_foot);
  sheet.OnInitDialog();
  EXPECT_EQ(sheet.m_pageGeneral.m_cboParent->m_pCategory, m_sport);
  // Choosing another parent for an existing category moves it: Foot ends under Musique alone and
  // no longer under Sport.
  sheet.m_pageGeneral.m_cboParent->SelectCategory(m_music);
  sheet.m_pageGeneral.m_editComment->setPlainText(QStringLiteral("c"));
  sheet.accept();
  EXPECT_EQ(m_foot->m_lstParents, (std::vector<CYVItem*>{m_music}));
  EXPECT_EQ(m_foot->m_strComment, "c");
  EXPECT_TRUE(Base().m_bModified);
}

}  // namespace

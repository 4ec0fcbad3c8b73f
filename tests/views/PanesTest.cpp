// The panes' layouts and looks: the list pane's stacking and columns, the
// type buttons with and without the peer plug-in, the search bar's geometry
// and commands, the console's time stamps and colours.
#include "app/CDlgNewQuery.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlItemListCategory.h"
#include "views/CCtrlItemListContact.h"
#include "views/CCtrlItemListDocument.h"
#include "views/CCtrlItemListQuery.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndTopView.h"
#include "widgets/CCtrlToggleButton.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <ctime>
#include <memory>

using yvtest::PluginSet;
using yvtest::PumpUntil;
using yvtest::ViewsTest;

namespace {

// Each test starts the application through the ViewsTest fixture and then reads the widgets'
// public members directly. The list flags live on the application object, so a test that wants a
// given set of lists has to write them there.
class Panes : public ViewsTest {
 protected:
  // Sets all four flags at once, so nothing carries over from an earlier case or from the
  // settings. The tests call it before they construct a CWndListItems.
  void SetFlags(bool cat, bool doc, bool ctc, bool qry) {
    m_app->m_bListCat = cat;
    m_app->m_bListDoc = doc;
    m_app->m_bListCtc = ctc;
    m_app->m_bListQry = qry;
  }
};

TEST_F(Panes, TheListPaneStacksTheListsSwitchedOnAndSharesTheColumns) {
  StartWith();
  // The heights are chosen not to divide evenly, so the top list has to take the remainder: 301
  // over three lists is 100 with 1 left, giving 101, 100, 100, and 203 over four is 50 with 3
  // left, giving 53, 50, 50, 50. Each top is the sum of the heights above it.
  struct Case {
    const char* what;
    bool cat, doc, ctc, qry;
    int height;
    std::vector<int> tops, heights;  // of the shown lists, in stacking order
  } cases[] = {
      {"three lists", true, true, false, true, 301, {0, 101, 201}, {101, 100, 100}},
      {"one list", false, false, true, false, 301, {0}, {301}},
      {"all four", true, true, true, true, 203, {0, 53, 103, 153}, {53, 50, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlags(c.cat, c.doc, c.ctc, c.qry);
    auto pane = std::make_unique<CWndListItems>(&Host());
    // Shown before the resize: Qt delivers a resize event at once to a visible widget but defers
    // it for a hidden one, and isVisible below is false for the children of a hidden pane.
    pane->show();
    pane->resize(520, c.height);
    std::vector<int> tops, heights;
    // The casts bring the four different pointer types to one, which the braced list needs. The
    // order is the stacking order, so the collected tops compare directly with the table.
    for (CCtrlItemList* list :
         {static_cast<CCtrlItemList*>(pane->m_pListCategories), static_cast<CCtrlItemList*>(pane->m_pListDocuments),
          static_cast<CCtrlItemList*>(pane->m_pListContacts), static_cast<CCtrlItemList*>(pane->m_pListQueries)})
      if (list->isVisible()) {
        tops.push_back(list->y());
        heights.push_back(list->height());
        EXPECT_EQ(list->width(), 520);
      }
    EXPECT_EQ(tops, c.tops);
    EXPECT_EQ(heights, c.heights);
    // (W - 20) / 5 for the categories, (W - 20) / 6 for the documents.
    if (c.cat) {
      // At width 520 this is (520 - 20) / 5 = 100.
      EXPECT_EQ(pane->m_pListCategories->header()->sectionSize(1), 100);
    }
    if (c.doc) {
      // (520 - 20) / 6 is 83.3, cut to 83 by integer division.
      EXPECT_EQ(pane->m_pListDocuments->header()->sectionSize(5), 83);
    }
  }
  // Narrower than the margin: no column below 0.
  SetFlags(true, false, false, false);
  auto narrow = std::make_unique<CWndListItems>(&Host());
  narrow->show();
  // Here W - 20 is -10, so an unclamped division would give a negative width.
  narrow->resize(10, 100);
  EXPECT_EQ(narrow->m_pListCategories->header()->sectionSize(0), 0);
  // Nothing shown: the pane is black.
  SetFlags(false, false, false, false);
  auto none = std::make_unique<CWndListItems>(&Host());
  none->resize(200, 100);
  const QImage black = Grab(none.get(), "list-pane-empty");
  EXPECT_EQ(black.pixel(100, 50), qRgb(0, 0, 0));
  EXPECT_EQ(black.pixel(3, 97), qRgb(0, 0, 0));
}

TEST_F(Panes, TheTypeButtonsFollowThePeerPlugInAndSwitchTheirLists) {
  struct Case {
    const char* what;
    std::vector<std::string> fakes;
    int buttons;
  } cases[] = {{"with the peer plug-in", {"full/libYVPeerSeek.so"}, 4},
               {"without it", PluginSet::SearchWithoutPeer(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(c.fakes);
    CWndButtonsSelect& bar = *Frame().GetButtonsSelect();
    bar.resize(600, 30);
    // 600 / 4 = 150 with the contacts button, 600 / 3 = 200 without it, so the buttons fill the
    // bar exactly in both cases.
    const int w = 600 / c.buttons;
    std::vector<CCtrlToggleButton*> order = {&bar.m_btnCategories, &bar.m_btnDocuments, &bar.m_btnQueries};
    // Contacts comes last, so leaving it out opens no gap between the other three.
    if (c.buttons == 4) order.push_back(&bar.m_btnContacts);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->geometry(), QRect(int(i) * w, 0, w, 30)) << i;
    // isHidden tells whether the button itself was hidden, whereas isVisible would also depend on
    // its parents being on screen.
    EXPECT_EQ(!bar.m_btnContacts.isHidden(), c.buttons == 4);
    // The settings' defaults: categories (and contacts) shown, raised.
    EXPECT_EQ(bar.m_btnCategories.m_nState, 0);
    EXPECT_EQ(bar.m_btnDocuments.m_nState, 1);
    // State 0 is raised and means the list is on, 1 is pressed and means it is off. Without the
    // plug-in the hidden contacts button has to read as off.
    EXPECT_EQ(bar.m_btnContacts.m_nState, c.buttons == 4 ? 0 : 1);
    // Ends this run so that the next pass can start again with a different set of plug-ins.
    Finish();
  }
}

TEST_F(Panes, ADocumentUnderTwoCategoriesCountsTwiceOnItsButtonAndShowsOnce) {
  StartWith();
  BuildFixture();
  Show();
  CWndButtonsSelect& bar = *Frame().GetButtonsSelect();
  // Documents: Both (twice), Match, Concert.
  EXPECT_EQ(bar.m_btnDocuments.text(), QStringLiteral("Documents (4)"));
  EXPECT_EQ(bar.m_btnCategories.text(), QStringLiteral("Categories (3)"));
  // The byte EA is the Latin-1 e circumflex. The hex escape stops at the t, which is not a hex
  // digit.
  EXPECT_EQ(bar.m_btnQueries.text(), QString::fromLatin1("Requ\xEAtes (2)"));
  EXPECT_EQ(bar.m_btnContacts.text(), QStringLiteral("Contacts (2)"));
  // The documents added switched their list on; the button switches it off
  // (pressed) and on again (raised), and the list pane follows.
  ASSERT_TRUE(m_app->m_bListDoc);
  // A real click goes through the button's own mouse handling, so the flag, the button state and
  // the list are checked as one chain.
  QTest::mouseClick(&bar.m_btnDocuments, Qt::LeftButton);
  EXPECT_FALSE(m_app->m_bListDoc);
  EXPECT_EQ(bar.m_btnDocuments.m_nState, 1);
  EXPECT_FALSE(Lists().m_pListDocuments->isVisible());
  QTest::mouseClick(&bar.m_btnDocuments, Qt::LeftButton);
  EXPECT_TRUE(m_app->m_bListDoc);
  EXPECT_EQ(bar.m_btnDocuments.m_nState, 0);
  EXPECT_TRUE(Lists().m_pListDocuments->isVisible());
  m_app->Refresh();
  std::vector<std::string> rows = Rows(*Lists().m_pListDocuments);
  // Sorted because only the set of rows matters here. Three rows against the count of 4 on the
  // button: Both has one row though it hangs under two categories.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"Both", "Concert", "Match"}));
}

TEST_F(Panes, TheSearchBarPlacesItsControlsAndHasNoGlobalSearchInReaderMode) {
  StartWith(PluginSet::SearchWithoutPeer());
  CWndTopView& bar = *Frame().GetTopView();
  bar.resize(1000, 35);
  EXPECT_EQ(bar.m_btnUp.geometry(), QRect(2, 2, 28, 28));
  // The controls touch one another: 600 + 230 = 830, 830 + 80 = 910, and 910 + 80 = 990 leaves 10
  // pixels at the right edge.
  EXPECT_EQ(bar.m_editSearch.geometry(), QRect(600, 5, 230, 25));
  EXPECT_EQ(bar.m_btnLocal.geometry(), QRect(830, 5, 80, 25));
  EXPECT_EQ(bar.m_btnGlobal.geometry(), QRect(910, 5, 80, 25));
  EXPECT_FALSE(bar.m_btnGlobal.isHidden());
  EXPECT_EQ(bar.m_editSearch.objectName(), QStringLiteral("ctl_142"));
  Finish();
  // Starting with no plug-in at all puts the application in reader mode, which the next line
  // confirms before the button is looked at.
  StartWith({});
  ASSERT_TRUE(m_app->m_bReaderMode);
  EXPECT_TRUE(Frame().GetTopView()->m_btnGlobal.isHidden());
}

TEST_F(Panes, TheSearchBarGoesUpSearchesLocallyAndOpensTheQueryDialog) {
  StartWith();
  BuildFixture();
  CWndTopView& bar = *Frame().GetTopView();
  m_app->UpdateViews(m_foot);
  bar.OnParentUp();
  EXPECT_EQ(Base().m_pSelected, m_sport);
  m_app->UpdateViews(nullptr);
  bar.OnParentUp();
  EXPECT_EQ(Base().m_pSelected, Base().m_pRoot);  // the root stays current

  // "Local": the marks cleared, then the matching documents marked.
  m_concert->m_bSelected = 1;
  // The music category does not match the search, so its mark falling back to 0 is what proves the
  // clearing step.
  m_music->m_bSelected = 1;
  std::string words = "concert piano";
  // The search text has to be found in this profile, so it is built before OnLocalSearch runs.
  m_concert->BuildProfile(words);
  bar.m_editSearch.setText(QStringLiteral("piano"));
  bar.OnLocalSearch();
  EXPECT_EQ(m_music->m_bSelected, 0);
  EXPECT_EQ(m_concert->m_bSelected, 1);

  // "Global": the query dialog with the text as its keywords.
  std::string preset;
  // Runs while OnGlobalSearch has its dialog open and copies the keywords out then. The cast
  // relies on that dialog being a CDlgNewQuery, and the rejection ends it without accepting a
  // query.
  dialogAnswer = [&](QDialog& dialog) {
    preset = static_cast<CDlgNewQuery&>(dialog).m_strPresetKeywords;
    return static_cast<int>(QDialog::Rejected);
  };
  bar.m_editSearch.setText(QString::fromLatin1("f\xEAte"));
  bar.OnGlobalSearch();
  // The keywords come back as Latin-1, one byte for the accented letter, where UTF-8 would give
  // two.
  EXPECT_EQ(preset, "f\xEAte");
}

TEST_F(Panes, TheConsoleStampsEachLineWithTheLocalTimeInGreenOnBlack) {
  StartWith();
  // Today's date with the time forced to 09:05 local. localtime_r and mktime both work in the
  // local zone, so the stamp is the same in every time zone, and the single-digit values show the
  // zero padding.
  CMainFrame::SetClock([] {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 0;
    return std::mktime(&local);
  });
  CWndConsole console(&Host());
  console.resize(300, 80);
  console.AddLine("D\xE9marrage");
  ASSERT_EQ(console.GetListBox()->count(), 1);
  EXPECT_EQ(console.GetListBox()->item(0)->text(), QString::fromLatin1("[09:05] D\xE9marrage"));
  EXPECT_EQ(console.GetListBox()->objectName(), QStringLiteral("ctl_156"));
  const QImage shot = Grab(&console, "console");
  // Below the single line of text, so this pixel is plain background.
  EXPECT_EQ(shot.pixel(150, 70), qRgb(0, 0, 0));
  bool green = false;
  // Where the glyphs fall depends on the font, so the corner holding the first line is scanned and
  // one pure green pixel is enough. Smoothed edges would only give darker shades.
  for (int x = 0; x < 100 && !green; ++x)
    for (int y = 0; y < 20 && !green; ++y) green = shot.pixel(x, y) == qRgb(0, 255, 0);
  EXPECT_TRUE(green);
}

TEST_F(Panes, ALoadedBaseReplacesEveryRowAndNodeOfTheOldOne) {
  StartWith();
  BuildFixture();
  m_running->m_nStatus = YVQUERY_STOPPED;
  // Without the documents in the tree, Rose could not be among the nodes collected at the end.
  Frame().GetTreeItems()->m_pTree->ShowDocuments(true);
  Show();
  const std::string path = Root() + "/autre.yvs";
  {
    // The second base lives only in this block and is gone before the load, so the file is the
    // only way its items can reach the application.
    CYVWorkSpace other;
    auto* root = new CYVCenterOfInterest(&other);
    root->m_strName = "Autre";
    other.AddItem(root);
    // Adding the root as an item does not by itself name it as root, so the pointer is set as
    // well.
    other.m_pRoot = root;
    auto* garden = new CYVCenterOfInterest(&other);
    garden->m_strName = "Jardin";
    other.AddItem(garden);
    root->SonAttach(garden, true);
    auto* rose = new CYVDocument(&other);
    rose->m_strName = "Rose";
    other.AddItem(rose);
    garden->SonAttach(rose, true);
    ASSERT_EQ(other.Save(path, false), 1);
  }
  boxAnswer = IDNO;  // the fixture is not saved
  ASSERT_TRUE(m_app->LoadBase(path));
  // The condition never holds, so events are processed until the limit of 50 runs out. A row or
  // node still tied to the old base would be painted in that time.
  PumpUntil([] { return false; }, 50);  // painted with what they hold now
  std::vector<std::string> nodes;
  for (QTreeWidgetItemIterator it(Frame().GetTreeItems()->m_pTree); *it; ++it) {
    CYVItem* item = CCtrlWorkspaceTree::ItemOf(*it);
    // Checked before the name is read: a node left from the old base would carry a pointer to an
    // item the new base does not know, and the assertion leaves the test before it is
    // dereferenced.
    ASSERT_TRUE(Base().IsKnownItem(item));
    nodes.push_back(item->m_strName);
  }
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(nodes, (std::vector<std::string>{"Autre", "Jardin", "Rose"}));
  // The root Autre is a node of the tree but has no row among the categories.
  EXPECT_EQ(Rows(*Lists().m_pListCategories), std::vector<std::string>{"Jardin"});
  EXPECT_EQ(Rows(*Lists().m_pListDocuments), std::vector<std::string>{"Rose"});
}

}  // namespace

// The main frame's build: menus and tool bars by plug-in set and language,
// their entries, buttons and images, the docking chains, the command states,
// the splitters and the console's rows.
#include "app/CCommandRouter.h"
#include "app/CFrameSplitter.h"
#include "tests/app/FrameSupport.h"
#include "widgets/CIconRegistry.h"
#include "widgets/CMenuResources.h"

#include <gtest/gtest.h>

#include <QSplitterHandle>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <set>

using yvtest::FrameTest;
using yvtest::PluginSet;

namespace {

// Builds the main frame and checks its menus, tool bars, docking order, command states, splitters,
// console row and status bar. Some tests start the program through StartWith and reach the frame
// by Frame(); others construct a CMainFrame themselves and call BuildMenu or LoadFrame on it.
// Commands are told apart by number: menu entries and buttons carry it as their action's data and
// are found by the object name "ctl_<number>". Tests that read positions or sizes first show the
// window and let pending events run, because Qt lays widgets out only then. Settings, language and
// router rules are shared state that must be set before the call that reads them.
class FrameBuild : public FrameTest {};

// The first list is taken by value, so the caller's list stays as it was and the copy grows: the
// search fakes plus one library keep the order in which they are written.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Starts the program once for each plug-in set and language, then compares the menu resource
// chosen, the menu titles and which bars are hidden. The peer plug-in leads to 128, search without
// it to 143 and no plug-in to 305. Adding the report library to search keeps 143 and adds one
// title before "&?".
TEST_F(FrameBuild, MenusAndToolBarsFollowThePlugInSets) {
  struct Case {
    const char* name;
    std::vector<std::string> fakes;
    UINT resource;
    std::vector<std::string> french, english;
    // Holds just the bars that this plug-in set takes away. The two bars hidden whatever the set
    // are handled in the loop, so an empty list here does not mean that each bar shows.
    std::vector<UINT> hiddenBars;  // of the eight shown at creation
  } cases[] = {
      {"none", {}, 305, {"&Fichier", "&Edition", "&Affichage", "&?"}, {"&File", "&Edit", "&Display", "&?"},
       {520, 484, 486, 488, 490, 492, 494}},
      {"peer", {"full/libYVPeerSeek.so"}, 128,
       {"&Fichier", "&Edition", "Cat\xE9gories", "&Documents", "&Requ\xEAtes", "&Contacts", "&Affichage", "&?"},
       {"&File", "&Edit", "Categories", "&Documents", "&Queries", "&Contacts", "&Display", "&?"},
       {}},
      {"search without peer", PluginSet::SearchWithoutPeer(), 143,
       {"&Fichier", "&Edition", "Cat\xE9gories", "&Documents", "&Requ\xEAtes", "&Affichage", "&?"},
       {"&File", "&Edit", "Categories", "&Documents", "&Queries", "&Display", "&?"},
       {492, 520}},
      {"search and reports", Plus(PluginSet::SearchWithoutPeer(), {"full/libYVDigest.so"}), 143,
       {"&Fichier", "&Edition", "Cat\xE9gories", "&Documents", "&Requ\xEAtes", "&Affichage", "Reporting", "&?"},
       {"&File", "&Edit", "Categories", "&Documents", "&Queries", "&Display", "Reporting", "&?"},
       {492, 520}},
      {"all", PluginSet::All(), 128,
       {"&Fichier", "&Edition", "Cat\xE9gories", "&Documents", "&Requ\xEAtes", "&Contacts", "&Affichage", "Rapports",
        "&?", "Admin"},
       {"&File", "&Edit", "Categories", "&Documents", "&Queries", "&Contacts", "&Display", "Reporting", "&?",
        "Admin"},
       {}},
  };
  for (const Case& c : cases) {
    for (UINT language : {CAppStrings::kFrench, CAppStrings::kEnglish}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(language));
      StartWith(c.fakes, language);
      EXPECT_EQ(Frame().m_nIDResource, c.resource);
      EXPECT_EQ(MenuTitles(), language == CAppStrings::kFrench ? c.french : c.english);
      for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
        // Skips the four characters of "ctl_", so "ctl_484" gives 484.
        const UINT id = bar->objectName().mid(4).toUInt();
        // These two bars are expected hidden even with the full plug-in set, whose list of hidden
        // bars is empty.
        const bool hiddenAtCreation = id == 496 || id == 500;
        const bool hidden = hiddenAtCreation || std::count(c.hiddenBars.begin(), c.hiddenBars.end(), id) != 0;
        EXPECT_EQ(bar->isHidden(), hidden) << id;
      }
      EXPECT_FALSE(Frame().windowIcon().isNull());
      // Pairs with StartWith at the top of the pass; the next case starts the program again with
      // other plug-ins or another language.
      Finish();
    }
  }
}

// One popup's entries: "<id> <text>", "|" or "><sub-popup title>".
std::vector<std::string> Entries(QMenu* menu) {
  // Goes one level deep: a sub-popup yields its title, and its own entries need another call with
  // its menu. The separator test comes first, since a separator has neither text nor a command
  // number to print.
  std::vector<std::string> entries;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator())
      entries.push_back("|");
    else if (action->menu() != nullptr)
      entries.push_back(">" + FrameTest::Text(action->text()));
    else
      entries.push_back(std::to_string(action->data().toUInt()) + " " + FrameTest::Text(action->text()));
  }
  return entries;
}

// Builds single menu bars from a resource number and a language and compares one popup of each,
// entry by entry. The two languages are listed separately because they differ in more than words:
// the category popup of 128 has its separator in another place in English.
TEST_F(FrameBuild, MenuEntriesAreTheResourcesInBothLanguages) {
  struct Case {
    UINT menu, language;
    // Position of the popup in the menu bar, counted from 0: in 128, 2 is the categories popup and
    // 6 the display popup.
    int popup;
    // Texts are Latin-1 bytes. Some literals are cut after an accent, as in "Cr\xE9" "er", because
    // a hex escape takes as many hex digits as follow: uncut, the "e" would be read as part of the
    // number.
    std::vector<std::string> entries;
  } cases[] = {
      {128, 1036, 0, {"33016 Cr\xE9" "er une &Nouvelle base", "57601 &Ouvrir", "33013 Enregistrer &Sous...",
                      "57603 &Enregistrer", "|", "32985 Passer &Online", "32799 O&ptions...", "|", "32959 &Quitter"}},
      {128, 1033, 0, {"33016 &New Base", "57601 &Open", "33013 Save &as...", "57603 &Save", "|", "32985 Go &Online",
                      "32799 O&ptions...", "|", "32959 &Exit"}},
      {128, 1036, 2, {"32791 Cr\xE9" "er une &Nouvelle cat\xE9gorie", "32916 &Fusionner les cat\xE9gories", "|",
                      "32923 Couleur de la cat\xE9gorie"}},
      {128, 1033, 2, {"32791 &New Category", "|", "32916 &Merge categories", "32923 &Category color"}},
      {128, 1036, 6, {"59393 Afficher la &barre d'\xE9tat", "33073 Afficher la &Console",
                      "33004 Passer en mode &r\xE9" "duit", "|", "33031 Classification automatique de la liste", "|",
                      "33003 Afficher les &nouveaux \xE9l\xE9ments",
                      "33067 &R\xE9initialiser les nouveaux \xE9l\xE9ments", "|", ">Suivi des \xE9l\xE9ments",
                      ">Arborescence", ">Cartographie", ">Barres d'outils"}},
      {143, 1036, 0, {"33016 Cr\xE9" "er une &Nouvelle base", "57601 &Ouvrir", "33013 Enregistrer &Sous...",
                      "57603 &Enregistrer", "|", "32799 O&ptions...", "|", "32959 &Quitter"}},
      {143, 1033, 3, {"32945 &New Document", "33006 Insert Document's &hyperlinks", "|", "32834 &Open",
                      "32787 &Share"}},
      {305, 1036, 0, {"57601 &Ouvrir", "|", "32959 &Quitter"}},
      {305, 1033, 2, {">Items' survey", "|", "59393 Sta&tus Bar ", "|", ">Items' tree", ">Cartography"}},
      {194, 1036, 0, {"32847 Envoyer une requ\xEAte", "32845 Online", "32848 Quitter"}},
      {194, 1033, 0, {"32847 Send Query", "32845 Go Online", "32848 Exit"}},
  };
  // One frame serves all the cases, as BuildMenu hands back a separate bar that the unique_ptr
  // deletes at the end of each pass.
  CMainFrame frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.menu) + " " + std::to_string(c.language) + " " + std::to_string(c.popup));
    // Must come before BuildMenu, which takes the texts in the language then in force.
    CAppStrings::SetLanguage(c.language);
    std::unique_ptr<QMenuBar> bar(frame.BuildMenu(c.menu));
    ASSERT_NE(bar, nullptr);
    // Stops the test before the index below could run past the end of the bar.
    ASSERT_GT(bar->actions().size(), c.popup);
    EXPECT_EQ(Entries(bar->actions()[c.popup]->menu()), c.entries);
  }
  // The sub-popups of the reader's display menu and the tool bars' list of 143.
  CAppStrings::SetLanguage(CAppStrings::kEnglish);
  std::unique_ptr<QMenuBar> reader(frame.BuildMenu(305));
  // In 305 the popups are file, edit, display and help, so 2 is the display popup. Of its entries,
  // 0 is the survey sub-popup and 5 the cartography one, after a separator, the status bar entry,
  // another separator and the tree sub-popup.
  QMenu* display = reader->actions()[2]->menu();
  EXPECT_EQ(Entries(display->actions()[0]->menu()),
            (std::vector<std::string>{"33014 Use survey boxes", "33052 Show checked items", "33056 Show unchecked items",
                                      "33054 Reinit survey"}));
  EXPECT_EQ(Entries(display->actions()[5]->menu()),
            (std::vector<std::string>{"33074 Mode Translation", "33075 Mode Zoom", "33076 Mode Selection", "|",
                                      "32904 Show grid", "32962 Show links", "32931 Change back color"}));
  std::unique_ptr<QMenuBar> search(frame.BuildMenu(143));
  // Display is the sixth popup of 143, hence 5, and the tool bars' list is its last entry.
  QMenu* bars = search->actions()[5]->menu()->actions().back()->menu();
  EXPECT_EQ(Entries(bars).size(), 7u);  // without 33152, 33140, 33153
  // A number without a menu resource gives null, not an empty bar.
  EXPECT_EQ(frame.BuildMenu(999), nullptr);
}

// Loads the frame with resource 128 and compares each tool bar with its resource, then each
// button's image, name and size, and finally the images shown in the menus.
TEST_F(FrameBuild, ToolBarsHoldTheirButtonsTheirImagesAndTheirTips) {
  CMainFrame frame;
  frame.LoadFrame(128);
  // In these lists 0 stands for a separator, the same notation as in the table that
  // CMenuResources::ToolBar returns further down.
  EXPECT_EQ(Buttons(frame.m_tbDisplay), (std::vector<UINT>{59393, 33073, 33004, 0, 33031, 0, 33003, 33067, 0, 33014,
                                                           0, 32904, 32962, 32931}));
  EXPECT_EQ(Buttons(frame.m_tbDocuments), (std::vector<UINT>{32945, 0, 33006, 0, 32834, 0, 32787, 0, 33058}));
  EXPECT_EQ(Buttons(frame.m_tbOnline), std::vector<UINT>{32985});
  const std::pair<QToolBar*, UINT> bars[] = {
      {frame.m_tbFile, 484},     {frame.m_tbEdit, 486},    {frame.m_tbCategories, 488},  {frame.m_tbDocuments, 490},
      {frame.m_tbContacts, 492}, {frame.m_tbQueries, 494}, {frame.m_tbDisplay, 496},     {frame.m_tbReports, 500},
      {frame.m_tbCartography, 501}, {frame.m_tbOnline, 520}};
  for (auto [bar, resource] : bars) {
    SCOPED_TRACE(resource);
    EXPECT_EQ(bar->objectName(), QStringLiteral("ctl_%1").arg(resource));
    EXPECT_EQ(Buttons(bar), CMenuResources::ToolBar(resource));
    for (QAction* action : bar->actions()) {
      // A separator has no command number, so there is no image or button name to look up.
      if (action->isSeparator()) continue;
      const UINT id = action->data().toUInt();
      int bitmap = 0, index = 0;
      // An assertion, not an expectation: bitmap and index are filled by this call and the next
      // line reads them.
      ASSERT_TRUE(CIconRegistry::FindCommandImage(id, bitmap, index)) << id;
      // Compares pixels at 24 by 24, since two icons made separately are different objects even
      // when they show the same picture.
      EXPECT_EQ(action->icon().pixmap(24, 24).toImage(), CIconRegistry::StripImage(bitmap, index).toImage()) << id;
      auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->objectName(), QStringLiteral("ctl_%1").arg(id));
      EXPECT_EQ(button->size(), QSize(31, 30));
    }
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
  }
  // Tool tip and prompt from the command's string.
  EXPECT_EQ(frame.m_tbOnline->actions()[0]->toolTip(), QStringLiteral("Passer Online/Offline"));
  // The file bar's third action, 2 counted from 0, opens a base. Its long prompt goes to the
  // status bar and its short one to the tool tip. The texts are French although the test sets no
  // language, so it relies on French being in force.
  EXPECT_EQ(frame.m_tbFile->actions()[2]->statusTip(), QStringLiteral("Ouvre une base"));
  EXPECT_EQ(frame.m_tbFile->actions()[2]->toolTip(), QStringLiteral("Ouvrir"));
  // Every menu entry with an image of the table shows that image.
  int withImage = 0;
  // The search is recursive, so entries inside popups are visited as well as the titles on the
  // bar; titles and separators are skipped below.
  for (QAction* action : frame.menuBar()->findChildren<QAction*>()) {
    int bitmap = 0, index = 0;
    if (action->menu() != nullptr || action->isSeparator()) continue;
    if (!CIconRegistry::FindCommandImage(action->data().toUInt(), bitmap, index)) {
      // A command outside the image table must have no icon at all, so a wrong image cannot slip
      // through here.
      EXPECT_TRUE(action->icon().isNull()) << action->data().toUInt();
      continue;
    }
    ++withImage;
    EXPECT_EQ(action->icon().pixmap(24, 24).toImage(), CIconRegistry::StripImage(bitmap, index).toImage());
  }
  // The count keeps the loop from passing with no image matched: 45 - 4 = 41 entries must have
  // gone through the comparison above.
  EXPECT_EQ(withImage, 45 - 4);  // the reports menu goes without the report library
  // The menus draw the images at their size.
  QMenu* file = frame.menuBar()->actions()[0]->menu();
  EXPECT_EQ(file->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, file), 24);
  QToolBar* none = nullptr;
  // An unknown tool bar resource makes the call return false and leaves the caller's pointer null.
  EXPECT_FALSE(frame.CreateToolBar(none, 999, 502, 503));
  EXPECT_EQ(none, nullptr);
}

// Turns bars into their resource numbers in the order given, which lets a docking order be
// compared with a plain list of numbers.
std::vector<UINT> Resources(const std::vector<QToolBar*>& bars) {
  std::vector<UINT> ids;
  for (QToolBar* bar : bars) ids.push_back(bar->objectName().mid(4).toUInt());
  return ids;
}

// Checks the order of the bars after creation, their real positions at two window widths, the
// different order after a trip through the mini mode, and docking beside a bar in another area.
TEST_F(FrameBuild, TheDockingChainsOfCreationAndOfTheNormalModeAgain) {
  CMainFrame frame;
  frame.LoadFrame(128);
  // Online, File, Edit, Cartography, Categories, Documents, Queries, Contacts; the hidden two after.
  EXPECT_EQ(Resources(frame.DockOrder(Qt::TopToolBarArea)),
            (std::vector<UINT>{520, 484, 486, 501, 488, 490, 494, 492, 496, 500}));
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The layout puts them so, left to right on as many lines as they need.
  QPoint last(-1, -1);
  // Starting from (-1, -1), the first visible bar passes wherever it stands in the window. Each
  // later one must be on a lower line or further right on the same line than the one before.
  for (QToolBar* bar : frame.DockOrder(Qt::TopToolBarArea)) {
    if (bar->isHidden()) continue;
    EXPECT_TRUE(bar->y() > last.y() || (bar->y() == last.y() && bar->x() > last.x())) << bar->objectName().toStdString();
    last = bar->pos();
  }
  // Wide enough, one line; narrow, the bars wrap and none is cut.
  frame.showNormal();
  frame.resize(2400, 700);
  // The resize takes effect on the bars when the layout runs, so pending events are handled before
  // the positions are read.
  QCoreApplication::processEvents();
  // Collects the distinct y positions; bars on one line share theirs, so the size of the set is
  // the number of lines.
  std::set<int> lines;
  for (QToolBar* bar : frame.DockOrder(Qt::TopToolBarArea))
    if (!bar->isHidden()) lines.insert(bar->y());
  EXPECT_EQ(lines.size(), 1u);
  frame.resize(700, 700);
  QCoreApplication::processEvents();
  lines.clear();
  for (QToolBar* bar : frame.DockOrder(Qt::TopToolBarArea))
    if (!bar->isHidden()) {
      lines.insert(bar->y());
      EXPECT_LE(bar->geometry().right(), 700) << bar->objectName().toStdString();
    }
  EXPECT_GT(lines.size(), 1u);
  // Coming back from the mini mode docks the bars in another chain than creation did: 500 and 496
  // move up behind 486, 492 and 494 change places, and 501 goes from fourth to last.
  frame.EnterMiniMode();
  frame.LeaveMiniMode();
  EXPECT_EQ(Resources(frame.DockOrder(Qt::TopToolBarArea)),
            (std::vector<UINT>{520, 484, 486, 500, 496, 488, 490, 492, 494, 501}));
  // Being placed in the chain does not show a bar: the reports bar has moved up and is still
  // hidden.
  EXPECT_TRUE(frame.m_tbReports->isHidden());
  EXPECT_FALSE(frame.m_tbCartography->isHidden());

  // A bar docked after one in another area goes there.
  frame.addToolBar(Qt::LeftToolBarArea, frame.m_tbEdit);
  // Despite the method's name, the first bar lands after the second in the docking order: 486,
  // then 484. It also leaves its own area for that of the second.
  frame.DockControlBarLeftOf(frame.m_tbFile, frame.m_tbEdit);
  EXPECT_EQ(frame.toolBarArea(frame.m_tbFile), Qt::LeftToolBarArea);
  EXPECT_EQ(Resources(frame.DockOrder(Qt::LeftToolBarArea)), (std::vector<UINT>{486, 484}));
}

// Follows the state of commands from the router and the program to the menu entries and buttons.
// UpdateCommandUI is called after each change, because the widgets keep their old state until
// then.
TEST_F(FrameBuild, UpdateRulesEnableTickAndNameTheEntriesAndTheButtonsKeepTheirPressedState) {
  StartWith({"full/libYVPeerSeek.so"});
  Frame().UpdateCommandUI();
  // Searches under the menu bar, so the answer is the menu's entry and not the tool bar's button
  // for the same command.
  auto entry = [this](UINT id) { return Frame().menuBar()->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id)); };
  // No handler: disabled; the application's save: enabled with a path only.
  EXPECT_FALSE(entry(33016)->isEnabled());
  EXPECT_TRUE(entry(32959)->isEnabled());
  m_app->m_strBasePath.clear();
  Frame().UpdateCommandUI();
  EXPECT_FALSE(entry(57603)->isEnabled());
  // The path is just text here: the test creates no such file, and the entry is enabled all the
  // same.
  m_app->m_strBasePath = "/tmp/x.yvs";
  Frame().UpdateCommandUI();
  EXPECT_TRUE(entry(57603)->isEnabled());

  // A rule's tick and text.
  CCommandRouter::Instance().SetUpdateRule(33073, [](CCmdUI& ui) {
    ui.SetCheck(1);
    ui.SetText("Console !");
  });
  // The handler writes to the pane log, which later shows that triggering the button reached the
  // command exactly once.
  CCommandRouter::Instance().SetHandler(33073, [] { yvtest::PaneLog::Add("command 33073"); });
  Frame().UpdateCommandUI();
  EXPECT_TRUE(entry(33073)->isChecked());
  EXPECT_EQ(entry(33073)->text(), QStringLiteral("Console !"));

  // The button runs the command and keeps the state the frame gave it.
  QAction* button = Frame().m_tbCartography->actions()[0];
  EXPECT_TRUE(Frame().IsButtonPressed(Frame().m_tbCartography, 33074));
  // Qt flips a checkable action when it is triggered, which would release a pressed button. The
  // frame's state has to win, so the button is still pressed afterwards.
  button->trigger();
  EXPECT_TRUE(Frame().IsButtonPressed(Frame().m_tbCartography, 33074));
  // Index 1 of the display bar is 33073, the command given a rule and a handler above.
  QAction* console = Frame().m_tbDisplay->actions()[1];
  console->trigger();
  EXPECT_EQ(yvtest::PaneLog::With("command"), std::vector<std::string>{"command 33073"});
  EXPECT_TRUE(Frame().IsButtonPressed(Frame().m_tbDisplay, 33073));  // ticked by the rule
  // A state set by hand must survive the update that follows, as no rule for this command ticks or
  // clears it.
  Frame().PressButton(Frame().m_tbOnline, 32985, true);
  Frame().UpdateCommandUI();
  EXPECT_TRUE(Frame().IsButtonPressed(Frame().m_tbOnline, 32985));  // no rule ticks it
  // The router is a single shared instance that outlives this frame; without emptying both, the
  // rule and handler would still be there for later tests.
  CCommandRouter::Instance().SetUpdateRule(33073, {});
  CCommandRouter::Instance().SetHandler(33073, {});

  // The status bar's entry is the frame's.
  EXPECT_TRUE(entry(59393)->isChecked());
  entry(59393)->trigger();
  // Triggering hides the bar; the entry's tick follows at this update.
  Frame().UpdateCommandUI();
  EXPECT_TRUE(Frame().statusBar()->isHidden());
  EXPECT_FALSE(entry(59393)->isChecked());
  entry(59393)->trigger();
  EXPECT_FALSE(Frame().statusBar()->isHidden());

  // The menu updates itself when it opens.
  m_app->m_strBasePath.clear();
  QMenu* file = Frame().menuBar()->actions()[0]->menu();
  // Sends the signal that Qt emits before a popup opens, without opening one. UpdateCommandUI is
  // not called after the path was cleared, so the disabled entry shows that the menu refreshed
  // itself.
  emit file->aboutToShow();
  EXPECT_FALSE(entry(57603)->isEnabled());
}

TEST_F(FrameBuild, TheReadersCommandsWithoutHandlerShowDisabled) {
  StartWith({});
  Frame().UpdateCommandUI();
  // The three survey commands of the reader's display menu; without a handler they stay visible
  // but cannot be chosen.
  for (UINT id : {33052u, 33056u, 33054u}) {
    QAction* action = Frame().menuBar()->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id));
    ASSERT_NE(action, nullptr) << id;
    EXPECT_FALSE(action->isEnabled()) << id;
  }
}

// First compares the pane sizes with and without stored settings, then drags the locked bars to
// show that they hold.
TEST_F(FrameBuild, SplitterSizesComeFromTheSettingsAndTheFirstBarsAreLocked) {
  struct Case {
    // -1 means that no value is stored, so the frame's defaults are expected: 200, 330 and 300.
    int leftWidth, leftHeight, mapHeight;
  } cases[] = {{-1, -1, -1}, {260, 250, 220}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftWidth);
    // Empties the settings for each pass, so that a name skipped below is really absent.
    FreshSettings();
    CYVRegistry registry;
    for (auto [name, value] : {std::pair{"LeftWidth", c.leftWidth}, {"LeftHeight", c.leftHeight},
                               {"MapHeight", c.mapHeight}})
      if (value >= 0) registry.SetDWord("MainFrame", name, static_cast<DWORD>(value));
    // The console would take a third row of the main splitter; with it off, two rows are expected.
    registry.SetDWord("MainFrame", "bViewConsole", 0);
    CMainFrame frame;
    frame.showNormal();
    frame.setGeometry(10, 10, 1000, 760);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.m_wndSplitMiddle->widget(0)->width(), c.leftWidth < 0 ? 200 : c.leftWidth);
    EXPECT_EQ(frame.GetTreeItems()->height(), c.leftHeight < 0 ? 330 : c.leftHeight);
    EXPECT_EQ(frame.GetInfoMap()->height(), c.mapHeight < 0 ? 300 : c.mapHeight);
    // These two panes are 30 high in both cases: their height does not depend on the three stored
    // values.
    EXPECT_EQ(frame.GetTopView()->height(), 30);
    EXPECT_EQ(frame.GetButtonsSelect()->height(), 30);
    EXPECT_TRUE(frame.GetConsole()->isHidden());
    EXPECT_EQ(frame.m_wndSplitMain->RowCount(), 2);
  }

  CMainFrame frame;
  frame.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.m_wndSplitMain->m_bLockTop, 1);
  EXPECT_EQ(frame.m_wndSplitRight->m_bLockTop, 1);
  EXPECT_EQ(frame.m_wndSplitMiddle->m_bLockTop, 0);
  EXPECT_EQ(frame.m_wndSplitLeft->m_bLockTop, 0);
  // The bar under the first row does not move; the others show the resize
  // cursor only on the locked splitters.
  for (CFrameSplitter* splitter : {frame.m_wndSplitMain, frame.m_wndSplitRight}) {
    // QSplitter numbers a handle by the widget after it, so handle(1) is the bar under the first
    // row; handle(0) is always hidden.
    QSplitterHandle* bar = splitter->handle(1);
    const QList<int> before = splitter->sizes();
    // Drags the bar 60 pixels down; the sizes taken before must be unchanged after the release.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->rect().center());
    QTest::mouseMove(bar, bar->rect().center() + QPoint(0, 60));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->rect().center() + QPoint(0, 60));
    EXPECT_EQ(splitter->sizes(), before);
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
  }
  // The second bar of a locked splitter is free and shows the resize cursor. The unlocked
  // splitter's bar keeps the arrow and yet is enabled.
  EXPECT_EQ(frame.m_wndSplitRight->handle(2)->cursor().shape(), Qt::SplitVCursor);
  EXPECT_EQ(frame.m_wndSplitMiddle->handle(1)->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(frame.m_wndSplitMiddle->handle(1)->isEnabled());
}

// Shows and hides the console at three window heights and checks the row count and the height left
// to the middle row.
TEST_F(FrameBuild, TheConsoleTakesTheRowsThatTheClientLeaves) {
  struct Case {
    // The expected heights fit the window's height less 250, but not under 100: 900 gives 650, 400
    // gives 150, and 300 would give 50 but gets 100.
    int height, row1;
  } cases[] = {{900, 650}, {400, 150}, {300, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    CMainFrame frame;
    frame.showNormal();
    frame.resize(900, c.height);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ShowConsole(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.m_wndSplitMain->RowCount(), 3);
    EXPECT_FALSE(frame.GetConsole()->isHidden());
    // value(1) is the second row, and gives 0 instead of failing if that row does not exist.
    EXPECT_EQ(frame.m_wndSplitMain->sizes().value(1), c.row1);
    frame.ShowConsole(false);
    EXPECT_EQ(frame.m_wndSplitMain->RowCount(), 2);
    EXPECT_TRUE(frame.GetConsole()->isHidden());
  }
}

// Creating a frame is enough to rename the old record file. The test points the two global paths
// at a folder of its own and puts them back at the end, since other tests read the same globals.
TEST_F(FrameBuild, TheUserRecordFileOfAnEarlierVersionTakesItsNewName) {
  const std::string install = Root() + "/install";
  std::filesystem::create_directories(install);
  const std::string saved = g_strInstallPath, savedLogin = g_strLoginFile;
  g_strInstallPath = install;
  g_strLoginFile = install + "/login2.dat";
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // frame looks for it.
  std::ofstream(install + "/info.inf") << "old";
  { CMainFrame frame; }
  EXPECT_TRUE(std::filesystem::exists(install + "/login2.dat"));
  EXPECT_FALSE(std::filesystem::exists(install + "/info.inf"));
  // Both there: nothing moves.
  std::ofstream(install + "/info.inf") << "older";
  { CMainFrame frame; }
  // login2.dat is still there from the first frame, so the old file must stay and not replace it.
  EXPECT_TRUE(std::filesystem::exists(install + "/info.inf"));
  g_strInstallPath = saved;
  g_strLoginFile = savedLogin;
}

TEST_F(FrameBuild, TheStatusBarHasOnePaneAndTheWheelGoesToTheMap) {
  // Declared before the frame, so that the recording panes are in place when it is built and go
  // after it.
  yvtest::RecordingPanes panes;
  CMainFrame frame;
  frame.show();
  EXPECT_EQ(frame.statusBar(), frame.m_wndStatusBar);
  std::string text = "Chargement de la page";
  // The message carries the address of the local string. That works because SendMessage returns
  // after the message was handled, while the string still lives.
  yv::SendMessage(frame.Handle(), WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&text), 0);
  EXPECT_EQ(frame.StatusText(), QStringLiteral("Chargement de la page"));
  // The first point is relative to the window and the second is global; the log line expected
  // below holds the second, 105,205, along with the delta of 120 and the modifier.
  QWheelEvent wheel(QPointF(5, 5), QPointF(105, 205), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&frame, &wheel);
  EXPECT_TRUE(wheel.isAccepted());
  EXPECT_EQ(yvtest::PaneLog::With("OnMouseWheel"),
            std::vector<std::string>{"OnMouseWheel " + std::to_string(static_cast<int>(Qt::ControlModifier)) +
                                     " 120 105,205"});
}

}  // namespace

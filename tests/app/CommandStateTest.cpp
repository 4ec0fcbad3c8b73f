// The update rules as a table of states, the snapshot against the selection
// rule, and the menus and bars after an update pass.
#include "app/CCommandRouter.h"
#include "app/CCommandState.h"
#include "tests/app/CommandSupport.h"
#include "views/CCtrlItemTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace yvcmd;

namespace {

// One row of the rule table. The state function edits a freshly built CCommandState, and the last
// three fields are what CommandUpdate must give for the command in that state.
struct RuleCase {
  const char* name;
  UINT id;
  std::function<void(CCommandState&)> state;
  bool enabled;
  // An empty optional is not equal to one holding false. A row that leaves this out therefore
  // demands that the rule sets no tick at all, while a row with false demands an explicit unticked
  // state.
  std::optional<bool> check = std::nullopt;
  // As with the tick, a row that leaves this out expects the rule to give no text.
  std::optional<std::string> text = std::nullopt;
};

// Leaves the state as constructed, so a row using it tests the rule against the defaults.
void None(CCommandState&) {}
// Marked items whose list is shown (a stand-in address: the rules never read it).
void Shown(CCommandState& s, int index, int count) {
  // Both counters rise together, which is what separates this from rows that write nMarked alone:
  // those describe marks in a list that is hidden. The rows use index 0 for documents, 1 for
  // categories, 2 for queries and 3 for contacts.
  s.nMarked[static_cast<std::size_t>(index)] += count;
  s.nShownMarked[static_cast<std::size_t>(index)] += count;
}
void Current(CCommandState& s, int type, int status = YVQUERY_STOPPED, bool online = false) {
  // Static, so the address stays valid after the call returns. Only its being non-null matters,
  // since the type, status and on-line flag are given in fields of their own.
  static const int stand_in = 0;
  s.pCurrent = reinterpret_cast<const CYVItem*>(&stand_in);
  s.nCurrentType = type;
  s.nCurrentStatus = status;
  s.bCurrentOnline = online;
}
// Finds a bar's place in kBarCommands, which is also its index in bBarVisible, so the rows don't
// depend on the order of the bars. An id that is not in the table gives 0, the same as the first
// bar, so pass only the id of a listed bar.
std::size_t BarIndex(UINT command) {
  for (std::size_t i = 0; i < std::size(kBarCommands); ++i)
    if (kBarCommands[i].command == command) return i;
  return 0;
}

}  // namespace

// Tests the rules without starting the application: each state is built by hand and handed to
// CommandUpdate. A new rule needs a row for each condition that changes its result.
TEST(CommandRules, EachRuleGivesEnabledTickedAndTextFromTheState) {
  const std::vector<RuleCase> cases = {
      // Always disabled, and the commands nobody handles.
      {"new base", ID_FILE_NEWBASE, None, false},
      {"save as", ID_FILE_SAVEAS, None, false},
      {"share", ID_DOCUMENTS_SHARE, None, false},
      {"statistics", ID_REPORT_STATISTICS, None, false},
      {"historic", ID_REPORT_HISTORIC, None, false},
      {"list", ID_REPORT_LIST, None, false},
      {"show checked", ID_VIEW_SHOWCHECKED, None, false},
      {"show unchecked", ID_VIEW_SHOWUNCHECKED, None, false},
      {"reinit survey", ID_VIEW_RESETSURVEY, None, false},
      {"survey off", ID_VIEW_SURVEYBOXES, None, false, false},
      {"survey on", ID_VIEW_SURVEYBOXES, [](CCommandState& s) { s.bSurveyBoxes = true; }, false, true},
      {"reports bar shown", ID_BAR_REPORTS, [](CCommandState& s) { s.bBarVisible[BarIndex(ID_BAR_REPORTS)] = true; },
       false, true},
      // On and off line: the window's entry only where no tray icon offers it.
      {"go online, tray, off line", ID_FILE_GOONLINE, [](CCommandState& s) { s.bTray = true; }, false, std::nullopt,
       "Passer Online"},
      {"go online, tray, on line", ID_FILE_GOONLINE,
       [](CCommandState& s) {
         // The tray flag disables the window's entry, but the text must still follow the line
         // state, so this row differs from the one before it only in the text.
         s.bTray = true;
         s.bOnline = true;
       },
       false, std::nullopt, "Passer Offline"},
      {"go online, no tray, off line", ID_FILE_GOONLINE, None, true, std::nullopt, "Passer Online"},
      {"go online, no tray, on line", ID_FILE_GOONLINE, [](CCommandState& s) { s.bOnline = true; }, true, std::nullopt,
       "Passer Offline"},
      {"tray toggle, off line", ID_TRAY_ONLINE, None, true, std::nullopt, "Passer Online"},
      {"tray toggle, on line", ID_TRAY_ONLINE, [](CCommandState& s) { s.bOnline = true; }, true, std::nullopt,
       "Passer Offline"},
      {"tray query, off line", ID_TRAY_SEND_QUERY, None, false},
      {"tray query, on line", ID_TRAY_SEND_QUERY, [](CCommandState& s) { s.bOnline = true; }, true},
      // The base's path.
      {"save without path", ID_FILE_SAVE, None, false},
      {"save with path", ID_FILE_SAVE, [](CCommandState& s) { s.bBasePath = true; }, true},
      // Selections.
      {"update, nothing", ID_EDIT_UPDATEITEMS, None, false},
      {"update, a document", ID_EDIT_UPDATEITEMS, [](CCommandState& s) { Shown(s, 0, 1); }, true},
      {"update, current category", ID_EDIT_UPDATEITEMS, [](CCommandState& s) { Current(s, YVITEM_CATEGORY); }, true},
      {"update, a query", ID_EDIT_UPDATEITEMS, [](CCommandState& s) { Shown(s, 2, 1); }, false},
      {"merge, two shown", ID_CATEGORIES_MERGE, [](CCommandState& s) { Shown(s, 1, 2); }, true},
      {"merge, one", ID_CATEGORIES_MERGE, [](CCommandState& s) { Shown(s, 1, 1); }, false},
      {"merge, two marked, list hidden", ID_CATEGORIES_MERGE,
       [](CCommandState& s) {
         // Raises nMarked without nShownMarked, so the two marks don't count as selected. That
         // leaves the current category, which is one item where a merge needs two.
         s.nMarked[1] = 2;
         Current(s, YVITEM_CATEGORY);
       },
       false},
      {"colour, current category", ID_CATEGORIES_CATEGORYCOLOR, [](CCommandState& s) { Current(s, YVITEM_CATEGORY); },
       true},
      {"colour, nothing", ID_CATEGORIES_CATEGORYCOLOR, None, false},
      {"open category, one marked", ID_CATEGORIES_OPEN, [](CCommandState& s) { s.nMarked[1] = 1; }, true},
      {"open category, two marked", ID_CATEGORIES_OPEN, [](CCommandState& s) { s.nMarked[1] = 2; }, false},
      {"hyperlinks, one marked", ID_DOCUMENTS_HYPERLINKS, [](CCommandState& s) { s.nMarked[0] = 1; }, true},
      {"hyperlinks, none", ID_DOCUMENTS_HYPERLINKS, [](CCommandState& s) { Current(s, YVITEM_DOCUMENT); }, false},
      {"open, one marked", ID_DOCUMENTS_OPEN, [](CCommandState& s) { s.nMarked[0] = 1; }, true},
      {"open, two marked", ID_DOCUMENTS_OPEN, [](CCommandState& s) { s.nMarked[0] = 2; }, false},
      {"launch, a query", ID_QUERIES_LAUNCH, [](CCommandState& s) { Shown(s, 2, 1); }, true},
      {"launch, none", ID_QUERIES_LAUNCH, None, false},
      {"convert, current query", ID_QUERIES_CONVERT, [](CCommandState& s) { Current(s, YVITEM_QUERY); }, true},
      {"stop, current running", ID_QUERIES_STOP, [](CCommandState& s) { Current(s, YVITEM_QUERY, YVQUERY_RUNNING); },
       true},
      {"stop, current stopped, a selected one runs", ID_QUERIES_STOP,
       [](CCommandState& s) {
         // When the current item is a query, its own status decides. It is stopped, so the command
         // stays disabled even though a selected query runs.
         Current(s, YVITEM_QUERY, YVQUERY_STOPPED);
         Shown(s, 2, 1);
         s.bShownQueryRuns = true;
       },
       false},
      {"stop, current category, a selected one runs", ID_QUERIES_STOP,
       [](CCommandState& s) {
         // The current item is not a query here, so the running query among the selected ones
         // decides and the command is enabled.
         Current(s, YVITEM_CATEGORY);
         Shown(s, 2, 1);
         s.bShownQueryRuns = true;
       },
       true},
      {"stop, current category, none runs", ID_QUERIES_STOP,
       [](CCommandState& s) {
         // Same state as the row before but without bShownQueryRuns: a selected query is not
         // enough, one has to be running.
         Current(s, YVITEM_CATEGORY);
         Shown(s, 2, 1);
       },
       false},
      {"stop, no current item", ID_QUERIES_STOP, None, true},
      {"chat, on-line contact", ID_CONTACTS_CHATTOCONTACTS,
       [](CCommandState& s) {
         // Two contacts are marked and the flag enables the command. The next row keeps the two
         // marks without the flag and expects its command disabled.
         Shown(s, 3, 2);
         s.bShownContactOnline = true;
       },
       true},
      {"mail, off-line contacts", ID_CONTACTS_SENDANEMAIL, [](CCommandState& s) { Shown(s, 3, 2); }, false},
      {"export, current on-line contact", ID_CONTACTS_EXPORT,
       [](CCommandState& s) { Current(s, YVITEM_CONTACT, 0, true); }, true},
      {"import, marked off line beats current on line", ID_CONTACTS_IMPORT,
       [](CCommandState& s) {
         // A marked contact takes precedence over the current one. The current contact's on-line
         // flag would enable the command by itself, as the export row shows, but it is not
         // consulted here.
         Shown(s, 3, 1);
         Current(s, YVITEM_CONTACT, 0, true);
       },
       false},
      // Ticks.
      {"console", ID_VIEW_CONSOLE, [](CCommandState& s) { s.bConsole = true; }, true, true},
      {"only new", ID_VIEW_ONLYNEW, None, true, false},
      {"tree documents", ID_TREE_DOCUMENTS, [](CCommandState& s) { s.bTreeDocuments = true; }, true, true},
      {"tree contacts", ID_TREE_CONTACTS, None, true, false},
      {"tree queries", ID_TREE_QUERIES, [](CCommandState& s) { s.bTreeQueries = true; }, true, true},
      {"translation", ID_MAP_TRANSLATION, None, true, true},
      {"zoom", ID_MAP_ZOOM, [](CCommandState& s) { s.nMapMode = 1; }, true, true},
      {"selection, zoom on", ID_MAP_SELECTION, [](CCommandState& s) { s.nMapMode = 1; }, true, false},
      {"grid", ID_MAP_GRID, [](CCommandState& s) { s.bGrid = true; }, true, true},
      {"links", ID_MAP_LINKS, None, true, false},
      {"categories bar hidden", ID_BAR_CATEGORIES, None, true, false},
      {"map bar shown", ID_BAR_CARTOGRAPHY,
       [](CCommandState& s) { s.bBarVisible[BarIndex(ID_BAR_CARTOGRAPHY)] = true; }, true, true},
      // A handler and no rule.
      {"open base", ID_FILE_OPEN, None, true},
      {"options", ID_FILE_OPTIONS, None, true},
      {"move", ID_EDIT_MOVEITEM, None, true},
      {"mini mode", ID_VIEW_MINIMODE, None, true},
      {"tutorial", ID_HELP_TUTORIAL, None, true},
  };
  for (const RuleCase& c : cases) {
    // A new state for each row, so nothing set by one row reaches the next and the rows can be
    // reordered freely.
    CCommandState state;
    c.state(state);
    const CCmdUI ui = CommandUpdate(c.id, state);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    EXPECT_EQ(ui.m_bEnabled, c.enabled) << c.name;
    EXPECT_EQ(ui.m_check, c.check) << c.name;
    EXPECT_EQ(ui.m_text, c.text) << c.name;
  }
}

using yvtest::CommandTest;
using yvtest::PaneLog;

// GetSelectedItems serves as the reference: whatever it selects for a mask, the snapshot must
// select too, or an entry could be enabled for items its command would not act on.
TEST_F(CommandTest, TheSnapshotsSelectionsAreTheSelectionRules) {
  StartFixture();
  struct Case {
    const char* name;
    std::vector<CYVItem*> marked;
    bool listCat;
    CYVItem* current;
  };
  const std::vector<Case> cases = {
      {"documents, categories, a query and a contact", {m_d2, m_sport, m_art, m_running, m_bob}, true, m_jeux},
      {"categories marked, their list hidden", {m_sport, m_art, m_d1}, false, m_jeux},
      {"nothing marked", {}, true, m_stopped},
      {"nothing at all", {}, true, nullptr},
  };
  for (const Case& c : cases) {
    // The marks, the list switch and the current item must all be set before Take, which reads the
    // application as it stands at that moment.
    Mark(c.marked);
    m_app->m_bListCat = c.listCat;
    Base().m_pSelected = c.current;
    const CCommandState state = CCommandState::Take(*m_app);
    // 1, 2, 4 and 8 test each bit alone, 6 combines 2 and 4, and 15 sets all four.
    for (int mask : {1, 2, 4, 8, 6, 15}) {
      std::vector<CYVItem*> expected;
      m_app->GetSelectedItems(expected, mask);
      const std::vector<const CYVItem*> got = state.Selection(mask);
      // The expected items are copied into a vector of const pointers only to match the snapshot's
      // type. Comparing the vectors checks the order as well as the contents.
      EXPECT_EQ(got, std::vector<const CYVItem*>(expected.begin(), expected.end())) << c.name << " mask " << mask;
      EXPECT_EQ(state.SelectionSize(mask), static_cast<int>(expected.size())) << c.name << " mask " << mask;
    }
  }
  // The marks by type count whatever list shows.
  Mark({m_sport, m_art, m_d1});
  m_app->m_bListCat = false;
  const CCommandState state = CCommandState::Take(*m_app);
  // Two categories are marked while their list is hidden, so nMarked keeps 2 and nShownMarked
  // gives 0. Opening a category goes by nMarked and wants exactly one, hence the disabled command
  // below.
  EXPECT_EQ(state.nMarked[1], 2);
  EXPECT_EQ(state.nShownMarked[1], 0);
  EXPECT_TRUE(CommandUpdate(ID_CATEGORIES_OPEN, state).m_bEnabled == false);
}

TEST_F(CommandTest, MenusAndBarsShowTheRulesAfterAnUpdatePassInBothLanguages) {
  for (UINT language : {CAppStrings::kFrench, CAppStrings::kEnglish}) {
    StartWith({"full/libYVPeerSeek.so"}, language);
    // Entries are found by object name, "ctl_" followed by the command id. findChild returns null
    // when no entry has that name, and the lines below use the result unchecked.
    auto entry = [this](UINT id) { return Frame().menuBar()->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id)); };
    EXPECT_EQ(entry(ID_FILE_OPEN)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(entry(ID_FILE_SAVE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(entry(ID_APP_EXIT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The entries are read only after an update pass, so one is run here and again after each
    // change whose text or tick is checked.
    Frame().UpdateCommandUI();
    // The offscreen platform has no notification area: the entry goes on
    // and off line as the tray menu's would, and its text follows.
    ASSERT_FALSE(Frame().Tray().IsInTray());
    EXPECT_TRUE(entry(ID_FILE_GOONLINE)->isEnabled()) << language;
    // The same label is expected in both languages.
    EXPECT_EQ(Text(entry(ID_FILE_GOONLINE)->text()), "Passer Online") << language;
    entry(ID_FILE_GOONLINE)->trigger();
    // The line state may change only after trigger returns, so events are pumped until the flag
    // turns. The test stops here on failure because the next checks rely on it.
    ASSERT_TRUE(yvtest::PumpUntil([this] { return Base().m_bOnline.load(); })) << language;
    Frame().UpdateCommandUI();
    EXPECT_EQ(Text(entry(ID_FILE_GOONLINE)->text()), "Passer Offline") << language;
    entry(ID_FILE_GOONLINE)->trigger();
    ASSERT_TRUE(yvtest::PumpUntil([this] { return !Base().m_bOnline.load(); })) << language;
    Frame().UpdateCommandUI();
    EXPECT_EQ(Text(entry(ID_FILE_GOONLINE)->text()), "Passer Online") << language;
    // Going on line and then off line must leave exactly two matching entries in the plug-in's
    // log, one for each trigger.
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fGoO").size(), 2u) << language;

    // A command run from its entry ticks it at the next pass.
    const bool console = m_app->m_bConsole;
    entry(ID_VIEW_CONSOLE)->trigger();
    Frame().UpdateCommandUI();
    EXPECT_NE(m_app->m_bConsole, console) << language;
    EXPECT_EQ(entry(ID_VIEW_CONSOLE)->isChecked(), m_app->m_bConsole) << language;

    // A bar hidden by its entry is no longer ticked, and comes back.
    EXPECT_TRUE(entry(ID_BAR_CATEGORIES)->isChecked()) << language;
    entry(ID_BAR_CATEGORIES)->trigger();
    Frame().UpdateCommandUI();
    // isHidden reports the bar's own state, whereas isVisible would also depend on the frame being
    // shown.
    EXPECT_TRUE(Frame().m_tbCategories->isHidden());
    EXPECT_FALSE(entry(ID_BAR_CATEGORIES)->isChecked()) << language;
    entry(ID_BAR_CATEGORIES)->trigger();
    EXPECT_FALSE(Frame().m_tbCategories->isHidden());

    // The map's modes: one button pressed, the entry of the mode ticked.
    entry(ID_MAP_SELECTION)->trigger();
    Frame().UpdateCommandUI();
    // The modes are 0 for translation, 1 for zoom and 2 for selection. Choosing one must also
    // untick the previous entry and release its button.
    EXPECT_EQ(m_app->GetMapToolMode(), 2);
    EXPECT_TRUE(entry(ID_MAP_SELECTION)->isChecked());
    EXPECT_FALSE(entry(ID_MAP_TRANSLATION)->isChecked());
    EXPECT_FALSE(Frame().IsButtonPressed(Frame().m_tbCartography, ID_MAP_TRANSLATION));
    entry(ID_MAP_ZOOM)->trigger();
    EXPECT_EQ(m_app->GetMapToolMode(), 1);
    // Each turn starts the program itself through StartWith, so it is ended here before the next
    // language starts it again.
    Finish();
  }
}

TEST_F(CommandTest, DisplayCommandsSwitchTheirSettings) {
  StartFixture();
  CWndInfoMap* map = Frame().GetInfoMap();
  // The starting value is kept and compared, so the test holds whichever way the setting begins.
  const int grid = map->m_bGrid;
  m_app->OnCommand(ID_MAP_GRID);
  EXPECT_NE(map->m_bGrid, grid);
  // The background: the chosen colour as the map's word.
  CColorChooser::SetChooser([](QColor& color, QWidget*) {
    color = QColor(255, 0, 0);
    return true;
  });
  m_app->OnCommand(ID_MAP_BACKCOLOR);
  // Full red fills the top five bits of a 16-bit word: 255 >> 3 is 31, and 31 << 11 is 0xF800.
  // Green and blue are 0 and leave the lower bits clear.
  EXPECT_EQ(map->m_nBackColor, 0xF800);
  // The tree's filters.
  CCtrlItemTree* tree = Frame().GetTreeItems()->m_pTree;
  const bool documents = tree->GetShowDocuments();
  m_app->OnCommand(ID_TREE_DOCUMENTS);
  EXPECT_NE(tree->GetShowDocuments(), documents);
  // The lists' automatic sort and its button.
  const bool fill = Base().m_bFillLists;
  m_app->OnCommand(ID_VIEW_AUTOSORT);
  EXPECT_NE(Base().m_bFillLists, fill);
  // No update pass is run before this check, so the command itself has to bring the button in line
  // with the flag.
  EXPECT_EQ(Frame().IsButtonPressed(Frame().m_tbDisplay, ID_VIEW_AUTOSORT), Base().m_bFillLists);
  // Only the new items, then the map and the lists again.
  PaneLog::Calls().clear();
  m_app->OnCommand(ID_VIEW_ONLYNEW);
  EXPECT_TRUE(m_app->m_bOnlyNewItems);
  EXPECT_EQ(PaneLog::With("Redraw").size(), 2u);  // the command's, then Refresh's
  // Survey boxes: every item shows while their mode is off, else only the unchecked ones.
  m_d1->m_bChecked = true;
  EXPECT_TRUE(m_app->IsItemVisible(m_d1));
  m_app->m_bSurveyBoxes = true;
  // The same checked item was visible just above with the mode off. Now it is hidden, while the
  // unchecked m_d2 still shows.
  EXPECT_FALSE(m_app->IsItemVisible(m_d1));
  EXPECT_TRUE(m_app->IsItemVisible(m_d2));
  m_app->m_bSurveyBoxes = false;
  // The tutorial: the setting's address, opened by the desktop.
  CYVRegistry().SetString("Options", "TutorialUrl", "https://help.example.org/Help/");
  m_app->OnCommand(ID_HELP_TUTORIAL);
  // Stops the test if no address was recorded, since the next line reads the first one.
  ASSERT_EQ(m_urls->urls.size(), 1u);
  EXPECT_EQ(m_urls->urls[0].toString(), QStringLiteral("https://help.example.org/Help/"));
}

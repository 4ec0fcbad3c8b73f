/// @brief CCommandState: the snapshot and the commands' update rules.
#include "app/CCommandState.h"

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CYVContact.h"
#include "core/CYVQuery.h"
#include "views/CCtrlItemTree.h"
#include "views/CWndInfoMap.h"
#include "views/CWndTreeItems.h"

#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

using namespace yvcmd;

// Turns the program's state into the look of its menu and tool-bar commands in two steps. Take
// copies what the rules need, the base's part under its lock and then the application's and the
// frame's; CommandUpdate then answers for one id from that copy alone, so commands updated from
// one snapshot agree with each other. The per-type counts share one index order, given by
// TypeIndex and, the other way, by kTypes. The Selection functions prefer shown marked items and
// fall back on the current item.
int CCommandState::TypeIndex(int type) {
  switch (type) {
    case YVITEM_DOCUMENT:
      return 0;
    case YVITEM_CATEGORY:
      return 1;
    case YVITEM_QUERY:
      return 2;
    case YVITEM_CONTACT:
      return 3;
    default:
      return -1;
  }
}

namespace {
// The inverse of TypeIndex: entry i is the type counted at index i of nMarked and nShownMarked.
// The two orders must change together, or SelectionSize would add up the wrong counts.
constexpr int kTypes[4] = {YVITEM_DOCUMENT, YVITEM_CATEGORY, YVITEM_QUERY, YVITEM_CONTACT};
}  // namespace

std::vector<const CYVItem*> CCommandState::Selection(int mask) const {
  std::vector<const CYVItem*> list;
  for (const CYVItem* item : lstShownMarked)
    if ((item->m_nType & mask) != 0) list.push_back(item);
  // The current item stands in only when no shown marked item fits the mask, so it is never added
  // to marked ones.
  if (list.empty() && pCurrent != nullptr && (nCurrentType & mask) != 0) list.push_back(pCurrent);
  return list;
}

// Gives the size of Selection(mask) from the counts, without building the list. With nShownMarked
// {2, 1, 0, 0} and a mask of documents and categories the answer is 3; with all counts 0 and a
// current category it is 1.
int CCommandState::SelectionSize(int mask) const {
  int count = 0;
  for (int i = 0; i < 4; ++i)
    if ((kTypes[i] & mask) != 0) count += nShownMarked[static_cast<std::size_t>(i)];
  if (count == 0 && pCurrent != nullptr && (nCurrentType & mask) != 0) count = 1;
  return count;
}

bool CCommandState::SelectionQueryRuns() const {
  // One shown marked query is enough to put the current item out of play: a running current query
  // does not count when the marked ones are all idle.
  if (nShownMarked[2] > 0) return bShownQueryRuns;
  return nCurrentType == YVITEM_QUERY && nCurrentStatus == YVQUERY_RUNNING;
}

bool CCommandState::SelectionContactOnline() const {
  if (nShownMarked[3] > 0) return bShownContactOnline;
  return nCurrentType == YVITEM_CONTACT && bCurrentOnline;
}

CCommandState CCommandState::Take(const CYolvaneApp& app) {
  CCommandState state;
  const bool shown[4] = {app.m_bListDoc, app.m_bListCat, app.m_bListQry, app.m_bListCtc};
  // The cast drops const so that the base can be locked; the walk below sets none of its fields.
  CYVWorkSpace& base = const_cast<CYVWorkSpace&>(app.m_workspace);
  base.Lock();
  for (const CYVItem* item : base.m_arItems) {
    if (item->m_bSelected == 0) continue;
    const int index = TypeIndex(item->m_nType);
    if (index < 0) continue;
    // Counted before the test for a shown list: nMarked includes marks in hidden lists, while
    // nShownMarked and lstShownMarked leave them out. Rules pick one or the other on purpose of
    // their selection.
    ++state.nMarked[static_cast<std::size_t>(index)];
    if (!shown[index]) continue;
    ++state.nShownMarked[static_cast<std::size_t>(index)];
    state.lstShownMarked.push_back(item);
    if (index == 2 && static_cast<const CYVQuery*>(item)->m_nStatus == YVQUERY_RUNNING) state.bShownQueryRuns = true;
    if (index == 3 && static_cast<const CYVContact*>(item)->m_bOnline != 0) state.bShownContactOnline = true;
  }
  // The type, status and presence are copied while the lock is held, so the rules never need to
  // follow pCurrent itself.
  if (const CYVItem* current = base.m_pSelected; current != nullptr) {
    state.pCurrent = current;
    state.nCurrentType = current->m_nType;
    if (current->m_nType == YVITEM_QUERY) state.nCurrentStatus = static_cast<const CYVQuery*>(current)->m_nStatus;
    if (current->m_nType == YVITEM_CONTACT)
      state.bCurrentOnline = static_cast<const CYVContact*>(current)->m_bOnline != 0;
  }
  base.Unlock();

  state.bOnline = base.m_bOnline.load();
  state.bBasePath = !app.m_strBasePath.empty();
  state.bConsole = app.m_bConsole;
  state.bOnlyNewItems = app.m_bOnlyNewItems;
  state.bSurveyBoxes = app.m_bSurveyBoxes;
  const CMainFrame* frame = app.m_pMainWnd;
  // Without a frame the remaining fields keep their defaults, for example map mode 0, for which
  // CommandUpdate ticks ID_MAP_TRANSLATION.
  if (frame == nullptr) return state;
  state.bTray = frame->Tray().IsInTray();
  if (const CWndInfoMap* map = frame->GetInfoMap(); map != nullptr) {
    state.nMapMode = map->GetMode();
    state.bGrid = map->m_bGrid != 0;
    state.bLinks = map->m_bLines != 0;
  }
  if (const CWndTreeItems* tree = frame->GetTreeItems(); tree != nullptr && tree->m_pTree != nullptr) {
    state.bTreeDocuments = tree->m_pTree->GetShowDocuments();
    state.bTreeContacts = tree->m_pTree->GetShowContacts();
    state.bTreeQueries = tree->m_pTree->GetShowQueries();
  }
  for (std::size_t i = 0; i < std::size(kBarCommands); ++i) {
    const QToolBar* bar = frame->ToolBar(kBarCommands[i].bar);
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // main window is hidden, and would then clear the ticks of all bars.
    state.bBarVisible[i] = bar != nullptr && !bar->isHidden();
  }
  return state;
}

namespace {

// Every command of the menus, the tool bars and the tray that someone
// handles. 33052, 33056 and 33054 (survey boxes of the reader's menu) have
// no handler.
const std::vector<UINT>& handled() {
  // Membership here is the starting answer of CommandUpdate: an id in the list starts enabled,
  // another starts disabled. A case in its switch can still override that, as it does for
  // ID_FILE_SAVEAS.
  static const std::vector<UINT> ids = {
      ID_FILE_OPEN,
      ID_FILE_SAVEAS,
      ID_FILE_SAVE,
      ID_FILE_GOONLINE,
      ID_FILE_OPTIONS,
      ID_APP_EXIT,
      ID_EDIT_MOVEITEM,
      ID_EDIT_DELETEITEM,
      ID_EDIT_UPDATEITEMS,
      ID_EDIT_PROPERTIES,
      ID_CATEGORIES_NEWCATEGORY,
      ID_CATEGORIES_MERGE,
      ID_CATEGORIES_CATEGORYCOLOR,
      ID_CATEGORIES_OPEN,
      ID_DOCUMENTS_INDEX,
      ID_DOCUMENTS_HYPERLINKS,
      ID_DOCUMENTS_OPEN,
      ID_DOCUMENTS_SHARE,
      ID_QUERIES_NEW,
      ID_QUERIES_LAUNCH,
      ID_QUERIES_STOP,
      ID_QUERIES_CONVERT,
      ID_CONTACTS_NEW,
      ID_CONTACTS_CHATTOCONTACTS,
      ID_CONTACTS_SENDANEMAIL,
      ID_CONTACTS_EXPORT,
      ID_CONTACTS_IMPORT,
      ID_VIEW_STATUS_BAR,
      ID_VIEW_CONSOLE,
      ID_VIEW_MINIMODE,
      ID_VIEW_AUTOSORT,
      ID_VIEW_ONLYNEW,
      ID_VIEW_RESETNEW,
      ID_TREE_DOCUMENTS,
      ID_TREE_CONTACTS,
      ID_TREE_QUERIES,
      ID_MAP_TRANSLATION,
      ID_MAP_ZOOM,
      ID_MAP_SELECTION,
      ID_MAP_GRID,
      ID_MAP_LINKS,
      ID_MAP_BACKCOLOR,
      ID_BAR_ONLINE,
      ID_BAR_FILE,
      ID_BAR_EDIT,
      ID_BAR_CATEGORIES,
      ID_BAR_DOCUMENTS,
      ID_BAR_QUERIES,
      ID_BAR_CONTACTS,
      ID_BAR_DISPLAY,
      ID_BAR_REPORTS,
      ID_BAR_CARTOGRAPHY,
      ID_REPORT_SYNTHESIS,
      ID_HELP_TUTORIAL,
      ID_APP_ABOUT,
      ID_ADMIN,
      ID_TRAY_SEND_QUERY,
      ID_TRAY_ONLINE,
      ID_TRAY_EXIT,
  };
  return ids;
}

}  // namespace

const std::vector<UINT>& ApplicationCommands() {
  return handled();
}

bool IsHandledCommand(UINT id) {
  const std::vector<UINT>& ids = handled();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Starts from whether the command is handled, then lets the switch adjust it. SetCheck and SetText
// are called only for commands that have a tick or a changing text; for the others the optional
// fields stay empty, which leaves the frame's own state alone.
CCmdUI CommandUpdate(UINT id, const CCommandState& s) {
  CCmdUI ui(id);
  ui.Enable(IsHandledCommand(id));
  const char* onlineText = s.bOnline ? "Passer Offline" : "Passer Online";
  switch (id) {
    // Always disabled: nothing reachable, or reached another way.
    case ID_FILE_NEWBASE:
    case ID_FILE_SAVEAS:
    case ID_DOCUMENTS_SHARE:
    case ID_REPORT_STATISTICS:
    case ID_REPORT_HISTORIC:
    case ID_REPORT_LIST:
      ui.Enable(false);
      break;
    case ID_FILE_GOONLINE:
      // Without a notification area (a desktop that has none) the window
      // offers what the tray menu would: going on and off line.
      ui.Enable(!s.bTray);
      // The text names what the command will do, so it is the opposite of the present state. It is
      // set even when the entry is disabled.
      ui.SetText(onlineText);
      break;
    case ID_FILE_SAVE:
      ui.Enable(s.bBasePath);
      break;
    case ID_EDIT_UPDATEITEMS:
      ui.Enable(s.SelectionSize(YVITEM_DOCUMENT | YVITEM_CATEGORY) > 0);
      break;
    case ID_CATEGORIES_MERGE:
      // The fallback on the current item gives at most 1, so this takes two shown marked
      // categories.
      ui.Enable(s.SelectionSize(YVITEM_CATEGORY) >= 2);
      break;
    case ID_CATEGORIES_CATEGORYCOLOR:
      ui.Enable(s.SelectionSize(YVITEM_CATEGORY) > 0);
      break;
    case ID_CATEGORIES_OPEN:
      // Reads nMarked, not the selection: a category that is current but unmarked does not count,
      // one marked in a hidden list does, and two marked ones disable the command.
      ui.Enable(s.nMarked[1] == 1);
      break;
    case ID_DOCUMENTS_HYPERLINKS:
      ui.Enable(s.nMarked[0] >= 1);
      break;
    case ID_DOCUMENTS_OPEN:
      ui.Enable(s.nMarked[0] == 1);
      break;
    case ID_QUERIES_LAUNCH:
    case ID_QUERIES_CONVERT:
      ui.Enable(s.SelectionSize(YVITEM_QUERY) > 0);
      break;
    case ID_QUERIES_STOP:
      // A current query decides by its own status, whatever is marked. A current item of another
      // type leaves the answer to the shown marked queries, and without a current item the command
      // stays enabled.
      if (s.nCurrentType == YVITEM_QUERY)
        ui.Enable(s.nCurrentStatus == YVQUERY_RUNNING);
      else if (s.nCurrentType != 0)
        ui.Enable(s.SelectionQueryRuns());
      else
        ui.Enable(true);
      break;
    case ID_CONTACTS_CHATTOCONTACTS:
    case ID_CONTACTS_SENDANEMAIL:
    case ID_CONTACTS_EXPORT:
    case ID_CONTACTS_IMPORT:
      ui.Enable(s.SelectionContactOnline());
      break;
    case ID_VIEW_CONSOLE:
      ui.SetCheck(s.bConsole);
      break;
    case ID_VIEW_ONLYNEW:
      ui.SetCheck(s.bOnlyNewItems);
      break;
    case ID_VIEW_SURVEYBOXES:
      ui.Enable(false);
      ui.SetCheck(s.bSurveyBoxes);
      break;
    case ID_TREE_DOCUMENTS:
      ui.SetCheck(s.bTreeDocuments);
      break;
    case ID_TREE_CONTACTS:
      ui.SetCheck(s.bTreeContacts);
      break;
    case ID_TREE_QUERIES:
      ui.SetCheck(s.bTreeQueries);
      break;
    case ID_MAP_TRANSLATION:
      ui.SetCheck(s.nMapMode == 0);
      break;
    case ID_MAP_ZOOM:
      ui.SetCheck(s.nMapMode == 1);
      break;
    case ID_MAP_SELECTION:
      ui.SetCheck(s.nMapMode == 2);
      break;
    case ID_MAP_GRID:
      ui.SetCheck(s.bGrid);
      break;
    case ID_MAP_LINKS:
      ui.SetCheck(s.bLinks);
      break;
    case ID_TRAY_SEND_QUERY:
      ui.Enable(s.bOnline);
      break;
    case ID_TRAY_ONLINE:
      ui.SetText(onlineText);
      break;
    default:
      // Tool-bar commands are found through kBarCommands, whose index i is also that of
      // bBarVisible as Take filled it. An id that is not in the table keeps the answer it started
      // with.
      for (std::size_t i = 0; i < std::size(kBarCommands); ++i) {
        if (kBarCommands[i].command != id) continue;
        ui.SetCheck(s.bBarVisible[i]);
        if (id == ID_BAR_REPORTS) ui.Enable(false);
      }
      break;
  }
  return ui;
}

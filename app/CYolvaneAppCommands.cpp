/// @brief CYolvaneApp's commands: the menus' and tool bars' handlers and
/// update rules, the item commands the views call, and loading and saving
/// the base under another name.
#include "app/CYolvaneApp.h"

#include "app/CColorChooser.h"
#include "app/CCommandRouter.h"
#include "app/CCommandState.h"
#include "app/CDlgAbout.h"
#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgContactProps.h"
#include "app/CDlgDocumentProps.h"
#include "app/CDlgExportItems.h"
#include "app/CDlgGetItems.h"
#include "app/CDlgIntro.h"
#include "app/CDlgLoadBase.h"
#include "app/CDlgMoveItems.h"
#include "app/CDlgNewContact.h"
#include "app/CDlgNewQuery.h"
#include "app/CDlgOptions.h"
#include "app/CDlgRemoveItems.h"
#include "app/CDlgSendMail.h"
#include "app/CDlgShareDocument.h"
#include "app/CFileChooser.h"
#include "app/CMainFrame.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CTabNewCI.h"
#include "app/CommandIds.h"
#include "canvas/cGraphicsTools.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVQuery.h"
#include "platform/CYVRegistry.h"
#include "platform/UiHooks.h"
#include "views/CCtrlItemTree.h"
#include "views/CDlgDocumentIndex.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTreeItems.h"
#include "widgets/CDialogTools.h"
#include "widgets/CModalRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QToolBar>

#include <algorithm>
#include <cctype>

using namespace yvcmd;

namespace {

// Paths travel through the program as file-system bytes in a std::string and become a QString just
// at the Qt dialogs. This and encodePath are the two crossings, so a path chosen in a dialog has
// to pass through encodePath before it is stored or loaded.
QString decodePath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
std::string encodePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

/// The folder of the bases below the user's documents folder.
QString basesFolder() {
  // This composes the path and creates nothing. OnFileSaveAs makes the folder itself before it
  // opens its dialog, while OnFileOpen merely starts there when no base is current.
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/BasesYV");
}

void message(const char* text) {
  CMainFrame::ShowMessageText(text, MB_OK);
}

std::string lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for a negative value,
  // which a plain char holding a byte above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

/// The entries shown disabled that have a rule and no handler.
constexpr UINT kAlwaysDisabled[] = {ID_FILE_NEWBASE, ID_VIEW_SURVEYBOXES, ID_REPORT_STATISTICS, ID_REPORT_HISTORIC,
                                    ID_REPORT_LIST};

// Keeps the items of one type in the order of the selection and drops null entries. The cast is
// not checked at run time, so T has to be the class that goes with the type passed.
template <class T>
std::vector<T*> ofType(const std::vector<CYVItem*>& items, int type) {
  std::vector<T*> out;
  for (CYVItem* item : items)
    if (item != nullptr && item->m_nType == type) out.push_back(static_cast<T*>(item));
  return out;
}

}  // namespace

// The update rules ------------------------------------------------------------------------------

const CCommandState& CYolvaneApp::CommandState() {
  // During an update pass the rules share one snapshot. Outside a pass a new one is taken at each
  // call and replaces m_pLastState, so a reference obtained earlier is dead after the next call
  // and must not be kept.
  if (m_pPassState) return *m_pPassState;
  m_pLastState = std::make_unique<CCommandState>(CCommandState::Take(*this));
  return *m_pLastState;
}

bool CYolvaneApp::OnCommand(UINT id) {
  return CCommandRouter::Instance().Execute(id);
}

// Fills the application's part of the command map, or empties it. The handlers, the rules and the
// pass hook capture this, so they have to be taken out of the router while the object still
// exists.
void CYolvaneApp::RegisterCommands(bool on) {
  CCommandRouter& router = CCommandRouter::Instance();
  // The frame's own: the tray's and the status bar's.
  auto frameOwns = [](UINT id) {
    // These commands are skipped in the two loops over ApplicationCommands, so their update rules
    // are left alone here in both directions.
    return id == ID_TRAY_SEND_QUERY || id == ID_TRAY_ONLINE || id == ID_TRAY_EXIT || id == ID_VIEW_STATUS_BAR;
  };
  if (!on) {
    for (UINT id : ApplicationCommands()) {
      if (frameOwns(id)) continue;
      router.SetHandler(id, {});
      router.SetUpdateRule(id, {});
    }
    for (UINT id : kAlwaysDisabled) router.SetUpdateRule(id, {});
    // The loop above passes over this command as one of the frame's, yet its handler comes from
    // the table below, so it has to be cleared on its own.
    router.SetHandler(ID_TRAY_ONLINE, {});
    // The hook goes first, then the snapshot it may have left, so that CommandState no longer
    // answers from a pass that will not be ended.
    router.SetPassHook({});
    m_pPassState.reset();
    return;
  }
  // One snapshot is taken when a pass begins and dropped when it ends. The rules of one pass thus
  // agree with each other, and the state is not gathered again for each command.
  router.SetPassHook([this](bool begin) {
    if (begin)
      m_pPassState = std::make_unique<CCommandState>(CCommandState::Take(*this));
    else
      m_pPassState.reset();
  });

  // Commands started from a menu or a bar have no item under the mouse, so the item commands get
  // null here and turn to the selection. The views call the same methods with an item.
  const std::vector<std::pair<UINT, std::function<void()>>> handlers = {
      {ID_FILE_OPEN, [this] { OnFileOpen(); }},
      {ID_FILE_SAVEAS, [this] { OnFileSaveAs(); }},
      {ID_FILE_SAVE, [this] { OnFileSave(); }},
      {ID_FILE_OPTIONS,
       [this] {
         // Read before the sheet runs, because what counts is whether the password stood refused
         // when the user opened the options. Without an earlier refusal, closing the sheet never
         // leads on line from here.
         const bool refused = PasswordRefused();
         CDlgOptions sheet("Options", nullptr, 0);
         CModalRunner::Run(sheet);
         // The password the server refused put right in the sheet, which
         // has the server's word for it: the program goes on line, as it
         // would have with that password.
         if (refused && sheet.Registered() && m_bPeerSeekLoaded && !m_workspace.m_bOnline.load() && !m_bWaiting)
           GoOnline();
       }},
      {ID_APP_EXIT, [this] { OnAppExit(); }},
      {ID_EDIT_MOVEITEM, [this] { OnMoveItem(nullptr); }},
      {ID_EDIT_DELETEITEM, [this] { OnDeleteItem(nullptr); }},
      {ID_EDIT_UPDATEITEMS, [this] { OnUpdateItems(); }},
      {ID_EDIT_PROPERTIES, [this] { OnProperties(nullptr); }},
      {ID_CATEGORIES_NEWCATEGORY, [this] { OnNewCategory(nullptr); }},
      {ID_CATEGORIES_MERGE, [this] { OnMergeCategories(); }},
      {ID_CATEGORIES_CATEGORYCOLOR, [this] { OnCategoryColor(nullptr); }},
      {ID_CATEGORIES_OPEN, [this] { OnOpenCategory(); }},
      {ID_DOCUMENTS_INDEX,
       [this] {
         CDlgDocumentIndex sheet(this, m_pMainWnd);
         CModalRunner::Run(sheet);
       }},
      {ID_DOCUMENTS_HYPERLINKS, [this] { OnIndexHyperlinks(); }},
      {ID_DOCUMENTS_OPEN, [this] { OnOpen(); }},
      {ID_DOCUMENTS_SHARE, [this] { OnShare(nullptr); }},
      {ID_QUERIES_NEW, [this] { OnNewQuery(); }},
      {ID_QUERIES_LAUNCH, [this] { OnLaunchQuery(nullptr); }},
      {ID_QUERIES_STOP, [this] { OnStopQuery(); }},
      {ID_QUERIES_CONVERT, [this] { OnConvertToCategory(); }},
      {ID_CONTACTS_NEW,
       [this] {
         if (!m_bPeerSeekLoaded || m_pMainWnd == nullptr) return;
         // The frame's one new-contact window is used again each time and is shown without
         // blocking, unlike the modal sheets above, so it is reset before it appears.
         m_pMainWnd->m_pDlgNewContact->Reset();
         m_pMainWnd->m_pDlgNewContact->show();
       }},
      {ID_CONTACTS_CHATTOCONTACTS, [this] { OnChatToContacts(nullptr); }},
      {ID_CONTACTS_SENDANEMAIL, [this] { OnSendEmail(nullptr); }},
      {ID_CONTACTS_EXPORT, [this] { OnExportItems(); }},
      {ID_CONTACTS_IMPORT, [this] { OnImportItems(); }},
      {ID_VIEW_CONSOLE, [this] { OnToggleConsole(); }},
      {ID_VIEW_MINIMODE, [this] { OnToggleMiniMode(); }},
      {ID_VIEW_AUTOSORT, [this] { OnToggleAutoSort(); }},
      {ID_VIEW_ONLYNEW, [this] { OnToggleOnlyNew(); }},
      {ID_VIEW_RESETNEW, [this] { OnResetNewItems(); }},
      {ID_TREE_DOCUMENTS, [this] { OnTreeFilter(ID_TREE_DOCUMENTS); }},
      {ID_TREE_CONTACTS, [this] { OnTreeFilter(ID_TREE_CONTACTS); }},
      {ID_TREE_QUERIES, [this] { OnTreeFilter(ID_TREE_QUERIES); }},
      {ID_MAP_TRANSLATION, [this] { OnMapMode(0); }},
      {ID_MAP_ZOOM, [this] { OnMapMode(1); }},
      {ID_MAP_SELECTION, [this] { OnMapMode(2); }},
      {ID_MAP_GRID,
       [this] {
         if (CWndInfoMap* map = GetInfoMap(); map != nullptr) {
           map->m_bGrid = map->m_bGrid != 0 ? 0 : 1;
           map->Redraw();
         }
       }},
      {ID_MAP_LINKS,
       [this] {
         if (CWndInfoMap* map = GetInfoMap(); map != nullptr) {
           map->m_bLines = map->m_bLines != 0 ? 0 : 1;
           map->Redraw();
         }
       }},
      {ID_MAP_BACKCOLOR, [this] { OnMapBackColor(); }},
      {ID_REPORT_SYNTHESIS, [this] { OnSynthesisReport(); }},
      {ID_HELP_TUTORIAL,
       [this] {
         // OpenUrl adjusts the address in place and takes a non-const reference, so the tutorial's
         // address needs a named string of its own.
         std::string url = CDlgIntro::TutorialUrl();
         OpenUrl(url);
       }},
      {ID_APP_ABOUT,
       [this] {
         CDlgAbout about(m_pMainWnd);
         CModalRunner::Run(about);
       }},
      {ID_ADMIN, [this] { OnAdmin(); }},
      {ID_TRAY_ONLINE, [this] { ToggleOnline(); }},
      {ID_FILE_GOONLINE, [this] { ToggleOnline(); }},
  };
  for (const auto& [id, handler] : handlers) router.SetHandler(id, handler);
  for (const BarCommand& bar : kBarCommands) {
    // The number is copied so that the handler holds it by value and does not depend on the loop's
    // reference.
    const UINT resource = bar.bar;
    router.SetHandler(bar.command, [this, resource] { OnToggleBar(resource); });
  }
  for (UINT id : ApplicationCommands()) {
    if (frameOwns(id)) continue;
    // The rule asks for the state when it runs, not when it is registered. Inside a pass
    // CommandState hands it the shared snapshot, outside one a fresh state.
    router.SetUpdateRule(id, [this, id](CCmdUI& ui) { ui = CommandUpdate(id, CommandState()); });
  }
  for (UINT id : kAlwaysDisabled)
    router.SetUpdateRule(id, [this, id](CCmdUI& ui) { ui = CommandUpdate(id, CommandState()); });
}

// File ---------------------------------------------------------------------------------------------

void CYolvaneApp::OnAppExit() {
  // The program is left through the window's close, so the window's close event can still refuse,
  // and the event loop is not stopped directly.
  if (m_pMainWnd != nullptr) m_pMainWnd->close();
}

void CYolvaneApp::OnFileSave() {
  SaveBase(m_strBasePath);
}

void CYolvaneApp::OnResetNewItems() {
  // The flags are cleared under the base's lock, and the lists are refilled after it is released.
  // m_bModified is not touched, so this command alone does not bring up the save question at the
  // next load.
  m_workspace.Lock();
  for (CYVItem* item : m_workspace.m_arItems) item->m_bNew = false;
  m_workspace.Unlock();
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->RefillLists();
}

void CYolvaneApp::RefreshContactsOnline() {
  // The plug-in's entry point is called only with the plug-in loaded and the program on line;
  // otherwise the presence marks keep their last values.
  if (!m_workspace.m_bOnline.load() || !m_bPeerSeekLoaded) return;
  m_workspace.Lock();
  // The list is copied under the lock so that the plug-in is asked about one contact after another
  // without the base being held meanwhile.
  std::vector<CYVContact*> contacts = m_workspace.m_arContacts;
  m_workspace.Unlock();
  for (CYVContact* contact : contacts) contact->m_bOnline = m_pPeerSeek->fPresent(contact->m_nUID) ? 1 : 0;
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->repaint();
}

void CYolvaneApp::CloseAlertsForLoad() {
  // An alert shows a query and a document of the base that is going away.
  CDlgAlert::DestroyAll();
}

void CYolvaneApp::AfterLoad() {
  // The map is reset before its layout is computed for the base now in memory, and the root is
  // made current after that. The title is taken from m_strBasePath, so that path must be settled
  // before this runs.
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) {
    map->InitMap();
    map->ComputeLayout();
  }
  UpdateViews(m_workspace.m_pRoot);
  UpdateTitle(m_strBasePath);
  RefreshContactsOnline();
}

void CYolvaneApp::OnFileOpen() {
  // The steps go from what can refuse to what destroys: a wait under way, running workers, unsaved
  // changes, the choice of a file, and only then the load.
  if (m_bWaiting) return;
  // Load expects no other thread in the base.
  if (!CheckBatchesStopped() || !CheckQueriesStopped()) return;
  if (m_workspace.m_bModified) {
    const int answer = CMainFrame::ShowMessage(1, 61453, "", 3);
    if (answer == IDCANCEL) return;
    // No goes on and gives up the changes; Yes goes on only if the base was really written. With
    // no current path SaveBase runs the save-as, and a cancelled dialog or a reader export there
    // answers false, which abandons the opening too.
    if (answer == IDYES && !SaveBase(m_strBasePath)) return;
  }
  CFileChooser::Request request;
  request.caption = CDialogTools::Pick("Ouvrir une base", "Open a database");
  request.filter = QStringLiteral("YV Base (*.yvs *.yvr *.yvb)");
  // With no current base the dialog proposes the example's file name, "Exemple.yvs", in the bases
  // folder. Otherwise it starts from the current file and the folder that holds it.
  const QString current = decodePath(m_strBasePath.empty() ? ExampleBasePath() : m_strBasePath);
  request.folder = m_strBasePath.empty() ? basesFolder() : QFileInfo(current).absolutePath();
  request.file = QFileInfo(current).fileName();
  QString chosen;
  if (CFileChooser::Choose(request, chosen, m_pMainWnd) && !chosen.isEmpty()) {
    // Alerts are closed once a file is chosen, so cancelling the dialog leaves them open.
    CloseAlertsForLoad();
    // Its OK loads the base (ReplaceBase, which releases the views first).
    CDlgLoadBase window(m_pMainWnd);
    window.m_strPath = encodePath(chosen);
    CModalRunner::Run(window);
  }
  // Reached after a load, a failed load and a cancelled dialog alike, so the map is laid out again
  // and the root becomes current in each of these cases.
  AfterLoad();
}

// The same guards and save question as OnFileOpen, but for a path already known, with no load
// window. False covers a refusal, a cancelled question, a failed save and a load that answered 0.
bool CYolvaneApp::LoadBase(const std::string& path) {
  if (m_bWaiting) return false;
  // Load expects no other thread in the base: refused while a batch or a
  // query runs, before the save question, with the base as it was.
  if (!CheckBatchesStopped() || !CheckQueriesStopped()) return false;
  if (m_workspace.m_bModified) {
    int answer = CMainFrame::ShowMessage(1, 61453, "", 3);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES && !SaveBase(m_strBasePath)) return false;
  }
  CloseAlertsForLoad();
  // On 0 AfterLoad is skipped: ReplaceBase has already dealt with the views, and neither the title
  // nor the current item needs to change.
  if (ReplaceBase(path) == 0) return false;
  AfterLoad();
  return true;
}

bool CYolvaneApp::OnFileSaveAs() {
  if (!CheckQueriesStopped()) return false;
  // mkpath creates the missing parents as well and does no harm when the folder is already there,
  // so the dialog can start in it on a first save.
  QDir().mkpath(basesFolder());
  CFileChooser::Request request;
  request.bSave = true;
  request.caption = CDialogTools::Pick("Enregistrer sous", "Save as");
  request.folder = basesFolder();
  request.filter = QStringLiteral("YV Base (*.yvs);;YV Reader Base (*.yvr)");
  request.defaultSuffix = QStringLiteral("yvs");
  QString chosen;
  if (!CFileChooser::Choose(request, chosen, m_pMainWnd) || chosen.isEmpty()) return false;
  const std::string path = encodePath(chosen);
  // The file name's ending decides what is written, not the filter picked in the dialog. suffix()
  // gives what follows the last dot, and lower makes case irrelevant: "Work.2.YVS" gives "yvs" and
  // is saved as a base.
  const std::string suffix = lower(encodePath(QFileInfo(chosen).suffix()));
  if (suffix == "yvs") {
    if (SaveWorkspace(path, false) == 0) {
      CMainFrame::ShowMessage(0, 62002, path, 0);
      return false;
    }
    // The path, the registry value and the title change only after the file was written. A failed
    // save therefore leaves the former base as the current one, and the next plain save still goes
    // there.
    m_strBasePath = path;
    CYVRegistry().SetString("", "Current Base", path);
    UpdateTitle(path);
    return true;
  }
  if (suffix == "yvr") {
    if (SaveWorkspace(path, true) != 1) CMainFrame::ShowMessage(0, 62002, path, 0);
    // A reader export leaves the base itself unsaved: whoever asked for a
    // save (closing, a load) must not take it for one.
    return false;
  }
  // Any other ending, or none, writes nothing and is answered with a message.
  CMainFrame::ShowMessage(3, 62041, path, 0);
  return false;
}

// Selections ----------------------------------------------------------------------------------------

std::vector<CYVItem*> CYolvaneApp::Selection(int mask) {
  // The item type constants serve as masks too, which is why callers can pass YVITEM_DOCUMENT or a
  // combination. The answer of GetSelectedItems is not used: no selection shows as an empty list,
  // and callers test for that.
  std::vector<CYVItem*> list;
  GetSelectedItems(list, mask);
  return list;
}

// Edit ----------------------------------------------------------------------------------------------

void CYolvaneApp::OnMoveItem(CYVItem* item) {
  CDlgMoveItems dialog(m_pMainWnd);
  // A given item stands alone, even when it is part of a larger selection; null takes the whole
  // selection. The other item commands that use their argument follow the same rule.
  dialog.m_arrItems = item != nullptr ? std::vector<CYVItem*>{item} : Selection(15);
  CModalRunner::Run(dialog);
}

void CYolvaneApp::OnDeleteItem(CYVItem* item) {
  auto running = [](CYVItem* i) {
    return i->m_nType == YVITEM_QUERY && static_cast<CYVQuery*>(i)->m_nStatus == YVQUERY_RUNNING;
  };
  std::vector<CYVItem*> items;
  // One running query stops the whole command before the dialog opens, so nothing is deleted in
  // part. The root is dropped without a word: the root and two documents selected give a dialog
  // with the two documents, the root alone gives none.
  for (CYVItem* i : item != nullptr ? std::vector<CYVItem*>{item} : Selection(15)) {
    if (running(i)) {
      message("Arr\xE9tez la requ\xEAte avant de la d\xE9truire");
      return;
    }
    // The root holds the whole base: it is never deleted, on any road.
    if (i != m_workspace.m_pRoot) items.push_back(i);
  }
  if (items.empty()) return;
  CDlgRemoveItems dialog(m_pMainWnd);
  dialog.m_arrItems = items;
  // The properties pane may be showing an item that was just removed, so it is turned to the root,
  // which is never among the deleted ones.
  if (CModalRunner::Run(dialog) == QDialog::Accepted) ShowProperties(m_workspace.m_pRoot);
}

void CYolvaneApp::OnProperties(CYVItem* item) {
  std::vector<CYVItem*> items = item != nullptr ? std::vector<CYVItem*>{item} : Selection(15);
  // Exactly one item is wanted. Several bring a message, while an empty selection ends quietly.
  if (items.size() > 1) {
    message("Un et un seul \xE9l\xE9ment doit \xEAtre s\xE9lectionn\xE9");
    return;
  }
  if (items.empty()) return;
  CYVItem* one = items.front();
  switch (one->m_nType) {
    case YVITEM_DOCUMENT: {
      CDlgDocumentProps dialog(m_pMainWnd, static_cast<CYVDocument*>(one));
      CModalRunner::Run(dialog);
      break;
    }
    case YVITEM_CATEGORY: {
      // The same sheet serves both uses: a category passed here is edited, while the null passed
      // by OnNewCategory makes a new one.
      CTabNewCI sheet(static_cast<CYVCenterOfInterest*>(one), m_pMainWnd);
      CModalRunner::Run(sheet);
      break;
    }
    case YVITEM_QUERY:
      OpenQuery(static_cast<CYVQuery*>(one));
      break;
    case YVITEM_CONTACT: {
      CDlgContactProps dialog(m_pMainWnd, static_cast<CYVContact*>(one));
      CModalRunner::Run(dialog);
      break;
    }
    default:
      break;
  }
}

void CYolvaneApp::OnUpdateItems() {
  if (CMainFrame::ShowMessage(1, 61587, "", 4) != IDYES) return;
  std::vector<CYVItem*> items = Selection(YVITEM_DOCUMENT);
  // Selected categories stand for the documents below them, which join the directly selected ones
  // in a single update. Contacts go in a second call, told apart by the last argument.
  for (CYVItem* category : Selection(YVITEM_CATEGORY)) {
    std::vector<CYVDocument*> below;
    category->GetAllDocuments(&below, true);
    items.insert(items.end(), below.begin(), below.end());
  }
  if (!items.empty()) CAddDocuments::GoUpdate(&items, &m_workspace, nullptr, nullptr, false, 0, false);
  std::vector<CYVItem*> contacts = Selection(YVITEM_CONTACT);
  if (!contacts.empty()) CAddDocuments::GoUpdate(&contacts, &m_workspace, nullptr, nullptr, false, 0, true);
}

// Categories -------------------------------------------------------------------------------------------

void CYolvaneApp::OnNewCategory(CYVItem*) {
  CTabNewCI sheet(nullptr, m_pMainWnd);
  CModalRunner::Run(sheet);
}

void CYolvaneApp::OnMergeCategories() {
  std::vector<CYVItem*> categories = Selection(YVITEM_CATEGORY);
  if (categories.size() < 2) {
    message("Choisissez au moins deux Cat\xE9gories");
    return;
  }
  if (CMainFrame::ShowMessage(1, 61588, "", 4) != IDYES) return;
  // The first category of the selection survives and takes in the others. Names are joined in
  // selection order, so "A", "B" and "C" leave one category called "A B C".
  CYVItem* target = categories.front();
  std::string name = target->m_strName;
  // A private category stays private when merged, whichever side it was on.
  bool isPrivate = target->m_bPrivate != 0;
  for (std::size_t i = 1; i < categories.size(); ++i) {
    CYVItem* other = categories[i];
    name += " " + other->m_strName;
    if (other->m_bPrivate != 0) isPrivate = true;
    // A target below the category (merged with an ancestor) first takes the
    // category's place under each of its parents and leaves its own parents
    // that lie inside it, which follow it down with the sons: else its move
    // under itself is refused, and the category's deletion takes its last
    // parent away and the documents below it out of the tree.
    if (target->IsSonOf(other)) {
      // Both lists are copied under the lock because the attaching and detaching below change the
      // lists of parents they come from. For root > A > B > target with A being merged, places is
      // {root} and inside is {B}.
      m_workspace.Lock();
      const std::vector<CYVItem*> places = other->m_lstParents;
      std::vector<CYVItem*> inside;
      for (CYVItem* parent : target->m_lstParents)
        if (parent->IsSonOf(other)) inside.push_back(parent);
      m_workspace.Unlock();
      // Attaching comes before detaching, so the target always has a parent. In the example it
      // hangs from the root before it leaves B, and B can then move under it without closing a
      // circle.
      for (CYVItem* place : places) place->SonAttach(target, true);
      for (CYVItem* parent : inside) parent->SonDetach(target, true);
    }
    m_workspace.Lock();
    // The sons are copied first, since each Move changes the list being walked. They have to be
    // moved before DeleteItem, so that they are not lost with the category.
    std::vector<CYVItem*> sons(other->m_lstSons.rbegin(), other->m_lstSons.rend());
    m_workspace.Unlock();
    for (CYVItem* son : sons) son->Move(target, true);
    m_workspace.DeleteItem(other, 0);
  }
  // The pass below destroys the merged categories: no pane may still show one.
  if (m_pMainWnd != nullptr) {
    auto merged = [&](CYVItem* item) {
      // The target is itself in categories and must be excluded, otherwise the survivor would
      // count as destroyed. A null current item is not found in the list and so stays null.
      return item != target && std::find(categories.begin(), categories.end(), item) != categories.end();
    };
    if (merged(m_pMainWnd->GetListItems()->m_pCurrentItem)) m_pMainWnd->GetListItems()->m_pCurrentItem = target;
    ShowProperties(target);
  }
  // The name and the private mark were gathered in local variables during the loop and are written
  // once here, under the lock, together with the mark that asks for a save.
  m_workspace.Lock();
  target->m_bPrivate = isPrivate ? 1 : 0;
  target->m_strName = name;
  m_workspace.m_bModified = true;
  m_workspace.Unlock();
  // Profiles are brought up to date before the map computes its colours, and the tree labels
  // follow the new name. The target is made current last, when the rest agrees with the merged
  // base.
  m_workspace.UpdateCIProfile();
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) map->ComputeColors();
  if (m_pMainWnd != nullptr) m_pMainWnd->GetTreeItems()->UpdateLabels();
  UpdateViews(target);
}

void CYolvaneApp::OnCategoryColor(CYVItem* item) {
  std::vector<CYVItem*> items = item != nullptr ? std::vector<CYVItem*>{item} : Selection(6);
  if (items.empty()) {
    message("Au moins un \xE9l\xE9ment doit \xEAtre s\xE9lectionn\xE9");
    return;
  }
  // The chooser opens on the first item's colour, and the choice is then given to the whole list,
  // so differing colours become one. Cancelling returns before anything is changed or marked
  // modified.
  const cRgbColor first = items.front()->m_color;
  QColor color(first.r, first.g, first.b);
  if (!CColorChooser::Choose(color, m_pMainWnd)) return;
  const cRgbColor chosen{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                         static_cast<std::uint8_t>(color.blue())};
  m_workspace.Lock();
  for (CYVItem* i : items) i->m_color = chosen;
  m_workspace.m_bModified = true;
  m_workspace.Unlock();
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) {
    map->ComputeColors();
    map->Redraw();
  }
  if (m_pMainWnd == nullptr) return;
  m_pMainWnd->GetTreeItems()->repaint();
  m_pMainWnd->GetListItems()->repaint();
}

void CYolvaneApp::OnOpenCategory() {
  std::vector<CYVItem*> categories = Selection(YVITEM_CATEGORY);
  // Only one category can be current, so with several selected the first is opened. An empty
  // selection does nothing.
  if (!categories.empty()) UpdateViews(categories.front());
}

// Documents ---------------------------------------------------------------------------------------------

void CYolvaneApp::OnIndexHyperlinks() {
  std::vector<CYVDocument*> documents = ofType<CYVDocument>(Selection(YVITEM_DOCUMENT), YVITEM_DOCUMENT);
  for (CYVDocument* document : documents) document->AddHyperlinks(m_user.m_strLogin, nullptr);
  // The view moves once, to the last document treated, after the links of the whole selection were
  // added.
  if (!documents.empty()) UpdateViews(documents.back());
}

void CYolvaneApp::OnOpen() {
  std::vector<CYVDocument*> documents = ofType<CYVDocument>(Selection(YVITEM_DOCUMENT), YVITEM_DOCUMENT);
  if (documents.empty()) {
    message("Au moins un document doit \xEAtre s\xE9lectionn\xE9");
    return;
  }
  for (CYVDocument* document : documents) OpenDocument(document);
}

void CYolvaneApp::OnShare(CYVItem*) {
  CDlgShareDocument dialog(nullptr);
  CModalRunner::Run(dialog);
}

// Queries ---------------------------------------------------------------------------------------------

void CYolvaneApp::OnNewQuery() { OpenNewQuery({}); }

void CYolvaneApp::OpenQuery(CYVQuery* query) {
  CDlgNewQuery dialog(m_pMainWnd, query);
  CModalRunner::Run(dialog);
}

void CYolvaneApp::OpenNewQuery(const std::string& keywords) {
  CDlgNewQuery dialog(nullptr, nullptr);
  // The keywords are set before the dialog runs, as the modal run returns only when it is closed.
  // OnNewQuery comes through here with empty ones.
  dialog.m_strPresetKeywords = keywords;
  CModalRunner::Run(dialog);
}

void CYolvaneApp::OnLaunchQuery(CYVItem* item) {
  // A query named by the view is sent alone and the map is not laid out again here. An item of
  // another type is ignored, and the selection is not used in its place.
  if (item != nullptr) {
    if (item->m_nType == YVITEM_QUERY) SendQuery(static_cast<CYVQuery*>(item));
    return;
  }
  for (CYVQuery* query : ofType<CYVQuery>(Selection(YVITEM_QUERY), YVITEM_QUERY)) SendQuery(query);
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) map->ComputeLayout();
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->repaint();
}

void CYolvaneApp::OnStopQuery() {
  bool stopped = false;
  for (CYVQuery* query : ofType<CYVQuery>(Selection(YVITEM_QUERY), YVITEM_QUERY)) {
    if (query->m_nStatus != YVQUERY_RUNNING) continue;
    // Stopping is a request: the query is marked as stopping and its counters are cleared, but
    // nothing here waits for the work to end. Queries that are not running keep their status.
    query->m_nStatus = YVQUERY_STOPPING;
    query->m_nPending = 0;
    query->m_nStepTotal = 0;
    query->SetStep(1);
    stopped = true;
  }
  CWndInfoMap* map = GetInfoMap();
  // Profiles and colours are computed again only if some query was really stopped, while the
  // layout and the list are refreshed in either case.
  if (stopped) {
    m_workspace.UpdateCIProfile();
    if (map != nullptr) map->ComputeColors();
  }
  if (map != nullptr) map->ComputeLayout();
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->repaint();
}

void CYolvaneApp::OnConvertToCategory() {
  std::vector<CYVQuery*> queries = ofType<CYVQuery>(Selection(YVITEM_QUERY), YVITEM_QUERY);
  // All the queries are checked before the first is converted, so a running one refuses the whole
  // command and never leaves half the selection converted.
  for (CYVQuery* query : queries) {
    if (query->m_nStatus == YVQUERY_RUNNING) {
      message("Arr\xE9tez la requ\xEAte avant de la convertir");
      return;
    }
  }
  if (queries.empty()) return;
  if (CMainFrame::ShowMessage(1, 61586, "", 4) != IDYES) return;
  CYVItem* remembered = nullptr;
  for (CYVQuery* query : queries) {
    auto* category = new CYVCenterOfInterest(&m_workspace);
    category->m_strName = query->m_strName;
    category->m_fX = query->m_fX;
    category->m_fY = query->m_fY;
    GetQuerySummary(query, category->m_strComment);
    m_workspace.AddItem(category);
    m_workspace.Lock();
    // The category goes under the query's first parent, or under the root when it has none. A
    // query filed in two places thus becomes a category in the first of them.
    CYVItem* parent = query->m_lstParents.empty() ? m_workspace.m_pRoot : query->m_lstParents.front();
    std::vector<CYVItem*> sons(query->m_lstSons.rbegin(), query->m_lstSons.rend());
    m_workspace.Unlock();
    if (parent != nullptr) parent->SonAttach(category, true);
    for (CYVItem* son : sons) {
      // The son is attached to the category before it leaves the query, so it is never without a
      // parent in between. The loop walks a copy because detaching changes the query's own list.
      category->SonAttach(son, false);
      query->SonDetach(son, false);
    }
    // The profiles are copied while the query still exists; the query must not be used after the
    // end of this turn of the loop.
    category->m_pProfile->Copy(query->m_pProfile);
    category->m_pSonsProfile->Copy(query->m_pSonsProfile);
    ShowProperties(category);
    if (m_pMainWnd != nullptr && m_pMainWnd->GetListItems()->m_pCurrentItem == m_workspace.m_pSelected)
      m_pMainWnd->GetListItems()->m_pCurrentItem = nullptr;
    // The category takes over the selection from its query, and remembered carries it to
    // UpdateViews after the loop. It stays null when the selected item was not among those
    // converted.
    if (m_workspace.m_pSelected == query) {
      remembered = category;
      m_workspace.m_pSelected = category;
    }
    // Nothing of the views may keep the query it is about to destroy.
    if (m_pMainWnd != nullptr && m_pMainWnd->GetListItems()->m_pCurrentItem == query)
      m_pMainWnd->GetListItems()->m_pCurrentItem = nullptr;
    // The query is first deleted from the base, then cleaned away for good. Its name, place, sons
    // and profiles had to be taken before this point.
    m_workspace.DeleteItem(query, 0);
    m_workspace.CleanThisDeletedItems(query, false);
  }
  // The base's data is set up again once, after the last conversion, and the map's colours and
  // layout follow from it.
  m_workspace.InitData();
  CWndInfoMap* map = GetInfoMap();
  if (map != nullptr) map->ComputeColors();
  UpdateViews(remembered);
  if (map != nullptr) map->ComputeLayout();
}

// Contacts --------------------------------------------------------------------------------------------

void CYolvaneApp::OnChatToContacts(CYVItem* contact) {
  if (m_pMainWnd == nullptr) return;
  // The window is not modal and outlives this call, hence the allocation. It is either entered in
  // the frame's m_arChatDialogs or, when no contact was found, deleted here before it is shown.
  auto* chat = new CDlgChat();
  int highest = 0;
  for (const CDlgChat* other : m_pMainWnd->m_arChatDialogs) highest = std::max(highest, other->m_nConversation);
  // The number is one above the highest in use, so it differs from those of the listed windows:
  // none gives 1, and 1 and 3 give 4, not the free 2.
  chat->m_nConversation = highest + 1;
  chat->m_nOwnerUID = m_user.m_nUID;
  std::vector<CYVItem*> items = contact != nullptr ? std::vector<CYVItem*>{contact} : Selection(YVITEM_CONTACT);
  for (CYVContact* one : ofType<CYVContact>(items, YVITEM_CONTACT)) chat->AddContact(one);
  if (chat->Participants().empty()) {
    message("Choisissez un ou des contacts d'abord");
    delete chat;
    return;
  }
  m_pMainWnd->m_arChatDialogs.push_back(chat);
  chat->show();
}

void CYolvaneApp::OnSendEmail(CYVItem* contact) {
  std::vector<CYVItem*> items = contact != nullptr ? std::vector<CYVItem*>{contact} : Selection(YVITEM_CONTACT);
  std::vector<std::string> addresses;
  std::string recipients;
  for (CYVContact* one : ofType<CYVContact>(items, YVITEM_CONTACT)) {
    const std::string& address = one->m_strEmail;
    // An "@" is the whole test of an address. A contact without one is left out without a message
    // as long as another contact has one.
    if (address.find('@') == std::string::npos) continue;
    // Whole addresses, whatever their case: "b@c.fr" is not "ab@c.fr".
    const std::string key = lower(address);
    // Two contacts whose addresses differ only in case give one entry, spelled as in the first.
    // Both sides are lowered for the comparison alone.
    if (std::any_of(addresses.begin(), addresses.end(), [&](const std::string& a) { return lower(a) == key; }))
      continue;
    addresses.push_back(address);
    // The separator follows each address, the last one too: addresses A and B give "A ; B ; ".
    recipients += address + " ; ";
  }
  if (addresses.empty()) {
    message("Pas d'adresse email valide ou de contact");
    return;
  }
  CDlgSendMail dialog(m_pMainWnd);
  dialog.m_strTo = recipients;
  // The dialog receives a pointer to a local vector. That holds because the vector is declared
  // before the dialog and Run returns only once the dialog is done, so this must not become a
  // window that is merely shown.
  dialog.m_pAddresses = &addresses;
  CModalRunner::Run(dialog);
}

void CYolvaneApp::OnExportItems() {
  CDlgExportItems dialog(&m_workspace, m_pMainWnd);
  CModalRunner::Run(dialog);
}

void CYolvaneApp::OnImportItems() {
  std::vector<CYVContact*> contacts = ofType<CYVContact>(Selection(YVITEM_CONTACT), YVITEM_CONTACT);
  if (contacts.empty() || m_pMainWnd == nullptr) return;
  CDlgGetItems* dialog = m_pMainWnd->m_pDlgGetItems;
  // The frame's one window is used again, so it is reset first. The contacts are added before
  // FillTree, and show does not block. Without a selected contact nothing opens.
  dialog->Reset();
  for (CYVContact* contact : contacts) dialog->AddContact(contact);
  dialog->FillTree();
  dialog->show();
}

// Reports and administration -------------------------------------------------------------------------

void CYolvaneApp::OnSynthesisReport() {
  CallSynthesisReport();
}

void CYolvaneApp::OnAdmin() {
  CallAdminDialog();
}

// Display --------------------------------------------------------------------------------------------

void CYolvaneApp::OnToggleConsole() {
  // The flag changes even while there is no main window; showing the console is a separate step
  // that needs one.
  m_bConsole = !m_bConsole;
  if (m_pMainWnd != nullptr) m_pMainWnd->ShowConsole(m_bConsole);
}

void CYolvaneApp::OnToggleMiniMode() {
  if (m_pMainWnd == nullptr) return;
  if (m_pMainWnd->m_bMiniMode)
    m_pMainWnd->LeaveMiniMode();
  else
    m_pMainWnd->EnterMiniMode();
  // The button is set from the mode the frame reports afterwards, not from the one asked for, so
  // it shows the state really reached.
  m_pMainWnd->PressButton(m_pMainWnd->m_tbDisplay, ID_VIEW_MINIMODE, m_pMainWnd->m_bMiniMode);
}

void CYolvaneApp::OnToggleAutoSort() {
  m_workspace.m_bFillLists = !m_workspace.m_bFillLists;
  if (m_pMainWnd != nullptr)
    m_pMainWnd->PressButton(m_pMainWnd->m_tbDisplay, ID_VIEW_AUTOSORT, m_workspace.m_bFillLists);
}

void CYolvaneApp::OnToggleOnlyNew() {
  m_bOnlyNewItems = !m_bOnlyNewItems;
  // The map is redrawn apart from Refresh, because the filter changes what it draws as well.
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) map->Redraw();
  Refresh();
}

void CYolvaneApp::OnTreeFilter(UINT id) {
  if (m_pMainWnd == nullptr) return;
  CCtrlItemTree* tree = m_pMainWnd->GetTreeItems()->m_pTree;
  switch (id) {
    case ID_TREE_DOCUMENTS:
      tree->ShowDocuments(!tree->GetShowDocuments());
      break;
    case ID_TREE_CONTACTS:
      tree->ShowContacts(!tree->GetShowContacts());
      break;
    case ID_TREE_QUERIES:
      tree->ShowQueries(!tree->GetShowQueries());
      break;
    default:
      break;
  }
}

void CYolvaneApp::OnMapMode(int mode) {
  if (m_pMainWnd == nullptr) return;
  if (CWndInfoMap* map = GetInfoMap(); map != nullptr) map->SetMode(mode);
  const UINT buttons[3] = {ID_MAP_TRANSLATION, ID_MAP_ZOOM, ID_MAP_SELECTION};
  // One of the three buttons ends up pressed: mode 1 presses zoom and releases the other two.
  // GetMapToolMode reads the tool back from these buttons and adds 1 for zoom and 2 for selection,
  // so leaving both pressed would give 3, which is no mode set here.
  for (int i = 0; i < 3; ++i) m_pMainWnd->PressButton(m_pMainWnd->m_tbCartography, buttons[i], i == mode);
}

void CYolvaneApp::OnMapBackColor() {
  CWndInfoMap* map = GetInfoMap();
  if (map == nullptr) return;
  int r = 0, g = 0, b = 0;
  // The map keeps its background as a packed number, so it is split for the chooser and packed
  // again after. Cancelling returns in between and leaves the map as it was.
  cGraphicsTools::wordToRgb(map->m_nBackColor, r, g, b);
  QColor color(r, g, b);
  if (!CColorChooser::Choose(color, m_pMainWnd)) return;
  map->m_nBackColor = cGraphicsTools::rgbToWord(color.red(), color.green(), color.blue());
  map->Redraw();
}

void CYolvaneApp::OnToggleBar(UINT resource) {
  if (m_pMainWnd == nullptr) return;
  QToolBar* bar = m_pMainWnd->ToolBar(resource);
  if (bar == nullptr) return;
  // isHidden tells whether the bar itself was hidden, whereas isVisible is also false while the
  // main window is not shown. The toggle therefore works in the right direction even then.
  bar->setVisible(bar->isHidden());
}

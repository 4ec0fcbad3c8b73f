/// @brief CYolvaneApp: the application object, which owns the base, the user
/// record and the plug-in wrappers, runs the start-up and the shut-down, and
/// offers the services the frame, the dialogs and the views call.
#pragma once

#include "core/CYVWorkSpace.h"
#include "platform/Library.h"
#include "platform/Types.h"
#include "pluginapi/CInfosClient.h"
#include "views/IViewHost.h"
#include "widgets/CThemeHelper.h"

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CCommandState;
class CDbSeekPlugin;
class CDlgLoadBase;
class CDlgSplash;
class CHubSeekPlugin;
class CLocalSeekPlugin;
class CLogbookPlugin;
class CMainFrame;
class CMultiSeekPlugin;
class CPageSeekPlugin;
class CPeerSeekPlugin;
class CWndInfoMap;
class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWebInterface;
class QLockFile;
class QWidget;
namespace yv {
class RequestEvent;
}

/// The parameter pages of the search plug-ins in a query dialog, one slot
/// per plug-in; the slot of an absent plug-in stays null.
struct CPluginPages {
  QWidget* pPeerSeek = nullptr;
  QWidget* pMultiSeek = nullptr;
  QWidget* pHubSeek = nullptr;
  QWidget* pPageSeek = nullptr;
  QWidget* pLocalSeek = nullptr;
  QWidget* pDbSeek = nullptr;
};

/// There is no counterpart of the class library's application class: this is
/// a plain class, and the event loop is the QApplication's. main makes the
/// one instance after the QApplication (its fonts and windows need one),
/// calls InitInstance, runs the loop when it answered true, then
/// ExitInstance, whose answer is the exit code, and destroys the object.
///
/// It is the views' host: they reach the program only through IViewHost.
///
/// Everything here runs on the user-interface thread.
class CYolvaneApp : public IViewHost {
 public:
  /// The base, the user record and the seven wrappers, each entry point a
  /// stub. Registers the freeing of the two records that change hands with a
  /// notification, for those that reach no window.
  CYolvaneApp();
  /// Deletes the wrappers (each frees its library) in the order YVPeerSeek,
  /// YVMultiSeek, YVLogbook, YVPageSeek, YVDbSeek, YVLocalSeek, YVHubSeek;
  /// then the fonts, the user record and the base go, in that order.
  ~CYolvaneApp() override;
  CYolvaneApp(const CYolvaneApp&) = delete;
  CYolvaneApp& operator=(const CYolvaneApp&) = delete;

  /// The command line without the program's name (file-system bytes); by
  /// default QCoreApplication's arguments.
  void SetCommandLine(std::vector<std::string> arguments);

  /// The start-up. True: the event loop may start. False: the program ends
  /// now (a second instance, a user that did not log in) and ExitInstance
  /// gives the exit code.
  bool InitInstance();
  /// The shut-down after the loop: the log closed, the frame destroyed.
  /// Answers the exit code.
  int ExitInstance();
  /// The code ExitInstance answers; main stores the loop's result in it.
  int m_nExitCode = 0;

  // Single instance ----------------------------------------------------------------------

  /// True when another instance runs (this one then ends, m_nExitCode set);
  /// bFile: a file is to be handed over (m_strBasePath).
  bool CheckSingleInstance(bool bFile);
  /// The lock file's name in the runtime folder.
  static constexpr const char* kInstanceLockName = "YOLVANE-KESTROVA2002.lock";

  // What the views ask of the program (IViewHost) ----------------------------------------

  CYVWorkSpace& WorkSpace() override { return m_workspace; }
  const CInfosClient& User() const override { return m_user; }
  bool IsReaderMode() const override { return m_bReaderMode; }
  bool IsPeerSeekLoaded() const override { return m_bPeerSeekLoaded; }
  bool IsOnlyNewItems() const override { return m_bOnlyNewItems; }
  /// m_bListCat, m_bListDoc, m_bListQry or m_bListCtc.
  bool IsListShown(int type) const override;
  void SetListShown(int type, bool shown) override;
  const QFont& NormalFont() const override { return m_fontNormal; }
  const QFont& SmallFont() const override { return m_fontSmall; }
  const QFont& LargeFont() const override { return m_fontLarge; }
  const QFont& PropertiesFont() const override { return m_fontProperties; }
  CThemeHelper* Theme() override { return &m_theme; }
  QWidget* MainWindow() const override;
  CWndTreeItems* GetTreeItems() const override;
  CWndListItems* GetListItems() const override;
  void WithdrawItemRequest(const CYVItem* item) override;
  /// CMainFrame::ShowMessageText.
  int ShowMessageText(const std::string& text, UINT type) override;
  /// CMainFrame::Now.
  std::time_t Now() const override;
  void OpenQuery(CYVQuery* query) override;
  void OpenNewQuery(const std::string& keywords) override;
  bool PeerGetPublicCIEx(HWND reply, std::uint32_t peerUID, std::uint32_t category, std::uint32_t typeMask) override;
  bool PeerGetContact(std::uint32_t category, std::uint32_t peerUID) override;

  // Services -------------------------------------------------------------------------------

  void OpenDocument(CYVDocument* document) override;
  /// Opens an address or a local file with the desktop (see the .cpp for
  /// what is opened and what is refused). The address is adjusted in place.
  void OpenUrl(std::string& address) override;
  /// Serves every event until the event is signalled or 5000 ms have passed;
  /// true when it was signalled. On the time-out the event is abandoned.
  bool WaitWithMessages(yv::RequestEvent* event);
  /// True while a WaitWithMessages runs: going on or off line, loading a base
  /// and closing then do nothing.
  bool IsWaiting() const { return m_bWaiting; }
  static constexpr int kWaitMs = 5000;

  bool GoOnline();
  bool GoOffline();
  void ToggleOnline();
  /// A console line that names the central server a request could not reach.
  void TellServerTried(const std::string& server);
  /// The last restore of the user record that going on line asked for got
  /// the server's refusal (status 0), not silence: the login's password is
  /// not the server's.
  bool PasswordRefused() const { return m_bPasswordRefused; }

  void AddConsoleLine(const std::string& line) override;
  void ShowProperties(CYVItem* item) override;
  void Refresh() override;
  void UpdateViews(CYVItem* item) override;
  void EnsureVisibleInList(CYVItem* item) override;
  /// The list flag of the item's type (false for null).
  bool IsTypeListShown(CYVItem* item) const;
  void ShowItemList(int type, bool add) override;
  void UpdateTypeCounts() override;
  void ResetTypeButton(int type) override;
  CWndInfoMap* GetInfoMap() const override;
  /// The map's tool: 1 while "Mode Zoom" (33075) is pressed, plus 2 while
  /// "Mode Selection" (33076) is; 0 is translation.
  int GetMapToolMode() const override;
  /// True when the survey-box mode is off; otherwise only for an item whose
  /// survey box is clear. The lists and the map show only visible items.
  bool IsItemVisible(CYVItem* item) const override;

  void SendQuery(CYVQuery* query);
  void NewPluginParams(CYVQuery* query);
  /// Every plug-in frees its parameter record of the query (a query that
  /// never entered the base is deleted after).
  void DelPluginParams(CYVQuery* query);
  void GetQuerySummary(CYVQuery* query, std::string& text);
  /// The query dialog's fan-outs (no result used; a false never stops them).
  void NewDialogs(CPluginPages& pages, QWidget* parent, CYVQuery* query);
  void GetParams(CYVQuery* query);
  void SetParams(CYVQuery* query);

  bool CheckQueriesStopped();
  /// False, after telling the user, while an acquisition batch runs.
  bool CheckBatchesStopped();
  /// True only when the base was written (an empty path runs the save-as).
  bool SaveBase(const std::string& path);
  /// CYVWorkSpace::Save on a thread of its own while the window goes on
  /// answering (IsWaiting meanwhile); its result once the file is written. The
  /// base is written as it was when the save took its text: a change made
  /// after that keeps the base modified for the next save. 0 at once while
  /// another wait runs.
  int SaveWorkspace(const std::string& path, bool bReaderExport);
  /// True while SaveWorkspace waits for its save.
  bool IsSaving() const { return m_bSaving; }
  /// The main window is closed once the save under way is over (a close
  /// asked for meanwhile).
  void CloseAfterSave() { m_bCloseAfterSave = true; }
  void UpdateTitle(const std::string& path);
  bool GetSelectedItems(std::vector<CYVItem*>& list, int mask) override;
  /// Loads the base at path in place of the current one; false when refused
  /// or not done (the base then stays as it was).
  bool LoadBase(const std::string& path);
  /// The base's own load with the views around it: they let go of the items
  /// the load destroys first; a load refused (a worker runs) leaves the base
  /// as it was, and the views show it again; a done one becomes the current
  /// path and "Current Base", unless nothing could be read from the file nor
  /// its backup (an empty base from no file: no current path, "Current Base"
  /// as it was). Answers the base's Load.
  int ReplaceBase(const std::string& path);

  /// The example base: the user's documents folder + "/BasesYV/Exemple.yvs"
  /// (file-system bytes).
  static std::string ExampleBasePath();

  /// The administration and report entry points, looked up at each use.
  void CallAdminDialog();
  void CallSynthesisReport();

  // Commands -------------------------------------------------------------------------------

  static constexpr UINT ID_APP_EXIT = 32959;
  static constexpr UINT ID_FILE_SAVE = 57603;
  static constexpr UINT ID_TRAY_ONLINE = 32845;
  static constexpr UINT ID_RESET_NEW_ITEMS = 33067;
  /// Runs a command of the menus, the tool bars or the tray through the
  /// command map (CCommandRouter), where the application registers its own;
  /// false for a command nobody handles.
  bool OnCommand(UINT id);
  void OnAppExit();
  void OnFileSave();
  /// The update rule of "Enregistrer la base": enabled while there is a path.
  static bool IsFileSaveEnabled(const std::string& basePath) { return !basePath.empty(); }
  void OnResetNewItems();

  // Item commands. The views call them (through IViewHost) with the item
  // under the mouse; a null item means the selection (GetSelectedItems).
  void OnMoveItem(CYVItem* item) override;
  void OnDeleteItem(CYVItem* item) override;
  void OnProperties(CYVItem* item) override;
  /// The selection is filed under the new category.
  void OnNewCategory(CYVItem* item) override;
  void OnCategoryColor(CYVItem* item) override;
  void OnShare(CYVItem* item) override;
  void OnChatToContacts(CYVItem* item) override;
  void OnLaunchQuery(CYVItem* item) override;
  void OnSendEmail(CYVItem* item) override;
  // The commands without an item, which act on the selection.
  void OnMergeCategories() override;
  void OnOpen() override;
  void OnImportItems() override;
  void OnExportItems() override;
  void OnOpenCategory() override;
  /// Save under a new name, chosen in the save dialog: a base (".yvs")
  /// becomes the current base; a reader export (".yvr") is written beside it.
  /// True only when the base was written there.
  bool OnFileSaveAs();
  /// A base chosen in the open dialog, loaded through the load window.
  void OnFileOpen();
  void OnStopQuery();
  void OnConvertToCategory();
  void OnIndexHyperlinks();
  void OnUpdateItems();
  void OnSynthesisReport();
  void OnAdmin();
  /// The new-query dialog without a query.
  void OnNewQuery();

  /// The state the update rules read: the snapshot of the update pass that
  /// runs, else one taken now.
  const CCommandState& CommandState();

  // The class library's part ---------------------------------------------------------------

  /// The main window, from start-up step 8 until ExitInstance.
  CMainFrame* m_pMainWnd = nullptr;

  // Data --------------------------------------------------------------------------------------

  /// The visual-style binding the themed buttons draw with.
  CThemeHelper m_theme;
  /// The current base file (file-system bytes); empty until one was loaded or saved.
  std::string m_strBasePath;
  CYVWorkSpace m_workspace;
  CPeerSeekPlugin* m_pPeerSeek;
  CMultiSeekPlugin* m_pMultiSeek;
  CLogbookPlugin* m_pLogbook;
  CPageSeekPlugin* m_pPageSeek;
  CDbSeekPlugin* m_pDbSeek;
  CLocalSeekPlugin* m_pLocalSeek;
  CHubSeekPlugin* m_pHubSeek;
  HMODULE m_hSteward = nullptr;
  HMODULE m_hDigest = nullptr;
  CInfosClient m_user;
  CDlgSplash* m_pSplash = nullptr;
  bool m_bOnlyNewItems = false;
  std::int32_t m_bReadLastBase = 1;
  bool m_bStewardLoaded = false;
  bool m_bDigestLoaded = false;
  bool m_bMultiSeekLoaded = false;
  bool m_bLogbookLoaded = false;
  bool m_bPeerSeekLoaded = false;
  bool m_bPageSeekLoaded = false;
  bool m_bDbSeekLoaded = false;
  bool m_bLocalSeekLoaded = false;
  bool m_bHubSeekLoaded = false;
  bool m_bReaderMode = false;
  bool m_bSurveyBoxes = false;
  bool m_bListCat = false;
  bool m_bListDoc = false;
  bool m_bListCtc = false;
  bool m_bListQry = false;
  bool m_bConsole = false;
  QFont m_fontNormal;
  QFont m_fontSmall;
  QFont m_fontLarge;
  QFont m_fontProperties;

  /// Started for an automation client (the "--automation" option).
  bool m_bAutomation = false;
  /// The user has the program: it was started by the user (not with
  /// --automation), or an automation client showed its window. Without it,
  /// the program ends once its last automation client has left.
  bool m_bUserCtrl = true;

  /// Start-up step 13: the automation object, made when there is none and
  /// registered on the session bus; without a bus, or with the name taken,
  /// it stays unregistered and the program goes on.
  void CreateAutomationObject();
  /// The automation object released: its name, its registration, the object.
  void ReleaseAutomationObject();

 private:
  /// The application's own commands in the command map (or out of it).
  void RegisterCommands(bool on);
  /// The commands of the Display menu that only switch a view's setting.
  void OnToggleConsole();
  void OnToggleMiniMode();
  void OnToggleAutoSort();
  void OnToggleOnlyNew();
  void OnTreeFilter(UINT id);
  void OnMapMode(int mode);
  void OnMapBackColor();
  void OnToggleBar(UINT resource);
  /// The list of a type, or the current item alone when none is shown.
  std::vector<CYVItem*> Selection(int mask);
  /// Every contact's presence asked of the peer plug-in (on line only).
  void RefreshContactsOnline();
  /// The alert windows close before a load.
  void CloseAlertsForLoad();
  /// After a load, loaded or not: the map again, the root current, the title.
  void AfterLoad();
  std::unique_ptr<CCommandState> m_pPassState;
  std::unique_ptr<CCommandState> m_pLastState;
  /// Start-up step 19: the base to open.
  std::string StartUpBase();
  /// Start-up step 20: the base loaded through the load window, which the
  /// caller keeps on the screen until the main window shows the base.
  std::unique_ptr<CDlgLoadBase> LoadStartUpBase(const std::string& path);
  std::vector<std::string> m_lstArguments;
  bool m_bArgumentsSet = false;
  bool m_bWaiting = false;
  /// See PasswordRefused.
  bool m_bPasswordRefused = false;
  bool m_bSaving = false;
  bool m_bCloseAfterSave = false;
  std::unique_ptr<QLockFile> m_pInstanceLock;
};

/// The one application object while it exists, else null.
extern CYolvaneApp* theApp;

/// The install folder without a trailing "/", the login file in it, and the
/// per-user folder of the downloaded pages.
extern std::string g_strInstallPath;
extern std::string g_strLoginFile;
extern std::string g_strPagesPath;
/// The automation object, or null (made and released by the automation
/// server).
extern CYVWebInterface* g_pWebInterface;
/// The running instance's main window (a second instance asks for it through
/// the instance link).
extern yv::WindowId g_hMainWndShared;

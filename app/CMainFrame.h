/// @brief CMainFrame: the program's main window: its status bar, tool bars,
/// menu, splitters and panes, the reduced mode, the tray icon, the chat
/// dialogs, the notifications it receives from the model and the peer
/// plug-in, the hourly periodic queries, the close sequence, and the message
/// boxes of the whole program.
#pragma once

#include "app/CTrayIcon.h"
#include "platform/Types.h"
#include "views/CPaneRefresh.h"
#include "widgets/CMessageReceiver.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QLabel;
class QListWidget;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QToolBar;
class CDlgChat;
class CDlgGetItems;
class CDlgNewContact;
class CFrameSplitter;
class CPeerChatMessage;
class CPeerItemMessage;
class CPeerPushMessage;
class CWndButtonsSelect;
class CWndConsole;
class CWndInfoMap;
class CWndListItems;
class CWndProperties;
class CWndTopView;
class CWndTreeItems;
class CYVDocument;
class CYVItem;
class CYVQuery;
class IViewHost;
struct CMenuItem;

/// How the frame makes its seven panes, each given the views' host (the
/// application object, null when there is none) and its parent: the form
/// here of creating a pane by its run-time class. The defaults make the
/// panes of views/; tests put recording subclasses or hosts here.
template <class Pane>
using CPaneFactory = std::function<Pane*(IViewHost*, QWidget*)>;
struct CPaneFactories {
  CPaneFactory<CWndTopView> topView;
  CPaneFactory<CWndConsole> console;
  CPaneFactory<CWndTreeItems> treeItems;
  CPaneFactory<CWndProperties> properties;
  CPaneFactory<CWndButtonsSelect> buttonsSelect;
  CPaneFactory<CWndInfoMap> infoMap;
  CPaneFactory<CWndListItems> listItems;
};

/// Everything here runs on the user-interface thread. The notifications
/// arrive through the frame's CMessageReceiver from any thread; a handler
/// never waits for a worker or the plug-in's threads.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  // Identifiers the frame uses.
  static constexpr UINT kTrayIconId = 55555;
  static constexpr UINT ID_TRAY_SEND_QUERY = 32847;
  static constexpr UINT ID_TRAY_ONLINE = 32845;
  static constexpr UINT ID_TRAY_EXIT = 32848;
  static constexpr UINT ID_MAXIMIZE = 1289;
  static constexpr UINT ID_GO_ONLINE = 32985;
  static constexpr UINT ID_MODE_TRANSLATION = 33074;
  static constexpr UINT ID_ADMIN = 32990;
  static constexpr UINT ID_VIEW_STATUS_BAR = 59393;
  static constexpr int kPeriodicTimerMs = 3600000;
  /// At most this many chat dialogs opened by incoming records owned by one
  /// sender: any peer could otherwise open windows without bound.
  static constexpr int kMaxChatDialogsPerSender = 32;
  /// At most this many pushed-items dialogs open at once, for the same reason.
  static constexpr int kMaxPushedDialogs = 16;
  /// At most this many item requests remembered (the oldest goes first).
  static constexpr std::size_t kMaxItemRequests = 1024;

  /// Builds the window as its creation does: the client (splitters and
  /// panes), then the status bar, tool bars, placement, view settings, tray
  /// icon, modeless dialogs and the hourly timer. Registers as a receiver.
  CMainFrame();
  /// Unregisters; the base's main window goes back to none when it is still
  /// this one; deletes the chat dialogs and the modeless dialogs.
  ~CMainFrame() override;

  /// The factories the next frame uses.
  static CPaneFactories& PaneFactories();
  /// The default factories.
  static CPaneFactories DefaultPaneFactories();

  /// The application's main window while one exists, else null (the owner
  /// of the message boxes).
  static CMainFrame* MainWindow();

  /// The handle the model and the plug-ins send the frame's notifications to.
  HWND Handle() const { return m_receiver.Handle(); }

  /// The console's lines, oldest first.
  QListWidget* ConsoleList() const;
  /// True while a notice of the base waits for the frame, a pane for its
  /// repaint after notices, or the map for its drawing or layout (a
  /// placement under way off this thread included).
  bool HasPendingRepaints() const;
  /// The notices on their way, then every repaint and the map's work that
  /// notices asked for, now.
  void FlushRepaints();
  /// The map's drawing and layout while documents keep coming: at most
  /// once per quarter second each, and once after the last notice.
  static constexpr int kMapGapMs = 250;

  /// The frame's build from its resource: the menu of 305 (reader mode), 128
  /// (with the peer plug-in) or 143, with "Admin" appended when YVSteward is
  /// loaded and no reports menu without YVDigest; the tool bars the loaded
  /// plug-ins allow; the window icon.
  void LoadFrame(UINT resource);
  UINT m_nIDResource = 0;

  // Services ---------------------------------------------------------------------------------

  CWndInfoMap* GetInfoMap() const { return m_pInfoMap; }
  CWndListItems* GetListItems() const { return m_pListItems; }
  CWndTreeItems* GetTreeItems() const { return m_pTreeItems; }
  CWndProperties* GetProperties() const { return m_pProperties; }
  CWndConsole* GetConsole() const { return m_pConsole; }
  CWndTopView* GetTopView() const { return m_pTopView; }
  CWndButtonsSelect* GetButtonsSelect() const { return m_pButtonsSelect; }
  void ShowItemProperties(CYVItem* item);
  /// Shows the list of one type in the list pane.
  void ShowItemList(int type, bool add);
  /// With true: three rows, the console shown and row 1 (client height -
  /// 250) high, at least 100; with false: two rows, the console hidden.
  void ShowConsole(bool show);
  void EnterMiniMode();
  void LeaveMiniMode();
  /// Every pane and the mini tree let go of the base's items, and so do the
  /// get-items dialog and the alerts: call it before the base is emptied or
  /// replaced.
  void ReleaseViewItems();

  /// A message box with a string of the tables: the string of the current
  /// language, then "\n" and extra when extra is not empty; caption
  /// "Yolvane Community"; icon by kind (0 stop, 1 information, 2 question,
  /// 3 exclamation, any other none); buttons 0 OK, 4 Yes/No, any other value
  /// Yes/No/Cancel. Returns IDOK, IDYES, IDNO or IDCANCEL. Needs no frame.
  static int ShowMessage(int kind, UINT id, const std::string& extra, int buttons);
  /// A message box with a literal text (Latin-1), the same caption, and the
  /// MB_* type given.
  static int ShowMessageText(const std::string& text, UINT type);

  /// The menu bar of a menu resource, its commands with their tool-bar
  /// images (24x24); null for an id that names no menu. The caller installs it.
  QMenuBar* BuildMenu(UINT menuId);

  bool TrayAdd(UINT callback, UINT iconId, int iconResource, const std::string& tip);
  bool TrayModify(UINT callback, UINT iconId, int iconResource, const std::string& tip);
  bool TrayDelete(UINT iconId);
  const CTrayIcon& Tray() const { return m_tray; }
  /// The tray's popup menu (menu 194), made at the first right click.
  QMenu* TrayMenu() const { return m_pTrayMenu; }
  /// The registered callback message "YV Tray Icon Click".
  static UINT TrayMessage();

  /// Creates a tool bar from its resource with the images of the bitmap and
  /// its disabled twin: 31x30 buttons, 24x24 images, tool tips and prompts
  /// from the commands' strings, movable, floatable, dockable on every side,
  /// docked at the top. False for a resource that names none.
  bool CreateToolBar(QToolBar*& bar, UINT resource, int bitmap, int disabledBitmap);
  /// Docks bar directly after neighbour, on its line, in the area where the
  /// neighbour is docked (hidden bars included).
  void DockControlBarLeftOf(QToolBar* bar, QToolBar* neighbour);
  /// The bars of an area in docking order (hidden ones included).
  std::vector<QToolBar*> DockOrder(Qt::ToolBarArea area);
  /// A tool-bar button shown pressed or released (its own state, not a menu
  /// tick).
  void PressButton(QToolBar* bar, UINT id, bool pressed);
  /// The tool bar made from a resource (484, 486, ... 520), or null.
  QToolBar* ToolBar(UINT resource) const;
  bool IsButtonPressed(QToolBar* bar, UINT id) const;

  /// The update pass of every menu entry and tool-bar button (the menus run
  /// it when they open, the tool bars every 200 ms).
  void UpdateCommandUI();

  /// The status bar's text.
  QString StatusText() const;

  /// The hourly check of the periodic queries.
  void PeriodicQueryTimer();
  /// The local time the check uses (the clock by default); tests set theirs.
  using Clock = std::function<std::time_t()>;
  static void SetClock(Clock clock);
  /// The clock's time (the console's time stamps read it too).
  static std::time_t Now();

  /// The tray's callback: for the frame's icon, a right button up shows the
  /// tray menu at the cursor, a double click restores the window. 1.
  LRESULT OnTrayIconClick(WPARAM iconId, LPARAM mouseMessage);

  /// A console line: the console pane, then YVLogbook's log while it is loaded.
  void OnLogText(const std::string& line);

  /// The close sequence (see the .cpp); false when the window stays.
  bool OnClose();

  // Members, in the order of the frame's description -----------------------------------------

  bool m_bMiniMode = false;
  QStatusBar* m_wndStatusBar;
  /// Every chat dialog opened by the frame or the application; owned.
  std::vector<CDlgChat*> m_arChatDialogs;
  QToolBar* m_tbFile = nullptr;
  QToolBar* m_tbEdit = nullptr;
  QToolBar* m_tbCategories = nullptr;
  QToolBar* m_tbDocuments = nullptr;
  QToolBar* m_tbContacts = nullptr;
  QToolBar* m_tbQueries = nullptr;
  QToolBar* m_tbDisplay = nullptr;
  QToolBar* m_tbReports = nullptr;
  QToolBar* m_tbCartography = nullptr;
  QToolBar* m_tbOnline = nullptr;
  QMenuBar* m_menu = nullptr;
  CDlgNewContact* m_pDlgNewContact;
  CDlgGetItems* m_pDlgGetItems;
  /// The normal geometry and the show state, refreshed on every move and size.
  struct Placement {
    QRect normal;
    Qt::WindowStates state;
  } m_wndPlacement;
  CFrameSplitter* m_wndSplitMain;
  CFrameSplitter* m_wndSplitMiddle;
  CFrameSplitter* m_wndSplitLeft;
  CFrameSplitter* m_wndSplitRight;
  QRect m_rcBeforeMini;
  CWndInfoMap* m_pInfoMap = nullptr;
  CWndListItems* m_pListItems = nullptr;
  CWndTreeItems* m_pTreeItems = nullptr;
  CWndProperties* m_pProperties = nullptr;
  CWndConsole* m_pConsole = nullptr;
  CWndTopView* m_pTopView = nullptr;
  CWndButtonsSelect* m_pButtonsSelect = nullptr;
  CWndTreeItems* m_wndMiniTree;
  QPushButton* m_btnMaximize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool OnCreateClient();
  void OnCreate();
  void RegisterCommands();
  void SavePlacement();
  void LayoutMini();
  QMenu* BuildPopup(const CMenuItem& popup, QWidget* parent);
  QAction* CommandAction(UINT id, const QString& text, QObject* parent);
  void RouteCommand(UINT id);
  void ApplyCommandUI(QAction* action, bool menuEntry);
  /// The rules of the entries whose shortcut the key is, applied before
  /// the shortcut is looked up.
  void ApplyShortcutRules(const QKeyEvent& key);
  void ApplyDockOrder(Qt::ToolBarArea area);
  void WrapToolBars();
  std::vector<QToolBar*> AllBars() const;
  Qt::ToolBarArea AreaOf(QToolBar* bar) const;

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnDocumentInserted(CYVQuery* query, CYVDocument* document);
  void OnQueryAlert(CYVQuery* query, CYVDocument* document);
  void OnItemsPushed(CPeerPushMessage* record);
  void OnChatReceived(CPeerChatMessage* record);
  void OnP2PConnected();
  void OnP2PDisconnected();
  void OnQueryStopped(CYVQuery* query);
  void OnStatusText(const std::string& text);
  /// The status bar's text, shown at the next tick.
  void SetStatusLater(const QString& text);
  void ShowPendingStatus();
  std::optional<QString> m_strPendingStatus;
  void OnItemProgress();
  void OnOpenChat(const std::vector<std::string>* names, const std::vector<std::uint32_t>* ids);
  void OnSendMail(const std::vector<std::string>* addresses);
  void OnUpdateDone();
  void OnItemAdded(CYVItem* item);
  void OnRedrawItem(CYVItem* item);
  void OnItemUpdateRemote(CYVItem* item);
  void OnItemDetails(const CPeerItemMessage* record);

 public:
  /// An item outside the base leaves its row (freed or imported): its
  /// outstanding request is forgotten.
  void WithdrawItemRequest(const CYVItem* item);

 private:
  void OnSonAttached(CYVItem* son, CYVItem* parent);
  void OnSonDetached(CYVItem* son, CYVItem* parent);
  /// The map redrawn after a change of the tree, but while a base loads.
  void RedrawMapUnlessLoading();
  bool IsLoading() const;
  /// An attachment or a detachment the tree and the lists take: to the
  /// tree, and to the lists when list says so.
  struct CPaneChange {
    CYVItem* son;
    CYVItem* parent;
    bool attach;
    bool list;
  };
  /// The attachments waiting for the next tick, in order, then one change.
  void ApplyPaneChanges();
  /// A change reaches the panes only while the base agrees with it (the
  /// link there, or gone), and an attachment the tree shows already adds
  /// no second row: notices of other threads come later than the window's
  /// own, which may have undone what they tell.
  void ApplyPaneChange(const CPaneChange& change);
  std::vector<CPaneChange> m_paneChanges;
  void OnBaseReset();
  void OnContactStatus(const std::string& name, bool online);
  /// The type buttons' counts, after a change below the current item.
  void CountsLater(CYVItem* parent);
  /// The map drawn, or laid out (which draws it; its colours computed
  /// first with colors) after notices; the layout at once when its gap allows.
  void MapRedrawLater();
  void MapLayoutLater(bool colors);

  /// Made before the panes, which find it while the frame lives.
  CPaneRefresh m_refresh;
  bool m_bMapColors = false;
  QStackedWidget* m_pPages;
  QLabel* m_pStatusText;
  QPointer<QMenu> m_pTrayMenu;
  CTrayIcon m_tray;
  QTimer m_periodicTimer;
  QTimer m_idleTimer;
  /// The bars of each area in docking order; the layout's own order once the
  /// window is laid out.
  std::map<Qt::ToolBarArea, std::vector<QToolBar*>> m_dockOrder;
  /// The bars shown before the reduced mode, which shows the mini tree alone.
  std::vector<QToolBar*> m_barsBeforeMini;
  bool m_bMaximizedBeforeMini = false;
  /// Every command's menu entries and tool-bar buttons.
  std::vector<QPointer<QAction>> m_menuActions;
  std::vector<QPointer<QAction>> m_barActions;
  /// The menu entries that have a shortcut.
  std::vector<QPointer<QAction>> m_shortcutActions;
  /// An outstanding fGetItem: the reference that travels (an item's
  /// identifier, or for an item outside the base, the row item of a tree
  /// list, a number of our own with the top bit set) and that item.
  struct CItemRequest {
    std::int32_t nRef;
    CYVItem* pOutside;
  };
  /// The outstanding requests, oldest first.
  std::deque<CItemRequest> m_itemRequests;
  std::uint32_t m_nNextOutsideRef = 0;
  bool m_bClosed = false;
  bool m_bWrapQueued = false;
  CMessageReceiver m_receiver;  // last: unregistered before the widgets go
};

/// @brief CMainFrame: creation, splitters and panes, menus and tool bars,
/// tray, reduced mode, placement, the close sequence, periodic queries and
/// the message boxes.
#include "app/CMainFrame.h"

#include "app/CCmdUI.h"
#include "app/CCommandRouter.h"
#include "app/CCommandState.h"
#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgGetItems.h"
#include "app/CDlgImportStats.h"
#include "app/CDlgNewContact.h"
#include "app/CDlgNewQuery.h"
#include "app/CDlgPushedItems.h"
#include "app/CFrameSplitter.h"
#include "app/CLogbookPlugin.h"
#include "app/CYolvaneApp.h"
#include "app/CommandIds.h"
#include "canvas/cGraphicsTools.h"
#include "core/CYVQuery.h"
#include "platform/CYVRegistry.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/UiHooks.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"
#include "widgets/CAppStrings.h"
#include "widgets/CIconRegistry.h"
#include "widgets/CMenuResources.h"
#include "widgets/CModalRunner.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kCaption = "Yolvane Community";

/// The tray's callback message, registered once, like every unit that needs it.
const UINT g_trayMessage = yv::RegisterWindowMessage(YV_TRAY_ICON_CLICK_MESSAGE);

QPointer<CMainFrame>& mainWindow() {
  static QPointer<CMainFrame> frame;
  return frame;
}

CMainFrame::Clock& localClock() {
  static CMainFrame::Clock c;
  return c;
}

/// The panes' host: the application object (none in a frame made without one).
template <class Pane>
Pane* Make(const CPaneFactory<Pane>& factory, QWidget* parent) {
  IViewHost* host = theApp;
  Pane* pane = factory ? factory(host, parent) : nullptr;
  if (pane == nullptr) pane = new Pane(host, parent);
  return pane;
}

QString latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

int dword(CYVRegistry& registry, const char* section, const char* name, int fallback) {
  return static_cast<int>(registry.GetDWord(section, name, static_cast<DWORD>(fallback)));
}

/// The command's prompt and tool tip, from its string "prompt\ntip".
void prompts(UINT id, QString& prompt, QString& tip) {
  const auto& table = CAppStrings::Table(CAppStrings::Language());
  auto it = table.find(id);
  if (it == table.end()) return;
  const std::string& text = it->second;
  const std::size_t cut = text.find('\n');
  prompt = latin1(text.substr(0, cut));
  tip = cut == std::string::npos ? prompt : latin1(text.substr(cut + 1));
}

UINT commandOf(const QAction* action) { return action->data().toUInt(); }

}  // namespace

// Construction ----------------------------------------------------------------------------------

CPaneFactories CMainFrame::DefaultPaneFactories() {
  return {[](IViewHost* h, QWidget* p) { return new CWndTopView(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndConsole(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndTreeItems(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndProperties(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndButtonsSelect(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndInfoMap(h, p); },
          [](IViewHost* h, QWidget* p) { return new CWndListItems(h, p); }};
}

CPaneFactories& CMainFrame::PaneFactories() {
  static CPaneFactories factories = DefaultPaneFactories();
  return factories;
}

CMainFrame::CMainFrame()
    : m_wndStatusBar(new QStatusBar(this)),
      m_pDlgNewContact(new CDlgNewContact(this)),
      m_pDlgGetItems(new CDlgGetItems(this)),
      m_wndSplitMain(new CFrameSplitter(Qt::Vertical)),
      m_wndSplitMiddle(new CFrameSplitter(Qt::Horizontal)),
      m_wndSplitLeft(new CFrameSplitter(Qt::Vertical)),
      m_wndSplitRight(new CFrameSplitter(Qt::Vertical)),
      m_wndMiniTree(nullptr),
      m_btnMaximize(nullptr),
      m_pPages(new QStackedWidget(this)),
      m_pStatusText(new QLabel(m_wndStatusBar)),
      m_receiver(this, [this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
  setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" V2.3"));
  m_tray.SetWindow(Handle());
  mainWindow() = this;
  OnCreateClient();
  OnCreate();
  RegisterCommands();
  // Every key press of the program, whichever widget has the focus.
  QCoreApplication::instance()->installEventFilter(this);
  connect(&m_idleTimer, &QTimer::timeout, this, [this] {
    CCommandRouter::Pass pass;
    for (const QPointer<QAction>& action : m_barActions)
      if (action) ApplyCommandUI(action, false);
  });
  m_idleTimer.start(200);
}

CMainFrame::~CMainFrame() {
  m_idleTimer.stop();
  m_periodicTimer.stop();
  for (UINT id : {ID_TRAY_SEND_QUERY, ID_TRAY_EXIT, ID_MAXIMIZE, ID_VIEW_STATUS_BAR}) {
    CCommandRouter::Instance().SetHandler(id, {});
    CCommandRouter::Instance().SetUpdateRule(id, {});
  }
  CCommandRouter::Instance().SetUpdateRule(ID_TRAY_ONLINE, {});
  for (CDlgChat* chat : m_arChatDialogs) delete chat;
  m_arChatDialogs.clear();
  CDlgPushedItems::DestroyAll();
  CDlgImportStats::DestroyAll();
  CDlgAlert::DestroyAll();
  // The rows of the two contact windows withdraw their items' requests from
  // this frame when they are freed: freed here, while it is whole, not with
  // the children after this body.
  m_pDlgGetItems->Reset();
  m_pDlgNewContact->ReleaseItems();
  delete m_pTrayMenu;
  if (theApp != nullptr) {
    HWND self = Handle();
    theApp->m_workspace.m_hWnd.compare_exchange_strong(self, 0);
  }
}

CMainFrame* CMainFrame::MainWindow() { return mainWindow(); }

QListWidget* CMainFrame::ConsoleList() const { return m_pConsole->GetListBox(); }

UINT CMainFrame::TrayMessage() { return g_trayMessage; }

void CMainFrame::SetClock(Clock c) { localClock() = std::move(c); }

std::time_t CMainFrame::Now() { return localClock() ? localClock()() : std::time(nullptr); }

bool CMainFrame::OnCreateClient() {
  // 1. The reduced mode's button and tree, shown only in that mode.
  auto* mini = new QWidget;
  mini->setObjectName(QStringLiteral("miniPage"));
  m_btnMaximize = new QPushButton(QStringLiteral("Maximize"), mini);
  m_btnMaximize->setObjectName(QStringLiteral("ctl_1289"));
  m_btnMaximize->hide();
  connect(m_btnMaximize, &QPushButton::clicked, this, [this] { RouteCommand(ID_MAXIMIZE); });
  m_wndMiniTree = Make(PaneFactories().treeItems, mini);
  m_wndMiniTree->setObjectName(QStringLiteral("ctl_1291"));
  m_wndMiniTree->setWindowTitle(QStringLiteral("test"));
  m_wndMiniTree->resize(100, 100);
  m_wndMiniTree->m_pTree->InitFilters();
  m_wndMiniTree->hide();
  mini->installEventFilter(this);

  // 2. and 3. The splitters and the seven panes (the two modes share the
  // central widget, one page each).
  m_wndSplitMain->setObjectName(QStringLiteral("splitMain"));
  m_wndSplitMiddle->setObjectName(QStringLiteral("splitMiddle"));
  m_wndSplitLeft->setObjectName(QStringLiteral("splitLeft"));
  m_wndSplitRight->setObjectName(QStringLiteral("splitRight"));
  m_pTopView = Make(PaneFactories().topView, m_wndSplitMain);
  m_wndSplitMain->addWidget(m_pTopView);
  m_wndSplitMain->addWidget(m_wndSplitMiddle);
  m_pConsole = Make(PaneFactories().console, m_wndSplitMain);
  m_wndSplitMain->addWidget(m_pConsole);
  m_wndSplitMiddle->addWidget(m_wndSplitLeft);
  m_wndSplitMiddle->addWidget(m_wndSplitRight);
  m_pTreeItems = Make(PaneFactories().treeItems, m_wndSplitLeft);
  m_wndSplitLeft->addWidget(m_pTreeItems);
  m_pProperties = Make(PaneFactories().properties, m_wndSplitLeft);
  m_wndSplitLeft->addWidget(m_pProperties);
  m_pButtonsSelect = Make(PaneFactories().buttonsSelect, m_wndSplitRight);
  m_wndSplitRight->addWidget(m_pButtonsSelect);
  m_pInfoMap = Make(PaneFactories().infoMap, m_wndSplitRight);
  m_wndSplitRight->addWidget(m_pInfoMap);
  m_pListItems = Make(PaneFactories().listItems, m_wndSplitRight);
  m_wndSplitRight->addWidget(m_pListItems);
  m_pConsole->setObjectName(QStringLiteral("console"));
  m_pPages->addWidget(m_wndSplitMain);
  m_pPages->addWidget(mini);
  setCentralWidget(m_pPages);

  // 4. The drop targets.
  m_pTreeItems->RegisterDropTarget();
  m_pListItems->RegisterDropTarget();
  m_wndMiniTree->RegisterDropTarget();

  // 5. The console hidden, the bars under the first rows locked.
  m_pConsole->Show(false);
  m_wndSplitMain->SetRowCount(2);
  m_wndSplitMain->SetLockTop(true);
  m_wndSplitRight->SetLockTop(true);
  m_wndSplitMiddle->SetLockTop(false);
  m_wndSplitLeft->SetLockTop(false);

  // 6. The sizes. The last pane of each splitter takes what is left, as the
  // splitters of the frame always did.
  CYVRegistry registry;
  const QRect screen = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->geometry()
                                                                    : QRect(0, 0, 1024, 768);
  const int height = dword(registry, "MainFrame", "bottom", screen.bottom() + 1 - 50) -
                     dword(registry, "MainFrame", "top", 50);
  m_wndSplitMain->setStretchFactor(0, 0);
  m_wndSplitMain->setStretchFactor(1, 1);
  m_wndSplitMain->setStretchFactor(2, 0);
  m_wndSplitMain->setSizes({30, std::max(0, height - 80), 0});
  m_wndSplitMiddle->setStretchFactor(0, 0);
  m_wndSplitMiddle->setStretchFactor(1, 1);
  m_wndSplitMiddle->setSizes({dword(registry, "MainFrame", "LeftWidth", 200), 600});
  m_wndSplitRight->setStretchFactor(0, 0);
  m_wndSplitRight->setStretchFactor(1, 0);
  m_wndSplitRight->setStretchFactor(2, 1);
  m_wndSplitRight->setSizes({30, dword(registry, "MainFrame", "MapHeight", 300), 200});
  m_wndSplitLeft->setStretchFactor(0, 0);
  m_wndSplitLeft->setStretchFactor(1, 1);
  m_wndSplitLeft->setSizes({dword(registry, "MainFrame", "LeftHeight", 330), 200});
  for (QWidget* pane : std::initializer_list<QWidget*>{m_pTopView, m_pConsole, m_pTreeItems, m_pProperties,
                                                       m_pButtonsSelect, m_pInfoMap, m_pListItems})
    pane->setMinimumSize(0, 0);

  // 7. All four splitters exist.
  return m_wndSplitMain != nullptr && m_wndSplitMiddle != nullptr && m_wndSplitLeft != nullptr &&
         m_wndSplitRight != nullptr;
}

void CMainFrame::OnCreate() {
  // 1. The status bar: one stretching pane whose text is the status text.
  m_wndStatusBar->setObjectName(QStringLiteral("statusBar"));
  m_pStatusText->setObjectName(QStringLiteral("statusText"));
  m_wndStatusBar->addWidget(m_pStatusText, 1);
  setStatusBar(m_wndStatusBar);

  // 2. to 5. The tool bars, docked at the top in a chain; Display and
  // Reports hidden.
  CreateToolBar(m_tbOnline, 520, 521, 522);
  CreateToolBar(m_tbFile, 484, 502, 503);
  CreateToolBar(m_tbEdit, 486, 504, 505);
  CreateToolBar(m_tbDisplay, 496, 514, 515);
  CreateToolBar(m_tbReports, 500, 516, 517);
  CreateToolBar(m_tbCategories, 488, 506, 507);
  CreateToolBar(m_tbDocuments, 490, 508, 509);
  CreateToolBar(m_tbContacts, 492, 510, 511);
  CreateToolBar(m_tbQueries, 494, 512, 513);
  CreateToolBar(m_tbCartography, 501, 518, 519);
  m_tbDisplay->hide();
  m_tbReports->hide();
  DockControlBarLeftOf(m_tbFile, m_tbOnline);
  DockControlBarLeftOf(m_tbEdit, m_tbFile);
  DockControlBarLeftOf(m_tbCartography, m_tbEdit);
  DockControlBarLeftOf(m_tbCategories, m_tbCartography);
  DockControlBarLeftOf(m_tbDocuments, m_tbCategories);
  DockControlBarLeftOf(m_tbQueries, m_tbDocuments);
  DockControlBarLeftOf(m_tbContacts, m_tbQueries);

  // 6. The map starts in translation mode.
  PressButton(m_tbCartography, ID_MODE_TRANSLATION, true);

  // 7. The user record's file of an earlier version takes its new name. A
  // folder that cannot be written (a read-only install) leaves it: nothing
  // depends on it.
  CYVRegistry registry;
  if (!g_strInstallPath.empty() && !g_strLoginFile.empty()) {
    const QString now = QFile::decodeName(QByteArray::fromStdString(g_strLoginFile));
    const QString before = QFile::decodeName(QByteArray::fromStdString(g_strInstallPath + "/info.inf"));
    if (!QFile::exists(now) && QFile::exists(before)) QFile::rename(before, now);
  }

  // 8. The window's rectangle from the settings, then maximised with that
  // rectangle as the normal one. The rectangle is the window's client
  // geometry, read and written alike, so a start and a close keep it as it
  // was, whatever the window manager's decorations.
  const QRect screen = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->geometry()
                                                                    : QRect(0, 0, 1024, 768);
  const int top = dword(registry, "MainFrame", "top", 50);
  const int left = dword(registry, "MainFrame", "left", 50);
  const int right = dword(registry, "MainFrame", "right", screen.right() + 1 - 50);
  const int bottom = dword(registry, "MainFrame", "bottom", screen.bottom() + 1 - 50);
  setGeometry(left, top, std::max(1, right - left), std::max(1, bottom - top));
  m_wndPlacement.normal = geometry();
  setWindowState(Qt::WindowMaximized);
  m_wndPlacement.state = windowState();

  // 9. The map's settings.
  m_pInfoMap->m_bGrid = dword(registry, "InfoMap", "Mesh", 1);
  m_pInfoMap->m_bLines = dword(registry, "InfoMap", "Lines", 1);
  m_pInfoMap->m_nBackColor =
      static_cast<std::uint16_t>(registry.GetDWord("InfoMap", "Color", cGraphicsTools::rgbToWord(230, 230, 230)));

  // 10. The main tree's filters and the console.
  m_pTreeItems->m_pTree->ShowContacts(dword(registry, "MainFrame", "bViewTreeCtc", 0) != 0);
  m_pTreeItems->m_pTree->ShowDocuments(dword(registry, "MainFrame", "bViewTreeDoc", 0) != 0);
  m_pTreeItems->m_pTree->ShowQueries(dword(registry, "MainFrame", "bViewTreeQry", 1) != 0);
  const bool console = dword(registry, "MainFrame", "bViewConsole", 1) != 0;
  if (theApp != nullptr) theApp->m_bConsole = console;
  ShowConsole(console);

  // 11. The tray icon.
  TrayAdd(g_trayMessage, kTrayIconId, 232, kCaption);

  // 12. The modeless dialogs, made hidden.
  m_pDlgNewContact->hide();
  m_pDlgGetItems->hide();

  // 13. The hourly check of the periodic queries.
  connect(&m_periodicTimer, &QTimer::timeout, this, &CMainFrame::PeriodicQueryTimer);
  m_periodicTimer.start(kPeriodicTimerMs);
}

void CMainFrame::RegisterCommands() {
  CCommandRouter& router = CCommandRouter::Instance();
  router.SetHandler(ID_TRAY_EXIT, [this] { close(); });
  router.SetHandler(ID_TRAY_SEND_QUERY, [this] {
    CDlgNewQuery dialog(nullptr, nullptr);
    CModalRunner::Run(dialog);
  });
  // The toggle itself is the application's (ToggleOnline); both rules are
  // the application's table's.
  for (UINT id : {ID_TRAY_SEND_QUERY, ID_TRAY_ONLINE}) {
    router.SetUpdateRule(id, [id](CCmdUI& ui) {
      if (theApp == nullptr) {
        ui.Enable(false);
        return;
      }
      ui = CommandUpdate(id, theApp->CommandState());
    });
  }
  router.SetHandler(ID_MAXIMIZE, [this] { LeaveMiniMode(); });
  // The status bar's entry is the frame's own, as frame windows always had it.
  router.SetHandler(ID_VIEW_STATUS_BAR, [this] { m_wndStatusBar->setVisible(m_wndStatusBar->isHidden()); });
  router.SetUpdateRule(ID_VIEW_STATUS_BAR, [this](CCmdUI& ui) { ui.SetCheck(!m_wndStatusBar->isHidden()); });
}

void CMainFrame::LoadFrame(UINT resource) {
  m_nIDResource = resource;
  setWindowIcon(CIconRegistry::Icon(CIconRegistry::kWindowIcon));
  QMenuBar* menu = BuildMenu(resource);
  if (menu == nullptr) return;
  // Start-up's changes of the menu bar and the tool bars by the libraries
  // that were loaded.
  const bool steward = theApp != nullptr && theApp->m_bStewardLoaded;
  const bool digest = theApp != nullptr && theApp->m_bDigestLoaded;
  const bool reader = theApp != nullptr ? theApp->m_bReaderMode : resource == CMenuResources::kMenuReader;
  const bool peer = theApp != nullptr ? theApp->m_bPeerSeekLoaded : resource == CMenuResources::kMenuPeer;
  if (!digest) {
    for (QAction* top : menu->actions()) {
      QMenu* popup = top->menu();
      if (popup == nullptr) continue;
      const auto entries = popup->actions();
      if (std::any_of(entries.begin(), entries.end(), [](QAction* a) { return commandOf(a) == 33008; })) {
        menu->removeAction(top);
        delete popup;
        break;
      }
    }
  }
  if (steward) {
    QAction* admin = CommandAction(ID_ADMIN, QStringLiteral("Admin"), menu);
    menu->addAction(admin);
  }
  if (m_menu != nullptr) m_menu->deleteLater();
  m_menu = menu;
  setMenuBar(menu);
  if (reader) {
    for (QToolBar* bar : AllBars())
      if (bar != m_tbCartography) bar->hide();
  } else if (!peer) {
    m_tbContacts->hide();
    m_tbOnline->hide();
  }
  WrapToolBars();
  UpdateCommandUI();
}

// Menus and commands ----------------------------------------------------------------------------

QAction* CMainFrame::CommandAction(UINT id, const QString& text, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QStringLiteral("ctl_%1").arg(id));
  action->setData(id);
  action->setIcon(CIconRegistry::CommandIcon(id));
  action->setIconVisibleInMenu(true);
  QString prompt, tip;
  prompts(id, prompt, tip);
  if (!prompt.isEmpty()) action->setStatusTip(prompt);
  switch (id) {
    case yvcmd::ID_FILE_OPEN: action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O)); break;
    case yvcmd::ID_FILE_SAVE: action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S)); break;
    case yvcmd::ID_APP_EXIT: action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q)); break;
    default: break;
  }
  if (!action->shortcut().isEmpty()) m_shortcutActions.push_back(action);
  connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
  m_menuActions.push_back(action);
  return action;
}

namespace {

/// The menus show the tool bars' images at their own size.
class CMenuImageStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize && qobject_cast<const QMenu*>(widget) != nullptr)
      return CIconRegistry::kToolImageSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* menuStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new CMenuImageStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

QMenu* CMainFrame::BuildPopup(const CMenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(latin1(popup.text), parent);
  menu->setStyle(menuStyle());
  for (const CMenuItem& entry : popup.items) {
    switch (entry.kind) {
      case CMenuItem::Separator: menu->addSeparator(); break;
      case CMenuItem::Popup: menu->addMenu(BuildPopup(entry, menu)); break;
      case CMenuItem::Command: menu->addAction(CommandAction(entry.id, latin1(entry.text), menu)); break;
    }
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    CCommandRouter::Pass pass;
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->menu() == nullptr) ApplyCommandUI(action, true);
  });
  return menu;
}

QMenuBar* CMainFrame::BuildMenu(UINT menuId) {
  const std::vector<CMenuItem> popups = CMenuResources::Menu(menuId, CAppStrings::Language());
  if (popups.empty()) return nullptr;
  auto* bar = new QMenuBar;
  bar->setObjectName(QStringLiteral("menu_%1").arg(menuId));
  for (const CMenuItem& popup : popups) bar->addMenu(BuildPopup(popup, bar));
  return bar;
}

void CMainFrame::RouteCommand(UINT id) {
  if (theApp != nullptr)
    theApp->OnCommand(id);
  else
    CCommandRouter::Instance().Execute(id);
}

void CMainFrame::ApplyCommandUI(QAction* action, bool menuEntry) {
  CCmdUI ui(commandOf(action));
  CCommandRouter::Instance().Update(ui);
  action->setEnabled(ui.m_bEnabled);
  if (ui.m_check.has_value()) {
    action->setCheckable(true);
    action->setChecked(*ui.m_check);
  }
  if (menuEntry && ui.m_text.has_value()) action->setText(latin1(*ui.m_text));
}

void CMainFrame::ApplyShortcutRules(const QKeyEvent& key) {
  const QKeySequence pressed(key.keyCombination());
  std::vector<QAction*> matching;
  for (const QPointer<QAction>& action : m_shortcutActions)
    if (action && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) matching.push_back(action);
  if (matching.empty()) return;
  CCommandRouter::Pass pass;
  for (QAction* action : matching) ApplyCommandUI(action, true);
}

void CMainFrame::UpdateCommandUI() {
  CCommandRouter::Pass pass;
  for (const QPointer<QAction>& action : m_menuActions)
    if (action) ApplyCommandUI(action, true);
  for (const QPointer<QAction>& action : m_barActions)
    if (action) ApplyCommandUI(action, false);
}

// Tool bars --------------------------------------------------------------------------------------

std::vector<QToolBar*> CMainFrame::AllBars() const {
  std::vector<QToolBar*> bars;
  for (QToolBar* bar : {m_tbFile, m_tbEdit, m_tbCategories, m_tbDocuments, m_tbContacts, m_tbQueries, m_tbDisplay,
                        m_tbReports, m_tbCartography, m_tbOnline})
    if (bar != nullptr) bars.push_back(bar);
  return bars;
}

bool CMainFrame::CreateToolBar(QToolBar*& bar, UINT resource, int bitmap, int disabledBitmap) {
  const std::vector<UINT> buttons = CMenuResources::ToolBar(resource);
  if (buttons.empty()) return false;
  bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ctl_%1").arg(resource));
  bar->setIconSize(QSize(CIconRegistry::kToolImageSize, CIconRegistry::kToolImageSize));
  bar->setMovable(true);
  bar->setFloatable(true);
  bar->setAllowedAreas(Qt::AllToolBarAreas);
  int image = 0;
  for (UINT id : buttons) {
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    QIcon icon;
    icon.addPixmap(CIconRegistry::StripImage(bitmap, image), QIcon::Normal);
    icon.addPixmap(CIconRegistry::StripImage(disabledBitmap, image), QIcon::Disabled);
    ++image;
    QString prompt, tip;
    prompts(id, prompt, tip);
    QAction* action = bar->addAction(icon, tip);
    action->setObjectName(QStringLiteral("btn_%1").arg(id));
    action->setData(id);
    action->setStatusTip(prompt);
    action->setToolTip(tip);
    // The pressed state is the frame's to set (PressButton): a click never toggles it.
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, action, id](bool checked) {
      action->setChecked(!checked);
      RouteCommand(id);
    });
    if (QWidget* button = bar->widgetForAction(action)) {
      button->setObjectName(QStringLiteral("ctl_%1").arg(id));
      button->setFixedSize(31, 30);
    }
    m_barActions.push_back(action);
  }
  bar->installEventFilter(this);  // shown or hidden: the lines of bars again
  addToolBar(Qt::TopToolBarArea, bar);
  m_dockOrder[Qt::TopToolBarArea].push_back(bar);
  return true;
}

Qt::ToolBarArea CMainFrame::AreaOf(QToolBar* bar) const {
  const Qt::ToolBarArea area = toolBarArea(bar);
  return area == Qt::NoToolBarArea ? Qt::TopToolBarArea : area;
}

std::vector<QToolBar*> CMainFrame::DockOrder(Qt::ToolBarArea area) {
  std::vector<QToolBar*>& order = m_dockOrder[area];
  // A bar moved elsewhere leaves this area's order; one moved here joins it.
  order.erase(std::remove_if(order.begin(), order.end(), [&](QToolBar* b) { return AreaOf(b) != area; }),
              order.end());
  for (QToolBar* bar : AllBars())
    if (AreaOf(bar) == area && std::find(order.begin(), order.end(), bar) == order.end()) order.push_back(bar);
  // Once the window is laid out, the visible bars stand where the layout put
  // them (the user may have dragged them); the hidden ones keep their place
  // after the bar they followed.
  if (isVisible()) {
    std::vector<QToolBar*> shown;
    for (QToolBar* bar : order)
      if (bar->isVisible()) shown.push_back(bar);
    const bool vertical = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
    std::stable_sort(shown.begin(), shown.end(), [vertical](QToolBar* a, QToolBar* b) {
      const QPoint pa = a->geometry().topLeft(), pb = b->geometry().topLeft();
      return vertical ? std::pair(pa.x(), pa.y()) < std::pair(pb.x(), pb.y())
                      : std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    std::vector<QToolBar*> merged = shown;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i]->isVisible()) continue;
      auto at = merged.begin();
      for (std::size_t j = i; j > 0; --j) {
        auto found = std::find(merged.begin(), merged.end(), order[j - 1]);
        if (found != merged.end()) {
          at = found + 1;
          break;
        }
      }
      merged.insert(at, order[i]);
    }
    order = merged;
  }
  return order;
}

void CMainFrame::ApplyDockOrder(Qt::ToolBarArea area) {
  for (QToolBar* bar : m_dockOrder[area]) {
    const bool hidden = bar->isHidden();
    removeToolBarBreak(bar);
    removeToolBar(bar);
    addToolBar(area, bar);
    bar->setHidden(hidden);
  }
  WrapToolBars();
}

void CMainFrame::WrapToolBars() {
  // The bars of the top and bottom areas go on as many lines as the window's
  // width needs, in their order, as docked bars always did.
  for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea}) {
    int used = 0;
    for (QToolBar* bar : m_dockOrder[area]) {
      removeToolBarBreak(bar);
      if (bar->isHidden() || toolBarArea(bar) != area || bar->isFloating()) continue;
      const int wide = bar->sizeHint().width();
      if (used > 0 && used + wide > width()) {
        insertToolBarBreak(bar);
        used = 0;
      }
      used += wide;
    }
  }
}

void CMainFrame::DockControlBarLeftOf(QToolBar* bar, QToolBar* neighbour) {
  if (bar == nullptr || neighbour == nullptr || bar == neighbour) return;
  const Qt::ToolBarArea area = AreaOf(neighbour);
  std::vector<QToolBar*> order = DockOrder(area);
  const Qt::ToolBarArea from = AreaOf(bar);
  if (from != area) {
    std::vector<QToolBar*>& old = m_dockOrder[from];
    old.erase(std::remove(old.begin(), old.end(), bar), old.end());
  }
  order.erase(std::remove(order.begin(), order.end(), bar), order.end());
  auto at = std::find(order.begin(), order.end(), neighbour);
  order.insert(at == order.end() ? order.end() : at + 1, bar);
  m_dockOrder[area] = order;
  ApplyDockOrder(area);
}

void CMainFrame::PressButton(QToolBar* bar, UINT id, bool pressed) {
  if (bar == nullptr) return;
  for (QAction* action : bar->actions())
    if (!action->isSeparator() && commandOf(action) == id) action->setChecked(pressed);
}

QToolBar* CMainFrame::ToolBar(UINT resource) const {
  const QString name = QStringLiteral("ctl_%1").arg(resource);
  for (QToolBar* bar : AllBars())
    if (bar->objectName() == name) return bar;
  return nullptr;
}

bool CMainFrame::IsButtonPressed(QToolBar* bar, UINT id) const {
  if (bar == nullptr) return false;
  for (QAction* action : bar->actions())
    if (!action->isSeparator() && commandOf(action) == id) return action->isChecked();
  return false;
}

// Services ----------------------------------------------------------------------------------------

void CMainFrame::ShowItemProperties(CYVItem* item) { m_pProperties->ShowItem(item); }

void CMainFrame::ShowItemList(int type, bool add) { m_pListItems->ShowLists(type, add); }

void CMainFrame::ShowConsole(bool show) {
  if (show) {
    m_wndSplitMain->SetRowCount(3);
    m_pConsole->Show(true);
    // The frame's client height (the window's own, with its bars), known
    // also before the window is first laid out.
    const int client = height();
    const int row1 = std::max(100, client - 250);
    const int top = m_wndSplitMain->sizes().value(0, 30);
    m_wndSplitMain->setStretchFactor(1, 0);
    m_wndSplitMain->setStretchFactor(2, 1);
    m_wndSplitMain->setSizes({top, row1, std::max(0, client - top - row1)});
  } else {
    m_pConsole->Show(false);
    m_wndSplitMain->SetRowCount(2);
    m_wndSplitMain->setStretchFactor(1, 1);
    m_wndSplitMain->setStretchFactor(2, 0);
  }
}

QString CMainFrame::StatusText() const {
  if (m_strPendingStatus) return *m_strPendingStatus;
  return m_pStatusText->text();
}

void CMainFrame::ReleaseViewItems() {
  // What workers and the plug-in told before reaches the panes (the console
  // keeps its lines) while the items they name are still there.
  if (theApp != nullptr) theApp->m_workspace.DeliverNotices();
  // The map's and the counts' work waiting after notices walks the items.
  m_refresh.Forget(m_pInfoMap);
  m_refresh.Forget(&m_bMapColors);
  m_refresh.Forget(m_pButtonsSelect);
  m_refresh.Forget(m_pListItems);
  m_paneChanges.clear();
  m_bMapColors = false;
  m_pTopView->ReleaseItems();
  m_pConsole->ReleaseItems();
  m_pTreeItems->ReleaseItems();
  m_pProperties->ReleaseItems();
  m_pButtonsSelect->ReleaseItems();
  m_pInfoMap->ReleaseItems();
  m_pListItems->ReleaseItems();
  m_wndMiniTree->ReleaseItems();
  m_pDlgGetItems->Reset();
  // The new-contact window's rows hold items made for the base.
  m_pDlgNewContact->ReleaseItems();
  // The alerts hold a query and a document of the base too.
  CDlgAlert::ReleaseAllItems();
  // The next base numbers its items from 0 again: an answer asked for an
  // item of this one must not reach an item of that one.
  m_itemRequests.clear();
}

// Tray -------------------------------------------------------------------------------------------

bool CMainFrame::TrayAdd(UINT callback, UINT iconId, int iconResource, const std::string& tip) {
  return m_tray.Add(callback, iconId, iconResource, tip);
}

bool CMainFrame::TrayModify(UINT callback, UINT iconId, int iconResource, const std::string& tip) {
  return m_tray.Modify(callback, iconId, iconResource, tip);
}

bool CMainFrame::TrayDelete(UINT iconId) { return m_tray.Delete(iconId); }

LRESULT CMainFrame::OnTrayIconClick(WPARAM iconId, LPARAM mouseMessage) {
  // The cursor's position always answers here, so the "-1 when it cannot be
  // read" of the tray's callback never happens.
  if (iconId != kTrayIconId) return 1;
  if (mouseMessage == CTrayIcon::WM_RBUTTONUP) {
    if (!m_pTrayMenu) {
      const std::vector<CMenuItem> tray = CMenuResources::Menu(CMenuResources::kMenuTray, CAppStrings::Language());
      m_pTrayMenu = BuildPopup(tray.front(), nullptr);
      m_pTrayMenu->setObjectName(QStringLiteral("menu_194"));
    }
    m_pTrayMenu->popup(QCursor::pos());
  } else if (mouseMessage == CTrayIcon::WM_LBUTTONDBLCLK || mouseMessage == CTrayIcon::WM_RBUTTONDBLCLK) {
    if (m_wndPlacement.state & Qt::WindowMaximized) {
      showMaximized();
    } else {
      setGeometry(m_wndPlacement.normal);
      showNormal();
    }
    raise();
    activateWindow();
  }
  return 1;
}

// Reduced mode -----------------------------------------------------------------------------------

void CMainFrame::EnterMiniMode() {
  if (m_bMiniMode) return;
  if (theApp != nullptr) m_wndMiniTree->m_pTree->InsertItems(theApp->m_workspace.m_pRoot, true);
  m_bMaximizedBeforeMini = isMaximized();
  m_rcBeforeMini = geometry();
  if (m_menu != nullptr) m_menu->hide();
  m_wndStatusBar->hide();
  // The mini tree is shown alone: the tool bars wait for the normal mode.
  m_barsBeforeMini.clear();
  for (QToolBar* bar : AllBars())
    if (!bar->isHidden()) {
      m_barsBeforeMini.push_back(bar);
      bar->hide();
    }
  m_bMiniMode = true;
  m_pPages->setCurrentIndex(1);
  m_wndMiniTree->show();
  m_btnMaximize->show();
  // A tool window (its type, not a flag among others) kept above the others.
  setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::WindowStaysOnTopHint);
  setWindowState(Qt::WindowNoState);
  setGeometry(m_rcBeforeMini.left(), m_rcBeforeMini.top(), 150, 400);
  show();
  LayoutMini();
}

void CMainFrame::LeaveMiniMode() {
  if (!m_bMiniMode) return;
  m_bMiniMode = false;
  setWindowFlags((windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) | Qt::Window);
  if (m_menu != nullptr) m_menu->show();
  m_wndStatusBar->show();
  if (m_bMaximizedBeforeMini) {
    // Maximised again, with its normal rectangle of before.
    setGeometry(m_wndPlacement.normal);
    showMaximized();
  } else {
    setGeometry(m_rcBeforeMini);
    show();
  }
  for (QToolBar* bar : m_barsBeforeMini) bar->show();
  m_barsBeforeMini.clear();
  DockControlBarLeftOf(m_tbFile, m_tbOnline);
  DockControlBarLeftOf(m_tbEdit, m_tbFile);
  DockControlBarLeftOf(m_tbReports, m_tbEdit);
  DockControlBarLeftOf(m_tbDisplay, m_tbReports);
  DockControlBarLeftOf(m_tbDocuments, m_tbCategories);
  DockControlBarLeftOf(m_tbContacts, m_tbDocuments);
  DockControlBarLeftOf(m_tbQueries, m_tbContacts);
  DockControlBarLeftOf(m_tbCartography, m_tbQueries);
  m_pPages->setCurrentIndex(0);
  m_wndMiniTree->hide();
  m_btnMaximize->hide();
}

void CMainFrame::LayoutMini() {
  if (!m_bMiniMode) return;
  QWidget* page = m_pPages->widget(1);
  const int w = page->width(), h = page->height();
  m_wndMiniTree->setGeometry(0, 0, w, std::max(0, h - 20));
  m_btnMaximize->setGeometry(0, std::max(0, h - 20), w, std::min(20, h));
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Sent before Qt looks the key up among the shortcuts: the entries are
  // enabled by their rules now, not as they were when their menu was last
  // opened (the state a shortcut would otherwise follow). The event climbs
  // from the focus widget to its window unless a widget takes the key for
  // itself (then no shortcut runs): taken at the window, once per press.
  if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow())
    ApplyShortcutRules(*static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::Resize && m_pPages != nullptr && watched == m_pPages->widget(1)) LayoutMini();
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      qobject_cast<QToolBar*>(watched) != nullptr && !m_bWrapQueued) {
    m_bWrapQueued = true;
    QTimer::singleShot(0, this, [this] {
      m_bWrapQueued = false;
      WrapToolBars();
    });
  }
  return QMainWindow::eventFilter(watched, event);
}

// Window events ----------------------------------------------------------------------------------

void CMainFrame::SavePlacement() {
  m_wndPlacement.state = windowState();
  if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) && !m_bMiniMode)
    m_wndPlacement.normal = geometry();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  SavePlacement();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) WrapToolBars();
  SavePlacement();
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) SavePlacement();
}

void CMainFrame::wheelEvent(QWheelEvent* event) {
  if (m_pInfoMap != nullptr)
    m_pInfoMap->OnMouseWheel(event->modifiers(), event->angleDelta().y(), event->globalPosition().toPoint());
  event->accept();
}

bool CMainFrame::HasPendingRepaints() const {
  return m_refresh.Pending() || (theApp != nullptr && theApp->m_workspace.NoticesWaiting()) ||
         (m_pInfoMap != nullptr && (m_pInfoMap->IsPlacing() || m_pInfoMap->IsDrawing()));
}

void CMainFrame::FlushRepaints() {
  if (theApp != nullptr) theApp->m_workspace.DeliverNotices();
  m_refresh.Flush();
  // The layouts the notices asked for end off this thread: their result too.
  if (m_pInfoMap != nullptr) m_pInfoMap->FinishPlacement();
}

// Closing ----------------------------------------------------------------------------------------

bool CMainFrame::OnClose() {
  CYolvaneApp* app = theApp;
  if (app != nullptr) {
    // Quitting waits for a save under way, then closes.
    if (app->IsSaving()) app->CloseAfterSave();
    if (app->IsWaiting()) return false;
    if (!app->CheckQueriesStopped()) return false;
    // The base is emptied below: never while an acquisition batch still
    // writes to it.
    if (!app->CheckBatchesStopped()) return false;
    if (!app->m_bReaderMode && app->m_workspace.m_bModified) {
      const int answer = ShowMessage(1, 61453, "", 3);
      if (answer == IDCANCEL) return false;
      // A save that did not happen keeps the window and the base.
      if (answer == IDYES && !app->SaveBase(app->m_strBasePath)) return false;
    }
  }
  m_pInfoMap->m_bDrawing = 0;

  CYVRegistry registry;
  registry.SetDWord("InfoMap", "Mesh", static_cast<DWORD>(m_pInfoMap->m_bGrid));
  registry.SetDWord("InfoMap", "Lines", static_cast<DWORD>(m_pInfoMap->m_bLines));
  registry.SetDWord("InfoMap", "Color", m_pInfoMap->m_nBackColor);
  if (app != nullptr) {
    registry.SetDWord("InfoMap", "bViewListCat", app->m_bListCat ? 1 : 0);
    registry.SetDWord("InfoMap", "bViewListDoc", app->m_bListDoc ? 1 : 0);
    registry.SetDWord("InfoMap", "bViewListQry", app->m_bListQry ? 1 : 0);
    registry.SetDWord("InfoMap", "bViewListCtc", app->m_bListCtc ? 1 : 0);
  }
  registry.SetDWord("MainFrame", "bViewTreeCtc", m_pTreeItems->m_pTree->GetShowContacts() ? 1 : 0);
  registry.SetDWord("MainFrame", "bViewTreeDoc", m_pTreeItems->m_pTree->GetShowDocuments() ? 1 : 0);
  registry.SetDWord("MainFrame", "bViewTreeQry", m_pTreeItems->m_pTree->GetShowQueries() ? 1 : 0);
  registry.SetDWord("MainFrame", "bViewConsole", app != nullptr ? (app->m_bConsole ? 1 : 0) : (m_pConsole->isHidden() ? 0 : 1));

  if (app != nullptr) {
    // Off line before the base is emptied: the plug-in would go on filing
    // answers into it.
    if (app->m_workspace.m_bOnline) app->GoOffline();
    // No view may hold an item when the base lets go of them.
    ReleaseViewItems();
    app->m_workspace.Clean();
  }

  if (!isMinimized() && !m_bMiniMode) {
    const QRect r = isMaximized() || isFullScreen() ? m_wndPlacement.normal : geometry();
    registry.SetDWord("MainFrame", "top", static_cast<DWORD>(r.top()));
    registry.SetDWord("MainFrame", "left", static_cast<DWORD>(r.left()));
    registry.SetDWord("MainFrame", "bottom", static_cast<DWORD>(r.top() + r.height()));
    registry.SetDWord("MainFrame", "right", static_cast<DWORD>(r.left() + r.width()));
    registry.SetDWord("MainFrame", "LeftWidth", static_cast<DWORD>(m_wndSplitMiddle->widget(0)->width()));
    registry.SetDWord("MainFrame", "LeftHeight", static_cast<DWORD>(m_wndSplitLeft->widget(0)->height()));
    registry.SetDWord("MainFrame", "MapHeight", static_cast<DWORD>(m_wndSplitRight->widget(1)->height()));
  }
  TrayDelete(kTrayIconId);
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!m_bClosed) {
    if (!OnClose()) {
      event->ignore();
      return;
    }
    m_bClosed = true;
  }
  event->accept();
  if (theApp != nullptr && theApp->m_pMainWnd == this) QCoreApplication::quit();
}

// Periodic queries -------------------------------------------------------------------------------

void CMainFrame::PeriodicQueryTimer() {
  if (theApp == nullptr) return;
  const std::time_t now = Now();
  std::vector<CYVQuery*> due;
  {
    CYVWorkSpace& base = theApp->m_workspace;
    base.Lock();
    for (CYVQuery* query : base.m_arQueries) {
      if (!query->m_bPeriodic) continue;
      std::tm reference{};
      reference.tm_hour = 12;
      reference.tm_mday = yv::ParseInt(query->m_strDay.c_str());
      reference.tm_mon = yv::ParseInt(query->m_strMonth.c_str()) - 1;
      reference.tm_year = 2000 + yv::ParseInt(query->m_strYear.c_str()) - 1900;
      reference.tm_isdst = -1;  // mktime decides, and normalises odd dates
      const std::time_t start = std::mktime(&reference);
      const long long seconds = static_cast<long long>(now) - static_cast<long long>(start);
      const long long days = seconds / 3600 / 24;  // each division truncating toward zero
      // A month counts as 30 days.
      const long long count = query->m_nPeriod == 1 ? days / 30 : days;
      if (count >= query->m_nPeriods) due.push_back(query);
    }
    base.Unlock();
  }
  for (CYVQuery* query : due) {
    std::string line = "Lancement Periodique de requete";
    yv::SendMessage(Handle(), WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line), 0);
    theApp->SendQuery(query);
  }
}

// Message boxes ----------------------------------------------------------------------------------

int CMainFrame::ShowMessage(int kind, UINT id, const std::string& extra, int buttons) {
  std::string text = CAppStrings::Load(id);
  if (!extra.empty()) text += "\n" + extra;
  UINT type = buttons == 0 ? MB_OK : buttons == 4 ? MB_YESNO : MB_YESNOCANCEL;
  switch (kind) {
    case 0: type |= MB_ICONSTOP; break;
    case 1: type |= MB_ICONINFORMATION; break;
    case 2: type |= MB_ICONQUESTION; break;
    case 3: type |= MB_ICONEXCLAMATION; break;
    default: break;
  }
  return yv::ShowMessageBox(text, kCaption, type);
}

int CMainFrame::ShowMessageText(const std::string& text, UINT type) {
  return yv::ShowMessageBox(text, kCaption, type);
}

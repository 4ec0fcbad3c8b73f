/// @brief CMainFrame: the stand-in window, its notifications, closing, and
/// the message boxes.
#include "app/CMainFrame.h"

#include "app/CAppStrings.h"
#include "app/CLogbookPlugin.h"
#include "app/CYolvaneApp.h"
#include "platform/Messages.h"
#include "platform/UiHooks.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QStatusBar>

namespace {

constexpr const char* kCaption = "Yolvane Community";

QPointer<CMainFrame>& mainWindow() {
  static QPointer<CMainFrame> frame;
  return frame;
}

template <class Pane>
Pane* Make(const std::function<Pane*(QWidget*)>& factory, QWidget* parent) {
  Pane* pane = factory ? factory(parent) : nullptr;
  if (pane == nullptr) pane = new Pane(parent);
  return pane;
}

}  // namespace

CPaneFactories CMainFrame::DefaultPaneFactories() {
  return {[](QWidget* p) { return new CWndTopView(p); },   [](QWidget* p) { return new CWndConsole(p); },
          [](QWidget* p) { return new CWndTreeItems(p); }, [](QWidget* p) { return new CWndProperties(p); },
          [](QWidget* p) { return new CWndButtonsSelect(p); }, [](QWidget* p) { return new CWndInfoMap(p); },
          [](QWidget* p) { return new CWndListItems(p); }};
}

CPaneFactories& CMainFrame::PaneFactories() {
  static CPaneFactories factories = DefaultPaneFactories();
  return factories;
}

CMainFrame::CMainFrame()
    : m_pTopView(Make(PaneFactories().topView, this)),
      m_pConsole(Make(PaneFactories().console, this)),
      m_pTreeItems(Make(PaneFactories().treeItems, this)),
      m_pProperties(Make(PaneFactories().properties, this)),
      m_pButtonsSelect(Make(PaneFactories().buttonsSelect, this)),
      m_pInfoMap(Make(PaneFactories().infoMap, this)),
      m_pListItems(Make(PaneFactories().listItems, this)),
      m_receiver(this, [this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
  setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" V2.3"));
  m_pConsole->setObjectName(QStringLiteral("console"));
  setCentralWidget(m_pConsole);
  // The other panes have their places once the frame lays them out; until
  // then they are there, unseen.
  for (QWidget* pane : std::initializer_list<QWidget*>{m_pTopView, m_pTreeItems, m_pProperties, m_pButtonsSelect,
                                                       m_pInfoMap, m_pListItems})
    pane->hide();
  statusBar();  // made now, so that the window shows it from the start
  resize(800, 600);
  mainWindow() = this;
}

CMainFrame::~CMainFrame() {
  if (theApp == nullptr) return;
  HWND self = Handle();
  theApp->m_workspace.m_hWnd.compare_exchange_strong(self, 0);
}

CMainFrame* CMainFrame::MainWindow() { return mainWindow(); }

QListWidget* CMainFrame::ConsoleList() const { return m_pConsole; }

void CMainFrame::LoadFrame(UINT resource) { m_nIDResource = resource; }

void CMainFrame::ShowItemList(int type, bool add) { m_pListItems->ShowLists(type, add); }

void CMainFrame::OnLogText(const std::string& line) {
  m_pConsole->AddLine(line);
  if (theApp != nullptr && theApp->m_bLogbookLoaded) {
    std::string copy = line;
    theApp->m_pLogbook->fWriteMessage(&copy);
  }
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_YV_LOG_TEXT:
      if (wParam != 0) OnLogText(*reinterpret_cast<const std::string*>(wParam));
      break;
    case WM_YV_STATUS_TEXT:
      if (wParam != 0) {
        const auto* text = reinterpret_cast<const std::string*>(wParam);
        statusBar()->showMessage(QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size())));
      }
      break;
    case WM_YV_QUERY_CREATED:
      if (theApp != nullptr && wParam != 0) theApp->NewPluginParams(reinterpret_cast<CYVQuery*>(wParam));
      break;
    default:
      break;  // accepted; the frame does nothing with it yet
  }
  return 0;
}

bool CMainFrame::QueryClose() {
  CYolvaneApp* app = theApp;
  if (app == nullptr) return true;
  if (app->IsWaiting()) return false;
  if (!app->CheckQueriesStopped() || !app->CheckBatchesStopped()) return false;
  if (!app->m_bReaderMode && app->m_workspace.m_bModified) {
    int answer = ShowMessage(1, 61453, "", 3);
    if (answer == IDCANCEL) return false;
    // A save that fails keeps the window: closing would lose the base.
    if (answer == IDYES && !app->SaveBase(app->m_strBasePath)) return false;
  }
  if (app->m_workspace.m_bOnline) app->GoOffline();
  return true;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!QueryClose()) {
    event->ignore();
    return;
  }
  event->accept();
  if (theApp != nullptr && theApp->m_pMainWnd == this) QCoreApplication::quit();
}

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

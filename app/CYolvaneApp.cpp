/// @brief CYolvaneApp: start-up, shut-down and the application's services.
#include "app/CYolvaneApp.h"

#include "app/CCommandRouter.h"
#include "app/CCommandState.h"
#include "app/CDbSeekPlugin.h"
#include "app/CDlgIntro.h"
#include "app/CDlgLoadBase.h"
#include "app/CDlgLogin.h"
#include "app/CDlgOptions.h"
#include "app/CDlgSplash.h"
#include "app/CHubSeekPlugin.h"
#include "app/CInstanceLink.h"
#include "app/CLocalSeekPlugin.h"
#include "app/CLogbookPlugin.h"
#include "app/CMainFrame.h"
#include "app/CMultiSeekPlugin.h"
#include "app/CPageSeekPlugin.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CYVWebInterface.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVQuery.h"
#include "platform/CYVRegistry.h"
#include "platform/Messages.h"
#include "platform/RequestEvent.h"
#include "platform/SecretStore.h"
#include "platform/UiHooks.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "pluginapi/PluginEntryPoints.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

#include <sys/stat.h>

#ifndef YV_CENTRAL_HOST
#define YV_CENTRAL_HOST "127.0.0.1"
#endif

CYolvaneApp* theApp = nullptr;
std::string g_strInstallPath;
std::string g_strLoginFile;
std::string g_strPagesPath;
CYVWebInterface* g_pWebInterface = nullptr;
yv::WindowId g_hMainWndShared = 0;

namespace {

constexpr const char* kTitle = "Yolvane Community";
constexpr const char* kVersion = " V2.3";
/// The Cartography tool bar's mode buttons.
constexpr UINT kModeZoom = 33075;
constexpr UINT kModeSelection = 33076;

/// The peer query settings: each above its maximum lowered to it, then a 0
/// replaced by its default, compared as signed values (0xFFFFFFFF stays -1).
std::int32_t QuerySetting(const CYVRegistry& registry, const char* name, std::int32_t def, std::int32_t max) {
  auto value = static_cast<std::int32_t>(registry.GetDWord("P2P", name, static_cast<DWORD>(def)));
  if (value > max) value = max;
  if (value == 0) value = def;
  return value;
}

bool IsRegularFile(const std::string& path) {
  struct stat info{};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

QString FromBytes(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string ToBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

/// An event of a request to the plug-in: the program's one reference,
/// released when the request is over (after the record was read, or after
/// the wait gave up).
struct CRequestEventRef {
  CRequestEventRef() : p(yv::RequestEvent::Create()) {}
  ~CRequestEventRef() { p->Release(); }
  CRequestEventRef(const CRequestEventRef&) = delete;
  CRequestEventRef& operator=(const CRequestEventRef&) = delete;
  yv::RequestEvent* p;
};

/// Freeing the records that change hands with a notification, when no
/// window took them.
void FreePushedItems(WPARAM wParam, LPARAM) { delete reinterpret_cast<CPeerPushMessage*>(wParam); }
void FreeChat(WPARAM wParam, LPARAM) { delete reinterpret_cast<CPeerChatMessage*>(wParam); }

}  // namespace

// Construction ---------------------------------------------------------------------------------

CYolvaneApp::CYolvaneApp()
    : m_pPeerSeek(new CPeerSeekPlugin),
      m_pMultiSeek(new CMultiSeekPlugin),
      m_pLogbook(new CLogbookPlugin),
      m_pPageSeek(new CPageSeekPlugin),
      m_pDbSeek(new CDbSeekPlugin),
      m_pLocalSeek(new CLocalSeekPlugin),
      m_pHubSeek(new CHubSeekPlugin) {
  theApp = this;
  yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, FreePushedItems);
  yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED, FreeChat);
  RegisterCommands(true);
}

CYolvaneApp::~CYolvaneApp() {
  ReleaseAutomationObject();  // when ExitInstance did not run
  delete m_pMainWnd;  // when ExitInstance did not run
  m_pMainWnd = nullptr;
  RegisterCommands(false);
  delete m_pSplash;
  m_pSplash = nullptr;
  // Unloading the peer plug-in ends its threads; its fClose is never called.
  delete m_pPeerSeek;
  delete m_pMultiSeek;
  delete m_pLogbook;
  delete m_pPageSeek;
  delete m_pDbSeek;
  delete m_pLocalSeek;
  delete m_pHubSeek;
  // YVSteward and YVDigest stay loaded until the process ends.
  if (theApp == this) theApp = nullptr;
}

void CYolvaneApp::SetCommandLine(std::vector<std::string> arguments) {
  m_lstArguments = std::move(arguments);
  m_bArgumentsSet = true;
}

// Start-up ------------------------------------------------------------------------------------

bool CYolvaneApp::InitInstance() {
  CYVRegistry registry;

  // 1. Nothing: the session bus is joined with the automation object.
  // 2. The command line: options start with "--"; the first other argument
  //    is the base to open, made absolute here, since a running instance
  //    that receives it works in another folder.
  if (!m_bArgumentsSet) {
    QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) m_lstArguments.push_back(ToBytes(arguments[i]));
  }
  for (const std::string& argument : m_lstArguments) {
    if (argument.rfind("--", 0) == 0) {
      if (argument == "--automation") m_bAutomation = true;
      continue;
    }
    if (m_strBasePath.empty() && !argument.empty()) {
      m_strBasePath = ToBytes(QFileInfo(FromBytes(argument)).absoluteFilePath());
    }
  }
  // Started by the bus for a client, the program is the clients' until one
  // shows its window.
  m_bUserCtrl = !m_bAutomation;

  // 3. Single instance.
  if (CheckSingleInstance(!m_strBasePath.empty())) return false;

  // 4. The language (French unless the setting says English, with Qt's own
  //    French buttons) and the fonts (fontconfig gives Liberation Sans for
  //    Arial).
  CAppStrings::LoadLanguageSetting();
  if (QCoreApplication* application = QCoreApplication::instance()) CAppStrings::InstallQtTranslation(*application);
  auto font = [](int pixels, int weight) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
  };
  m_fontNormal = font(16, 100);
  m_fontSmall = font(10, 100);
  m_fontLarge = font(24, 400);
  m_fontProperties = font(16, 100);
  m_bOnlyNewItems = false;

  // 5. The install folder, and the folder of the downloaded pages, which is
  //    written at run time and so belongs to the user, not to the prefix.
  std::string install = CYVRegistry(HKEY_LOCAL_MACHINE).GetString("", "Install Path", "");
  m_workspace.m_strInstallPath = install;
  g_strInstallPath = install;
  if (!g_strInstallPath.empty() && g_strInstallPath.back() == '/') g_strInstallPath.pop_back();
  g_strLoginFile = g_strInstallPath + "/login2.dat";
  QString pages = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                  QStringLiteral("/Kestrova/Yolvane/webpages");
  QDir().mkpath(pages);
  g_strPagesPath = ToBytes(pages);
  m_workspace.m_strPagesPath = g_strPagesPath;

  // 6. The libraries, in this order.
  m_hSteward = yv::Library::Open(CPluginLibrary::PluginPath("libYVSteward.so"));
  m_bStewardLoaded = m_hSteward != nullptr;
  m_hDigest = yv::Library::Open(CPluginLibrary::PluginPath("libYVDigest.so"));
  m_bDigestLoaded = m_hDigest != nullptr;
  m_bLogbookLoaded = m_pLogbook->Load();
  if (m_bLogbookLoaded) m_pLogbook->fOpenFile();
  m_bMultiSeekLoaded = m_pMultiSeek->Load();
  m_bPeerSeekLoaded = m_pPeerSeek->Load();
  m_bPageSeekLoaded = m_pPageSeek->Load(g_strInstallPath, &m_workspace);
  m_pPageSeek->fSetWorkSpace(&m_workspace);
  m_bDbSeekLoaded = m_pDbSeek->Load();
  m_bLocalSeekLoaded = m_pLocalSeek->Load();
  m_bHubSeekLoaded = m_pHubSeek->Load();
  m_bReaderMode = !(m_bMultiSeekLoaded || m_bPeerSeekLoaded || m_bPageSeekLoaded || m_bDbSeekLoaded ||
                    m_bLocalSeekLoaded || m_bHubSeekLoaded);

  // 7. The frame does not exist yet, so YVMultiSeek gets no window.
  m_pMultiSeek->fSetHMainWnd(nullptr);
  m_pMultiSeek->fInitPlugins(&g_strInstallPath);
  m_pDbSeek->fInitPlugins(&g_strInstallPath);
  m_pHubSeek->fInitPlugins(&g_strInstallPath);

  // 8. and 9. The view settings, then the frame. The settings come first
  //    here: the frame makes its panes in its constructor (where the window
  //    was created later, at step 10), and the list pane and the type
  //    buttons show what the list flags say from their creation on.
  m_bReadLastBase = static_cast<std::int32_t>(registry.GetDWord("Options", "bReadLastBase", 1));
  m_bListCat = registry.GetDWord("InfoMap", "bViewListCat", 1) != 0;
  m_bListDoc = registry.GetDWord("InfoMap", "bViewListDoc", 0) != 0;
  m_bListQry = registry.GetDWord("InfoMap", "bViewListQry", 0) != 0;
  if (m_bPeerSeekLoaded) m_bListCtc = registry.GetDWord("InfoMap", "bViewListCtc", 1) != 0;
  UINT resource = m_bReaderMode ? 305 : m_bPeerSeekLoaded ? 128 : 143;
  m_pMainWnd = new CMainFrame;

  // 10 to 12. The frame's build from its resource and the loaded flags; shown.
  m_pMainWnd->LoadFrame(resource);
  m_pMainWnd->show();
  m_pMainWnd->repaint();

  // 13. The automation object. The server's registration is the activation
  //     file installed with the program.
  CreateAutomationObject();

  // 14. The peer network's settings.
  if (m_bPeerSeekLoaded) {
    m_user.m_strServer = registry.GetString("P2P", "MainP2PNode", YV_CENTRAL_HOST ":80:http");
    bool useProxy = registry.GetDWord("P2P", "UseProxy", 0) != 0;
    bool useLogin = registry.GetDWord("P2P", "UseLogin", 0) != 0;
    std::string proxy = registry.GetString("P2P", "IPproxy", "000.000.000.000:0000");
    std::string login = registry.GetString("P2P", "ProxyLogin", "");
    std::string password;
    bool wasPlain = false;
    // A plain value of an earlier version is read as it stands.
    yv::ReadProtected(registry, "P2P", "ProxyPW", password, &wasPlain);
    m_pPeerSeek->fSetProxyParams(useProxy, useLogin, &proxy, &login, &password);
    m_workspace.m_nEnergyQry = QuerySetting(registry, "EnergyQry", 100, 100);
    m_workspace.m_nNbCtcByQry = QuerySetting(registry, "NbCtcByQry", 3, 10);
    m_workspace.m_nPertinenceQry = QuerySetting(registry, "PertinenceQry", 80, 100);
  }

  // 15. The notification target, with or without the peer plug-in.
  m_workspace.m_hWnd = m_pMainWnd->Handle();
  g_hMainWndShared = m_pMainWnd->Handle();

  // 16. The notice.
  if (registry.GetDWord("", "bHideIntro", 0) == 0) {
    CDlgIntro intro(m_pMainWnd);
    CModalRunner::Run(intro);
  }

  // 17. The user and the peer network.
  if (m_bPeerSeekLoaded) {
    m_pPeerSeek->fInitialise(&m_workspace, &m_user);
    m_user.LoadFromRegistry();
    if (m_user.m_nUID == 0) {
      CDlgOptions options("Options", nullptr, 0);
      CModalRunner::Run(options);
    } else if (m_user.m_bLoginAtStart == 0 || !m_user.m_bPasswordKnown) {
      // Also when the remembered password cannot be read (no keyring): the
      // program would otherwise go on line with an empty one.
      CDlgLogin login(m_user);
      if (login.DoModal() != QDialog::Accepted) {
        m_nExitCode = 0;
        return false;
      }
    }
    if (m_user.m_nUID == 0) {
      m_nExitCode = 0;
      return false;
    }
    // A user who unticked "Online au démarrage" expects to start off line.
    if (registry.GetDWord("P2P", "bOnlineAtStart", 1) != 0) GoOnline();
  }

  // 18. The start-up window and the first console line.
  m_pSplash = new CDlgSplash;
  m_pSplash->show();
  AddConsoleLine(std::string("D\xE9marrage de ") + kTitle + kVersion);
  if (m_pMainWnd->GetTreeItems() != nullptr) m_pMainWnd->GetTreeItems()->m_pTree->InsertItems(m_workspace.m_pRoot, true);

  // 19. The start-up base.
  std::string path = StartUpBase();
  m_pSplash->hide();
  delete m_pSplash;
  m_pSplash = nullptr;

  // 20. Loaded through the load window, which stays on the screen until the
  //     main window has drawn what it shows: it left before the map and the
  //     panes were made, and a large base's last seconds showed it half
  //     painted over by their empty places.
  std::unique_ptr<CDlgLoadBase> loadWindow = LoadStartUpBase(path);

  // 21. The title, the map and the current item.
  UpdateTitle(m_strBasePath);
  if (CWndInfoMap* map = GetInfoMap()) {
    map->InitMap();
    map->ComputeLayout();
  }
  UpdateViews(nullptr);
  m_pMainWnd->setAcceptDrops(false);
  m_pMainWnd->repaint();
  loadWindow.reset();
  // The keyboard goes back to the main window, which the load window had
  // taken it from.
  m_pMainWnd->activateWindow();

  // 22. The event loop may start, and with it the automation calls kept
  //     until now.
  if (g_pWebInterface != nullptr) g_pWebInterface->StartUpFinished();
  return true;
}

void CYolvaneApp::CreateAutomationObject() {
  if (g_pWebInterface != nullptr) return;
  g_pWebInterface = new CYVWebInterface(*this);
  // A call that came while a modal window was open runs once the last one
  // has closed.
  CModalRunner::SetLastClosedHook([] {
    if (g_pWebInterface != nullptr) g_pWebInterface->ScheduleHeldCalls();
  });
  std::string why;
  if (!g_pWebInterface->Register(QDBusConnection::sessionBus(), &why)) {
    AddConsoleLine(why);
    std::fprintf(stderr, "%s\n", QString::fromLatin1(why).toLocal8Bit().constData());
  }
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // A client may hide the window; a message box closed then is no reason
    // to end: the frame's close ends the loop itself.
    application->setQuitOnLastWindowClosed(false);
    QObject::connect(application, &QCoreApplication::aboutToQuit, g_pWebInterface, &CYVWebInterface::ClosingBegun);
  }
}

void CYolvaneApp::ReleaseAutomationObject() {
  if (g_pWebInterface == nullptr) return;
  g_pWebInterface->ClosingBegun();
  g_pWebInterface->Release();
  CModalRunner::SetLastClosedHook({});
  delete g_pWebInterface;
  g_pWebInterface = nullptr;
}

std::string CYolvaneApp::ExampleBasePath() {
  return ToBytes(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                 QStringLiteral("/BasesYV/Exemple.yvs"));
}

std::string CYolvaneApp::StartUpBase() {
  // The file named on the command line when there is one, else the last
  // base when the user wants it, else the example base. A name that names
  // no file is skipped rather than loaded as an empty base.
  if (IsRegularFile(m_strBasePath)) return m_strBasePath;
  if (m_bReadLastBase != 0) {
    std::string last = CYVRegistry().GetString("", "Current Base", "");
    if (IsRegularFile(last)) return last;
  }
  std::string example = ExampleBasePath();
  // Its folder is made, so that the first save of a new base can be written.
  QDir().mkpath(QFileInfo(FromBytes(example)).absolutePath());
  return example;
}

std::unique_ptr<CDlgLoadBase> CYolvaneApp::LoadStartUpBase(const std::string& path) {
  auto window = std::make_unique<CDlgLoadBase>(m_pMainWnd);
  window->m_strPath = path;
  window->OnInitDialog();
  window->adjustSize();
  window->move(m_pMainWnd->geometry().center() - window->rect().center());
  window->ShowBeforeLoad();
  window->Load(path);
  return window;
}

bool CYolvaneApp::CheckSingleInstance(bool bFile) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  auto lock = std::make_unique<QLockFile>(runtime + QLatin1Char('/') + QLatin1String(kInstanceLockName));
  // Only a lock whose process is gone is taken over, however old.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    m_pInstanceLock = std::move(lock);  // held for the life of the process
    return false;
  }
  std::unique_ptr<CInstanceLink> link = CInstanceLink::Connect();
  yv::WindowId running = link->MainWindow(CInstanceLink::kHandOverWait);
  if (running == 0) {
    // An instance whose window cannot be reached: without a file there is
    // nothing to do; a file would be lost, so the user is told.
    if (bFile) {
      CMainFrame::ShowMessage(0, 62004, m_strBasePath, 0);
      m_nExitCode = 1;
    } else {
      m_nExitCode = 0;
    }
    return true;
  }
  if (!bFile) {
    CMainFrame::ShowMessageText("Yolvane est d\xE9j\xE0 lanc\xE9...", MB_OK);
    link->Activate();
    m_nExitCode = 0;
    return true;
  }
  link->Activate();
  if (link->OpenBase(m_strBasePath)) {
    m_nExitCode = 0;
  } else {
    CMainFrame::ShowMessage(0, 62004, m_strBasePath, 0);
    m_nExitCode = 1;
  }
  return true;
}

// Shut-down -----------------------------------------------------------------------------------

int CYolvaneApp::ExitInstance() {
  if (m_bLogbookLoaded) m_pLogbook->fCloseFile();
  ReleaseAutomationObject();
  delete m_pSplash;
  m_pSplash = nullptr;
  delete m_pMainWnd;  // also stops the base's notifications to it
  m_pMainWnd = nullptr;
  return m_nExitCode;
}

// Services ------------------------------------------------------------------------------------

void CYolvaneApp::OpenDocument(CYVDocument* document) {
  if (document == nullptr) return;
  std::string address = document->m_strURL;
  OpenUrl(address);
}

void CYolvaneApp::OpenUrl(std::string& address) {
  // Addresses come from peers, result pages and the history, so only what a
  // document can be is opened: web pages, and local files that are plain
  // documents. Never an executable, a desktop entry or another scheme's
  // handler, and never through a shell.
  if (address.rfind("..", 0) == 0) address = g_strInstallPath + address.substr(2);
  bool local = !address.empty() && address[0] == '/';
  if (!local && address.find(':') == std::string::npos) address = "http://" + address;

  auto box = [&address](UINT id) {
    yv::ShowMessageBox(CAppStrings::Load(id) + "\n" + address, "Error", MB_OK | MB_ICONINFORMATION);
  };
  QUrl url;
  if (local) {
    url = QUrl::fromLocalFile(FromBytes(address));
  } else {
    std::size_t colon = address.find(':');
    QString scheme = QString::fromLatin1(address.substr(0, colon)).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
      url = QUrl(QString::fromLatin1(address));
    } else if (scheme == QLatin1String("file")) {
      url = QUrl(QString::fromLatin1(address));
      if (!url.isLocalFile()) url = QUrl();
      local = url.isValid();
    }
  }
  if (local) {
    std::string path = ToBytes(url.toLocalFile());
    struct stat info{};
    bool plain = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0 &&
                 !url.toLocalFile().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    if (!plain) url = QUrl();
  }
  if (!url.isValid()) {
    box(62005);
    return;
  }
  if (!QDesktopServices::openUrl(url)) box(62006);
}

bool CYolvaneApp::WaitWithMessages(yv::RequestEvent* event) {
  if (event == nullptr) return false;
  // Events are served meanwhile: the plug-in's thread may send a line to a
  // window before it signals, and would wait for the whole time-out.
  m_bWaiting = true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  event->SetWaker([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
  bool signalled = event->Wait(0);
  if (!signalled) {
    timer.start(kWaitMs);
    while (!(signalled = event->Wait(0)) && timer.isActive()) loop.exec();
  }
  // No answer comes in after this; once Abandon returns no waker runs.
  if (!signalled) event->Abandon();
  event->SetWaker({});
  m_bWaiting = false;
  // Automation calls that came during the wait were kept for now.
  if (g_pWebInterface != nullptr) g_pWebInterface->ScheduleHeldCalls();
  return signalled;
}

bool CYolvaneApp::GoOnline() {
  CRequestEventRef restore;
  CRequestEventRef connect;
  if (!m_user.m_bRestored) {
    // The plug-in writes 0 when the server answered with a refusal, and
    // nothing when none answered: the two read differently to the user.
    m_user.m_nRequestStatus = -2;
    m_pPeerSeek->fRestoreMeEx(&m_user, restore.p);
    m_bPasswordRefused = !m_user.m_bRestored && m_user.m_nRequestStatus == 0;
    if (!m_user.m_bRestored) {
      if (PasswordRefused())
        AddConsoleLine(CAppStrings::Load(62160) + " " + m_user.m_strLogin);
      else
        TellServerTried(m_user.m_strServer);
      return false;
    }
    WaitWithMessages(restore.p);
  }
  m_user.m_nRequestStatus = -2;
  if (m_workspace.m_bOnline) return true;
  connect.p->Reset();
  m_pPeerSeek->fConnectP2Pnetwork(&m_user, connect.p);
  WaitWithMessages(connect.p);
  switch (m_user.m_nRequestStatus) {
    case -2:
      AddConsoleLine(CAppStrings::Load(61583));
      TellServerTried(m_user.m_strServer);
      break;
    case 0: AddConsoleLine(CAppStrings::Load(61579)); break;
    case 1:
      AddConsoleLine(CAppStrings::Load(61589));
      m_pPeerSeek->fGoOnline(m_user.m_nUID, &m_user.m_strLogin);
      break;
    default: break;
  }
  return true;
}

bool CYolvaneApp::GoOffline() {
  m_pPeerSeek->fGoOffline(m_user.m_nUID, &m_user.m_strLogin);
  CRequestEventRef event;
  m_pPeerSeek->fAsleep(&m_user, event.p);
  WaitWithMessages(event.p);
  // The status is not reset before: with no answer the last one is shown.
  switch (m_user.m_nRequestStatus) {
    case -2:
      AddConsoleLine(CAppStrings::Load(61583));
      TellServerTried(m_user.m_strServer);
      break;
    case 0: AddConsoleLine(CAppStrings::Load(61579)); break;
    default: break;
  }
  return true;
}

void CYolvaneApp::ToggleOnline() {
  if (m_bWaiting) return;
  if (m_workspace.m_bOnline) {
    GoOffline();
  } else if (!GoOnline()) {
    if (PasswordRefused())
      CMainFrame::ShowMessage(0, 61460, CAppStrings::Load(62160) + " " + m_user.m_strLogin, 0);
    else
      CMainFrame::ShowMessage(0, 61466, "", 0);
  }
}

void CYolvaneApp::TellServerTried(const std::string& server) {
  // "Impossible de se connecter au réseau P2P" alone leaves the user to
  // guess which server did not answer: the console names it.
  AddConsoleLine(CAppStrings::Load(62131) + " " + server);
}

void CYolvaneApp::AddConsoleLine(const std::string& line) {
  if (m_pMainWnd != nullptr) m_pMainWnd->OnLogText(line);
}

void CYolvaneApp::ShowProperties(CYVItem* item) {
  if (m_pMainWnd != nullptr) m_pMainWnd->GetProperties()->ShowItem(item);
}

void CYolvaneApp::Refresh() {
  if (m_pMainWnd == nullptr) return;
  m_pMainWnd->GetListItems()->RefillLists();
  m_pMainWnd->GetInfoMap()->Redraw();
}

void CYolvaneApp::UpdateViews(CYVItem* item) {
  if (item == nullptr) item = m_workspace.m_pRoot;
  ShowProperties(item);
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->m_pCurrentItem = item;
  m_workspace.m_pSelected = item;
  Refresh();
  if (m_pMainWnd == nullptr) return;
  m_pMainWnd->GetInfoMap()->ZoomToItem(item);
  m_pMainWnd->GetTreeItems()->m_pTree->SelectItem(item);
  m_pMainWnd->GetTreeItems()->repaint();
  m_pMainWnd->GetTopView()->repaint();
}

void CYolvaneApp::EnsureVisibleInList(CYVItem* item) {
  if (m_pMainWnd != nullptr) m_pMainWnd->GetListItems()->EnsureVisible(item);
}

bool CYolvaneApp::IsTypeListShown(CYVItem* item) const { return item != nullptr && IsListShown(item->m_nType); }

bool CYolvaneApp::IsListShown(int type) const {
  switch (type) {
    case YVITEM_DOCUMENT: return m_bListDoc;
    case YVITEM_CATEGORY: return m_bListCat;
    case YVITEM_QUERY: return m_bListQry;
    case YVITEM_CONTACT: return m_bListCtc;
    default: return false;
  }
}

void CYolvaneApp::SetListShown(int type, bool shown) {
  switch (type) {
    case YVITEM_DOCUMENT: m_bListDoc = shown; break;
    case YVITEM_CATEGORY: m_bListCat = shown; break;
    case YVITEM_QUERY: m_bListQry = shown; break;
    case YVITEM_CONTACT: m_bListCtc = shown; break;
    default: break;
  }
}

void CYolvaneApp::ShowItemList(int type, bool add) {
  if (m_pMainWnd != nullptr) m_pMainWnd->ShowItemList(type, add);
}

void CYolvaneApp::UpdateTypeCounts() {
  if (m_pMainWnd != nullptr) m_pMainWnd->GetButtonsSelect()->UpdateCounts();
}

void CYolvaneApp::ResetTypeButton(int type) {
  if (m_pMainWnd == nullptr) return;
  CWndButtonsSelect* buttons = m_pMainWnd->GetButtonsSelect();
  switch (type) {
    case YVITEM_DOCUMENT: buttons->ResetDocuments(); break;
    case YVITEM_CATEGORY: buttons->ResetCategories(); break;
    case YVITEM_QUERY: buttons->ResetQueries(); break;
    case YVITEM_CONTACT: buttons->ResetContacts(); break;
    default: break;
  }
}

CWndInfoMap* CYolvaneApp::GetInfoMap() const { return m_pMainWnd != nullptr ? m_pMainWnd->GetInfoMap() : nullptr; }

QWidget* CYolvaneApp::MainWindow() const { return m_pMainWnd; }

CWndTreeItems* CYolvaneApp::GetTreeItems() const {
  return m_pMainWnd != nullptr ? m_pMainWnd->GetTreeItems() : nullptr;
}

CWndListItems* CYolvaneApp::GetListItems() const {
  return m_pMainWnd != nullptr ? m_pMainWnd->GetListItems() : nullptr;
}

void CYolvaneApp::WithdrawItemRequest(const CYVItem* item) {
  if (m_pMainWnd != nullptr) m_pMainWnd->WithdrawItemRequest(item);
}

int CYolvaneApp::ShowMessageText(const std::string& text, UINT type) { return CMainFrame::ShowMessageText(text, type); }

std::time_t CYolvaneApp::Now() const { return CMainFrame::Now(); }

bool CYolvaneApp::PeerGetPublicCIEx(HWND reply, std::uint32_t peerUID, std::uint32_t category,
                                    std::uint32_t typeMask) {
  return m_pPeerSeek->fGetPublicCIEx(reply, peerUID, m_user.m_nUID, category, typeMask);
}

bool CYolvaneApp::PeerGetContact(std::uint32_t category, std::uint32_t peerUID) {
  return m_pPeerSeek->fGetContact(category, m_user.m_nUID, peerUID);
}

int CYolvaneApp::GetMapToolMode() const {
  if (m_pMainWnd == nullptr) return 0;
  int mode = 0;
  if (m_pMainWnd->IsButtonPressed(m_pMainWnd->m_tbCartography, kModeZoom)) mode += 1;
  if (m_pMainWnd->IsButtonPressed(m_pMainWnd->m_tbCartography, kModeSelection)) mode += 2;
  return mode;
}

bool CYolvaneApp::IsItemVisible(CYVItem* item) const {
  if (!m_bSurveyBoxes) return true;
  return item != nullptr && !item->m_bChecked;
}

// Queries -------------------------------------------------------------------------------------

void CYolvaneApp::SendQuery(CYVQuery* query) {
  if (query == nullptr || query->m_nStatus == YVQUERY_RUNNING) return;
  query->BuildDate();
  query->m_nDocsRead = 0;
  query->m_nDocsKnown = 0;
  query->m_nDocsIrrelevant = 0;
  query->m_nDocsInserted = 0;
  query->m_nDocsNotFound = 0;
  UpdateViews(query);
  m_pLocalSeek->fSendQuery(query);
  m_pPeerSeek->fNewQuery(query, &m_user);
  m_pMultiSeek->fSendQuery(query);
  m_pDbSeek->fSendQuery(query);
  m_pPageSeek->fSendQuery(query);
  m_pHubSeek->fSendQuery(query);
}

void CYolvaneApp::NewPluginParams(CYVQuery* query) {
  m_pPeerSeek->fNewParams(query);
  m_pMultiSeek->fNewParams(query);
  m_pDbSeek->fNewParams(query);
  m_pLocalSeek->fNewParams(query);
  m_pPageSeek->fNewParams(query);
  m_pHubSeek->fNewParams(query);
}

void CYolvaneApp::DelPluginParams(CYVQuery* query) {
  m_pPeerSeek->fDelParams(query);
  m_pMultiSeek->fDelParams(query);
  m_pDbSeek->fDelParams(query);
  m_pLocalSeek->fDelParams(query);
  m_pPageSeek->fDelParams(query);
  m_pHubSeek->fDelParams(query);
}

void CYolvaneApp::GetQuerySummary(CYVQuery* query, std::string& text) {
  if (query == nullptr) return;
  text += "Recherche\r\n";
  text += "=================\r\n";
  text += query->m_strEquation + "\r\n\r\n";
  if (query->m_bContent) text += "Contenu  ";
  if (query->m_bResume) text += "R\xE9sum\xE9  ";
  if (query->m_bTitle) text += "Titre  ";
  if (query->m_bURL) text += "URL  ";
  text += "\r\n\r\n";
  if (query->m_bDOC) text += "Words  ";
  if (query->m_bHTM) text += "Html  ";
  if (query->m_bPDF) text += "Pdf  ";
  if (query->m_bOther) text += "Autre  ";
  text += "\r\n\r\n";
  m_pMultiSeek->fGetParamsString(query, &text);
  m_pLocalSeek->fGetParamsString(query, &text);
  m_pPeerSeek->fGetParamsString(query, &text);
  m_pDbSeek->fGetParamsString(query, &text);
  m_pPageSeek->fGetParamsString(query, &text);
  m_pHubSeek->fGetParamsString(query, &text);
}

void CYolvaneApp::NewDialogs(CPluginPages& pages, QWidget* parent, CYVQuery* query) {
  m_pPeerSeek->fNewDialog(&pages.pPeerSeek, parent);
  m_pMultiSeek->fNewDialog(&pages.pMultiSeek, parent, query);
  m_pHubSeek->fNewDialog(&pages.pHubSeek, parent, query);
  m_pPageSeek->fNewDialog(&pages.pPageSeek, parent);
  m_pLocalSeek->fNewDialog(&pages.pLocalSeek, parent);
  m_pDbSeek->fNewDialog(&pages.pDbSeek, parent);
}

void CYolvaneApp::GetParams(CYVQuery* query) {
  m_pLocalSeek->fGetParams(query);
  m_pPeerSeek->fGetParams(query);
  m_pDbSeek->fGetParams(query);
  m_pPageSeek->fGetParams(query);
  m_pMultiSeek->fGetParams(query);
  m_pHubSeek->fGetParams(query);
}

void CYolvaneApp::SetParams(CYVQuery* query) {
  m_pMultiSeek->fSetParams(query);
  m_pHubSeek->fSetParams(query);
  m_pPeerSeek->fSetParams(query);
  m_pDbSeek->fSetParams(query);
  m_pLocalSeek->fSetParams(query);
  m_pPageSeek->fSetParams(query);
}

bool CYolvaneApp::CheckQueriesStopped() {
  bool running = false;
  m_workspace.Lock();
  for (CYVQuery* query : m_workspace.m_arQueries) {
    if (query->m_nStatus == YVQUERY_RUNNING) running = true;
  }
  m_workspace.Unlock();
  if (!running) return true;
  CMainFrame::ShowMessageText("Les requetes doivent etre stopp\xE9""es", MB_OK);
  return false;
}

bool CYolvaneApp::CheckBatchesStopped() {
  if (m_workspace.RunningWorkers() == 0) return true;
  CMainFrame::ShowMessage(3, 62003, "", 0);
  return false;
}

// The base ------------------------------------------------------------------------------------

bool CYolvaneApp::SaveBase(const std::string& path) {
  if (path.empty()) return OnFileSaveAs();
  // A save asked for during another goes with that one.
  if (m_bSaving) return false;
  if (!CheckQueriesStopped()) return false;
  // Closing relies on this answer: a base that was not written must not be
  // reported as saved.
  if (SaveWorkspace(path, false) == 0) {
    CMainFrame::ShowMessage(0, 62002, path, 0);
    return false;
  }
  return true;
}

int CYolvaneApp::SaveWorkspace(const std::string& path, bool bReaderExport) {
  // One save at a time; within another wait (going on line) the save runs
  // in it, on this thread, as the outer wait already keeps the base.
  if (m_bSaving) return 0;
  if (m_bWaiting) return m_workspace.Save(path, bReaderExport);
  // A large base takes seconds to compress and write: the window answers
  // meanwhile. What would replace or empty the base (a load, a close, going
  // on or off line, an automation call) waits for IsWaiting to end, as in
  // every wait with messages; the save holds the base lock only while it
  // takes the text.
  m_bWaiting = true;
  m_bSaving = true;
  QEventLoop loop;
  std::atomic<bool> finished{false}, textTaken{false};
  int result = 0;
  std::thread saver([&] {
    result = m_workspace.Save(path, bReaderExport, [&] {
      textTaken = true;
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    finished = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // While the text is taken from the items, nothing the user does may
  // change them: the window paints and takes its notices, and the user's
  // input waits (kept, not lost) until the text is written.
  while (!finished && !textTaken) loop.exec(QEventLoop::ExcludeUserInputEvents);
  while (!finished) loop.exec();
  saver.join();
  m_bSaving = false;
  m_bWaiting = false;
  if (g_pWebInterface != nullptr) g_pWebInterface->ScheduleHeldCalls();
  // A close asked for meanwhile, unless the save was the close's own and
  // the window is gone with it.
  if (std::exchange(m_bCloseAfterSave, false) && m_pMainWnd != nullptr)
    QTimer::singleShot(0, m_pMainWnd, [this] {
      if (m_pMainWnd != nullptr && m_pMainWnd->isVisible()) m_pMainWnd->close();
    });
  return result;
}

void CYolvaneApp::UpdateTitle(const std::string& path) {
  if (m_pMainWnd == nullptr) return;
  std::string title = kTitle;
  if (m_bReaderMode) title += " READER ";
  title += kVersion;
  title += " : ";
  m_pMainWnd->setWindowTitle(QString::fromLatin1(title) + FromBytes(path));
  m_pMainWnd->repaint();
}

bool CYolvaneApp::GetSelectedItems(std::vector<CYVItem*>& list, int mask) {
  list.clear();
  m_workspace.Lock();
  for (CYVItem* item : m_workspace.m_arItems) {
    if ((item->m_nType & mask) != 0 && item->m_bSelected != 0 && IsTypeListShown(item)) list.push_back(item);
  }
  if (list.empty() && m_workspace.m_pSelected != nullptr && (m_workspace.m_pSelected->m_nType & mask) != 0)
    list.push_back(m_workspace.m_pSelected);
  m_workspace.Unlock();
  return true;
}

int CYolvaneApp::ReplaceBase(const std::string& path) {
  // The load destroys every item: no view may still hold one. The load's
  // notices fill the tree again; the lists are the caller's to refresh.
  if (m_pMainWnd != nullptr) m_pMainWnd->ReleaseViewItems();
  const int result = m_workspace.Load(path);
  if (result == 0) {
    // Refused, or nothing read where the open base would have gone: the
    // base is as it was, and so must be the views, the current path and
    // "Current Base" (else the next save would write the old base over the
    // file the user meant to open).
    if (m_pMainWnd != nullptr && m_pMainWnd->GetTreeItems() != nullptr)
      m_pMainWnd->GetTreeItems()->m_pTree->InsertItems(m_workspace.m_pRoot, true);
    UpdateViews(m_workspace.m_pSelected);
    return 0;
  }
  if (m_workspace.LoadFailed()) {
    // Neither the file nor its backup could be read: the base is a new
    // empty one that came from no file. "Current Base" keeps naming the
    // user's base, which the next start opens again, and no save goes over
    // either file unasked.
    m_strBasePath.clear();
    return result;
  }
  m_strBasePath = path;
  CYVRegistry().SetString("", "Current Base", path);
  return result;
}

void CYolvaneApp::CallAdminDialog() {
  if (!m_bStewardLoaded) return;
  auto open = reinterpret_cast<YVSteward::OpenAdminDlg_t>(yv::Library::Symbol(m_hSteward, YVSteward::kOpenAdminDlg));
  if (open == nullptr) {
    yv::Library::Close(m_hSteward);
    m_hSteward = nullptr;
    m_bStewardLoaded = false;
    return;
  }
  open(m_pMainWnd != nullptr ? m_pMainWnd->Handle() : 0);
}

void CYolvaneApp::CallSynthesisReport() {
  if (!m_bDigestLoaded) return;
  auto open = reinterpret_cast<YVDigest::OpenSynthesisReportDlg_t>(
      yv::Library::Symbol(m_hDigest, YVDigest::kOpenSynthesisReportDlg));
  if (open == nullptr) {
    yv::Library::Close(m_hDigest);
    m_hDigest = nullptr;
    m_bDigestLoaded = false;
    return;
  }
  open(m_pMainWnd != nullptr ? m_pMainWnd->Handle() : 0, &m_workspace);
}

/// @brief CYVWebInterface: the automation methods, the calls kept while the
/// program is busy, the clients, and the browser's call-backs.
#include "app/CYVWebInterface.h"

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CAddDocuments.h"
#include "core/CHttpQuery.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "widgets/CAppStrings.h"
#include "widgets/CModalRunner.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QList>

#include <charconv>
#include <exception>
#include <mutex>
#include <set>

namespace {

CYVWebInterface::AddDocumentsFn& AddDocuments() {
  static CYVWebInterface::AddDocumentsFn fn = &CAddDocuments::GoAddDocuments;
  return fn;
}

/// A call-back that answered an error or no answer in time: the browser
/// failed (the status text A). After a time-out the client is not asked
/// anything more.
struct CBrowserFailed {
  bool timedOut;
};

/// The page is not what can be read (the status text B).
struct CNotHtml {};

/// The caller's browser object, called back on the caller's own connection.
class CBrowser {
 public:
  CBrowser(QDBusConnection connection, QString caller, QString path)
      : m_connection(std::move(connection)), m_caller(std::move(caller)), m_path(std::move(path)) {}

  QList<QVariant> Call(const char* method, const QList<QVariant>& arguments = {}) const {
    QDBusMessage call = QDBusMessage::createMethodCall(m_caller, m_path, QString::fromLatin1(CYVWebInterface::kBrowserInterface),
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    call.setAutoStartService(false);
    QDBusMessage reply = m_connection.call(call, QDBus::Block, CYVWebInterface::kBrowserCallTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      bool timedOut = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                      reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
      throw CBrowserFailed{timedOut};
    }
    return reply.arguments();
  }

  /// (has a document, is HTML).
  std::pair<bool, bool> GetDocument() const {
    QList<QVariant> out = Call("GetDocument");
    if (out.size() != 2) throw CBrowserFailed{false};
    return {out[0].toBool(), out[1].toBool()};
  }
  QString Text(const char* method) const {
    QList<QVariant> out = Call(method);
    if (out.size() != 1 || out[0].metaType() != QMetaType::fromType<QString>()) throw CBrowserFailed{false};
    return out[0].toString();
  }
  QList<QDBusObjectPath> GetFrames() const {
    QList<QVariant> out = Call("GetFrames");
    if (out.size() != 1) throw CBrowserFailed{false};
    return qdbus_cast<QList<QDBusObjectPath>>(out[0]);
  }
  QStringList GetAnchors() const {
    QList<QVariant> out = Call("GetAnchors");
    if (out.size() != 1) throw CBrowserFailed{false};
    return qdbus_cast<QStringList>(out[0]);
  }
  /// The status text; a browser that does not take it changes nothing.
  /// False when it was not set.
  bool SetStatusText(const std::string& text) const noexcept {
    try {
      Call("SetStatusText", {QString::fromLatin1(text)});
      return true;
    } catch (const CBrowserFailed&) {
      return false;
    }
  }

  CBrowser Frame(const QString& path) const { return CBrowser(m_connection, m_caller, path); }
  const QString& Path() const { return m_path; }

 private:
  QDBusConnection m_connection;
  QString m_caller;
  QString m_path;
};

bool NoBrowser(const QString& path) { return path.isEmpty() || path == QLatin1String("/"); }

/// The address as the model keeps it: in its character set (a character
/// outside Latin-1 becomes "?"), without its "#fragment" (a place in a page
/// is that page), one trailing "/" removed.
std::string ModelAddress(const QString& address) {
  std::string url = address.toLatin1().toStdString();
  CHttpQuery::DropFragment(url);
  if (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

bool StartsWithWebScheme(const QString& link) {
  return link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

/// The links of a page: its frames' first, each by the same rule, then its
/// own anchors, each page once (its model address, whatever place in it an
/// anchor names). Only web addresses are taken: a page's "file:" link (or one
/// whose scheme is written in capitals) would have the model read and share
/// a local file.
class CLinkCollector {
 public:
  std::vector<std::string> links;

  void Collect(const CBrowser& page, int depth) {
    auto [hasDocument, isHtml] = page.GetDocument();
    if (!hasDocument || !isHtml) return;
    for (const QDBusObjectPath& frame : page.GetFrames()) {
      if (depth + 1 > CYVWebInterface::kMaxFrameDepth || m_nFrames >= CYVWebInterface::kMaxFrames) break;
      if (!m_visited.insert(frame.path()).second) continue;
      ++m_nFrames;
      Collect(page.Frame(frame.path()), depth + 1);
    }
    QStringList anchors = page.GetAnchors();
    if (anchors.size() > CYVWebInterface::kMaxAnchors) anchors.resize(CYVWebInterface::kMaxAnchors);
    for (const QString& anchor : anchors) {
      if (!StartsWithWebScheme(anchor)) continue;
      bool rejected = false;
      for (const char* word : {"ftp:", "news:", "mailto:", ".exe", "javascript"}) {
        if (anchor.contains(QLatin1String(word), Qt::CaseSensitive)) rejected = true;
      }
      if (rejected) continue;
      std::string address = ModelAddress(anchor);
      if (m_taken.insert(address).second) links.push_back(std::move(address));
    }
  }

  void Visited(const QString& path) { m_visited.insert(path); }

 private:
  std::set<QString> m_visited;
  std::set<std::string> m_taken;
  int m_nFrames = 0;
};

/// Hands the addresses to the acquisition as one batch, under the item,
/// with the user's login as origin and no query.
void HandOver(CYolvaneApp& app, const std::vector<std::string>& addresses, CYVItem* item) {
  std::vector<CYVDocument*> documents;
  try {
    for (const std::string& address : addresses) {
      auto document = std::make_unique<CYVDocument>(&app.m_workspace);
      std::string url = address;
      document->SetURL(url);
      documents.push_back(document.release());
    }
  } catch (...) {
    for (CYVDocument* document : documents) delete document;
    throw;
  }
  // The documents pass to the acquisition whatever its answer.
  AddDocuments()(&documents, app.m_user.m_strLogin, &app.m_workspace, item, nullptr);
}

std::string ErrorText(const std::exception& error) {
  std::string text = error.what();
  if (text.size() > CYVWebInterface::kMaxErrorText) text.resize(CYVWebInterface::kMaxErrorText);
  return text;
}

template <class R>
QDBusMessage ReplyWith(const QDBusMessage& message, const R& result) {
  return message.createReply(QVariant::fromValue(result));
}

}  // namespace

void CYVWebInterface::SetAddDocuments(AddDocumentsFn fn) {
  AddDocuments() = fn ? std::move(fn) : AddDocumentsFn(&CAddDocuments::GoAddDocuments);
}

CYVWebInterface::CYVWebInterface(CYolvaneApp& app)
    : m_app(app), m_connection(QStringLiteral("yolvane-no-bus")) {
  // The browser arguments are object paths: their type must be known by
  // name before the slots are exported, or the methods are left out.
  qRegisterMetaType<QDBusObjectPath>();
  new CInstanceAdaptor(app, this);
  m_closeTimer.setInterval(kCloseCheckMs);
  connect(&m_closeTimer, &QTimer::timeout, this, &CYVWebInterface::CheckClose);
}

CYVWebInterface::~CYVWebInterface() {
  ClosingBegun();
  Release();
}

bool CYVWebInterface::Register(QDBusConnection connection, std::string* why) {
  Release();
  auto fail = [why](const char* text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (!connection.isConnected()) return fail("Automation indisponible : pas de bus de session");
  m_connection = connection;
  if (!m_connection.registerObject(QString::fromLatin1(kObjectPath), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors)) {
    return fail("Automation indisponible : l'objet /Application est d\xE9j\xE0 enregistr\xE9");
  }
  m_bObjectRegistered = true;
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
      QString::fromLatin1(kServiceName), QDBusConnectionInterface::DontQueueService,
      QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
    m_bObjectRegistered = false;
    return fail("Automation indisponible : le nom Yolvane.Application est d\xE9j\xE0 pris");
  }
  m_dwRegister = 1;
  m_pWatcher = new QDBusServiceWatcher(this);
  m_pWatcher->setConnection(m_connection);
  m_pWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(m_pWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &CYVWebInterface::ClientLeft);
  return true;
}

void CYVWebInterface::Release() {
  if (m_dwRegister != 0) m_connection.interface()->unregisterService(QString::fromLatin1(kServiceName));
  m_dwRegister = 0;
  if (m_bObjectRegistered) m_connection.unregisterObject(QString::fromLatin1(kObjectPath));
  m_bObjectRegistered = false;
  delete m_pWatcher;
  m_pWatcher = nullptr;
  m_clients.clear();
  m_closeTimer.stop();
}

// Kept calls --------------------------------------------------------------------------------

bool CYVWebInterface::Busy() const {
  // A modal window's caller may hold items of the base until it closes: a
  // base opened meanwhile would free them under it.
  return !m_bStarted || m_nRunning > 0 || m_app.IsWaiting() || CModalRunner::IsRunning();
}

void CYVWebInterface::StartUpFinished() {
  m_bStarted = true;
  ScheduleHeldCalls();
}

void CYVWebInterface::ClosingBegun() {
  if (m_bClosing) return;
  m_bClosing = true;
  m_closeTimer.stop();
  // Calls already queued to the object are delivered now, so that they get
  // the closing error too instead of no answer.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  while (!m_held.empty()) {
    CHeldCall call = std::move(m_held.front());
    m_held.pop_front();
    m_connection.send(call.message.createErrorReply(QString::fromLatin1(kClosingError),
                                                    QStringLiteral("Yolvane is closing")));
  }
}

void CYVWebInterface::ScheduleHeldCalls() {
  if (m_held.empty() || m_bHeldScheduled) return;
  m_bHeldScheduled = true;
  // Run from the event loop, after the handler that freed the program has
  // returned.
  QMetaObject::invokeMethod(this, &CYVWebInterface::RunHeldCalls, Qt::QueuedConnection);
}

void CYVWebInterface::RunHeldCalls() {
  m_bHeldScheduled = false;
  while (!m_held.empty() && !Busy() && !m_bClosing) {
    CHeldCall call = std::move(m_held.front());
    m_held.pop_front();
    m_connection.send(call.run());
  }
}

template <class R>
R CYVWebInterface::Serve(std::function<R()> body) {
  const bool fromBus = calledFromDBus();
  if (fromBus) NoteClient(message().service());
  if (fromBus && m_bClosing) {
    sendErrorReply(QString::fromLatin1(kClosingError), QStringLiteral("Yolvane is closing"));
    return R();
  }
  auto run = [this, body]() -> R {
    ++m_nRunning;
    struct CDone {
      CYVWebInterface* self;
      ~CDone() {
        --self->m_nRunning;
        self->ScheduleHeldCalls();
      }
    } done{this};
    return body();
  };
  if (fromBus && (Busy() || !m_held.empty())) {
    // Kept in order of arrival: also behind calls kept before it.
    setDelayedReply(true);
    QDBusMessage call = message();
    if constexpr (std::is_void_v<R>) {
      m_held.push_back({call, [call, run] {
                          run();
                          return call.createReply();
                        }});
    } else {
      m_held.push_back({call, [call, run] { return ReplyWith(call, run()); }});
    }
    ScheduleHeldCalls();
    if constexpr (!std::is_void_v<R>) return R();
    else return;
  }
  return run();
}

// Clients -----------------------------------------------------------------------------------

void CYVWebInterface::NoteClient(const QString& client) {
  if (client.isEmpty() || m_pWatcher == nullptr || m_clients.contains(client)) return;
  m_clients.insert(client);
  m_pWatcher->addWatchedService(client);
  m_closeTimer.stop();
  // A client that left before it was watched is seen as gone at once.
  if (!m_connection.interface()->isServiceRegistered(client).value()) ClientLeft(client);
}

void CYVWebInterface::ClientLeft(const QString& client) {
  if (!m_clients.remove(client)) return;
  if (m_pWatcher != nullptr) m_pWatcher->removeWatchedService(client);
  if (m_clients.isEmpty() && !m_app.m_bUserCtrl && !m_bClosing) {
    m_closeTimer.start();
    CheckClose();
  }
}

void CYVWebInterface::CheckClose() {
  if (!m_clients.isEmpty() || m_app.m_bUserCtrl || m_bClosing) {
    m_closeTimer.stop();
    return;
  }
  // The pages a client added are filed first.
  if (m_app.m_workspace.RunningWorkers() != 0 || Busy()) return;
  m_closeTimer.stop();
  m_app.OnAppExit();
}

// The methods -------------------------------------------------------------------------------

bool CYVWebInterface::GetVisible() {
  return Serve<bool>([this] { return DoGetVisible(); });
}

bool CYVWebInterface::SetVisible(bool show) {
  return Serve<bool>([this, show] { return DoSetVisible(show); });
}

bool CYVWebInterface::AddHtmlDoc(const QDBusObjectPath& browser, int item) {
  QString caller = calledFromDBus() ? message().service() : QString();
  QString path = browser.path();
  return Serve<bool>([this, caller, path, item] { return DoAddHtmlDoc(caller, path, item); });
}

bool CYVWebInterface::AddHtmlDocLinks(const QDBusObjectPath& browser, int item) {
  QString caller = calledFromDBus() ? message().service() : QString();
  QString path = browser.path();
  return Serve<bool>([this, caller, path, item] { return DoAddHtmlDocLinks(caller, path, item); });
}

QString CYVWebInterface::GetTopics(int item) {
  return Serve<QString>([this, item] { return QString::fromLatin1(DoGetTopics(item)); });
}

QString CYVWebInterface::GetItemProfile(int item) {
  return Serve<QString>([this, item] { return QString::fromLatin1(DoGetItemProfile(item)); });
}

bool CYVWebInterface::Search(const QDBusObjectPath& browser, const QString& text, const QString& /*words*/) {
  QString caller = calledFromDBus() ? message().service() : QString();
  QString path = browser.path();
  return Serve<bool>([this, caller, path, text] { return DoSearch(caller, path, text); });
}

void CYVWebInterface::OpenBase(const QString& path) {
  Serve<void>([this, path] { DoOpenBase(path); });
}

bool CYVWebInterface::DoGetVisible() {
  try {
    return m_app.m_pMainWnd != nullptr && m_app.m_pMainWnd->isVisible();
  } catch (const std::exception&) {
    return false;
  }
}

bool CYVWebInterface::DoSetVisible(bool show) {
  try {
    CMainFrame* frame = m_app.m_pMainWnd;
    if (show) {
      // Calls are kept until start-up has made the window, so the road that
      // would make one here is never taken.
      if (frame == nullptr) return false;
      if (!frame->isVisible()) frame->show();
      // Shown on a client's request: the user has it now, and the program
      // stays when its clients let it go.
      if (frame->isVisible() && !m_app.m_bUserCtrl) m_app.m_bUserCtrl = true;
      frame->raise();
      frame->activateWindow();
      return true;
    }
    if (frame == nullptr) return true;
    if (frame->isVisible()) frame->hide();
    if (frame->isVisible()) return true;
    if (m_app.m_bUserCtrl) m_app.m_bUserCtrl = false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool CYVWebInterface::DoAddHtmlDoc(const QString& caller, const QString& path, int ident) {
  CYVItem* item = m_app.m_workspace.FindItemByIdent(ident);
  if (item == nullptr) return false;
  // Without a browser there is no status bar to tell.
  if (NoBrowser(path) || caller.isEmpty()) return false;
  CBrowser browser(m_connection, caller, path);
  try {
    auto [hasDocument, isHtml] = browser.GetDocument();
    if (!hasDocument || !isHtml) throw CNotHtml{};
    QString address = browser.Text("GetLocationURL");
    browser.Text("GetTitle");
    HandOver(m_app, {ModelAddress(address)}, item);
  } catch (const CBrowserFailed& failed) {
    if (!failed.timedOut) browser.SetStatusText(CAppStrings::Load(62010));
  } catch (const CNotHtml&) {
    browser.SetStatusText(CAppStrings::Load(62011));
  } catch (const std::exception& error) {
    browser.SetStatusText(ErrorText(error));
  }
  // The band ignores the result: the outcome shows in the base and the
  // status bar.
  return false;
}

bool CYVWebInterface::DoAddHtmlDocLinks(const QString& caller, const QString& path, int ident) {
  CYVItem* item = m_app.m_workspace.FindItemByIdent(ident);
  if (item == nullptr) return false;
  if (NoBrowser(path) || caller.isEmpty()) return false;
  CBrowser browser(m_connection, caller, path);
  try {
    CLinkCollector collector;
    collector.Visited(path);
    collector.Collect(browser, 0);
    // Handed over also when empty, as the batch's end refreshes the views.
    HandOver(m_app, collector.links, item);
  } catch (const CBrowserFailed& failed) {
    if (!failed.timedOut) browser.SetStatusText(CAppStrings::Load(62010));
  } catch (const std::exception& error) {
    browser.SetStatusText(ErrorText(error));
  }
  return false;
}

std::string CYVWebInterface::DoGetTopics(int ident) {
  std::string topics;
  CYVWorkSpace& base = m_app.m_workspace;
  // The son lists are guarded by the base lock in this model, so it is taken
  // around the item's own.
  base.Lock();
  CYVItem* item = base.FindItemByIdent(ident);
  if (item == nullptr) item = base.m_pRoot;
  if (item != nullptr) {
    item->Lock();
    // The band asks for every node of its chooser: one pass, no reallocation.
    std::size_t size = 0;
    for (CYVItem* son : item->m_lstSons) size += son->m_strName.size() + 20;
    topics.reserve(size);
    char number[16];
    for (CYVItem* son : item->m_lstSons) {
      const char* kind = son->m_nType == YVITEM_CATEGORY ? "CAT::" : son->m_nType == YVITEM_QUERY ? "QRY::" : nullptr;
      if (kind == nullptr) continue;
      auto end = std::to_chars(number, number + sizeof number, static_cast<int>(son->m_nIdent)).ptr;
      topics.append(kind, 5).append(son->m_strName).append("::", 2).append(number, end).append("##", 2);
    }
    item->Unlock();
  }
  base.Unlock();
  return topics;
}

std::string CYVWebInterface::DoGetItemProfile(int ident) {
  std::string profile;
  CYVWorkSpace& base = m_app.m_workspace;
  base.Lock();
  if (CYVItem* item = base.FindItemByIdent(ident)) item->BuildProfileString(profile);
  base.Unlock();
  return profile;
}

bool CYVWebInterface::DoSearch(const QString& caller, const QString& path, const QString& text) {
  if (NoBrowser(path) || caller.isEmpty()) return false;
  CBrowser browser(m_connection, caller, path);
  try {
    // Nothing is done to the base: the browser is only told.
    if (text.isEmpty()) {
      browser.SetStatusText(CAppStrings::Load(62012));
      return false;
    }
    // The answer says whether the browser was told.
    return browser.SetStatusText(CAppStrings::Load(62013));
  } catch (const std::exception&) {
    return false;
  }
}

void CYVWebInterface::DoOpenBase(const QString& path) {
  // A file name: the file system's bytes, not Latin-1.
  m_app.LoadBase(QFile::encodeName(path).toStdString());
}

// Yolvane.Instance ---------------------------------------------------------------------------

CInstanceAdaptor::CInstanceAdaptor(CYolvaneApp& app, CYVWebInterface* parent)
    : QDBusAbstractAdaptor(parent), m_app(app) {}

uint CInstanceAdaptor::MainWindow() { return g_hMainWndShared; }

void CInstanceAdaptor::Activate() {
  CMainFrame* frame = m_app.m_pMainWnd;
  if (frame == nullptr) return;
  if (frame->isMinimized()) frame->showNormal();
  frame->raise();
  frame->activateWindow();
}

/// @brief Reaching the program over the session bus, and exporting the page.
#include "browserband/host/CDBusProgramBus.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <atomic>

#include "browserband/yvband/BandLimits.h"

namespace yvband {
namespace {

// Calls the program over D-Bus while the host's event loop keeps running, and lends it a page for
// the length of one call. Calls to the program go through Await, which sends asynchronously and
// lets the waiter run until the reply is in. CallPage exports the page as a tree of
// CBrowserObject, passes the root's path and takes the tree down after the reply. The tree sits in
// m_exported, which UnexportAll empties as a whole, so one page call has to end before the next
// begins.
constexpr const char* kBrowserPathRoot = "/yolvane/browserband/b";
// The bus answers its own questions at once; these bound a daemon that hangs.
constexpr int kDaemonCallTimeoutMs = 5000;
// After the bus said the program started, how often its name is checked.
constexpr int kOwnerPollMs = 50;

QDBusMessage DaemonCall(const char* method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

// Gives successive pages the paths b1, b2 and so on, so a path kept from an earlier call does not
// reach a later page.
std::atomic<unsigned> g_nextBrowser{1};

}  // namespace

CDBusProgramBus::CDBusProgramBus(QDBusConnection connection, IWaiter& waiter, CBrowserObject::StatusSink status)
    : m_connection(std::move(connection)), m_waiter(waiter), m_status(std::move(status)) {}

CDBusProgramBus::~CDBusProgramBus() { UnexportAll(); }

QDBusMessage CDBusProgramBus::Await(QDBusMessage message, int timeoutMs) {
  // A lost connection is reported as an error reply, so callers need to test only the reply's
  // type.
  if (!m_connection.isConnected()) return message.createErrorReply(QDBusError::Disconnected, QString());
  QDBusPendingCall pending = m_connection.asyncCall(message, timeoutMs);
  QDBusPendingCallWatcher watcher(pending);
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [this] { m_waiter.Wake(); });
  // The waiter gets one second more than the call, 6000 ms for a 5000 ms daemon call, so that
  // D-Bus's own timeout error can arrive first. A wait cut short because the browser has gone also
  // ends here as Timeout.
  if (!m_waiter.WaitUntil([&] { return pending.isFinished(); }, timeoutMs + 1000)) {
    return message.createErrorReply(QDBusError::Timeout, QString());
  }
  return pending.reply();
}

QDBusMessage CDBusProgramBus::ProgramCall(std::string_view method) {
  QDBusMessage message = QDBusMessage::createMethodCall(
      QString::fromLatin1(kProgramService), QString::fromLatin1(kProgramPath), QString::fromLatin1(kProgramInterface),
      QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())));
  message.setAutoStartService(false);
  return message;
}

bool CDBusProgramBus::IsRunning() {
  QDBusMessage call = DaemonCall("NameHasOwner");
  call << QString::fromLatin1(kProgramService);
  QDBusMessage reply = Await(call, kDaemonCallTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

bool CDBusProgramBus::IsRegistered() {
  // A running program counts even when the bus has no service entry with which to start it.
  if (IsRunning()) return true;
  QDBusMessage reply = Await(DaemonCall("ListActivatableNames"), kDaemonCallTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toStringList().contains(QString::fromLatin1(kProgramService));
}

bool CDBusProgramBus::StartProgram() {
  // One deadline spans the start and the polling: if the start takes 100 s, about 20 s remain for
  // the name to appear.
  QDeadlineTimer deadline(kProgramCallTimeoutMs);
  QDBusMessage call = DaemonCall("StartServiceByName");
  // The flags must be unsigned, since the bus expects a string and a uint32 here.
  call << QString::fromLatin1(kProgramService) << 0u;
  QDBusMessage reply = Await(call, kProgramCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return false;
  // The bus answers once the program owns its name; the check guards
  // against a program that dropped it again at once.
  while (!IsRunning()) {
    if (m_waiter.Ended() || deadline.hasExpired()) return false;
    // The condition never holds, so this is a 50 ms pause during which the bus is still served.
    m_waiter.WaitUntil([] { return false; }, kOwnerPollMs);
  }
  return true;
}

bool CDBusProgramBus::CallFlag(std::string_view method, bool value) {
  QDBusMessage call = ProgramCall(method);
  call << value;
  QDBusMessage reply = Await(call, kProgramCallTimeoutMs);
  // A failed call, an empty reply and a plain false all come out as false.
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

std::string CDBusProgramBus::CallText(std::string_view method, int item) {
  QDBusMessage call = ProgramCall(method);
  call << item;
  QDBusMessage reply = Await(call, kProgramCallTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::string();
  return reply.arguments().first().toString().toStdString();
}

// Children are exported before their parent is registered, so the parent already has their paths
// when the program can reach it. The third child of the first child of b3 becomes b3/f0/f2. The
// root has depth 0, and frames at depth kMaxFrameDepth are exported without their children.
QDBusObjectPath CDBusProgramBus::Export(const BandFrame& frame, const QString& path, const QString& caller,
                                        std::size_t depth) {
  auto object = std::make_unique<CBrowserObject>(frame, caller, m_status);
  QList<QDBusObjectPath> frames;
  if (depth < kMaxFrameDepth) {
    for (std::size_t i = 0; i < frame.frames.size(); ++i) {
      frames.push_back(Export(frame.frames[i], path + QStringLiteral("/f") + QString::number(i), caller, depth + 1));
    }
  }
  object->SetFrames(frames);
  m_connection.registerObject(path, object.get(), QDBusConnection::ExportAllSlots);
  m_exported.emplace_back(path, std::move(object));
  return QDBusObjectPath(path);
}

void CDBusProgramBus::UnexportAll() {
  for (auto& [path, object] : m_exported) m_connection.unregisterObject(path);
  m_exported.clear();
}

bool CDBusProgramBus::CallPage(std::string_view method, const BandFrame& page, int item) {
  if (!m_connection.isConnected()) return false;
  // Allowed() compares senders with this unique name, so a program restarted under the same
  // well-known name is refused this page.
  const QString caller = m_connection.interface()->serviceOwner(QString::fromLatin1(kProgramService)).value();
  if (caller.isEmpty()) return false;
  const QString path = QString::fromLatin1(kBrowserPathRoot) + QString::number(g_nextBrowser++);
  const QDBusObjectPath browser = Export(page, path, caller, 0);
  QDBusMessage call = ProgramCall(method);
  call << QVariant::fromValue(browser) << item;
  // The program reads the page back during this call: the wait serves it.
  QDBusMessage reply = Await(call, kProgramCallTimeoutMs);
  // Needed after a failed call as well: the exported objects refer to page, which may not outlive
  // this method.
  UnexportAll();
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

}  // namespace yvband

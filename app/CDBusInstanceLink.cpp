/// @brief CDBusInstanceLink: asking the running instance over the bus.
#include "app/CDBusInstanceLink.h"

#include "app/CYVWebInterface.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

// Asks the running instance questions through blocking calls on the session bus. Call prepares
// every message for the same service and object; the methods add arguments and read the reply.
// MainWindow polls until a window exists or the time is up, while OpenBase and Activate make one
// attempt and report whether a proper reply came.
QDBusMessage Call(const char* interface, const char* method) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CYVWebInterface::kServiceName),
                                                     QString::fromLatin1(CYVWebInterface::kObjectPath),
                                                     QString::fromLatin1(interface), QString::fromLatin1(method));
  // The running instance is asked, never one started for the question.
  call.setAutoStartService(false);
  return call;
}

}  // namespace

std::unique_ptr<CInstanceLink> CInstanceLink::Connect() { return std::make_unique<CDBusInstanceLink>(); }

CDBusInstanceLink::CDBusInstanceLink(QDBusConnection connection) : m_connection(std::move(connection)) {}

yv::WindowId CDBusInstanceLink::MainWindow(int waitMs) {
  // With no bus at all no instance can answer, however long one waits.
  if (!m_connection.isConnected()) return 0;
  QDeadlineTimer deadline(waitMs);
  for (;;) {
    // The bus is asked first whether the name has an owner, so no call goes out while there is
    // nobody to take it.
    if (m_connection.interface()->isServiceRegistered(QString::fromLatin1(CYVWebInterface::kServiceName)).value()) {
      QDBusMessage reply = m_connection.call(Call("Yolvane.Instance", "MainWindow"), QDBus::Block, kQuickCallTimeout);
      // An error, a timeout or a window of 0 means not ready yet, and the loop goes round again.
      if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
        auto window = static_cast<yv::WindowId>(reply.arguments().first().toUInt());
        if (window != 0) return window;
      }
    }
    // Tested after the question, so a waitMs of 0 still asks once.
    if (deadline.hasExpired()) return 0;
    // Sleeps no longer than the time left: with 50 ms remaining it waits 50, not 200, and at least
    // 1.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPollMs, std::max<qint64>(deadline.remainingTime(), 1))));
  }
}

bool CDBusInstanceLink::OpenBase(const std::string& path) {
  if (!m_connection.isConnected()) return false;
  QDBusMessage call = Call("Yolvane.Application", "OpenBase");
  // A file name: the file system's bytes.
  call << QFile::decodeName(QByteArray::fromStdString(path));
  QDBusMessage reply = m_connection.call(call, QDBus::Block, kOpenBaseTimeout);
  // A timeout or a refusal arrives as an error message, hence false.
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool CDBusInstanceLink::Activate() {
  if (!m_connection.isConnected()) return false;
  QDBusMessage reply = m_connection.call(Call("Yolvane.Instance", "Activate"), QDBus::Block, kQuickCallTimeout);
  return reply.type() == QDBusMessage::ReplyMessage;
}

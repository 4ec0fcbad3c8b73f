/// @brief A private bus, the test program and the host's pipes for the host tests.
#include "tests/browserband/HostSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <cstring>
#include <stdexcept>

#include "browserband/yvband/ExtensionIdentity.h"

namespace bandtest {

// Runs the real host, a dbus-daemon of its own and a test program as child processes, and carries
// length-prefixed JSON over the host's standard input and output. The parts meet through the
// environment: PrivateBus::Environment() holds the bus's address, and a program or host started
// with it joins that bus. SetProgram writes the table whose path is given to the program, so it
// comes before StartProgram. What the program notes in its record file is read back with Record().
// Waits have time limits, so a silent child delays a test instead of hanging it.
QString HostPath() { return QStringLiteral(YV_BAND_HOST); }
QString ProgramPath() { return QStringLiteral(YV_BAND_PROGRAM); }

// m_dir is declared before m_dirPath, so the folder exists when its path is taken; reordering the
// members would break this.
PrivateBus::PrivateBus() : m_dirPath(m_dir.path()) {
  QFile in(QStringLiteral(YV_BAND_DATA "/bus.conf.in"));
  if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("no bus configuration template");
  QByteArray config = in.readAll();
  config.replace("@DIR@", m_dirPath.toUtf8());
  QFile out(m_dirPath + "/bus.conf");
  out.open(QIODevice::WriteOnly);
  out.write(config);
  out.close();
  // QFile creates no folders, so services/ has to exist before SetProgram can write the activation
  // file.
  QDir(m_dirPath).mkpath("services");

  // With --nofork the daemon stays the very process m_daemon holds, so the destructor can end it;
  // the address printed on standard output is the line read below.
  m_daemon.start("dbus-daemon", {"--config-file=" + m_dirPath + "/bus.conf", "--nofork", "--print-address=1"});
  QDeadlineTimer deadline(10000);
  while (!m_daemon.canReadLine() && !deadline.hasExpired()) m_daemon.waitForReadyRead(100);
  m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  if (m_address.isEmpty()) throw std::runtime_error("the private bus did not start");
}

PrivateBus::~PrivateBus() {
  // The program goes before the bus. Only one started by StartProgram is a child of this object
  // and can be killed here.
  if (m_program.state() != QProcess::NotRunning) {
    m_program.kill();
    m_program.waitForFinished(5000);
  }
  // A program the bus started ends when asked; one that does not, with the bus.
  if (!Send({"--dest=Yolvane.Application", "/Test", "Yolvane.Test.Quit"}).contains("Error")) QThread::msleep(100);
  m_daemon.terminate();
  m_daemon.waitForFinished(5000);
}

QProcessEnvironment PrivateBus::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
  return env;
}

void PrivateBus::SetProgram(const QJsonObject& table, bool activatable) {
  QFile t(m_dirPath + "/table.json");
  t.open(QIODevice::WriteOnly);
  t.write(QJsonDocument(table).toJson());
  t.close();
  const QString service = m_dirPath + "/services/Yolvane.Application.service";
  // Removing the file first lets a call with activatable false undo an earlier one with true.
  QFile::remove(service);
  if (activatable) {
    QFile s(service);
    s.open(QIODevice::WriteOnly);
    s.write(QString("[D-BUS Service]\nName=Yolvane.Application\nExec=%1 --table %2/table.json --record %3\n")
                .arg(ProgramPath(), m_dirPath, RecordPath())
                .toUtf8());
    s.close();
  }
  // Tells the running daemon to read its configuration again, so that it takes up the changed
  // service file.
  Send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ReloadConfig"});
}

void PrivateBus::StartProgram() {
  m_program.setProcessEnvironment(Environment());
  m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_program.start(ProgramPath(), {"--table", m_dirPath + "/table.json", "--record", RecordPath()});
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    // Asks the bus for the name's owner, because a running process may not have claimed its name
    // yet; a call to the name itself could start a second program by activation.
    if (Send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
              "string:Yolvane.Application"})
            .contains("boolean true")) {
      return;
    }
    QThread::msleep(20);
  }
  throw std::runtime_error("the test program did not start");
}

void PrivateBus::StopProgram() {
  Send({"--dest=Yolvane.Application", "/Test", "Yolvane.Test.Quit"});
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    if (Send({"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
              "string:Yolvane.Application"})
            .contains("boolean false")) {
      // Returns at once when the bus started the program, as m_program then runs nothing.
      m_program.waitForFinished(5000);
      return;
    }
    QThread::msleep(20);
  }
}

std::vector<QJsonObject> PrivateBus::Record() const {
  std::vector<QJsonObject> entries;
  QFile file(RecordPath());
  // A program that never ran leaves no file, which reads as no calls.
  if (!file.open(QIODevice::ReadOnly)) return entries;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (!line.isEmpty()) entries.push_back(QJsonDocument::fromJson(line).object());
  }
  return entries;
}

QString PrivateBus::Send(const QStringList& arguments) const {
  QProcess send;
  send.setProcessEnvironment(Environment());
  // --print-reply makes dbus-send wait for the answer, which callers then search for text such as
  // "boolean true".
  send.start("dbus-send", QStringList{"--session", "--print-reply"} + arguments);
  send.waitForFinished(10000);
  return QString::fromUtf8(send.readAllStandardOutput() + send.readAllStandardError());
}

HostProcess::HostProcess(const QProcessEnvironment& environment, const QStringList& arguments) {
  m_process.setProcessEnvironment(environment);
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.start(HostPath(), arguments.isEmpty() ? QStringList{yvband::kChromiumOrigin} : arguments);
  m_process.waitForStarted(10000);
}

HostProcess::~HostProcess() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
}

void HostProcess::SendRaw(const QByteArray& bytes) {
  m_process.write(bytes);
  // write() only queues the bytes; the loop pushes them out, as no event loop runs here to do it.
  while (m_process.bytesToWrite() > 0 && m_process.waitForBytesWritten(10000)) {
  }
}

void HostProcess::Send(const QJsonObject& message) {
  const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
  // The length goes first in the machine's own byte order: a body of 7 bytes makes a frame of 11.
  const std::uint32_t size = static_cast<std::uint32_t>(body.size());
  QByteArray frame(4, '\0');
  std::memcpy(frame.data(), &size, 4);
  SendRaw(frame + body);
}

QJsonObject HostProcess::Read(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (true) {
    if (m_buffer.size() >= 4) {
      std::uint32_t size;
      std::memcpy(&size, m_buffer.constData(), 4);
      // Bytes stay in m_buffer between calls, so a message may come in pieces or several at once.
      // The sum is made in size_t because a 32-bit one would wrap for lengths near the maximum.
      if (static_cast<std::size_t>(m_buffer.size()) >= 4 + std::size_t{size}) {
        const QByteArray body = m_buffer.mid(4, size);
        m_buffer.remove(0, 4 + static_cast<qsizetype>(size));
        m_sizes.push_back(size);
        return QJsonDocument::fromJson(body).object();
      }
    }
    if (deadline.hasExpired()) return {};
    const bool more = m_process.waitForReadyRead(50);
    m_buffer += m_process.readAllStandardOutput();
    // After the host has ended, fewer than 4 bytes can't hold a header, so waiting is pointless; a
    // longer rest goes round again, as it may hold whole messages.
    if (!more && m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0) {
      m_buffer += m_process.readAllStandardOutput();
      if (m_buffer.size() < 4) return {};
    }
  }
}

std::vector<QJsonObject> HostProcess::ReadUntil(const QString& kind, int timeoutMs) {
  std::vector<QJsonObject> messages;
  QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    // Every read gets only the time left, so timeoutMs covers the whole list. On a timeout the
    // list lacks the wanted kind, and callers check its last entry.
    QJsonObject m = Read(static_cast<int>(deadline.remainingTime()));
    if (m.isEmpty()) break;
    messages.push_back(m);
    if (m.value("kind").toString() == kind) break;
  }
  return messages;
}

bool HostProcess::CloseAndWait(int timeoutMs) {
  // End of input is the host's signal to finish; a crash counts as failure, while the exit code is
  // left to the caller.
  m_process.closeWriteChannel();
  return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit;
}

}  // namespace bandtest

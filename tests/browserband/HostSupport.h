/// @brief The host tests' real parts: a private bus, the test program, and
/// the host driven through its pipes as the browser drives it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace bandtest {

/// A dbus-daemon of its own, listening in a temporary folder whose
/// services/ folder may hold the test program's activation file.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();

  const QString& Address() const { return m_address; }
  const QString& Dir() const { return m_dirPath; }
  /// The environment of a client of this bus.
  QProcessEnvironment Environment() const;

  /// Writes the table the test program answers from, and the activation file
  /// that lets the bus start it (when activatable).
  void SetProgram(const QJsonObject& table, bool activatable);
  QString RecordPath() const { return m_dirPath + "/record.jsonl"; }
  /// Starts the test program directly and waits until it owns its name.
  void StartProgram();
  /// Asks the running test program to end and waits until it has.
  void StopProgram();
  /// The test program's record, one object per call.
  std::vector<QJsonObject> Record() const;
  /// dbus-send's answer to a call (its standard error on failure).
  QString Send(const QStringList& arguments) const;

 private:
  QTemporaryDir m_dir;
  QString m_dirPath;
  QProcess m_daemon;
  QProcess m_program;
  QString m_address;
};

/// yvbrowserband started with the extension's origin, on the given
/// environment; messages framed in and out as the browser does.
class HostProcess {
 public:
  explicit HostProcess(const QProcessEnvironment& environment, const QStringList& arguments = {});
  ~HostProcess();

  void Send(const QJsonObject& message);
  void SendRaw(const QByteArray& bytes);
  /// The next message, or an empty object after timeoutMs.
  QJsonObject Read(int timeoutMs = 10000);
  /// Messages up to and including the first of this kind.
  std::vector<QJsonObject> ReadUntil(const QString& kind, int timeoutMs = 10000);
  /// The size of each message read so far.
  const std::vector<std::size_t>& Sizes() const { return m_sizes; }
  /// Closes the host's input; true when it then ends by itself.
  bool CloseAndWait(int timeoutMs = 5000);
  QProcess& Process() { return m_process; }

 private:
  QProcess m_process;
  QByteArray m_buffer;
  std::vector<std::size_t> m_sizes;
};

/// Where the built programs are.
QString HostPath();
QString ProgramPath();

}  // namespace bandtest

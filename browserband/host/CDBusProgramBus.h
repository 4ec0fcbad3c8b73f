/// @brief The program's automation object on the D-Bus session bus.
///
/// Bus name "Yolvane.Application", object /Application, interface
/// "Yolvane.Application". Every call waits in the host's event loop, so the
/// host goes on serving the browser objects the program calls back on; no
/// call lets the bus start the program by itself: that happens only after
/// the band has asked (StartProgram).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <memory>
#include <string>
#include <vector>

#include "browserband/host/CBrowserObject.h"
#include "browserband/host/IWaiter.h"
#include "browserband/yvband/IProgramBus.h"

namespace yvband {

inline constexpr const char* kProgramService = "Yolvane.Application";
inline constexpr const char* kProgramPath = "/Application";
inline constexpr const char* kProgramInterface = "Yolvane.Application";
/// The program holds a call that arrives while it is busy (its start-up with
/// a large base, a server wait, a message box) and runs it when free.
inline constexpr int kProgramCallTimeoutMs = 120000;

class CDBusProgramBus : public IProgramBus {
 public:
  CDBusProgramBus(QDBusConnection connection, IWaiter& waiter, CBrowserObject::StatusSink status);
  ~CDBusProgramBus() override;

  bool IsRegistered() override;
  bool IsRunning() override;
  bool StartProgram() override;
  bool CallFlag(std::string_view method, bool value) override;
  bool CallPage(std::string_view method, const BandFrame& page, int item) override;
  std::string CallText(std::string_view method, int item) override;

 private:
  /// Sends the message and waits for its reply; an error message when the
  /// call failed or the browser has gone meanwhile.
  QDBusMessage Await(QDBusMessage message, int timeoutMs);
  QDBusMessage ProgramCall(std::string_view method);
  QDBusObjectPath Export(const BandFrame& frame, const QString& path, const QString& caller, std::size_t depth);
  void UnexportAll();

  QDBusConnection m_connection;
  IWaiter& m_waiter;
  CBrowserObject::StatusSink m_status;
  std::vector<std::pair<QString, std::unique_ptr<CBrowserObject>>> m_exported;
};

}  // namespace yvband

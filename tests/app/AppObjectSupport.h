/// @brief What the application object's tests share: private folders and
/// settings per test, a memory secret store, recorded boxes, dialogs and
/// opened addresses, the fake plug-ins, and the object itself.
#pragma once

#include "app/CYolvaneApp.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PluginSet.h"
#include "tests/app/fakes/FakePeerSeekControl.h"
#include "tests/support/MemorySecretStore.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;

namespace yvtest {

/// Receives the addresses the desktop is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder();
  ~UrlRecorder() override;
  std::vector<QUrl> urls;

 public slots:
  void Open(const QUrl& url);
};

/// A dialog that a test's runner saw.
struct RunDialog {
  std::string className;  ///< "CDlgLogin", "CDlgOptions", ...
  std::string title;
};

/// A fresh home, settings folder and runtime folder for each test; boxes
/// answered with `boxAnswer`, dialogs through `dialogAnswer` (QDialog::Rejected
/// unless set), addresses recorded. Each test makes its application object
/// with MakeApp.
class AppObjectTest : public AppTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The object (theApp), with the plug-ins of the set already in place.
  CYolvaneApp& MakeApp(std::vector<std::string> arguments = {});
  /// Makes the object and runs its start-up.
  bool Start(std::vector<std::string> arguments = {});
  /// ExitInstance, then the object destroyed; the exit code.
  int Finish();

  /// Empty settings (a new settings folder), the notice hidden.
  void FreshSettings();

  /// A registered user in the settings: identifier, login, password (in the
  /// secret store), "bLoginAtStart"; the notice already hidden.
  void RegisteredUser(std::uint32_t uid = 42, const std::string& password = "secret-pw", bool loginAtStart = true);

  /// A control function of the loaded fake peer plug-in.
  template <class F>
  F Fake(const char* name) {
    return reinterpret_cast<F>(FakeSymbol(name));
  }
  void* FakeSymbol(const char* name);

  /// Waits until the fake's thread has nothing left to do, serving events
  /// meanwhile (it sends to the program's windows).
  bool FakeIdle();

  /// The answer of the fake's entry point, in the script's form
  /// ("status=1 uid=7").
  void Answer(const char* entry, const std::string& keys);

  /// The console's lines, each without its time stamp.
  std::vector<std::string> Console() const;

  std::string Home() const { return m_root + "/home"; }
  std::string Root() const { return m_root; }

  std::unique_ptr<PluginSet> m_plugins;
  std::shared_ptr<MemorySecretStore> m_secrets;
  std::vector<RecordedBox> boxes;
  int boxAnswer = IDOK;
  std::function<int(QDialog&)> dialogAnswer;
  std::vector<RunDialog> dialogs;
  std::unique_ptr<UrlRecorder> m_urls;
  std::unique_ptr<CYolvaneApp> m_app;

 private:
  std::string m_root;
  int m_nSettings = 0;
  std::map<std::string, std::optional<std::string>> m_savedEnv;
};

/// The lines of the log without the prefix of their library, for one library.
std::vector<std::string> Calls(const PluginSet& set, const std::string& library);

}  // namespace yvtest

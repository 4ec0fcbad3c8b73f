/// @brief The application object's test fixture.
#include "tests/app/AppObjectSupport.h"

#include "app/CDlgIntro.h"
#include "app/CDlgLoadBase.h"
#include "app/CDlgLogin.h"
#include "app/CDlgOptions.h"
#include "app/CMainFrame.h"
#include "app/CPeerSeekPlugin.h"
#include "platform/CYVRegistry.h"
#include "platform/Library.h"
#include "platform/SecretStore.h"
#include "views/CWndConsole.h"
#include "widgets/CModalRunner.h"

#include <QDesktopServices>
#include <QListWidget>
#include <QDialog>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace yvtest {

UrlRecorder::UrlRecorder() {
  // Qt calls the handler by this name through the meta-object, so Open must stay a slot taking a
  // QUrl; a rename would still compile.
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, this, "Open");
}

UrlRecorder::~UrlRecorder() {
  for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::Open(const QUrl& url) { urls.push_back(url); }

namespace {

// TearDown puts back the variables listed here and no others, so a variable newly changed in SetUp
// belongs in this list too.
const char* const kPrivateVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                         "XDG_RUNTIME_DIR", "YV_CONFIG_DIR",   "YV_PLUGIN_DIR",  "YVFAKE_LOG",
                                         "YVFAKE_SCRIPT"};

// Tries the known classes in turn; a dialog of any other class is recorded as "QDialog".
std::string Kind(QDialog& dialog) {
  if (dynamic_cast<CDlgLogin*>(&dialog) != nullptr) return "CDlgLogin";
  if (dynamic_cast<CDlgOptions*>(&dialog) != nullptr) return "CDlgOptions";
  if (dynamic_cast<CDlgIntro*>(&dialog) != nullptr) return "CDlgIntro";
  if (dynamic_cast<CDlgLoadBase*>(&dialog) != nullptr) return "CDlgLoadBase";
  return "QDialog";
}

}  // namespace

void AppObjectTest::SetUp() {
  AppTest::SetUp();
  for (const char* name : kPrivateVariables) {
    const char* value = std::getenv(name);
    // An unset variable is kept apart from an empty one, so that TearDown removes it instead of
    // setting it to "".
    m_savedEnv[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  // A writable array, because mkdtemp replaces the X characters in place.
  char root[] = "/tmp/yv-app-object-XXXXXX";
  if (mkdtemp(root) == nullptr) throw std::runtime_error("mkdtemp");
  m_root = root;
  namespace fs = std::filesystem;
  for (const char* dir : {"home", "home/.config", "home/.cache", "home/.local/share", "runtime"})
    fs::create_directories(m_root + "/" + dir);
  fs::permissions(m_root + "/runtime", fs::perms::owner_all);
  setenv("HOME", Home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (Home() + "/.config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (Home() + "/.cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (Home() + "/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (m_root + "/runtime").c_str(), 1);
  m_plugins = std::make_unique<PluginSet>();
  m_secrets = std::make_shared<MemorySecretStore>();
  yv::SetSecretStore(m_secrets);
  // The hook holds this fixture's address, so it must not outlive the test; AppTest::TearDown
  // clears it and the modal runner. boxAnswer is read at each box, so a test may change it between
  // two boxes.
  yv::SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT type) {
    boxes.push_back({text, caption, type});
    return boxAnswer;
  });
  CModalRunner::SetRunner([this](QDialog& dialog) {
    // Recorded before dialogAnswer runs, so the callback already finds its own dialog at the end
    // of the list.
    dialogs.push_back({Kind(dialog), dialog.windowTitle().toStdString()});
    return dialogAnswer ? dialogAnswer(dialog) : static_cast<int>(QDialog::Rejected);
  });
  m_urls = std::make_unique<UrlRecorder>();
  FreshSettings();
}

void AppObjectTest::FreshSettings() {
  // The counter gives each call its own folder: SetUp makes config1, a test's further call
  // config2. Settings written earlier stay behind in the old folder.
  std::string folder = m_root + "/config" + std::to_string(++m_nSettings);
  std::filesystem::create_directories(folder);
  setenv("YV_CONFIG_DIR", folder.c_str(), 1);
  // The notice is shown only when a test asks for it.
  CYVRegistry().SetDWord("", "bHideIntro", 1);
}

void AppObjectTest::TearDown() {
  // The application ends first, while the hooks, the secret store and the plug-ins it may use are
  // still in place. A test that called Finish itself has left m_app null.
  if (m_app) Finish();
  m_urls.reset();
  yv::SetSecretStore(nullptr);
  m_plugins.reset();
  for (const auto& [name, value] : m_savedEnv) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // With an error code, a folder that cannot be removed does not make TearDown throw.
  std::error_code error;
  std::filesystem::remove_all(m_root, error);
  AppTest::TearDown();
}

CYolvaneApp& AppObjectTest::MakeApp(std::vector<std::string> arguments) {
  // Call Finish before making a second object: the assignment builds the new one before destroying
  // the old, whose ExitInstance would not run.
  m_app = std::make_unique<CYolvaneApp>();
  m_app->SetCommandLine(std::move(arguments));
  return *m_app;
}

// When InitInstance answers false the object stays in m_app, and TearDown still finishes it.
bool AppObjectTest::Start(std::vector<std::string> arguments) { return MakeApp(std::move(arguments)).InitInstance(); }

int AppObjectTest::Finish() {
  int code = m_app->ExitInstance();
  m_app.reset();
  return code;
}

// Call it after any FreshSettings, which switches to an empty folder, and before Start if the
// start-up is to find the user.
void AppObjectTest::RegisteredUser(std::uint32_t uid, const std::string& password, bool loginAtStart) {
  CInfosClient user;
  user.m_nUID = uid;
  user.m_strLogin = "ada";
  user.m_strPassword = password;
  user.m_bLoginAtStart = loginAtStart ? 1 : 0;
  user.SaveToRegistry();
}

void* AppObjectTest::FakeSymbol(const char* name) {
  // Null before MakeApp, after Finish or while the peer plug-in is not loaded, so callers test the
  // pointer before using it.
  if (!m_app || m_app->m_pPeerSeek->m_hModule == nullptr) return nullptr;
  return yv::Library::Symbol(m_app->m_pPeerSeek->m_hModule, name);
}

bool AppObjectTest::FakeIdle() {
  auto idle = Fake<yvfake_WaitIdle_t>("yvfake_WaitIdle");
  // Asks repeatedly from the event loop instead of blocking once, since the fake's thread may be
  // waiting for a window of this thread to answer. False after PumpUntil's 10 seconds.
  return idle != nullptr && PumpUntil([idle] { return idle(10); });
}

void AppObjectTest::Answer(const char* entry, const std::string& keys) {
  auto script = Fake<yvfake_Script_t>("yvfake_Script");
  // A failed assertion leaves only this function; the calling test runs on unless it checks for
  // the failure.
  ASSERT_NE(script, nullptr);
  ASSERT_TRUE(script((std::string(entry) + " " + keys).c_str()));
}

std::vector<std::string> AppObjectTest::Console() const {
  std::vector<std::string> lines;
  if (!m_app || m_app->m_pMainWnd == nullptr) return lines;
  QListWidget* console = m_app->m_pMainWnd->GetConsole()->GetListBox();
  // Each line after its time stamp "[hh:mm] ".
  constexpr std::size_t kStamp = 8;
  for (int i = 0; i < console->count(); ++i) {
    // Latin-1 gives one byte per character, so expected texts with accents must be Latin-1 too,
    // not UTF-8.
    const std::string line = console->item(i)->text().toLatin1().toStdString();
    // "[12:05] Ready" becomes "Ready"; a line shorter than the eight characters is kept whole.
    lines.push_back(line.size() >= kStamp ? line.substr(kStamp) : line);
  }
  return lines;
}

std::vector<std::string> Calls(const PluginSet& set, const std::string& library) {
  std::vector<std::string> calls;
  // The extra one is the space after the library's name.
  for (const std::string& line : set.Log(library + " ")) calls.push_back(line.substr(library.size() + 1));
  return calls;
}

}  // namespace yvtest

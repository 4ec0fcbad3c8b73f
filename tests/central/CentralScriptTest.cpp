/// @brief tools/central.sh for two users of one machine, in a network namespace of the test's own: which server it takes for the user's own, and what it starts.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/NetworkNamespace.h"
#include "tests/net/ServerProcess.h"

namespace {

using nettest::ServerProcess;
using nettest::TempFolder;

/// The other user of the machine: a uid no account has.
constexpr uid_t kOtherUid = 64123;
constexpr const char* kFirstPort = "127.0.0.1:5466:tcp";

struct User {
  std::string home;
  uid_t uid;
  std::string data() const { return home + "/.local/share/yolvane"; }
  std::string settings() const { return home + "/.config/Kestrova/Yolvane/user.reg"; }
};

struct Outcome {
  int code = -1;
  std::string said;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A folder of the user's home (or, with contents, a file), made as root
/// and handed to the user with the folders above it up to its home.
void makeOwned(const User& user, const std::string& path, const std::string* contents = nullptr) {
  const std::filesystem::path made(path);
  std::filesystem::create_directories(contents != nullptr ? made.parent_path() : made);
  if (contents != nullptr) std::ofstream(path, std::ios::binary) << *contents;
  for (std::filesystem::path p = made; p.string().size() >= user.home.size(); p = p.parent_path()) {
    if (::chown(p.c_str(), user.uid, user.uid) != 0) break;
  }
}

class CentralScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to become it";
    if (!m_network.ok()) GTEST_SKIP() << "no network namespace: " << m_network.reason();
    // The servers the script leaves running become this process's children
    // once the script has ended, so that they can be ended and waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_prefix = m_folder.path("prefix");
    std::filesystem::create_directories(m_prefix + "/bin");
    Install();
    m_first = {m_folder.path("home-0"), 0};
    m_other = {m_folder.path("home-" + std::to_string(kOtherUid)), kOtherUid};
    makeOwned(m_first, m_first.home);
    makeOwned(m_other, m_other.home);
  }

  void TearDown() override {
    // Stop takes each out of the set: walk a copy.
    for (pid_t pid : std::set<pid_t>(m_servers)) Stop(pid);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  /// Installs yvcentral under the prefix as cmake --install does: a new
  /// file renamed over the old one, which a running server keeps.
  void Install() {
    const std::string target = m_prefix + "/bin/yvcentral";
    std::filesystem::copy_file(YV_CENTRAL, target + ".new", std::filesystem::copy_options::overwrite_existing);
    ::chmod((target + ".new").c_str(), 0755);
    std::filesystem::rename(target + ".new", target);
  }

  /// tools/central.sh run by the user, in an environment of its home only.
  Outcome Run(const User& user) {
    std::vector<std::string> argv;
    if (user.uid != ::geteuid()) {
      argv = {ServerProcess::find("setpriv"), "--reuid=" + std::to_string(user.uid),
              "--regid=" + std::to_string(user.uid), "--clear-groups", "--"};
    }
    argv.insert(argv.end(),
                {ServerProcess::find("env"), "-i", "HOME=" + user.home, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) argv.push_back(std::string(name) + "=" + value);
    argv.insert(argv.end(), {"bash", std::string(YV_SOURCE_DIR) + "/tools/central.sh", m_prefix});
    const std::string log = m_folder.path("run-" + std::to_string(++m_runs) + ".log");
    Outcome outcome;
    {
      ServerProcess script(argv, log);
      outcome.code = script.wait(120);
    }
    outcome.said = readFile(log);
    if (const pid_t pid = ServerOf(user); pid > 0) m_servers.insert(pid);
    return outcome;
  }

  /// The pid the user's state file names; 0 without one.
  static pid_t ServerOf(const User& user) {
    return static_cast<pid_t>(std::atol(readFile(user.data() + "/central.pid").c_str()));
  }
  /// The address the state file names.
  static std::string RecordedAddress(const User& user) {
    const std::string text = readFile(user.data() + "/central.pid");
    const std::size_t blank = text.find(' ');
    return blank == std::string::npos ? "" : text.substr(blank + 1, text.find('\n') - blank - 1);
  }
  /// "P2P" "MainP2PNode" in the user's settings; empty without it.
  static std::string Setting(const User& user) {
    const std::string text = readFile(user.settings());
    const std::string key = "\"MainP2PNode\"=sz:\"";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size();
    return text.substr(start, text.find('"', start) - start);
  }
  static void WriteSetting(const User& user, const std::string& address) {
    const std::string text = "YVREG 1\n[P2P]\n\"MainP2PNode\"=sz:\"" + address + "\"\n";
    makeOwned(user, user.settings(), &text);
  }

  /// Ends a server the script left and waits for it.
  void Stop(pid_t pid) {
    if (m_servers.erase(pid) == 0) return;
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  nettest::PrivateNetwork m_network;
  TempFolder m_folder;
  std::string m_prefix;
  User m_first;
  User m_other;
  std::set<pid_t> m_servers;
  int m_runs = 0;
};

/// Once the user's own server has ended, another user's may listen at the
/// address the settings still name: the program would hand it the user's
/// login and password. The script takes the address only while the
/// recorded server, running as this user, listens there itself, also when
/// the recorded pid has since gone to the other user's server.
TEST_F(CentralScript, AnotherUsersServerAtTheRecordedAddressIsNotTakenForTheUsersOwn) {
  Outcome run = Run(m_first);
  ASSERT_EQ(run.code, 0) << run.said;
  ASSERT_EQ(Setting(m_first), kFirstPort) << run.said;
  const pid_t ended = ServerOf(m_first);
  // Found again while it runs.
  run = Run(m_first);
  EXPECT_EQ(run.code, 0) << run.said;
  EXPECT_EQ(ServerOf(m_first), ended);
  Stop(ended);

  run = Run(m_other);
  ASSERT_EQ(run.code, 0) << run.said;
  ASSERT_EQ(Setting(m_other), kFirstPort) << run.said;
  const pid_t others = ServerOf(m_other);
  struct stat owner {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(others)).c_str(), &owner), 0);
  ASSERT_EQ(owner.st_uid, kOtherUid);

  struct Case {
    const char* name;
    /// What the user's state file names before the run: the server that
    /// ended, or the pid the other user's server now has.
    bool recordsTheOthersPid;
  };
  for (const Case& c : {Case{"the user's server ended", false}, Case{"its pid is now the other's server", true}}) {
    SCOPED_TRACE(c.name);
    if (c.recordsTheOthersPid) {
      std::ofstream(m_first.data() + "/central.pid") << others << " " << kFirstPort << "\n";
      WriteSetting(m_first, kFirstPort);
    }
    run = Run(m_first);
    EXPECT_EQ(run.code, 0) << run.said;
    const pid_t own = ServerOf(m_first);
    EXPECT_NE(own, others);
    EXPECT_NE(RecordedAddress(m_first), kFirstPort);
    EXPECT_EQ(Setting(m_first), RecordedAddress(m_first)) << run.said;
    EXPECT_NE(run.said.find("Central server: " + RecordedAddress(m_first) + " (this user's own yvcentral"),
              std::string::npos)
        << run.said;
    if (own != others) Stop(own);
  }
  // The other user's server and settings are as they were.
  EXPECT_EQ(::kill(others, 0), 0);
  EXPECT_EQ(Setting(m_other), kFirstPort);
}

/// A reinstall replaces the file under the running server: the script
/// finds it again rather than starting a second one on the same registry.
TEST_F(CentralScript, AServerLeftRunningByAReinstallIsFoundAgain) {
  Outcome run = Run(m_first);
  ASSERT_EQ(run.code, 0) << run.said;
  const std::string recorded = readFile(m_first.data() + "/central.pid");
  Install();
  run = Run(m_first);
  EXPECT_EQ(run.code, 0) << run.said;
  EXPECT_EQ(readFile(m_first.data() + "/central.pid"), recorded);
  EXPECT_NE(run.said.find("runs the file installed before the last install"), std::string::npos) << run.said;
  EXPECT_EQ(Setting(m_first), kFirstPort);
}

/// A second user joins the first one's server by naming it in its own
/// settings: the script then starts nothing for it.
TEST_F(CentralScript, ASecondUserWhoseSettingsNameTheFirstUsersServerStartsNone) {
  Outcome run = Run(m_first);
  ASSERT_EQ(run.code, 0) << run.said;
  WriteSetting(m_other, kFirstPort);
  run = Run(m_other);
  EXPECT_EQ(run.code, 0) << run.said;
  EXPECT_NE(run.said.find("Central server: 127.0.0.1:5466:tcp (named by the settings, and it answers)."),
            std::string::npos)
      << run.said;
  EXPECT_FALSE(std::filesystem::exists(m_other.data() + "/central.pid"));
  EXPECT_EQ(Setting(m_other), kFirstPort);
}

}  // namespace

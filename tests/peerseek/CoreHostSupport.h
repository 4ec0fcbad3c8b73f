/// @brief The core host (peer_core_host) as a process of a test: its commands written to its standard input, its lines
/// read from its log.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/net/NetworkNamespace.h"
#include "tests/net/ServerProcess.h"

namespace peertest {

class CoreHost {
 public:
  /// Started with the arguments, its output to <name>.log in the folder;
  /// in the named network namespace with its local address fixed, when
  /// they are given.
  CoreHost(nettest::TempFolder& folder, const std::string& name, const std::vector<std::string>& arguments,
           const std::string& netns = "", const std::string& localIp = "")
      : m_folder(folder), m_log(name + ".log") {
    // A host that ended early must not end the test with its pipe.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv{YV_PEER_CORE_HOST};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) return;
    std::unique_ptr<nettest::NamespacePair::Inside> inside;
    if (!netns.empty()) inside = std::make_unique<nettest::NamespacePair::Inside>(netns);
    // The child takes the environment as it is at the spawn.
    if (!localIp.empty()) setenv("YV_LOCAL_IP", localIp.c_str(), 1);
    m_process = std::make_unique<nettest::ServerProcess>(argv, folder.path(m_log), input[0]);
    if (!localIp.empty()) unsetenv("YV_LOCAL_IP");
    ::close(input[0]);
    m_input = input[1];
  }
  ~CoreHost() { stop(); }
  CoreHost(const CoreHost&) = delete;
  CoreHost& operator=(const CoreHost&) = delete;

  void command(const std::string& line) {
    const std::string text = line + "\n";
    if (m_input >= 0 && ::write(m_input, text.data(), text.size()) < 0) closeInput();
  }

  std::string log() const { return m_folder.read(m_log); }
  /// How often the whole line is in the log.
  int count(const std::string& line) const {
    const std::string all = "\n" + log();
    const std::string needle = "\n" + line + "\n";
    int n = 0;
    for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
    return n;
  }
  /// True once the line is in the log n times, within the seconds.
  bool waitFor(const std::string& line, int n = 1, int seconds = 20) const {
    for (int i = 0; i < seconds * 50; ++i) {
      if (count(line) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// Asks the host to end as the plug-in's unload does and waits for it:
  /// its exit status (the sanitizers' leak check included), -1 when it did
  /// not end within the seconds.
  int quit(int seconds = 20) {
    command("quit");
    closeInput();
    return m_process != nullptr ? m_process->wait(seconds) : -1;
  }

  void stop() {
    closeInput();
    if (m_process != nullptr) m_process->stop();
  }
  /// Sends the signal to the host (SIGSTOP: a node that stops reading);
  /// false when it is not running.
  bool signal(int number) { return m_process != nullptr && m_process->signal(number); }

 private:
  void closeInput() {
    if (m_input >= 0) ::close(m_input);
    m_input = -1;
  }

  nettest::TempFolder& m_folder;
  const std::string m_log;
  std::unique_ptr<nettest::ServerProcess> m_process;
  int m_input = -1;
};

/// The arguments of a host of the user: the plug-in, the base file, the
/// server, the password "secret-<login>", the community "lab" and the
/// e-mail "<login>@example.org", then the others given.
inline std::vector<std::string> userArguments(const std::string& login, const std::string& base,
                                              const std::string& server,
                                              const std::vector<std::string>& others = {}) {
  std::vector<std::string> arguments{std::string("plugin=") + YV_PEERSEEK, "base=" + base, "server=" + server,
                                     "login=" + login, "password=secret-" + login, "community=lab",
                                     "email=" + login + "@example.org"};
  arguments.insert(arguments.end(), others.begin(), others.end());
  return arguments;
}

/// Waits for the host to be ready, connects it and waits for its
/// registration under the uid; null, with the failure added, when that
/// does not come.
inline std::unique_ptr<CoreHost> connected(std::unique_ptr<CoreHost> host, int uid) {
  EXPECT_TRUE(host->waitFor("ready")) << host->log();
  host->command("connect");
  if (!host->waitFor("status 1 uid " + std::to_string(uid))) {
    ADD_FAILURE() << host->log();
    return nullptr;
  }
  return host;
}

}  // namespace peertest

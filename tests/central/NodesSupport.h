/// @brief Helpers of the multi-node tests: nodes and the stand-in server as processes, their logs, and a star of namespaces.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/NetworkNamespace.h"
#include "tests/net/ServerProcess.h"

namespace nodetest {

using nettest::ServerProcess;
using nettest::TempFolder;

/// One process of a test: a node host or the server, its output in a log
/// of the test's folder.
class Process {
 public:
  /// Started in the namespace given (else in the caller's), with the local
  /// address fixed when one is given.
  Process(TempFolder& folder, const std::string& name, const std::vector<std::string>& argv,
          const std::string& netns = "", const std::string& localIp = "")
      : m_folder(folder), m_log(name + ".log") {
    std::unique_ptr<nettest::NamespacePair::Inside> inside;
    if (!netns.empty()) inside = std::make_unique<nettest::NamespacePair::Inside>(netns);
    // The child takes the environment as it is at the spawn; the test's
    // own threads never read this setting.
    if (!localIp.empty()) setenv("YV_LOCAL_IP", localIp.c_str(), 1);
    m_process = std::make_unique<ServerProcess>(argv, folder.path(m_log));
    if (!localIp.empty()) unsetenv("YV_LOCAL_IP");
  }

  std::string log() const { return m_folder.read(m_log); }
  int count(const std::string& text) const {
    const std::string all = log();
    int n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
  }
  /// True once the log holds the text n times, within the seconds.
  bool waitFor(const std::string& text, int n = 1, int seconds = 20) const {
    for (int i = 0; i < seconds * 50; ++i) {
      if (count(text) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  /// The last "status" line, without its word.
  std::string status() const {
    const std::string all = log();
    const std::size_t at = all.rfind("status");
    if (at == std::string::npos) return "";
    return all.substr(at + 6, all.find('\n', at) - at - 6) + " ";
  }
  /// True once the last status line holds every text, within 20 s.
  bool waitStatus(const std::vector<std::string>& texts) const {
    for (int i = 0; i < 1000; ++i) {
      const std::string now = status();
      bool all = true;
      for (const std::string& t : texts) all = all && now.find(" " + t + " ") != std::string::npos;
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  /// True once the last status line names every login, with or without a
  /// pipe of its own, within 20 s.
  bool waitKnows(const std::vector<std::string>& logins) const {
    for (int i = 0; i < 1000; ++i) {
      const std::string now = status();
      bool all = true;
      for (const std::string& l : logins) {
        all = all && (now.find(" " + l + " ") != std::string::npos || now.find(" " + l + "* ") != std::string::npos);
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void stop() { m_process->stop(); }
  pid_t pid() const { return m_process->pid(); }
  /// Asks the process to end; its exit status once it has, else -1.
  int end(int seconds = 20) {
    m_process->signal(SIGTERM);
    return m_process->wait(seconds);
  }
  bool signal(int number) { return m_process->signal(number); }

 private:
  TempFolder& m_folder;
  const std::string m_log;
  std::unique_ptr<ServerProcess> m_process;
};

inline std::vector<std::string> central(const std::string& listen) { return {YV_CENTRAL, "--listen", listen}; }

inline std::vector<std::string> host(const std::string& login, const std::string& server = "") {
  std::vector<std::string> argv{YV_NODE_HOST, "--login", login};
  if (!server.empty()) {
    argv.push_back("--server");
    argv.push_back(server);
  }
  return argv;
}

/// Three namespaces: the server's joined by one cable to a local network
/// and by another to a far one, with no forwarding between the two:
///   server 10.78.1.1/24 (to lan), 10.78.2.1/24 (to far)
///   lan    10.78.1.2/24
///   far    10.78.2.2/24, a route to 10.78.1.1 through 10.78.2.1
/// The far network reaches the server, not the local one. Removed on
/// destruction; those a crashed run left behind go with the next pair or
/// star made.
class NamespaceStar {
 public:
  NamespaceStar() {
    const std::string id = "yv" + std::to_string(::getpid());
    m_names = {id + "s", id + "l", id + "f"};
    m_ip = ServerProcess::find("ip");
    if (m_ip.empty()) {
      m_reason = "the ip program (iproute2) is not installed";
      return;
    }
    const std::string& s = m_names[0];
    const std::string& l = m_names[1];
    const std::string& f = m_names[2];
    const std::vector<std::vector<std::string>> steps = {
        {"netns", "add", s},
        {"netns", "add", l},
        {"netns", "add", f},
        {"link", "add", s + "l", "type", "veth", "peer", "name", l + "s"},
        {"link", "add", s + "f", "type", "veth", "peer", "name", f + "s"},
        {"link", "set", s + "l", "netns", s},
        {"link", "set", s + "f", "netns", s},
        {"link", "set", l + "s", "netns", l},
        {"link", "set", f + "s", "netns", f},
        {"-n", s, "addr", "add", "10.78.1.1/24", "dev", s + "l"},
        {"-n", s, "addr", "add", "10.78.2.1/24", "dev", s + "f"},
        {"-n", l, "addr", "add", "10.78.1.2/24", "dev", l + "s"},
        {"-n", f, "addr", "add", "10.78.2.2/24", "dev", f + "s"},
        {"-n", s, "link", "set", s + "l", "up"},
        {"-n", s, "link", "set", s + "f", "up"},
        {"-n", l, "link", "set", l + "s", "up"},
        {"-n", f, "link", "set", f + "s", "up"},
        {"-n", s, "link", "set", "lo", "up"},
        {"-n", l, "link", "set", "lo", "up"},
        {"-n", f, "link", "set", "lo", "up"},
        {"-n", f, "route", "add", "10.78.1.1/32", "via", "10.78.2.1"},
    };
    for (const auto& step : steps) {
      std::vector<std::string> argv{m_ip};
      argv.insert(argv.end(), step.begin(), step.end());
      if (!nettest::runQuietly(argv)) {
        m_reason = "ip " + step[0] + " " + step[1] + " " + step[2] + " failed";
        return;
      }
    }
  }
  ~NamespaceStar() {
    for (const std::string& name : m_names) {
      if (!m_ip.empty()) nettest::runQuietly({m_ip, "netns", "del", name});
    }
  }
  NamespaceStar(const NamespaceStar&) = delete;
  NamespaceStar& operator=(const NamespaceStar&) = delete;

  bool ok() const { return m_reason.empty(); }
  const std::string& reason() const { return m_reason; }
  const std::string& server() const { return m_names[0]; }
  const std::string& lan() const { return m_names[1]; }
  const std::string& far() const { return m_names[2]; }

 private:
  std::string m_ip;
  std::vector<std::string> m_names;
  std::string m_reason;
};

}  // namespace nodetest

#define PRIVATE_NETWORK()                \
  nettest::PrivateNetwork network;       \
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason()

/// @brief Network namespaces that a test makes for itself: a private loopback, or two hosts joined by a cable.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/net/ServerProcess.h"

namespace nettest {

/// Runs a program from an argument vector, its output to /dev/null; true
/// when it exits with 0.
inline bool runQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args = ServerProcess::argumentsOf(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Puts the calling thread into a network namespace of its own with only
/// its loopback interface, up; threads it starts from then on share it.
/// Sockets made there can bind fixed ports (the UDP range from 5467)
/// without meeting any other test. The thread goes back on destruction.
class PrivateNetwork {
 public:
  PrivateNetwork() {
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0) {
      m_reason = std::string("no namespace of the thread: ") + std::strerror(errno);
      return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
      m_reason = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return;
    }
    m_entered = true;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0 ||
        (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) != 0)) {
      m_reason = std::string("loopback not brought up: ") + std::strerror(errno);
    }
    if (fd >= 0) ::close(fd);
  }
  ~PrivateNetwork() {
    if (m_entered) ::setns(m_previous, CLONE_NEWNET);
    if (m_previous >= 0) ::close(m_previous);
  }
  PrivateNetwork(const PrivateNetwork&) = delete;
  PrivateNetwork& operator=(const PrivateNetwork&) = delete;

  bool ok() const { return m_reason.empty(); }
  /// Why the namespace could not be made, for the skip message.
  const std::string& reason() const { return m_reason; }

 private:
  int m_previous = -1;
  bool m_entered = false;
  std::string m_reason;
};

/// Two named namespaces joined by a virtual cable: 10.77.0.1/24 in the
/// first, 10.77.0.2/24 in the second, both up, and a route for the
/// broadcast address in the first (without it a broadcast fails with
/// "network unreachable"). Removed on destruction, and those a crashed run
/// left behind are removed first. Nothing here reaches the machine's own
/// network.
class NamespacePair {
 public:
  NamespacePair() {
    removeStale();
    const std::string id = "yv" + std::to_string(::getpid());
    m_names = {id + "a", id + "b"};
    m_ip = ServerProcess::find("ip");
    if (m_ip.empty()) {
      m_reason = "the ip program (iproute2) is not installed";
      return;
    }
    const std::string& a = m_names[0];
    const std::string& b = m_names[1];
    const std::vector<std::vector<std::string>> steps = {
        {"netns", "add", a},
        {"netns", "add", b},
        {"link", "add", a, "type", "veth", "peer", "name", b},
        {"link", "set", a, "netns", a},
        {"link", "set", b, "netns", b},
        {"-n", a, "addr", "add", "10.77.0.1/24", "dev", a},
        {"-n", b, "addr", "add", "10.77.0.2/24", "dev", b},
        {"-n", a, "link", "set", a, "up"},
        {"-n", b, "link", "set", b, "up"},
        {"-n", a, "link", "set", "lo", "up"},
        {"-n", b, "link", "set", "lo", "up"},
        {"-n", a, "route", "add", "255.255.255.255/32", "dev", a},
    };
    for (const auto& step : steps) {
      std::vector<std::string> argv{m_ip};
      argv.insert(argv.end(), step.begin(), step.end());
      if (!runQuietly(argv)) {
        m_reason = "ip " + step[0] + " " + step[1] + " " + step[2] + " failed";
        return;
      }
    }
  }
  ~NamespacePair() {
    for (const std::string& name : m_names) remove(name);
  }
  NamespacePair(const NamespacePair&) = delete;
  NamespacePair& operator=(const NamespacePair&) = delete;

  bool ok() const { return m_reason.empty(); }
  const std::string& reason() const { return m_reason; }
  const std::string& name(int i) const { return m_names[static_cast<std::size_t>(i)]; }

  /// The calling thread inside one of the two namespaces for its scope.
  class Inside {
   public:
    explicit Inside(const std::string& name) {
      m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
      m_entered = m_previous >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
      if (target >= 0) ::close(target);
    }
    ~Inside() {
      if (m_entered) ::setns(m_previous, CLONE_NEWNET);
      if (m_previous >= 0) ::close(m_previous);
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    bool ok() const { return m_entered; }

   private:
    int m_previous = -1;
    bool m_entered = false;
  };

 private:
  void remove(const std::string& name) {
    if (!m_ip.empty()) runQuietly({m_ip, "netns", "del", name});
  }

  /// Namespaces of earlier runs whose process is gone.
  void removeStale() {
    const std::string ip = ServerProcess::find("ip");
    DIR* folder = ::opendir("/var/run/netns");
    if (ip.empty() || folder == nullptr) {
      if (folder != nullptr) ::closedir(folder);
      return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.size() < 4 || name.compare(0, 2, "yv") != 0) continue;
      const std::string digits = name.substr(2, name.size() - 3);
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t owner = static_cast<pid_t>(std::stol(digits));
      if (::kill(owner, 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : stale) runQuietly({ip, "netns", "del", name});
  }

  std::string m_ip;
  std::vector<std::string> m_names;
  std::string m_reason;
};

}  // namespace nettest

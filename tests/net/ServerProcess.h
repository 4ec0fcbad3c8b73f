/// @brief Runs an installed program for a test, from an argument vector, in its own process group.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/LoopbackPeer.h"
#include "tests/support/GroupLeader.h"

extern char** environ;

namespace nettest {

/// A folder of its own for a test's configuration files and logs, removed
/// with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yv-net-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    // The servers may drop their privileges before writing their logs.
    if (!m_path.empty()) chmod(m_path.c_str(), 0777);
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return m_path + "/" + name; }
  std::string write(const std::string& name, const std::string& contents) const {
    std::ofstream(path(name), std::ios::binary) << contents;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::string m_path;
};

/// A program started with posix_spawn (no shell), its output to a log
/// file, in a process group of its own so that the helpers it forks stop
/// with it; the group is signalled only while the program is not reaped
/// (yvtest::GroupLeader). The destructor stops it.
class ServerProcess {
 public:
  /// The path of an installed program, searched in the system folders and
  /// PATH; empty when it is not installed.
  static std::string find(const std::string& name) {
    // The system's folders first: the programs come from Debian packages.
    std::string folders = "/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/sbin:/usr/local/bin:";
    if (std::getenv("PATH") != nullptr) folders += std::getenv("PATH");
    std::istringstream in(folders);
    for (std::string folder; std::getline(in, folder, ':');) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
  }

  /// The argument vector of posix_spawn, pointing into argv.
  static std::vector<char*> argumentsOf(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
  }

  /// Standard input is /dev/null, or the descriptor given.
  ServerProcess(const std::vector<std::string>& argv, const std::string& log, int input = -1) {
    std::vector<char*> args = argumentsOf(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
      posix_spawn_file_actions_adddup2(&actions, input, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) pid = -1;
    m_program.Take(pid);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return m_program.Held(); }
  /// The program's process id (a program that execs another keeps it).
  pid_t pid() const { return m_program.Pid(); }

  /// Sends the signal to the program itself while it runs; true when it was sent.
  bool signal(int number) { return m_program.Signal(number); }

  /// True once a connection to the port succeeds; false when the program
  /// ends first or the port stays closed for 10 s.
  bool waitListening(std::uint16_t port) {
    for (int i = 0; i < 500 && m_program.Running(); ++i) {
      const int fd = connectLoopback(port);
      if (fd >= 0) {
        ::close(fd);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// The exit status once the program ends within the seconds, else -1.
  int wait(int seconds) { return m_program.WaitEnded(std::chrono::seconds(seconds)) ? m_program.Status() : -1; }

  /// Asks the whole group to end, then forces it.
  void stop() {
    if (!m_program.Held()) return;
    if (m_program.Running()) {
      m_program.SignalGroup(SIGTERM);
      if (wait(5) < 0) m_program.SignalGroup(SIGKILL);
    }
    // Helpers forked by the program end with their group: 3 s for them.
    m_program.EndGroup(std::chrono::seconds(3));
  }

 private:
  yvtest::GroupLeader m_program;
};

}  // namespace nettest

/// @brief GroupLeader: a child leading a process group of its own, reaped only after the last signal to its group.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace yvtest {

/// A child of this process that leads a process group of its own, as the
/// tests start the programs they stop with whatever those left behind.
///
/// A group's number is its leader's pid. Once the leader is reaped and the
/// group's last member has gone, the kernel may give the number to any new
/// process, another test's X server among them, which then leads a group of
/// that number: a signal sent to the group after the reaping may end it. So
/// the leader's end is only looked at (its status kept, the child left a
/// zombie, which holds the number) and it is reaped last: by EndGroup(),
/// after the last signal to the group, or by Release(), which sends none.
class GroupLeader {
 public:
  GroupLeader() = default;
  /// Takes the child (a pid from fork or posix_spawn, in a group it leads);
  /// a pid of 0 or less is no child.
  explicit GroupLeader(pid_t pid) : m_pid(pid > 0 ? pid : -1) {}
  /// A child still held is ended with its group.
  ~GroupLeader() { EndGroup(std::chrono::milliseconds(0)); }
  GroupLeader(const GroupLeader&) = delete;
  GroupLeader& operator=(const GroupLeader&) = delete;

  /// Takes another child; one still held is ended with its group first.
  void Take(pid_t pid) {
    EndGroup(std::chrono::milliseconds(0));
    m_pid = pid > 0 ? pid : -1;
    m_status = -1;
  }

  /// True while a child is held (running, or ended and not reaped yet).
  bool Held() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }

  /// True while the child runs; once it has ended, Status() says how.
  bool Running() {
    if (m_pid <= 0 || m_ended) return false;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) return true;
      // Reaped by someone else: its number may be anyone's already.
      m_ended = true;
      m_lost = true;
      return false;
    }
    if (info.si_pid != m_pid) return true;
    m_ended = true;
    m_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return false;
  }
  /// The exit status, or 128 + the signal that ended the child; -1 while it
  /// runs or when there is none.
  int Status() const { return m_status; }

  /// Waits for the child's end within the time; true once it has ended.
  bool WaitEnded(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  /// The signal to the child itself, while it runs.
  bool Signal(int number) { return Running() && ::kill(m_pid, number) == 0; }
  /// The signal to the whole group: the child is not reaped yet, so the
  /// group is still the one it leads.
  bool SignalGroup(int number) { return m_pid > 0 && !m_lost && ::kill(-m_pid, number) == 0; }

  /// True while a process of the group other than its leader has not ended.
  bool OthersInGroup() const {
    if (m_pid <= 0) return false;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      if (pid <= 0 || pid == m_pid) continue;
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (name) state ppid pgrp ...: the name may hold spaces, the last ')' ends it.
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      long parent = 0, group = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3) continue;
      if (group == m_pid && state != 'Z' && state != 'X') {
        found = true;
        break;
      }
    }
    ::closedir(proc);
    return found;
  }

  /// Reaps the child without a signal to its group, for a command that may
  /// leave a server of its own running on purpose; a child that still runs
  /// is killed first. The child's status.
  int Release() {
    if (m_pid <= 0) return m_status;
    if (Running()) {
      ::kill(m_pid, SIGKILL);
      WaitEnded(std::chrono::seconds(10));
    }
    return Reap();
  }

  /// Once the child has ended: what it left in its group gets the grace to
  /// end by itself, then SIGKILL; the child is reaped last. A child that
  /// still runs is killed with its group first. The child's status.
  int EndGroup(std::chrono::milliseconds grace) {
    if (m_pid <= 0) return m_status;
    if (Running()) {
      SignalGroup(SIGKILL);
      WaitEnded(std::chrono::seconds(10));
    }
    const auto end = std::chrono::steady_clock::now() + grace;
    while (!m_lost && OthersInGroup() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SignalGroup(SIGKILL);
    return Reap();
  }

 private:
  /// Reaps the ended child: from here on its number may be anyone's.
  int Reap() {
    while (!m_lost && ::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    m_ended = false;
    m_lost = false;
    return m_status;
  }

  pid_t m_pid = -1;
  bool m_ended = false;
  bool m_lost = false;  ///< reaped by someone else: never to be signalled
  int m_status = -1;
};

}  // namespace yvtest

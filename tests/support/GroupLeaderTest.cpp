/// @brief How ProgramRun and ServerProcess stop a program's group: what it left goes, a process given its number stays.
#include "tests/net/ServerProcess.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// Runs body as the first process of a process-id namespace of its own, with
/// that namespace's /proc, where the next pid can be chosen (ns_last_pid)
/// without touching the machine's numbers. What body says went wrong (empty
/// when nothing did); nullopt when no such namespace can be made here.
std::optional<std::string> InPidNamespace(const std::function<std::string()>& body) {
  int said[2];
  if (::pipe2(said, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t outer = ::fork();
  if (outer == 0) {
    ::close(said[0]);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(77);
    const pid_t first = ::fork();
    if (first == 0) {
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        ::_exit(77);
      const std::string failure = body();
      ssize_t written = ::write(said[1], failure.data(), failure.size());
      (void)written;
      ::_exit(failure.empty() ? 0 : 1);
    }
    int status = 0;
    if (first < 0 || ::waitpid(first, &status, 0) != first) ::_exit(2);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  ::close(said[1]);
  std::string failure;
  char buffer[512];
  for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
    failure.append(buffer, static_cast<std::size_t>(n));
  ::close(said[0]);
  int status = 0;
  if (outer < 0 || ::waitpid(outer, &status, 0) != outer || !WIFEXITED(status)) return "the namespace's process died";
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  if (WEXITSTATUS(status) != 0 && failure.empty()) return "ended with " + std::to_string(WEXITSTATUS(status));
  return failure;
}

/// The next process made in this (private) namespace gets the pid.
bool NextPidWillBe(pid_t pid) {
  std::ofstream last("/proc/sys/kernel/ns_last_pid");
  last << pid - 1;
  last.flush();
  return static_cast<bool>(last);
}

/// Another test's process that leads a group of its own, as an X server of
/// the harness does: sleeps until signalled.
pid_t StartStranger() {
  const char* argv[] = {"/bin/sleep", "60", nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

/// The signal that ended a child of ours within the time, 0 when it exited,
/// -1 when it still runs.
int EndingSignal(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(5ms);
  }
}

/// One way a test starts a program in a group of its own, sees it end by
/// itself and stops it.
struct Stopper {
  const char* name;
  /// Starts /bin/sh -c script; the program's pid, or -1.
  std::function<pid_t(const std::string& script)> start;
  /// True once the program has ended, seen as a test sees it.
  std::function<bool()> ended;
  /// Stops it and lets go of whatever the start made.
  std::function<void()> stop;
};

std::vector<Stopper> Stoppers() {
  // Made inside the namespace, by the start.
  struct Held {
    std::unique_ptr<nettest::TempFolder> folder;
    std::unique_ptr<nettest::ServerProcess> server;
    std::unique_ptr<yvtest::ProgramRun> run;
  };
  auto held = std::make_shared<Held>();
  return {
      {"ServerProcess",
       [held](const std::string& script) {
         held->folder = std::make_unique<nettest::TempFolder>();
         held->server = std::make_unique<nettest::ServerProcess>(std::vector<std::string>{"/bin/sh", "-c", script},
                                                                 held->folder->path("log"));
         return held->server->pid();
       },
       [held] { return held->server->wait(30) >= 0; },
       [held] {
         held->server->stop();
         held->server.reset();
         held->folder.reset();
       }},
      {"ProgramRun",
       [held](const std::string& script) {
         yvtest::ProgramRunOptions none;
         none.display = yvtest::ProgramRunOptions::Display::None;
         held->run = std::make_unique<yvtest::ProgramRun>(none);
         return held->run->Start({"/bin/sh", "-c", script}) ? held->run->ProgramPid() : -1;
       },
       [held] {
         for (int i = 0; i < 3000; ++i) {
           if (!held->run->Running()) return true;
           std::this_thread::sleep_for(10ms);
         }
         return false;
       },
       [held] {
         held->run->Stop();
         held->run.reset();  // its folders with it: the namespace's process ends without destructors
       }},
  };
}

}  // namespace

/// A program's group is signalled only while the program is not reaped:
/// once reaped, its number may have gone to another test's process (an X
/// server, which leads a group of that number), which a signal to the group
/// would end. Here the namespace is made to hand the number on at once.
TEST(GroupLeader, AProcessGivenTheNumberOfAProgramThatEndedIsLeftAloneByItsStop) {
  for (const Stopper& stopper : Stoppers()) {
    SCOPED_TRACE(stopper.name);
    const std::optional<std::string> failure = InPidNamespace([&stopper]() -> std::string {
      const pid_t program = stopper.start("exit 0");
      if (program <= 0) return "the program did not start";
      if (!stopper.ended()) return "the program did not end";
      if (!NextPidWillBe(program)) return "ns_last_pid cannot be written";
      const pid_t stranger = StartStranger();
      if (stranger <= 0) return "the other process did not start";
      stopper.stop();
      ::kill(stranger, SIGTERM);
      const int ending = EndingSignal(stranger, 10s);
      if (ending == SIGKILL) return "the stop killed the process that took the number " + std::to_string(program);
      if (ending != SIGTERM) return "the other process ended otherwise: " + std::to_string(ending);
      return "";
    });
    if (!failure) GTEST_SKIP() << "no process-id namespace here";
    EXPECT_EQ(*failure, "");
  }
}

/// What a program left running in its group when it ended by itself goes
/// with the stop.
TEST(GroupLeader, WhatAProgramLeftInItsGroupEndsWithItsStop) {
  for (const Stopper& stopper : Stoppers()) {
    SCOPED_TRACE(stopper.name);
    const std::optional<std::string> failure = InPidNamespace([&stopper]() -> std::string {
      nettest::TempFolder folder;
      const std::string said = folder.path("helper");
      if (stopper.start("/bin/sleep 60 & echo $! > '" + said + "'; exit 0") <= 0) return "the program did not start";
      if (!stopper.ended()) return "the program did not end";
      const pid_t helper = static_cast<pid_t>(std::atol(folder.read("helper").c_str()));
      if (helper <= 0) return "the helper's pid was not written";
      stopper.stop();
      // The helper is this namespace's first process's child since the
      // program ended.
      const int ending = EndingSignal(helper, 10s);
      if (ending < 0) ::kill(helper, SIGKILL);
      return ending == SIGKILL ? "" : "the helper " + std::string(ending < 0 ? "still ran" : "ended otherwise");
    });
    if (!failure) GTEST_SKIP() << "no process-id namespace here";
    EXPECT_EQ(*failure, "");
  }
}

/// @brief Running external programs with posix_spawn: waited for with a time
/// limit and a kill, or started and left to run.
#include "platform/Process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace yv {
namespace {

// A descriptor that becomes readable when the process ends, or -1 where
// the kernel has none (the wait then polls).
int OpenProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Waits for the process until the deadline; true when it ended (status set).
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  int handle = OpenProcessHandle(pid);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (handle >= 0) close(handle);
      return false;
    }
    if (handle >= 0) {
      pollfd p{handle, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
  }
  if (handle >= 0) close(handle);
  return true;
}

void WaitBlocking(pid_t pid, int& status) {
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program; its pid, or -1 when it could not be run.
pid_t Spawn(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const char* out = options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath.c_str();
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!options.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &defaults);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

void SetExit(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  const pid_t pid = Spawn(argv, options);
  if (pid < 0) return result;
  result.started = true;

  int status = 0;
  if (options.timeLimit.count() > 0) {
    if (!WaitUntil(pid, std::chrono::steady_clock::now() + options.timeLimit, status)) {
      result.timedOut = true;
      kill(options.ownProcessGroup ? -pid : pid, SIGKILL);
      WaitBlocking(pid, status);
      return result;
    }
  } else {
    WaitBlocking(pid, status);
  }
  SetExit(status, result);
  return result;
}

bool StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options,
                  std::function<void(const ProcessResult&)> ended) {
  const pid_t pid = Spawn(argv, options);
  if (pid < 0) return false;
  // Detached: the program may outlive this process (a mail composer left
  // open), and nothing here waits for it; the thread only reaps it.
  std::thread([pid, ended = std::move(ended)] {
    ProcessResult result;
    result.started = true;
    int status = 0;
    WaitBlocking(pid, status);
    SetExit(status, result);
    if (ended) ended(result);
  }).detach();
  return true;
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<std::size_t>(n));
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  return exe.substr(0, slash);
}

}  // namespace yv

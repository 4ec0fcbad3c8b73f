/// @brief ProgramRun: processes, folders, display, bus and keyring.
#include "tests/support/ProgramRun.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace yvtest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The keyring's password; it guards only the test's own throw-away keyring.
constexpr const char* kKeyringPassword = "yolvane-test-keyring";
// How long the services get to come up.
constexpr auto kServiceStart = 20s;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Reads one line from fd (a service printing its address), within the time.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
  std::string line;
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

// Waits for a child to end within the time; its status, or -1 still running.
int waitFor(pid_t pid, std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0) return -1;
    if (Clock::now() >= end) return -2;
    std::this_thread::sleep_for(5ms);
  }
}

// SIGTERM, then SIGKILL after the time; the status.
int stopProcess(pid_t& pid, std::chrono::milliseconds timeout) {
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  int status = waitFor(pid, timeout);
  if (status == -2) {
    ::kill(pid, SIGKILL);
    status = waitFor(pid, 10s);
  }
  pid = -1;
  return status;
}

std::string findInPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

ProgramRun::ProgramRun(ProgramRunOptions options) : m_options(options) {
  if (m_options.keyring) m_options.sessionBus = true;
  char root[] = "/tmp/yv-run-XXXXXX";
  if (::mkdtemp(root) == nullptr) {
    Fail("no private folder");
    return;
  }
  m_root = root;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* dir : {"home", "home/.config", "home/.local/share", "home/.cache", "config", "runtime", "work",
                          "tmp", "logs", "bus/services", "plugins"}) {
    fs::create_directories(m_root + "/" + dir, ec);
  }
  fs::permissions(RuntimeDir(), fs::perms::owner_all, ec);
  if (m_options.display == ProgramRunOptions::Display::Xvfb) StartXvfb();
  if (Ready() && m_options.windowManager && !m_display.empty()) StartWindowManager();
  if (Ready() && m_options.sessionBus) StartBus();
  if (Ready() && m_options.keyring) StartKeyring();
}

ProgramRun::~ProgramRun() {
  Stop();
  stopProcess(m_keyring, 10s);
  stopProcess(m_windowManager, 10s);
  stopProcess(m_bus, 10s);
  stopProcess(m_xvfb, 10s);
  if (!m_root.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }
}

void ProgramRun::Fail(const std::string& why) {
  if (m_error.empty()) m_error = why;
}

std::vector<std::string> ProgramRun::Environment() const {
  static const std::set<std::string> replaced = {
      "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "YV_CONFIG_DIR", "TMPDIR",
      "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (replaced.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  env.push_back("HOME=" + Home());
  env.push_back("XDG_CONFIG_HOME=" + Home() + "/.config");
  env.push_back("XDG_DATA_HOME=" + Home() + "/.local/share");
  env.push_back("XDG_CACHE_HOME=" + Home() + "/.cache");
  env.push_back("XDG_RUNTIME_DIR=" + RuntimeDir());
  env.push_back("YV_CONFIG_DIR=" + ConfigDir());
  // A test that chose its plug-ins named their folder; otherwise the
  // program finds none, unless the test wants the installed ones.
  if (std::getenv("YV_PLUGIN_DIR") == nullptr && !m_options.installedPlugins) {
    env.push_back("YV_PLUGIN_DIR=" + PluginDir());
  }
  env.push_back("TMPDIR=" + m_root + "/tmp");
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" +
                (m_busAddress.empty() ? "unix:path=" + RuntimeDir() + "/no-bus" : m_busAddress));
  switch (m_options.display) {
    case ProgramRunOptions::Display::Xvfb:
      env.push_back("DISPLAY=" + m_display);
      env.push_back("QT_QPA_PLATFORM=xcb");
      break;
    case ProgramRunOptions::Display::Offscreen: env.push_back("QT_QPA_PLATFORM=offscreen"); break;
    case ProgramRunOptions::Display::None: break;
  }
  return env;
}

pid_t ProgramRun::Spawn(const std::vector<std::string>& argv, int in, int out, int err, int extra, bool newGroup) {
  std::vector<std::string> env = Environment();
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = findInPath(argv.at(0));
  std::string work = WorkDir();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only async-signal-safe calls from here on.
  if (newGroup) ::setpgid(0, 0);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (extra >= 0) {
    if (extra == 3) ::fcntl(3, F_SETFD, 0);
    else ::dup2(extra, 3);
  }
  if (::chdir(work.c_str()) != 0) ::_exit(126);
  ::execve(program.c_str(), args.data(), envp.data());
  ::_exit(127);
}

void ProgramRun::StartXvfb() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("no pipe for Xvfb");
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = ::open((m_root + "/logs/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Only the abstract socket, which lives in the network namespace of the
  // thread that starts the server, and whose name another server cannot
  // take while ours holds it. The file /tmp/.X11-unix/X<n> is the machine's:
  // a server of another namespace finds the number free in its own, takes it
  // too, and removes that file when it stops; ours then made it again when
  // its last client left and kept the next client's connection waiting
  // unanswered until it dropped it a minute later ("could not connect to
  // display"). Every client of the run is started from that same thread, in
  // that namespace, and tries the abstract socket first.
  m_xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-nolisten", "unix"},
                 null, log, log, fds[1], true);
  ::close(fds[1]);
  ::close(null);
  ::close(log);
  std::string number = readLine(fds[0], kServiceStart);
  ::close(fds[0]);
  if (number.empty()) return Fail("Xvfb gave no display: " + readFile(m_root + "/logs/xvfb.log"));
  m_display = ":" + number;
}

void ProgramRun::StartWindowManager() {
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = ::open((m_root + "/logs/wm.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_windowManager = Spawn({"openbox", "--sm-disable"}, null, log, log, -1, true);
  ::close(null);
  ::close(log);
  // It is there once it names its check window on the root window.
  auto end = Clock::now() + kServiceStart;
  while (Clock::now() < end) {
    CommandResult check = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5s);
    if (check.out.find("window id") != std::string::npos) return;
    std::this_thread::sleep_for(50ms);
  }
  // Whether the X server is still there tells a server that went from one
  // that does not answer.
  const int server = waitFor(m_xvfb, 0ms);
  if (server != -2) m_xvfb = -1;  // reaped
  Fail("the window manager never came up on " + m_display + ": " + readFile(m_root + "/logs/wm.log") +
       "; the X server " + (server == -2 ? "still runs" : "ended with " + std::to_string(server)) +
       " and said: " + readFile(m_root + "/logs/xvfb.log"));
}

void ProgramRun::StartBus() {
  // Only our own service folder: nothing of the system is activated unless a
  // test puts a file there.
  std::string config = m_root + "/bus/session.conf";
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:path="
                        << RuntimeDir()
                        << "/bus</listen>\n"
                           "  <servicedir>"
                        << ServiceDir()
                        << "</servicedir>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("no pipe for dbus-daemon");
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = ::open((m_root + "/logs/dbus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_bus = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=3"}, null, log, log, fds[1],
                true);
  ::close(fds[1]);
  ::close(null);
  ::close(log);
  m_busAddress = readLine(fds[0], kServiceStart);
  ::close(fds[0]);
  if (m_busAddress.empty()) Fail("dbus-daemon gave no address: " + readFile(m_root + "/logs/dbus.log"));
}

void ProgramRun::StartKeyring() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("no pipe for the keyring");
  int log = ::open((m_root + "/logs/keyring.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_keyring =
      Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, fds[0], log, log, -1, true);
  ::close(fds[0]);
  ::close(log);
  // The password on standard input, then end of file: --unlock reads up to it.
  ssize_t written = ::write(fds[1], kKeyringPassword, std::strlen(kKeyringPassword));
  (void)written;
  ::close(fds[1]);
  auto end = Clock::now() + kServiceStart;
  while (Clock::now() < end) {
    CommandResult owner = Run({"dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               "string:org.freedesktop.secrets"},
                              5s);
    if (owner.out.find("true") != std::string::npos) return;
    std::this_thread::sleep_for(50ms);
  }
  Fail("the keyring never owned org.freedesktop.secrets: " + readFile(m_root + "/logs/keyring.log"));
}

CommandResult ProgramRun::Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                              const std::string& input) {
  CommandResult result;
  // Commands may run on helper threads of the test beside its own.
  static std::atomic<int> serial{0};
  std::string base = m_root + "/logs/command" + std::to_string(++serial);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  int out = ::open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  GroupLeader command(Spawn(argv, fds[0], out, err, -1, true));
  ::close(fds[0]);
  ::close(out);
  ::close(err);
  if (!command.Held()) {
    ::close(fds[1]);
    return result;
  }
  {
    std::lock_guard<std::mutex> lock(m_commandsLock);
    m_commands.emplace(command.Pid(), argv);
  }
  result.started = true;
  ::signal(SIGPIPE, SIG_IGN);  // a command that does not read its input
  if (!input.empty()) {
    ssize_t written = ::write(fds[1], input.data(), input.size());
    (void)written;
  }
  ::close(fds[1]);
  if (!command.WaitEnded(timeout)) {
    result.timedOut = true;
    command.SignalGroup(SIGKILL);
    command.WaitEnded(10s);
  }
  {
    // Out of the list before it is reaped: EndCommands signals only
    // commands that are still this process's own.
    std::lock_guard<std::mutex> lock(m_commandsLock);
    m_commands.erase(command.Pid());
  }
  // A server the command started on purpose stays (tools/central.sh's).
  result.exitCode = command.Release();
  result.out = readFile(base + ".out");
  result.err = readFile(base + ".err");
  if (result.exitCode == 127 && result.err.empty()) result.err = "cannot run " + argv.at(0);
  return result;
}

void ProgramRun::EndCommands(const std::string& argument) {
  std::lock_guard<std::mutex> lock(m_commandsLock);
  for (const auto& [pid, argv] : m_commands)
    if (std::find(argv.begin(), argv.end(), argument) != argv.end()) ::kill(pid, SIGTERM);
}

bool ProgramRun::Start(const std::vector<std::string>& argv) {
  if (!Ready() || m_program.Running()) return false;
  Stop();  // the one that ended: what it left behind goes with it
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int out = ::open((m_root + "/logs/program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open((m_root + "/logs/program.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  m_program.Take(Spawn(argv, null, out, err, -1, true));
  ::close(null);
  ::close(out);
  ::close(err);
  m_programStatus = -1;
  return m_program.Held();
}

bool ProgramRun::Running() {
  if (m_program.Running()) return true;
  if (m_program.Held()) m_programStatus = m_program.Status();
  return false;
}

bool ProgramRun::WaitUntilCatching(int signal, std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  const unsigned long long bit = 1ULL << (signal - 1);
  while (Clock::now() < end && Running()) {
    std::ifstream status("/proc/" + std::to_string(m_program.Pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

int ProgramRun::Stop(std::chrono::milliseconds timeout) {
  if (!m_program.Held()) return m_programStatus;
  if (m_program.Signal(SIGTERM) && !m_program.WaitEnded(timeout)) {
    m_program.Signal(SIGKILL);
    m_program.WaitEnded(10s);
  }
  // Whatever it started and left behind, while its group is still its own.
  m_programStatus = m_program.EndGroup(0ms);
  return m_programStatus;
}

std::string ProgramRun::ProgramStderr() const { return readFile(m_root + "/logs/program.err"); }

std::string ProgramRun::FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
  if (m_display.empty()) return "";
  // xdotool matches a regular expression: the title is quoted into one.
  std::string pattern = "^";
  for (char c : title) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  pattern += "$";
  // Looked for again every 300 ms: xdotool's own blocking search ("--sync")
  // kept missing a window that came while the machine was loaded.
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::istringstream lines(Run({"xdotool", "search", "--onlyvisible", "--name", pattern}, 10s).out);
    std::string id;
    if (std::getline(lines, id) && !id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

void ProgramRun::Focus(const std::string& window) {
  Run({"xdotool", "windowactivate", "--sync", window}, 10s);
  Run({"xdotool", "windowfocus", "--sync", window}, 10s);
}

int ProgramRun::ShownWindows() {
  if (m_display.empty() || !m_program.Held()) return 0;
  const std::string ids =
      Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_program.Pid())}, 10s).out;
  return static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
}

bool ProgramRun::MenuShown() {
  if (m_display.empty() || !m_program.Held()) return false;
  std::istringstream ids(
      Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_program.Pid())}, 10s).out);
  for (std::string id; std::getline(ids, id);) {
    if (id.empty()) continue;
    const std::string type = Run({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}, 10s).out;
    if (type.find("_MENU") != std::string::npos) return true;
  }
  return false;
}

std::string ProgramRun::Screenshot(const std::string& window, const std::string& name) {
  std::string path = ArtefactsDir() + "/" + name + ".png";
  CommandResult shot = Run({"import", "-window", window, path}, 30s);
  return shot.exitCode == 0 ? path : "";
}

int ProgramRun::ColourCount(const std::string& image) {
  CommandResult count = Run({"identify", "-format", "%k", image}, 30s);
  return count.exitCode == 0 ? std::atoi(count.out.c_str()) : 0;
}

std::string ProgramRun::ArtefactsDir() {
  std::string dir = YV_TEST_ARTEFACTS;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace yvtest

/// @brief The harness that runs the real program in a test: a private folder
/// tree, a display, optionally a private session bus with a real keyring,
/// the program itself, its windows and screenshots of them.
///
/// Everything it starts (Xvfb, dbus-daemon, gnome-keyring-daemon, the
/// program, helper commands) runs from an argument vector and is stopped by
/// its pid when the run ends: SIGTERM, up to 10 s, then SIGKILL. What the
/// program leaves in its process group is killed with it, before the
/// program is reaped (GroupLeader).
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/GroupLeader.h"

namespace yvtest {

struct ProgramRunOptions {
  enum class Display {
    None,       ///< no display at all (DISPLAY and WAYLAND_DISPLAY unset)
    Xvfb,       ///< a virtual X server of its own, on a display number free in the
                ///< calling thread's network namespace, reached there only
    Offscreen,  ///< Qt's offscreen platform (QT_QPA_PLATFORM=offscreen)
  };
  Display display = Display::Xvfb;
  /// A private session bus. Without one, the bus address names a socket that
  /// does not exist, so nothing reaches the tester's own bus.
  bool sessionBus = false;
  /// A real keyring (gnome-keyring-daemon, secrets only) on the private bus;
  /// implies sessionBus.
  bool keyring = false;
  /// A window manager on the virtual X server (Xvfb only), for what only a
  /// window manager does: minimising, restoring, the active window.
  bool windowManager = false;
  /// The plug-ins installed beside the program (the peer plug-in among
  /// them). Without it, and unless the test points YV_PLUGIN_DIR at a
  /// folder of its own, the program's plug-in folder is an empty one of
  /// the run: a reader.
  bool installedPlugins = false;
};

struct CommandResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  ///< the exit status, or 128 + the signal that ended it
  std::string out;    ///< standard output
  std::string err;    ///< standard error
};

class ProgramRun {
 public:
  explicit ProgramRun(ProgramRunOptions options = {});
  /// Stops the program and every service, and removes the folder tree.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  /// False when a part of the set-up failed; Error() says which.
  bool Ready() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

  /// The private folders: the root of the tree, HOME, the program's settings
  /// folder (YV_CONFIG_DIR), XDG_RUNTIME_DIR (mode 0700), and the working
  /// folder the program starts in (empty at the start).
  const std::string& Root() const { return m_root; }
  std::string Home() const { return m_root + "/home"; }
  std::string ConfigDir() const { return m_root + "/config"; }
  std::string RuntimeDir() const { return m_root + "/runtime"; }
  std::string WorkDir() const { return m_root + "/work"; }
  /// The empty plug-in folder the program gets by default.
  std::string PluginDir() const { return m_root + "/plugins"; }
  /// The folder whose files the private bus may activate (empty unless a
  /// test puts a service file there).
  std::string ServiceDir() const { return m_root + "/bus/services"; }
  const std::string& BusAddress() const { return m_busAddress; }
  /// ":<n>" under Xvfb, else empty.
  const std::string& Display() const { return m_display; }

  /// The environment the harness gives every process it starts.
  std::vector<std::string> Environment() const;

  /// Runs a command to its end (killed after timeout, with its process
  /// group), with input on its standard input. Helper threads of the test
  /// may run commands too.
  CommandResult Run(const std::vector<std::string>& argv,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30), const std::string& input = "");
  /// Asks (SIGTERM) the commands that Run() runs now, on any thread, and
  /// whose argument vector holds argument, to end: a helper thread's command
  /// that a failed test no longer waits for.
  void EndCommands(const std::string& argument);

  /// Starts the program under test (one at a time: one that has ended is
  /// stopped first) in WorkDir(), its standard error collected.
  bool Start(const std::vector<std::string>& argv);
  pid_t ProgramPid() const { return m_program.Pid(); }
  /// True while the program runs.
  bool Running();
  /// Waits until the program catches the signal (it installed its handler),
  /// which tells that its start-up got that far.
  bool WaitUntilCatching(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// SIGTERM, up to timeout, then SIGKILL, and SIGKILL to what it left in its
  /// process group. The exit status, 128 + the signal that ended it, or -1
  /// when nothing ran.
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// What the program wrote on its standard error so far.
  std::string ProgramStderr() const;

  /// The id of a window whose title is exactly title (Xvfb only), or empty
  /// after the time-out.
  std::string FindWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// The window activated (when a window manager runs) and given the
  /// keyboard, as a user's click would (Xvfb only).
  void Focus(const std::string& window);
  /// How many windows of the program are on the screen (Xvfb only): its
  /// popups count, so that a test sees a menu open.
  int ShownWindows();
  /// Whether one of the program's windows on the screen is a menu (Xvfb
  /// only), by the type the toolkit gives its popup menus.
  bool MenuShown();
  /// Saves a PNG screenshot of the window among the test artefacts, as
  /// <name>.png; the path, or empty on failure.
  std::string Screenshot(const std::string& window, const std::string& name);
  /// The number of distinct colours of an image (ImageMagick), 0 on failure.
  int ColourCount(const std::string& image);

  /// The folder of the test artefacts (screenshots), made when missing.
  static std::string ArtefactsDir();

 private:
  void StartXvfb();
  void StartBus();
  void StartKeyring();
  void StartWindowManager();
  pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err, int extra, bool newGroup);
  void Fail(const std::string& why);

  ProgramRunOptions m_options;
  std::string m_root;
  std::string m_error;
  std::string m_display;
  std::string m_busAddress;
  pid_t m_xvfb = -1;
  pid_t m_bus = -1;
  pid_t m_keyring = -1;
  pid_t m_windowManager = -1;
  GroupLeader m_program;
  std::mutex m_commandsLock;
  std::map<pid_t, std::vector<std::string>> m_commands;  ///< what Run() runs, not reaped yet
  int m_programStatus = -1;
};

}  // namespace yvtest

// The installed program driven as a user and the browser band drive it:
// through yvautoclient on a private session bus, a second start handing over
// its file, the bus starting the program for a client, and the files the
// desktop finds it by.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "tests/app/ProgramSettings.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;
using yvtest::CommandResult;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kStage = YV_STAGE;
const std::string kProgram = kStage + "/bin/yolvane";
const std::string kClient = YV_AUTOCLIENT;
constexpr const char* kBoxTitle = "Yolvane Community";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

/// Settings of a user who has seen the notice: start-up shows no dialog.
void NoticeSeen(const ProgramRun& run, const std::string& lastBase = "") {
  yvtest::HideIntro(run);
  if (!lastBase.empty()) {
    yvtest::WriteSettings(run, [&lastBase](const CYVRegistry& registry) {
      registry.SetString("", "Current Base", lastBase);
    });
  }
}

/// A base whose root has one category of that name; the category's
/// identifier.
int WriteBase(const std::string& path, const std::string& category) {
  CYVWorkSpace base;
  base.Load("/nonexistent/none.yvs");
  auto* item = new CYVCenterOfInterest(&base);
  item->m_strName = category;
  base.AddItem(item);
  base.m_pRoot->SonAttach(item, false);
  EXPECT_EQ(base.Save(path, false), 1);
  return item->m_nIdent;
}

/// A process started beside the harness's own program (a second instance, a
/// client that holds its connection), with the harness's environment.
class Child {
 public:
  Child(ProgramRun& run, const std::vector<std::string>& argv, const std::string& name) {
    std::vector<std::string> env = run.Environment();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    m_out = run.Root() + "/logs/" + name + ".out";
    int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open((run.Root() + "/logs/" + name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string work = run.WorkDir();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[0], 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (::chdir(work.c_str()) != 0) ::_exit(126);
      ::execve(args[0], args.data(), envp.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    ::close(out);
    ::close(err);
    m_in = fds[1];
  }
  ~Child() {
    CloseInput();
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  void CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
  }
  /// The exit code, or -1 when it still runs after the time.
  int Wait(std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (m_pid > 0) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= end) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  std::string Out() const { return ReadFile(m_out); }
  pid_t Pid() const { return m_pid; }
  std::string Err() const { return ReadFile(m_out.substr(0, m_out.size() - 4) + ".err"); }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  std::string m_out;
};

class AutomationProgram : public testing::Test {
 protected:
  /// The client's answer lines.
  CommandResult Client(ProgramRun& run, std::vector<std::string> arguments,
                       std::chrono::milliseconds timeout = 60s) {
    arguments.insert(arguments.begin(), kClient);
    return run.Run(arguments, timeout);
  }
  /// Waits until the running program owns its name and its window is known.
  bool Serving(ProgramRun& run) {
    auto end = Clock::now() + 30s;
    while (Clock::now() < end) {
      CommandResult window = Client(run, {"main-window"}, 10s);
      if (window.exitCode == 0 && std::atoi(window.out.c_str()) != 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  /// A virtual display with a window manager and a private bus.
  static ProgramRunOptions Desktop() {
    ProgramRunOptions options;
    options.display = ProgramRunOptions::Display::Xvfb;
    options.sessionBus = true;
    options.windowManager = true;
    return options;
  }
  /// As a user: the window gets the focus (activated when a window manager
  /// runs), then the key is typed.
  static bool Press(ProgramRun& run, const std::string& window, const char* key) {
    run.Focus(window);
    return run.Run({"xdotool", "key", key}, 10s).exitCode == 0;
  }
  /// Presses a key in the message box of the program (Xvfb), after a
  /// screenshot of it; false when no box came within the time.
  bool AnswerBox(ProgramRun& run, const char* key, const std::string& shot, std::chrono::milliseconds timeout = 30s) {
    std::string box = run.FindWindow(kBoxTitle, timeout);
    if (box.empty()) return false;
    std::this_thread::sleep_for(300ms);  // painted
    EXPECT_FALSE(run.Screenshot(box, shot).empty());
    return Press(run, box, key);
  }
  static std::string Page(ProgramRun& run, const std::string& json) {
    std::string path = run.Root() + "/page.json";
    std::ofstream(path) << json;
    return path;
  }
};

}  // namespace

TEST_F(AutomationProgram, InstalledFilesNameTheProgramAndItsFileTypes) {
  std::string service = ReadFile(kStage + "/share/dbus-1/services/Yolvane.Application.service");
  EXPECT_NE(service.find("Name=Yolvane.Application\n"), std::string::npos) << service;
  EXPECT_NE(service.find("Exec=" + kProgram + " --automation\n"), std::string::npos) << service;
  for (const char* file : {"Yolvane.Application.xml", "Yolvane.Browser.xml"}) {
    EXPECT_TRUE(std::filesystem::exists(kStage + "/share/dbus-1/interfaces/" + file)) << file;
  }

  ProgramRun run({ProgramRunOptions::Display::None});
  std::string desktop = kStage + "/share/applications/yolvane.desktop";
  CommandResult valid = run.Run({"desktop-file-validate", desktop});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_NE(ReadFile(desktop).find("Exec=" + kProgram + " %f\n"), std::string::npos);
  // Its icon is the window's, installed among the desktop's icons.
  EXPECT_NE(ReadFile(desktop).find("Icon=yolvane\n"), std::string::npos);
  EXPECT_GT(ReadFile(kStage + "/share/icons/hicolor/48x48/apps/yolvane.png").size(), 100u);

  // The install ran update-mime-database on its folder; the types are found
  // there as a desktop finds them.
  std::string home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  std::string dirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
  setenv("XDG_DATA_HOME", (kStage + "/share").c_str(), 1);
  setenv("XDG_DATA_DIRS", (kStage + "/share").c_str(), 1);
  QMimeDatabase types;
  for (const auto& [file, type] : {std::pair{"a.yvs", "application/x-yolvane-base"},
                                   std::pair{"a.yvb", "application/x-yolvane-backup"},
                                   std::pair{"a.yvr", "application/x-yolvane-reader"}}) {
    QMimeType found = types.mimeTypeForFile(QString::fromLatin1(file), QMimeDatabase::MatchExtension);
    EXPECT_EQ(found.name().toStdString(), type) << file;
    EXPECT_TRUE(found.inherits(QStringLiteral("application/gzip"))) << file;
  }
  for (const auto& [name, value] : {std::pair{"XDG_DATA_HOME", home}, std::pair{"XDG_DATA_DIRS", dirs}}) {
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
}

TEST_F(AutomationProgram, TheBusStartsItForAClientWhichKeepsItOnlyWhileNeeded) {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  options.sessionBus = true;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  std::string base = run.Root() + "/derniere.yvs";
  int sport = WriteBase(base, "Sport");
  NoticeSeen(run, base);
  // The activation file names a wrapper that records the program's pid and
  // exit code, as the bus is what starts it.
  std::string wrapper = run.Root() + "/yolvane-activated";
  std::ofstream(wrapper) << "#!/bin/sh\n\"" << kProgram << "\" \"$@\" 2>>\"" << run.Root()
                         << "/logs/activated.err\" &\necho $! > \"" << run.Root() << "/pid\"\nwait $!\necho $? > \""
                         << run.Root() << "/code\"\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  std::ofstream(run.ServiceDir() + "/Yolvane.Application.service")
      << "[D-BUS Service]\nName=Yolvane.Application\nExec=" << wrapper << " --automation\n";

  // The first call starts it; the answer comes after its start-up loaded
  // the last base; once the client has left, it ends by itself.
  CommandResult topics = Client(run, {"get-topics", "0"});
  EXPECT_EQ(topics.exitCode, 0) << topics.err;
  EXPECT_EQ(topics.out, "CAT::Sport::" + std::to_string(sport) + "##\n");
  auto ended = [&run] {
    for (int i = 0; i < 300 && !std::filesystem::exists(run.Root() + "/code"); ++i) std::this_thread::sleep_for(50ms);
    return ReadFile(run.Root() + "/code");
  };
  EXPECT_EQ(ended(), "0\n") << ReadFile(run.Root() + "/logs/activated.err");
  std::filesystem::remove(run.Root() + "/code");

  // A client that hides the window and shows it again gives the program to
  // the user: it stays when the client has gone.
  Child holder(run, {kClient, "--hold", "get-visible"}, "holder");
  ASSERT_TRUE(Serving(run));
  const std::string title = "Yolvane Community READER  V2.3 : " + base;
  ASSERT_FALSE(run.FindWindow(title).empty());
  EXPECT_EQ(Client(run, {"set-visible", "0"}).out, "true\n");
  EXPECT_EQ(Client(run, {"get-visible"}).out, "false\n");
  EXPECT_TRUE(run.FindWindow(title, 2s).empty());
  EXPECT_EQ(Client(run, {"set-visible", "1"}).out, "true\n");
  std::string window = run.FindWindow(title);
  ASSERT_FALSE(window.empty());
  EXPECT_FALSE(run.Screenshot(window, "automation-shown-again").empty());
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(10s), 0);
  std::this_thread::sleep_for(2500ms);  // more than the close check's second
  EXPECT_FALSE(std::filesystem::exists(run.Root() + "/code"));
  EXPECT_EQ(Client(run, {"get-visible"}).out, "true\n");
  pid_t pid = std::atoi(ReadFile(run.Root() + "/pid").c_str());
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(ended(), "0\n");
}

TEST_F(AutomationProgram, StartedByTheUserItStaysWhenItsClientsLeave) {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Offscreen;
  options.sessionBus = true;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(Serving(run)) << run.ProgramStderr();
  EXPECT_EQ(Client(run, {"get-topics", "0"}).exitCode, 0);
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(run.Running());

  // A client that serves none of its call-backs: each is bounded, the
  // method stops at the first, and the next client is answered at once.
  std::string page = Page(run, R"({"url": "http://127.0.0.1:1/a/", "title": "A"})");
  auto start = Clock::now();
  EXPECT_EQ(Client(run, {"get-visible"}).out, "true\n");
  auto usual = Clock::now() - start;
  start = Clock::now();
  CommandResult blocked = Client(run, {"--block", "--page", page, "add-html-doc", "0"});
  auto blockedFor = Clock::now() - start;
  EXPECT_EQ(blocked.out, "false\n");
  EXPECT_GE(blockedFor, 1900ms);
  EXPECT_LT(blockedFor, 6s);
  start = Clock::now();
  EXPECT_EQ(Client(run, {"get-visible"}).out, "true\n");
  EXPECT_LT(Clock::now() - start, usual + 1s);
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST_F(AutomationProgram, APageIsFiledAndASecondStartHandsItsFileOver) {
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply html;
  html.contentType = "text/html";
  html.body = "<html><head><title>Zoo</title></head><body><p>zebulon girafe zebulon girafe okapi</p></body></html>";
  server.Serve("/a", html);
  server.Serve("/a/", html);
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  std::string base = run.Root() + "/zoo.yvs";
  int animals = WriteBase(base, "Animaux");
  ASSERT_TRUE(run.Start({kProgram, base}));
  ASSERT_TRUE(Serving(run)) << run.ProgramStderr();
  std::string window = run.FindWindow("Yolvane Community READER  V2.3 : " + base);
  ASSERT_FALSE(window.empty());

  // The page shown in the browser, under the category: its words come into
  // the category's profile once the worker has filed it.
  std::string page = Page(run, R"({"url": "http://127.0.0.1:)" + std::to_string(server.Port()) +
                                   R"(/a/", "title": "Zoo"})");
  CommandResult added = Client(run, {"--page", page, "add-html-doc", std::to_string(animals)});
  EXPECT_EQ(added.out, "false\n") << added.err;
  std::string profile;
  for (int i = 0; i < 150 && profile.find("zebulon") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    profile = Client(run, {"get-item-profile", std::to_string(animals)}).out;
  }
  EXPECT_NE(profile.find("zebulon"), std::string::npos) << profile << run.ProgramStderr();

  // A second start without a file says so, then brings the running window
  // back, minimised before.
  run.Run({"xdotool", "windowminimize", "--sync", window}, 10s);
  {
    Child second(run, {kProgram}, "second");
    ASSERT_TRUE(AnswerBox(run, "Return", "automation-already-running"));
    EXPECT_EQ(second.Wait(30s), 0);
  }
  std::string active;
  for (int i = 0; i < 50 && active != window; ++i) {
    std::this_thread::sleep_for(100ms);
    active = run.Run({"xdotool", "getactivewindow"}, 10s).out;
    if (!active.empty() && active.back() == '\n') active.pop_back();
  }
  EXPECT_EQ(active, window);
  CommandResult state = run.Run({"xprop", "-id", window, "WM_STATE"}, 10s);
  EXPECT_NE(state.out.find("Normal"), std::string::npos) << state.out;

  // With a file (relative to its own folder) while the running base is
  // modified: the running instance asks its save question; cancelled, the
  // base stays, and the second start still ends well, its file handed over.
  WriteBase(run.WorkDir() + "/autre.yvs", "Autre");
  {
    Child second(run, {kProgram, "autre.yvs"}, "second-file");
    ASSERT_TRUE(AnswerBox(run, "Escape", "automation-save-question"));
    EXPECT_EQ(second.Wait(30s), 0);
  }
  EXPECT_EQ(Client(run, {"get-topics", "0"}).out, "CAT::Animaux::" + std::to_string(animals) + "##\n");
  {
    // Still modified: answered "No" this time, the file is loaded.
    Child second(run, {kProgram, "autre.yvs"}, "second-file-no");
    ASSERT_TRUE(AnswerBox(run, "n", "automation-save-question-no"));
    EXPECT_EQ(second.Wait(30s), 0);
  }
  CommandResult topics = Client(run, {"get-topics", "0"});
  EXPECT_EQ(topics.out.substr(0, 12), "CAT::Autre::") << topics.out;
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST_F(AutomationProgram, ABaseHandedOverWhileADialogIsOpenLoadsOnceItHasClosed) {
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  const std::string first = run.Root() + "/premiere.yvs";
  WriteBase(first, "Sport");
  WriteBase(run.WorkDir() + "/autre.yvs", "Autre");
  ASSERT_TRUE(run.Start({kProgram, first}));
  ASSERT_TRUE(Serving(run)) << run.ProgramStderr();
  const std::string title = "Yolvane Community READER  V2.3 : ";
  const std::string window = run.FindWindow(title + first);
  ASSERT_FALSE(window.empty());

  // The Edit menu's Properties: the sheet of the root, the current item. A
  // key pressed while a loaded machine has yet to give the menu the keyboard
  // is lost: the menu is closed and opened again until the sheet comes. The
  // menu is looked for as such: a count of the program's windows also
  // counts one that a loaded start has yet to take down, and a menu opened
  // then looked like none, and the next round's key closed it again.
  std::string sheet;
  for (int round = 0; round < 3 && sheet.empty(); ++round) {
    if (!run.MenuShown()) ASSERT_TRUE(Press(run, window, "alt+e"));
    bool menu = false;
    for (int i = 0; i < 100 && !(menu = run.MenuShown()); ++i) std::this_thread::sleep_for(100ms);
    if (!menu) continue;
    ASSERT_EQ(run.Run({"xdotool", "key", "p"}, 10s).exitCode, 0);
    sheet = run.FindWindow("Nouvelle base de connaissance");
    if (sheet.empty() && run.MenuShown()) run.Run({"xdotool", "key", "Escape"}, 10s);
  }
  ASSERT_FALSE(sheet.empty()) << "no sheet came from the Edit menu: " << run.ProgramStderr();

  // A second start hands its file over meanwhile: kept until the sheet
  // closes, the running base and its title stay.
  Child second(run, {kProgram, "autre.yvs"}, "second-during-sheet");
  EXPECT_EQ(second.Wait(3s), -1) << "answered while the sheet is open: " << second.Err();
  EXPECT_FALSE(run.FindWindow(title + first, 1s).empty()) << run.ProgramStderr();
  std::this_thread::sleep_for(300ms);  // painted
  EXPECT_FALSE(run.Screenshot(sheet, "automation-open-base-during-sheet").empty());

  // OK writes into the root; then the base is replaced, and the program runs on.
  ASSERT_TRUE(Press(run, sheet, "Return"));
  EXPECT_EQ(second.Wait(30s), 0) << second.Err();
  const std::string replaced = run.FindWindow(title + run.WorkDir() + "/autre.yvs");
  ASSERT_FALSE(replaced.empty()) << run.ProgramStderr();
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(run.Screenshot(replaced, "automation-open-base-after-sheet").empty());
  CommandResult topics = Client(run, {"get-topics", "0"});
  EXPECT_EQ(topics.out.substr(0, 12), "CAT::Autre::") << topics.out << topics.err;
  EXPECT_TRUE(run.Running());
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST_F(AutomationProgram, ALockWithoutAnInstanceOnTheBusLosesNoFileSilently) {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::Xvfb;
  options.sessionBus = true;
  ProgramRun run(options);
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  // The lock of a live process that never joins the bus, in QLockFile's own
  // form: pid, application name (which must be the process's, or the lock
  // counts as left by a process that has gone), host name.
  Child holder(run, {"/bin/sleep", "120"}, "lock-holder");
  ASSERT_GT(holder.Pid(), 0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  std::ofstream(run.RuntimeDir() + "/YOLVANE-KESTROVA2002.lock") << holder.Pid() << "\nsleep\n" << host << "\n";
  auto start = Clock::now();
  Child withFile(run, {kProgram, run.Root() + "/mine.yvs"}, "with-file");
  ASSERT_TRUE(AnswerBox(run, "Return", "automation-hand-over-failed", 40s));
  EXPECT_EQ(withFile.Wait(30s), 1);
  EXPECT_GE(Clock::now() - start, 9s);
  Child withoutFile(run, {kProgram}, "without-file");
  EXPECT_EQ(withoutFile.Wait(40s), 0);
}

TEST_F(AutomationProgram, WithoutASessionBusItStartsAndASecondStartWithAFileFails) {
  ProgramRun run({ProgramRunOptions::Display::Xvfb});
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(run.WaitUntilCatching(SIGTERM)) << run.ProgramStderr();
  ASSERT_FALSE(run.FindWindow("Yolvane Community READER  V2.3 : " + run.Home() + "/Documents/BasesYV/Exemple.yvs").empty());
  EXPECT_NE(run.ProgramStderr().find("Automation indisponible : pas de bus de session"), std::string::npos)
      << run.ProgramStderr();
  Child second(run, {kProgram, run.Root() + "/mine.yvs"}, "second-no-bus");
  ASSERT_TRUE(AnswerBox(run, "Return", "automation-no-bus-hand-over")) << second.Err();
  EXPECT_EQ(second.Wait(30s), 1);
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

TEST_F(AutomationProgram, OpenBaseLoadsABaseAndIsRefusedWhileAPageIsBeingIndexed) {
  // The page's answer is held back until the server goes: the indexing runs
  // until then.
  auto server = std::make_unique<yvtest::LoopbackHttpServer>();
  yvtest::HttpReply held;
  held.contentType = "text/html";
  held.body = "<html><body>lent lent lent</body></html>";
  held.stall = true;
  server->Serve("/held/", held);
  server->Serve("/held", held);
  ProgramRun run(Desktop());
  ASSERT_TRUE(run.Ready()) << run.Error();
  NoticeSeen(run);
  ASSERT_TRUE(run.Start({kProgram}));
  ASSERT_TRUE(Serving(run)) << run.ProgramStderr();

  // The base named over the bus: its categories, the setting and the title.
  const std::string first = run.Root() + "/premiere.yvs";
  const int sport = WriteBase(first, "Sport");
  EXPECT_EQ(Client(run, {"open-base", first}).exitCode, 0);  // a method without an answer
  EXPECT_EQ(Client(run, {"get-topics", "0"}).out, "CAT::Sport::" + std::to_string(sport) + "##\n");
  std::string current;
  yvtest::WriteSettings(run, [&current](const CYVRegistry& registry) {
    current = registry.GetString("", "Current Base", "");
  });
  EXPECT_EQ(current, first);
  const std::string window = run.FindWindow("Yolvane Community READER  V2.3 : " + first);
  ASSERT_FALSE(window.empty());

  // A page being indexed under Sport: another base is refused with one box,
  // and the first one stays.
  const std::string page = Page(run, R"({"url": "http://127.0.0.1:)" + std::to_string(server->Port()) +
                                         R"(/held/", "title": "Lent"})");
  EXPECT_EQ(Client(run, {"--page", page, "add-html-doc", std::to_string(sport)}).out, "false\n");
  for (int i = 0; i < 100 && server->CountFor("/held") + server->CountFor("/held/") == 0; ++i)
    std::this_thread::sleep_for(100ms);
  const std::string second = run.Root() + "/seconde.yvs";
  WriteBase(second, "Jardin");
  {
    Child open(run, {kClient, "open-base", second}, "open-refused");
    ASSERT_TRUE(AnswerBox(run, "Return", "command-open-refused-while-indexing"));
    EXPECT_EQ(open.Wait(30s), 0);
  }
  EXPECT_EQ(Client(run, {"get-topics", "0"}).out, "CAT::Sport::" + std::to_string(sport) + "##\n");

  // The server goes, the indexing ends, and the other base loads. The
  // worker sees the closed connection in its own time: until it has, an
  // open is refused with its box, answered here, and asked again.
  server.reset();
  bool loaded = false;
  for (int attempt = 0; attempt < 20 && !loaded; ++attempt) {
    Child open(run, {kClient, "open-base", second}, "open-after-" + std::to_string(attempt));
    if (AnswerBox(run, "Return", "command-open-still-refused", 5s)) {
      EXPECT_EQ(open.Wait(30s), 0);
      std::this_thread::sleep_for(500ms);
      continue;
    }
    EXPECT_EQ(open.Wait(30s), 0) << run.ProgramStderr();
    loaded = true;
  }
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Client(run, {"get-topics", "0"}).out.substr(0, 13), "CAT::Jardin::");
  EXPECT_EQ(run.Stop(), 0) << run.ProgramStderr();
}

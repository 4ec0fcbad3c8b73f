// A new user's first hour with the installed program, under Xvfb from an
// empty home, in a network of the test's own: the user's central server
// started by tools/central.sh as tools/run.sh starts it, the notice and the
// first-run options sheet that registers the user, a category made from the
// menu, pages indexed into it from the document-index sheet (the category
// then has words), a page that answers 404 and a text that is no address
// (each leaves its row and a console line), the next start, a link dragged
// from a browser (read once) and files dragged from a file manager (filed),
// a file that is no base handed to the running program, and the start after,
// which opens the real base.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/LoopbackHttpServer.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/support/JoinedThread.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/pidfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Joined = yvtest::JoinedThread;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProgram = std::string(YV_STAGE) + "/bin/yolvane";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

QRgb At(const QImage& image, int x, int y) {
  return image.pixel(x, y) | 0xFF000000u;
}

/// The white fields of a window's shot, as (left, right, y) of each run of at
/// least 40 white pixels on the rows 8 pixels apart, top to bottom.
struct Field {
  int left, right, y;
};
std::vector<Field> WhiteFields(const QImage& shot) {
  std::vector<Field> fields;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width();) {
      int end = x;
      while (end < shot.width() && At(shot, end, y) == qRgb(255, 255, 255)) ++end;
      if (end - x >= 40) {
        bool seen = false;
        for (const Field& f : fields)
          if (std::abs(f.left - x) < 4 && std::abs(f.right - end) < 4 && y - f.y < 30) seen = true;
        if (!seen) fields.push_back({x, end, y + 6});
      }
      x = end + 1;
    }
  }
  return fields;
}

/// The user's central server, which the script leaves running in a session
/// of its own: no child of this process, so its pid alone could name any
/// process once it has ended. Held by a pidfd, which names that very process,
/// and asked to end (SIGTERM) when the test ends.
class UsersServer {
 public:
  explicit UsersServer(pid_t pid) : m_pid(pid), m_fd(pid > 0 ? ::pidfd_open(pid, 0) : -1) {}
  ~UsersServer() {
    if (m_fd < 0) return;
    ::pidfd_send_signal(m_fd, SIGTERM, nullptr, 0);
    ::close(m_fd);
  }
  UsersServer(const UsersServer&) = delete;
  UsersServer& operator=(const UsersServer&) = delete;

  /// True when the process held runs the program: the pid named it, and it
  /// still runs after its program was read, so what was read was its own.
  bool Runs(const std::string& program) const {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(m_pid) + "/exe", ec);
    return m_fd >= 0 && !ec && exe == std::filesystem::canonical(program, ec) &&
           ::pidfd_send_signal(m_fd, 0, nullptr, 0) == 0;
  }

 private:
  pid_t m_pid;
  int m_fd;
};

class NewUser : public ::testing::Test {
 protected:
  bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return m_run->Run(args, 10s).exitCode == 0;
  }
  /// Keys to a window, one by one.
  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    EXPECT_TRUE(Xdo({"windowfocus", "--sync", window}));
    for (const std::string& key : keys) {
      std::this_thread::sleep_for(250ms);
      EXPECT_TRUE(Xdo({"key", key}));
    }
  }
  void Type(const std::string& text) { EXPECT_TRUE(Xdo({"type", "--delay", "15", text})); }
  QPoint Corner(const std::string& window) {
    const std::string geometry = m_run->Run({"xdotool", "getwindowgeometry", window}, 10s).out;
    std::smatch where;
    if (!std::regex_search(geometry, where, std::regex(R"(Position: (\d+),(\d+))"))) return {-1, -1};
    return {std::stoi(where[1]), std::stoi(where[2])};
  }
  bool Click(const std::string& window, int x, int y, int button = 1) {
    const QPoint corner = Corner(window);
    return Xdo({"mousemove", "--sync", std::to_string(corner.x() + x), std::to_string(corner.y() + y), "click",
                std::to_string(button)});
  }
  /// A shot of the window once ready says so (the paints may come later).
  QImage Shoot(const std::string& window, const std::string& name,
               const std::function<bool(const QImage&)>& ready = [](const QImage&) { return true; }) {
    QImage shot;
    for (int attempt = 0; attempt < 60; ++attempt) {
      std::this_thread::sleep_for(150ms);
      const std::string path = m_run->Screenshot(window, name);
      if (!path.empty() && shot.load(QString::fromStdString(path)) && m_run->ColourCount(path) > 2 && ready(shot))
        break;
    }
    return shot;
  }
  /// The names of the windows on the screen, for a failure's message.
  std::string Windows() {
    return m_run->Run({"xdotool", "search", "--name", ".", "getwindowname", "%@"}, 10s).out;
  }
  /// The settings file's text.
  std::string Settings() { return ReadFile(m_run->ConfigDir() + "/user.reg"); }
  /// What a failure shows: a shot of the whole screen (saved as name), the
  /// windows on it and what the program wrote on its standard error.
  std::string Failed(const std::string& name) {
    return "\nscreen: " + m_run->Screenshot("root", name) + "\nwindows:\n" + Windows() + "program's stderr:\n" +
           m_run->ProgramStderr();
  }

  std::unique_ptr<ProgramRun> m_run;
};

}  // namespace

TEST_F(NewUser, FromAnEmptyHomeRegistersIndexesIntoACategoryAndFindsItsBaseAgain) {
  nettest::PrivateNetwork network;
  if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  ProgramRunOptions desktop;
  desktop.display = ProgramRunOptions::Display::Xvfb;
  desktop.keyring = true;
  desktop.installedPlugins = true;
  m_run = std::make_unique<ProgramRun>(desktop);
  ASSERT_TRUE(m_run->Ready()) << m_run->Error();
  ProgramRun& run = *m_run;

  // The server, as tools/run.sh starts it: named in the settings, which had none.
  const yvtest::CommandResult central =
      run.Run({"bash", std::string(YV_SOURCE_DIR) + "/tools/central.sh", YV_STAGE}, 30s);
  ASSERT_EQ(central.exitCode, 0) << central.out << central.err;
  EXPECT_NE(Settings().find("\"MainP2PNode\"=sz:\"127.0.0.1:5466:tcp\""), std::string::npos) << Settings();
  const std::string data = run.Home() + "/.local/share/yolvane";
  const std::string pid = ReadFile(data + "/central.pid");
  ASSERT_FALSE(pid.empty());
  const UsersServer server(static_cast<pid_t>(std::atol(pid.c_str())));
  ASSERT_TRUE(server.Runs(std::string(YV_STAGE) + "/bin/yvcentral")) << pid;
  // A second run finds it again.
  const yvtest::CommandResult again =
      run.Run({"bash", std::string(YV_SOURCE_DIR) + "/tools/central.sh", YV_STAGE}, 30s);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadFile(data + "/central.pid"), pid);

  ASSERT_TRUE(run.Start({kProgram}));
  QImage shot;
  // 1. The notice.
  const std::string notice = run.FindWindow("Important : avant de commencer...", 60s);
  ASSERT_FALSE(notice.empty()) << run.ProgramStderr();
  shot = Shoot(notice, "newuser-1-notice");
  // "Ne plus afficher cette fenetre au démarrage": its box, left of the
  // last line above OK.
  ASSERT_TRUE(Click(notice, 18, shot.height() - 52));
  Keys(notice, {"Return"});
  // 2. The options sheet, on the user's page: login, password (remembered),
  //    e-mail, OK; the sheet registers the user with the server.
  const std::string sheet = run.FindWindow("Options", 30s);
  ASSERT_FALSE(sheet.empty()) << run.ProgramStderr();
  shot = Shoot(sheet, "newuser-2-options", [](const QImage& s) { return WhiteFields(s).size() >= 4; });
  std::vector<Field> fields = WhiteFields(shot);
  ASSERT_GE(fields.size(), 4u);  // the tab, login and password, e-mail
  const Field login = fields[1], password = fields[2], mail = fields[3];
  ASSERT_TRUE(Click(sheet, login.left + 10, login.y));
  Type("ada");
  ASSERT_TRUE(Click(sheet, password.left + 10, password.y));
  Type("motdepasse1");
  ASSERT_TRUE(Click(sheet, login.left + 8, (login.y + mail.y) / 2));  // "Memorize password"
  ASSERT_TRUE(Click(sheet, mail.left + 10, mail.y));
  Type("ada@example.org");
  Shoot(sheet, "newuser-3-options-typed");
  const std::string base = run.Home() + "/Documents/BasesYV/Exemple.yvs";
  std::string window;
  // The sheet waits 5 s for the server's answer; on a loaded machine it may
  // say it got none ("Impossible de se connecter au réseau P2P"): as a user
  // would, the box is closed and OK pressed again.
  for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
    Keys(sheet, {"Return"});
    window = run.FindWindow("Yolvane Community V2.3 : " + base, 30s);
    if (window.empty()) {
      Shoot("root", "newuser-3-attempt-" + std::to_string(attempt));
      std::cerr << "attempt " << attempt << ": " << Windows() << "\n";
      const std::string box = run.FindWindow("Yolvane Community", 5s);
      if (!box.empty()) Keys(box, {"Return"});
    }
  }
  ASSERT_FALSE(window.empty()) << Windows() << run.ProgramStderr() << "\nserver:\n" << ReadFile(data + "/central.log");
  EXPECT_NE(ReadFile(data + "/central.reg").find("ada"), std::string::npos);
  EXPECT_EQ(Settings().find("\"UID\"=dword:00000000"), std::string::npos) << Settings();
  Shoot(window, "newuser-4-main");

  // 3. A category, from the Categories menu.
  Keys(window, {"alt+f", "Right", "Right", "n"});
  const std::string category = run.FindWindow("Nouvelle cat\xC3\xA9gorie", 20s);
  ASSERT_FALSE(category.empty()) << run.ProgramStderr();
  // Its name's field: the first wide white one right of the labels (the
  // tab above is white too).
  auto nameField = [](const QImage& s) {
    for (const Field& f : WhiteFields(s))
      if (f.left > 100 && f.right - f.left > 150) return f;
    return Field{0, 0, 0};
  };
  shot = Shoot(category, "newuser-5-category", [&](const QImage& s) { return nameField(s).y > 0; });
  const Field name = nameField(shot);
  ASSERT_GT(name.y, 0);
  ASSERT_TRUE(Click(category, name.left + 10, name.y));
  Type("Security");
  Keys(category, {"Return"});

  // 4. Pages from the document-index sheet, into the category; a 404 and a
  //    text that is no address leave their rows. The pages' server from
  //    here on: it stops by itself after its lifetime.
  yvtest::LoopbackHttpServer web;
  for (const char* name : {"/ssh.html", "/tls.html"}) {
    yvtest::HttpReply page;
    page.contentType = "text/html";
    page.body = std::string("<html><head><title>") + name + "</title></head><body>security encryption key " +
                (name[1] == 's' ? "shell login tunnel" : "certificate handshake cipher") + "</body></html>";
    web.Serve(name, page);
  }
  std::this_thread::sleep_for(500ms);
  Keys(window, {"alt+d", "n"});
  const std::string index = run.FindWindow("Indexer de nouveaux documents", 20s);
  ASSERT_FALSE(index.empty()) << run.ProgramStderr();
  ASSERT_TRUE(Click(index, 210, 12));  // "Document Internet"
  shot = Shoot(index, "newuser-6-index", [](const QImage& s) {
    for (const Field& f : WhiteFields(s))
      if (f.y > 20 && f.y < 80 && f.right - f.left > 200) return true;
    return false;
  });
  Field edit{0, 0, 0};
  for (const Field& f : WhiteFields(shot))
    if (f.y > 20 && f.y < 80 && f.right - f.left > 200) edit = f;
  ASSERT_GT(edit.y, 0);
  const std::vector<std::string> typed = {"http://" + web.Address("/ssh.html"), "http://" + web.Address("/tls.html"),
                                          "http://" + web.Address("/missing.html"), "hello world"};
  for (const std::string& address : typed) {
    ASSERT_TRUE(Click(index, edit.left + 20, edit.y));
    Keys(index, {"ctrl+a", "BackSpace"});
    Type(address);
    ASSERT_TRUE(Click(index, shot.width() - 52, edit.y));  // "Ajouter"
    std::this_thread::sleep_for(300ms);
  }
  // Each page checked, then read; the missing one checked.
  auto served = [&] {
    return web.CountFor("/ssh.html") >= 2 && web.CountFor("/tls.html") >= 2 && web.CountFor("/missing.html") >= 1;
  };
  for (int i = 0; i < 300 && !served(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(served());
  std::this_thread::sleep_for(500ms);
  // The rows, 16 or so pixels apart under the header: each page's row is
  // chosen, and its chooser set to the category (the root's first son).
  const int firstRow = edit.y + 36;
  Shoot(index, "newuser-7-index-added");
  for (int row = 0; row < 2; ++row) {
    ASSERT_TRUE(Click(index, 60, firstRow + row * 16));
    std::this_thread::sleep_for(400ms);
    // The chooser over the "Destination Category" cell, the last 100 pixels.
    ASSERT_TRUE(Click(index, shot.width() - 50, firstRow + row * 16));
    std::this_thread::sleep_for(600ms);
    // The drop-down tree shows the root folded: opened, then its first son.
    EXPECT_TRUE(Xdo({"key", "Right"}));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Xdo({"key", "Down"}));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(Xdo({"key", "Return"}));
    std::this_thread::sleep_for(400ms);
  }
  Shoot(index, "newuser-7-index-rows");
  ASSERT_TRUE(Click(index, shot.width() - 240 + 30, shot.height() - 25 + 10));  // OK
  std::this_thread::sleep_for(3s);
  Shoot(window, "newuser-8-imported");

  // Quit, saving the base.
  Keys(window, {"alt+f", "q"});
  const std::string question = run.FindWindow("Yolvane Community", 20s);
  ASSERT_FALSE(question.empty());
  Shoot(question, "newuser-9-save-question");
  Keys(question, {"o"});
  for (int i = 0; i < 100 && run.Running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
  {
    CYVWorkSpace saved;
    ASSERT_EQ(saved.Load(base), 1);
    CYVCenterOfInterest* security = nullptr;
    for (CYVCenterOfInterest* c : saved.m_arCategories)
      if (c->m_strName == "Security") security = c;
    ASSERT_NE(security, nullptr);
    EXPECT_FALSE(security->m_pProfile->m_map.IsEmpty()) << "the category has words";
    std::vector<std::string> under;
    for (CYVItem* son : security->m_lstSons) under.push_back(static_cast<CYVDocument*>(son)->m_strURL);
    std::sort(under.begin(), under.end());
    EXPECT_EQ(under, (std::vector<std::string>{web.Address("/ssh.html"), web.Address("/tls.html")}));
    EXPECT_EQ(saved.m_arDocuments.size(), 2u);  // the 404 and the text entered nothing
  }

  // 5. The next start logs in with the remembered password and opens the
  //    base. A link dragged from a browser (as a list and as text) onto the
  //    category's row is read once; a PDF and a text file dragged from a
  //    file manager are filed there too.
  EXPECT_NE(Settings().find("\"bHideIntro\"=dword:00000001"), std::string::npos) << "the notice hidden for good";
  ASSERT_TRUE(run.Start({kProgram}));
  // A start logs in, goes on line and loads the base: slow on a loaded machine.
  const std::string next = run.FindWindow("Yolvane Community V2.3 : " + base, 120s);
  if (next.empty()) Shoot("root", "newuser-stuck");
  ASSERT_FALSE(next.empty()) << Windows() << run.ProgramStderr();
  yvtest::HttpReply linked;
  linked.contentType = "text/html";
  linked.body = "<html><head><title>Firewall</title></head><body>security firewall packet filter</body></html>";
  // A server of its own for the drop: the first one stops by itself after
  // its lifetime, which a loaded machine's run of the steps above can pass.
  yvtest::LoopbackHttpServer dropWeb;
  dropWeb.Serve("/drop.html", linked);
  const std::string pdf = run.WorkDir() + "/le-chat.pdf", text = run.WorkDir() + "/notes.txt";
  std::filesystem::copy_file(std::string(YV_TEST_DATA) + "/core/convert/le-chat.pdf", pdf);
  std::ofstream(text) << "security audit password policy";
  // The category list's first row: below the list's header, the first grey
  // cell under a frame line, in the "# documents" column.
  int categoryRow = -1;
  Shoot(next, "newuser-10-next-start", [&](const QImage& s) {
    for (int y = s.height() / 2; y < s.height() - 120 && categoryRow < 0; ++y)
      if (At(s, 650, y) == qRgb(150, 150, 150) && At(s, 650, y + 4) == qRgb(192, 192, 192)) categoryRow = y + 8;
    return categoryRow > 0;
  });
  ASSERT_GT(categoryRow, 0);
  // Each drag from a window of its own, which serves the data until the
  // program says it is done with the drop, then ends by itself: ended as
  // soon as the program first asked, it may not have sent the answer yet,
  // and the program would find nothing in the drop.
  int drags = 0;
  auto drag = [&](const std::vector<std::string>& what, const std::string& name) {
    const std::string served = run.WorkDir() + "/served-" + std::to_string(++drags);
    std::vector<std::string> argv = {YV_DRAG_SOURCE, "--served", served};
    argv.insert(argv.end(), what.begin(), what.end());
    const Joined source([&run, argv] { run.Run(argv, 90s); },
                        [&run, served] {
                          if (!std::filesystem::exists(served + ".finished")) run.EndCommands(served);
                        });
    const std::string window = run.FindWindow("yvdragsource", 20s);
    EXPECT_FALSE(window.empty()) << Failed(name + "-no-source");
    const QPoint from = Corner(window) + QPoint(80, 50), to = Corner(next) + QPoint(300, categoryRow);
    EXPECT_TRUE(Xdo({"mousemove", "--sync", std::to_string(from.x()), std::to_string(from.y()), "mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
      const QPoint at = from + (to - from) * step / 10;
      std::this_thread::sleep_for(60ms);
      EXPECT_TRUE(Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())}));
    }
    // The button goes up once the program has accepted the drag over the
    // row: the pointer stirred a pixel at a time until it says so, as a
    // hand does, since the answer comes with a move.
    for (int i = 0; i < 200 && !std::filesystem::exists(served + ".accepted"); ++i) {
      std::this_thread::sleep_for(100ms);
      const QPoint at = to + QPoint(i % 2, 0);
      Xdo({"mousemove", std::to_string(at.x()), std::to_string(at.y())});
    }
    EXPECT_TRUE(std::filesystem::exists(served + ".accepted"))
        << "the program accepted the drag" << Failed(name + "-not-accepted");
    Shoot("root", name);
    EXPECT_TRUE(Xdo({"mouseup", "1"}));
    for (int i = 0; i < 300 && !std::filesystem::exists(served + ".finished"); ++i)
      std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReadFile(served + ".finished"), "yes\n") << "the program done with the drop" << Failed(name + "-not-done");
    EXPECT_NE(ReadFile(served + ".dropped"), "ignore\n") << "the drop taken";
    EXPECT_TRUE(std::filesystem::exists(served)) << "the program read the drop";
  };
  const std::string link = "http://" + dropWeb.Address("/drop.html");
  drag({"--url", link, "--text", link}, "newuser-11-drag-link");
  drag({"--url", "file://" + pdf, "--url", "file://" + text}, "newuser-12-drag-files");
  // The batches end with the category's profile made again: the words of
  // the page, the PDF and the text file are in it then (a load, next, is
  // refused while a batch runs).
  const std::string topics = run.Run({YV_AUTOCLIENT, "get-topics", "0"}, 30s).out;
  std::smatch id;
  ASSERT_TRUE(std::regex_search(topics, id, std::regex("CAT::Security::(\\d+)##"))) << topics;
  std::string profile;
  for (int i = 0; i < 120; ++i) {
    profile = run.Run({YV_AUTOCLIENT, "get-item-profile", id[1]}, 30s).out;
    if (profile.find("firewall") != std::string::npos && profile.find("chat") != std::string::npos &&
        profile.find("audit") != std::string::npos)
      break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_NE(profile.find("chat"), std::string::npos) << profile << Failed("newuser-13-not-filed");
  std::this_thread::sleep_for(2s);  // a second GET of the link would have come by now
  EXPECT_EQ(dropWeb.CountFor("/drop.html"), 1);
  Shoot(next, "newuser-13-dropped");

  // 6. A file that is no base handed to the running program: the changed
  //    base saved first ("Oui"), then the boxes; the real base stays current.
  const std::string junk = run.WorkDir() + "/notes.yvs";
  std::ofstream(junk) << "ceci n'est pas une base";
  // The second start waits for the running one's answer, which comes once
  // the boxes are closed (ended here when a failure leaves it waiting).
  Joined second([&] { run.Run({kProgram, junk}, 60s); }, [&run, &junk] { run.EndCommands(junk); });
  const std::string save = run.FindWindow("Yolvane Community", 30s);
  ASSERT_FALSE(save.empty()) << Failed("newuser-14-no-save-question");
  Keys(save, {"o"});
  for (const char* box : {"corrupt", "backup"}) {
    const std::string found = run.FindWindow("Yolvane", 30s);
    ASSERT_FALSE(found.empty()) << box << Failed(std::string("newuser-14-no-box-") + box);
    Shoot(found, std::string("newuser-14-box-") + box);
    Keys(found, {"Return"});
    std::this_thread::sleep_for(500ms);
  }
  second.Join();
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
  EXPECT_NE(Settings().find("\"Current Base\"=sz:\"" + base + "\""), std::string::npos) << Settings();
  ASSERT_TRUE(run.Start({kProgram}));
  const std::string last = run.FindWindow("Yolvane Community V2.3 : " + base, 120s);
  ASSERT_FALSE(last.empty()) << Windows() << run.ProgramStderr();
  Shoot(last, "newuser-15-last-start");
  EXPECT_EQ(run.Stop(30s), 0) << run.ProgramStderr();
  // The dropped page and files, filed under the category.
  CYVWorkSpace saved;
  ASSERT_EQ(saved.Load(base), 1);
  std::vector<std::string> filed;
  for (CYVCenterOfInterest* c : saved.m_arCategories)
    if (c->m_strName == "Security")
      for (CYVItem* son : c->m_lstSons) filed.push_back(static_cast<CYVDocument*>(son)->m_strURL);
  std::sort(filed.begin(), filed.end());
  std::vector<std::string> expected = {dropWeb.Address("/drop.html"), web.Address("/ssh.html"), web.Address("/tls.html"),
                                       pdf, text};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filed, expected);
  for (CYVDocument* document : saved.m_arDocuments)
    if (document->m_strURL == pdf) EXPECT_FALSE(document->m_pProfile->m_map.IsEmpty()) << "the PDF's words";
}

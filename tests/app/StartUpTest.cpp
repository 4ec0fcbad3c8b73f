// The application object's start-up and shut-down, with the fake plug-ins.
#include "app/CDlgOptions.h"
#include "app/CMainFrame.h"
#include "app/CPeerSeekPlugin.h"
#include "app/CYolvaneApp.h"
#include "canvas/cGDIGraphicCore.h"
#include "core/CYVCenterOfInterest.h"
#include "platform/CYVRegistry.h"
#include "views/CWndInfoMap.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/app/AppObjectSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QLockFile>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using yvtest::AppObjectTest;
using yvtest::PluginSet;

namespace {

// Unlike a fixture that starts once, the tests here call Start and Finish themselves, often once
// for each row of a table. Whatever a row changes in settings, plug-ins or secrets has to be
// renewed before the next Start.
class StartUp : public AppObjectTest {
 protected:
  /// A base file whose root is named name, written at path.
  static void WriteBase(const std::string& path, const std::string& name) {
    // The nonexistent path yields an empty base with a root to rename. No other items are needed,
    // as these tests recognise a base by its root's name.
    CYVWorkSpace base;
    base.Load("/nonexistent/none.yvs");
    base.m_pRoot->m_strName = name;
    ASSERT_EQ(base.Save(path, false), 1);
  }
  std::string Example() const { return Home() + "/Documents/BasesYV/Exemple.yvs"; }
};

// Joins the parts in the order given. An empty part adds nothing, which lets the expected log be
// written once, with each plug-in's lines switched on or off by case.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

TEST_F(StartUp, LoadsThePlugInsInOrderAndPicksTheFrameAndTitle) {
  // The frame resource follows from the plug-ins found: 128 with the peer plug-in, 143 with the
  // search plug-ins but no peer, 305 with none, which is also the reader mode.
  struct Case {
    const char* name;
    std::vector<std::string> fakes;
    UINT resource;
    bool reader;
  } cases[] = {
      {"all", PluginSet::All(), 128, false},
      {"none", {}, 305, true},
      {"peer only", {"full/libYVPeerSeek.so"}, 128, false},
      {"search without peer", PluginSet::SearchWithoutPeer(), 143, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each start writes settings, "Current Base" among them, and the next row must not inherit
    // them.
    FreshSettings();
    m_plugins = std::make_unique<PluginSet>(c.fakes);
    RegisteredUser();
    ASSERT_TRUE(Start());
    // The three flags choose the parts of the expected log. For "peer only" the resource is 128,
    // so peer is true and search false; for "search without peer" the resource is 143 and the row
    // is no reader, so search is true and peer false.
    bool all = c.fakes.size() == PluginSet::All().size();
    bool peer = c.resource == 128;
    bool search = all || (!peer && !c.reader);
    std::string install = g_strInstallPath;
    std::vector<std::string> expected = Lines({
        all ? std::vector<std::string>{"YVSteward load", "YVDigest load", "YVLogbook load", "YVLogbook fOpenFile()"}
            : std::vector<std::string>{},
        search ? std::vector<std::string>{"YVMultiSeek load"} : std::vector<std::string>{},
        peer ? std::vector<std::string>{"YVPeerSeek load"} : std::vector<std::string>{},
        search ? std::vector<std::string>{"YVPageSeek load", "YVPageSeek fSetCIAdd(null)",
                                          "YVPageSeek fSetWorkSpace(base)", "YVDbSeek load", "YVLocalSeek load",
                                          "YVHubSeek load", "YVMultiSeek fSetHMainWnd(null)",
                                          "YVMultiSeek fInitPlugins(" + install + ")",
                                          "YVDbSeek fInitPlugins(" + install + ")",
                                          "YVHubSeek fInitPlugins(" + install + ")"}
               : std::vector<std::string>{},
        // Step 13: these tests run with no session bus, and the console says so.
        all ? std::vector<std::string>{"YVLogbook fWriteMessage(Automation indisponible : pas de bus de session)"}
            : std::vector<std::string>{},
        peer ? std::vector<std::string>{"YVPeerSeek fSetProxyParams(0, 0, 000.000.000.000:0000, , <0 chars>)",
                                        "YVPeerSeek fInitialise(base, user)",
                                        "YVPeerSeek fRestoreMeEx(server=127.0.0.1:80:http)",
                                        "YVPeerSeek fConnectP2Pnetwork(server=127.0.0.1:80:http, uid=42, "
                                        "version=2.0.0.0)"}
             : std::vector<std::string>{},
        all ? std::vector<std::string>{"YVLogbook fWriteMessage(Votre application est enregistr\xE9" "e. OK)"}
            : std::vector<std::string>{},
        peer ? std::vector<std::string>{"YVPeerSeek fGoOnline(42, ada)"} : std::vector<std::string>{},
        all ? std::vector<std::string>{"YVLogbook fWriteMessage(D\xE9marrage de Yolvane Community V2.3)"}
            : std::vector<std::string>{},
    });
    // The frame's answer to the connection (its console line and the hello)
    // comes when the user-interface thread serves it, before or after the
    // start-up's own lines: it is checked apart.
    std::vector<std::string> log = m_plugins->Log();
    const std::string connected = "YVLogbook fWriteMessage(Connect\xE9 au r\xE9seau P2P)";
    // Counted before the lines are erased below. Only their number is checked, since their place
    // in the log varies from run to run.
    const auto hellos = std::count(log.begin(), log.end(), "YVPeerSeek fSendHello()");
    // The new-contact window, made hidden with the frame, asks who is on line
    // from its own list's window, before anybody is logged in.
    const std::string online = "YVPeerSeek fSendOnline(";
    // Matches the beginning and the six-character ending ", 0, )" of the line. The length is
    // tested first because size() - 6 is unsigned and would wrap to a huge position for a shorter
    // line.
    const auto asks = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind(online, 0) == 0 && l.size() > 6 && l.compare(l.size() - 6, 6, ", 0, )") == 0;
    });
    // Removes the fSendOnline lines whatever their ending, while the count above took only those
    // with the empty login. What remains has a fixed order and can be compared whole.
    log.erase(std::remove_if(log.begin(), log.end(),
                             [&](const std::string& l) {
                               return l == connected || l == "YVPeerSeek fSendHello()" || l.rfind(online, 0) == 0;
                             }),
              log.end());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(hellos, peer ? 1 : 0);
    EXPECT_EQ(asks, peer ? 1 : 0);
    EXPECT_EQ(m_app->m_pMainWnd->m_nIDResource, c.resource);
    EXPECT_EQ(m_app->m_bReaderMode, c.reader);
    EXPECT_EQ(m_app->m_pMainWnd->windowTitle().toStdString(),
              std::string(c.reader ? "Yolvane Community READER  V2.3 : " : "Yolvane Community V2.3 : ") + Example());
    EXPECT_TRUE(dialogs.empty());  // a remembered login: no login dialog
    // The contact list is shown at the start only when the peer plug-in is there to serve it.
    EXPECT_EQ(m_app->m_bListCtc, peer);
    EXPECT_EQ(Finish(), 0);
  }
}

TEST_F(StartUp, ClampsThePeerQuerySettings) {
  // Zero gives the defaults 100, 3 and 80; values above the limits 100, 10 and 100 are cut to
  // them. 0xFFFFFFFF becomes -1 as a signed number: it is neither zero nor above the limit, so it
  // goes through unchanged. An unsigned comparison would give 100, 10 and 100 instead.
  struct Case {
    DWORD energy, contacts, relevance;
    std::int32_t wantEnergy, wantContacts, wantRelevance;
  } cases[] = {
      {0, 0, 0, 100, 3, 80},
      {250, 11, 101, 100, 10, 100},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, -1, -1},  // compared signed
      {50, 5, 60, 50, 5, 60},
  };
  for (const Case& c : cases) {
    FreshSettings();
    m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
    RegisteredUser();
    CYVRegistry registry;
    registry.SetDWord("P2P", "EnergyQry", c.energy);
    registry.SetDWord("P2P", "NbCtcByQry", c.contacts);
    registry.SetDWord("P2P", "PertinenceQry", c.relevance);
    registry.SetDWord("P2P", "bOnlineAtStart", 0);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->m_workspace.m_nEnergyQry, c.wantEnergy);
    EXPECT_EQ(m_app->m_workspace.m_nNbCtcByQry, c.wantContacts);
    EXPECT_EQ(m_app->m_workspace.m_nPertinenceQry, c.wantRelevance);
    Finish();
  }
}

TEST_F(StartUp, ProxySettingsReachThePlugInWithTheSecretFromTheStore) {
  m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
  RegisteredUser();
  CYVRegistry registry;
  registry.SetDWord("P2P", "UseProxy", 1);
  registry.SetDWord("P2P", "UseLogin", 1);
  registry.SetString("P2P", "IPproxy", "127.0.0.1:3128");
  registry.SetString("P2P", "ProxyLogin", "proxyuser");
  // The password goes through the protected writer, not SetString, so the start has to fetch it
  // back from the secret store. Asserted, because the later checks mean nothing if it was not
  // stored.
  ASSERT_TRUE(yv::WriteProtected(registry, "P2P", "ProxyPW", "proxy-secret"));
  registry.SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
  ASSERT_TRUE(Start());
  YvFakeProxy proxy;
  // Asks the fake for the arguments it received, so the comparison is with what crossed the
  // plug-in boundary and not with the application's own copy.
  Fake<yvfake_Proxy_t>("yvfake_Proxy")(&proxy);
  EXPECT_TRUE(proxy.called);
  EXPECT_TRUE(proxy.useProxy);
  EXPECT_TRUE(proxy.useLogin);
  EXPECT_EQ(proxy.address, "127.0.0.1:3128");
  EXPECT_EQ(proxy.login, "proxyuser");
  EXPECT_EQ(proxy.password, "proxy-secret");
  // The node from the settings replaces the server address the user record would otherwise have.
  EXPECT_EQ(m_app->m_user.m_strServer, "127.0.0.1:5466:tcp");
  // The log holds the secret's length only.
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fSetProxyParams"),
            std::vector<std::string>{"YVPeerSeek fSetProxyParams(1, 1, 127.0.0.1:3128, proxyuser, <12 chars>)"});
}

TEST_F(StartUp, FirstRunAndLoginDecideWhetherTheProgramGoesOn) {
  enum Setup { kNoUser, kLoginEachTime, kNoReadablePassword, kOffLineAtStart };
  struct Case {
    const char* name;
    Setup setup;
    // The answer matters only if a dialog appears. In the "off line at start" row it is a refusal,
    // and the start still succeeds, because no dialog may be shown there.
    int dialogAnswer;       // Accepted or Rejected
    bool dialogSetsUid;     // the options sheet registers the user
    const char* dialog;     // the dialog shown, or null
    bool goesOn;
    bool online;
  } cases[] = {
      {"first run, sheet cancelled", kNoUser, QDialog::Rejected, false, "CDlgOptions", false, false},
      {"first run, user registered by the sheet", kNoUser, QDialog::Accepted, true, "CDlgOptions", true, true},
      {"login each time, cancelled", kLoginEachTime, QDialog::Rejected, false, "CDlgLogin", false, false},
      {"login each time, OK", kLoginEachTime, QDialog::Accepted, false, "CDlgLogin", true, true},
      {"remembered but unreadable password", kNoReadablePassword, QDialog::Rejected, false, "CDlgLogin", false, false},
      {"off line at start", kOffLineAtStart, QDialog::Rejected, false, nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSettings();
    // A new store for each row: a password kept from an earlier row could be read back and hide
    // the missing-password case.
    m_secrets = std::make_shared<yvtest::MemorySecretStore>();
    yv::SetSecretStore(m_secrets);
    m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
    dialogs.clear();
    // The store is made unavailable before the user is registered, so the password cannot be read
    // at the start and the login is asked for although it was to be remembered.
    if (c.setup == kNoReadablePassword) m_secrets->SetAvailable(false);
    // The last argument says whether the login is remembered; it is false only for the row that
    // asks each time.
    if (c.setup != kNoUser) RegisteredUser(42, "secret-pw", c.setup != kLoginEachTime);
    if (c.setup == kOffLineAtStart) CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
    dialogAnswer = [&](QDialog& dialog) {
      // Plays the part of the sheet registering a user: only the options dialog sets the
      // identifier, so a login dialog shown by mistake would not make the row pass.
      if (c.dialogSetsUid) {
        if (dynamic_cast<CDlgOptions*>(&dialog) != nullptr && theApp != nullptr) theApp->m_user.m_nUID = 77;
      }
      return c.dialogAnswer;
    };
    bool goesOn = Start();
    EXPECT_EQ(goesOn, c.goesOn);
    if (c.dialog != nullptr) {
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0].className, c.dialog);
      if (dialogs[0].className == "CDlgOptions") {
        EXPECT_EQ(dialogs[0].title, "Options");
      }
    } else {
      EXPECT_TRUE(dialogs.empty());
    }
    // The window was shown before the user was asked.
    EXPECT_TRUE(m_app->m_pMainWnd->isVisible());
    // Reaching the connection call is what counts as going on line. The cancelled rows must not
    // get that far.
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fConnectP2Pnetwork").size(), c.online ? 1u : 0u);
    if (!goesOn) {
      // Ended before any base was loaded.
      EXPECT_TRUE(m_app->m_strBasePath.empty());
      // The default "none" tells a setting that was not written from one written with an empty
      // value.
      EXPECT_EQ(CYVRegistry().GetString("", "Current Base", "none"), "none");
    }
    // Giving up at a dialog is a normal end, so the exit code is 0 there as well.
    EXPECT_EQ(Finish(), 0);
  }
}

TEST_F(StartUp, SecondInstanceEndsWithoutAFileQuietlyAndWithOneLoudly) {
  // The test holds the lock itself and so plays the first instance. It must use the same folder
  // and name as the application, or Start would find no rival.
  QLockFile first(QString::fromStdString(Root() + "/runtime/" + CYolvaneApp::kInstanceLockName));
  ASSERT_TRUE(first.tryLock(0));
  EXPECT_FALSE(Start());
  EXPECT_TRUE(boxes.empty());
  // The second instance stops before it makes a frame, so code that runs at shut-down has to cope
  // with a null main window.
  EXPECT_EQ(m_app->m_pMainWnd, nullptr);
  EXPECT_EQ(Finish(), 0);

  std::string file = Root() + "/mine.yvs";
  EXPECT_FALSE(Start({file}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Yolvane est d\xE9j\xE0 lanc\xE9 mais n'a pas pu ouvrir ce fichier :\n" + file);
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
  // The exit code is 1 only when a file was asked for and could not be opened; without a file the
  // same refusal ends with 0.
  EXPECT_EQ(Finish(), 1);
}

TEST_F(StartUp, LockOfAProcessThatIsGoneIsTakenOver) {
  // A lock file left by a process that has ended.
  pid_t pid = fork();
  // _exit leaves the child without running the exit handlers or flushing the buffers it inherited
  // from the test process.
  if (pid == 0) _exit(0);
  ASSERT_GT(pid, 0);
  // Until it is waited for, an ended child still has its process number and would look alive to
  // the lock check.
  waitpid(pid, nullptr, 0);
  std::string path = Root() + "/runtime/" + CYolvaneApp::kInstanceLockName;
  {
    // The block closes the stream, so the lock file is complete on disk before Start reads it.
    std::ofstream lock(path);
    // The last byte stays 0, because gethostname may leave a cut name unterminated. The name has
    // to be this machine's: Qt looks up the process number only for a lock made on the same host.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // QLockFile's own form: pid, application name, host name.
    lock << pid << "\nyolvane\n" << host << "\n";
  }
  EXPECT_TRUE(Start());
  EXPECT_EQ(Finish(), 0);
}

TEST_F(StartUp, ChoosesTheStartUpBase) {
  std::string given = Root() + "/given.yvs";
  std::string last = Root() + "/last.yvs";
  WriteBase(given, "Given");
  WriteBase(last, "Last");
  // The command line wins over the last base, and the last base over the example. An argument that
  // is missing on disk or is an option is passed over, not reported, and the search goes on: with
  // missing.yvs given, last.yvs is loaded.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* currentBase;  // "Current Base" before, or null
    DWORD readLastBase;
    std::string expected;  // the path loaded
  } cases[] = {
      {"an existing file on the command line", {given}, last.c_str(), 1, given},
      {"a missing file is skipped", {Root() + "/missing.yvs"}, last.c_str(), 1, last},
      {"an option is not a path", {"--automation"}, nullptr, 1, Example()},
      {"a relative path is made absolute", {"given.yvs"}, nullptr, 1, given},
      {"the last base", {}, last.c_str(), 1, last},
      {"the last base is not wanted", {}, last.c_str(), 0, Example()},
      {"nothing set", {}, nullptr, 1, Example()},
  };
  std::string cwd = std::filesystem::current_path().string();
  // The relative path "given.yvs" can be found only from this folder. The working folder belongs
  // to the whole process, so the old one is restored after the loop.
  std::filesystem::current_path(Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSettings();
    // Removed for each row, so that the folder found below was made by this start and not by an
    // earlier one.
    std::filesystem::remove_all(Home() + "/Documents");
    CYVRegistry registry;
    // A null entry is written as an empty string, so these rows also show that an empty "Current
    // Base" counts as none.
    registry.SetString("", "Current Base", c.currentBase != nullptr ? c.currentBase : "");
    registry.SetDWord("Options", "bReadLastBase", c.readLastBase);
    ASSERT_TRUE(Start(c.arguments));
    EXPECT_EQ(m_app->m_strBasePath, c.expected);
    // The path chosen is written back whatever its source, so a file from the command line becomes
    // the last base of the next start.
    EXPECT_EQ(registry.GetString("", "Current Base", ""), c.expected);
    if (c.expected == Example()) {
      EXPECT_TRUE(std::filesystem::is_directory(Home() + "/Documents/BasesYV"));
    } else {
      EXPECT_EQ(m_app->m_workspace.m_pRoot->m_strName, c.expected == given ? "Given" : "Last");
    }
    EXPECT_EQ(m_app->m_bAutomation, c.arguments == std::vector<std::string>{"--automation"});
    Finish();
  }
  std::filesystem::current_path(cwd);
}

TEST_F(StartUp, TheLoadWindowStaysOnTheScreenUntilTheMapShowsTheLoadedBase) {
  // The map's graphics are made again once the base is loaded (start-up
  // step 21), with the panes still to be filled: the load window covers them
  // until then, and is gone once the start-up is over.
  std::string given = Root() + "/given.yvs";
  WriteBase(given, "Given");
  FreshSettings();
  // Gets one entry for each time the graphics are made after "Given" is loaded; makings before
  // that are left out.
  std::vector<bool> loadWindowShown;
  CWndInfoMap::SetCoreFactory([this, &loadWindowShown]() -> cGraphicCore* {
    // The factory may run early in the start, when the application object or the root is not there
    // yet, hence the null checks before the name is read.
    const bool loaded = theApp != nullptr && theApp->m_workspace.m_pRoot != nullptr &&
                        theApp->m_workspace.m_pRoot->m_strName == "Given";
    if (loaded) {
      const QWidgetList windows = QApplication::topLevelWidgets();
      loadWindowShown.push_back(std::any_of(windows.begin(), windows.end(), [](QWidget* w) {
        return w->objectName() == QLatin1String("ctl_529") && w->isVisible();
      }));
    }
    return new cGDIGraphicCore();
  });
  ASSERT_TRUE(Start({given}));
  // The factory refers to a local vector and would dangle after the test, so it is removed as soon
  // as the start is over.
  CWndInfoMap::SetCoreFactory(nullptr);
  ASSERT_FALSE(loadWindowShown.empty());
  EXPECT_TRUE(loadWindowShown.front()) << "the map was made for the loaded base with no load window in front";
  const QWidgetList windows = QApplication::topLevelWidgets();
  EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) {
    return w->objectName() == QLatin1String("ctl_529") && w->isVisible();
  }));
  Finish();
}

TEST_F(StartUp, ShutsDownInOrderAndFreesTheRecordsThatChangeHands) {
  m_plugins = std::make_unique<PluginSet>(PluginSet::All());
  RegisteredUser();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(FakeIdle());  // going on line is reported
  auto idle = Fake<yvfake_WaitIdle_t>("yvfake_WaitIdle");
  // Records delivered to the frame are freed by it (the leak check sees
  // them), and so is a pushed-items record still queued at the end.
  CPeerChatMessage chat;
  chat.m_strText = "bonjour";
  Fake<yvfake_DeliverChat_t>("yvfake_DeliverChat")(m_app->m_pMainWnd->Handle(), &chat);
  CPeerPushMessage record;
  record.m_lstNames = {"a"};
  Fake<yvfake_DeliverPush_t>("yvfake_DeliverPush")(m_app->m_pMainWnd->Handle(), &record);
  ASSERT_TRUE(FakeIdle());
  Fake<yvfake_DeliverPush_t>("yvfake_DeliverPush")(m_app->m_pMainWnd->Handle(), &record);
  ASSERT_TRUE(idle(5000));  // only posted: nothing served it
  // Marks the end of the start-up and delivery lines, so only what Finish causes is compared.
  std::size_t before = m_plugins->Log().size();
  EXPECT_EQ(Finish(), 0);
  std::vector<std::string> log = m_plugins->Log();
  std::vector<std::string> after(log.begin() + static_cast<long>(before), log.end());
  // The console's file is closed while its plug-in is still loaded, and only then are the
  // libraries released. The unload order is fixed and is not the reverse of the load order.
  EXPECT_EQ(after, (std::vector<std::string>{"YVLogbook fCloseFile()", "YVPeerSeek unload", "YVMultiSeek unload",
                                             "YVLogbook unload", "YVPageSeek unload", "YVDbSeek unload",
                                             "YVLocalSeek unload", "YVHubSeek unload"}));
  // Serves events for 50 ms after the end, so that anything still queued for a destroyed window or
  // an unloaded plug-in would show up within this test.
  yvtest::PumpUntil([] { return false; }, 50);
}

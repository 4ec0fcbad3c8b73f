// Going on and off line through the fake peer plug-in, and the wait that
// serves events meanwhile.
#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "app/CommandIds.h"
#include "platform/CYVRegistry.h"
#include "tests/app/AppObjectSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

using yvtest::AppObjectTest;
using yvtest::PluginSet;

namespace {

// The escapes are Latin-1 bytes, which is how the console lines and boxes are compared here; a
// UTF-8 literal in their place would not match.
const std::string kNoNetwork = "Impossible de se connecter au r\xE9seau P2P";
const std::string kRefused = "Le serveur n'a pas pu traiter votre demande correctement";
// The literal is split after the escape because a hex escape takes every hex digit that follows:
// unsplit, the "e" of "enregistrée" would be read as part of the number.
const std::string kRegistered = "Votre application est enregistr\xE9" "e. OK";
/// The line after a failed connection: the address the program tried.
std::string Tried(const std::string& server) {
  return "Adresse du serveur central essay\xE9" "e : " + server;
}

/// Started with the fake peer plug-in, a registered user, off line.
class Online : public AppObjectTest {
 protected:
  // The off-line setting is written before Start, so that the program does not connect by itself,
  // and the console is measured after it, so that start-up lines stay out of NewLines(). A failed
  // assertion here leaves only this helper, not the calling test.
  void StartOffLine() {
    m_plugins = std::make_unique<PluginSet>(std::vector<std::string>{"full/libYVPeerSeek.so"});
    RegisteredUser();
    CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
    ASSERT_TRUE(Start());
    m_consoleBefore = Console().size();
  }
  /// The console lines since the start, but the frame's line for the
  /// connection, which comes whenever the plug-in's thread is served, before
  /// or after the answer's.
  std::vector<std::string> NewLines() {
    std::vector<std::string> all = Console();
    std::vector<std::string> lines(all.begin() + static_cast<long>(m_consoleBefore), all.end());
    // std::remove only moves the kept lines to the front and returns their new end; erase then
    // cuts off the rest, so the line is dropped however often it came.
    lines.erase(std::remove(lines.begin(), lines.end(), "Connect\xE9 au r\xE9seau P2P"), lines.end());
    return lines;
  }

  // The console's length once the start is over. NewLines() counts from it, so StartOffLine() has
  // to run first in each round.
  std::size_t m_consoleBefore = 0;
};

}  // namespace

// GoOnline() returns true in all three cases, even with no answer: its result tells that the user
// was restored, not that the connection was made. The console line and the fGoOnline call are what
// tell the answers apart.
TEST_F(Online, TheServersAnswerChoosesTheConsoleLine) {
  struct Case {
    const char* answer;
    std::vector<std::string> lines;
    bool goesOnline;
  } cases[] = {
      {"status=fail", {kNoNetwork, Tried("127.0.0.1:5466:tcp")}, false},
      {"status=0", {kRefused}, false},
      {"status=1", {kRegistered}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FreshSettings();
    // Set between FreshSettings() and the start, so that this run has the address which the
    // no-answer case expects to read back in its second line.
    CYVRegistry().SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
    StartOffLine();
    Answer("fConnectP2Pnetwork", c.answer);
    EXPECT_TRUE(m_app->GoOnline());
    EXPECT_TRUE(m_app->m_user.m_bRestored);
    EXPECT_EQ(NewLines(), c.lines);
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fGoOnline").size(), c.goesOnline ? 1u : 0u);
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fRestoreMeEx").size(), 1u);
    Finish();
  }
}

// With both flags set there is nothing left to ask, so GoOnline() succeeds without one plug-in
// call. Calls made during the start are already in the log, hence the comparison of counts.
TEST_F(Online, AlreadyOnLineAndRestoredAsksNothing) {
  StartOffLine();
  m_app->m_user.m_bRestored = true;
  m_app->m_workspace.m_bOnline = true;
  std::size_t calls = m_plugins->Log().size();
  EXPECT_TRUE(m_app->GoOnline());
  EXPECT_EQ(m_plugins->Log().size(), calls);
  EXPECT_TRUE(NewLines().empty());
  m_app->m_workspace.m_bOnline = false;
}

// The restore comes before the connection: when it fails, GoOnline() returns false and
// fConnectP2Pnetwork is not reached.
TEST_F(Online, AFailedRestoreFailsAndTheToggleSaysWhy) {
  // The server refuses the password, or no server answers.
  const std::string refused = "Mot de passe incorrect : le serveur central a refus\xE9 le mot de passe du login ada";
  struct Case {
    const char* answer;
    std::string line;
    std::string box;
  } cases[] = {
      {"status=0", refused, "Mot de passe incorrect\n" + refused},
      {"status=fail", "", "Impossible de se connecter et de s'enregistrer dans le r\xE9seau P2P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FreshSettings();
    StartOffLine();
    m_app->m_user.m_strLogin = "ada";
    // The address tried is known only once the program has started, so the no-answer case gets its
    // line here rather than in the table.
    const std::string line = *c.line.c_str() != '\0' ? c.line : Tried(m_app->m_user.m_strServer);
    Answer("fRestoreMeEx", c.answer);
    EXPECT_FALSE(m_app->GoOnline());
    EXPECT_TRUE(m_plugins->Log("YVPeerSeek fConnectP2Pnetwork").empty());
    boxes.clear();
    m_app->OnCommand(CYolvaneApp::ID_TRAY_ONLINE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
    // The line comes twice because there were two attempts, the direct GoOnline() and the tray
    // command. The single box belongs to the command, as boxes were cleared in between.
    EXPECT_EQ(NewLines(), (std::vector<std::string>{line, line}));
    Finish();
  }
}

// A refusal must not stick: the same command, given again after the server changes its answer,
// restores, connects once and shows no box.
TEST_F(Online, AfterARefusedPasswordEveryWayGoesOnLineOnceTheServerTakesIt) {
  // The tray's entry, and the File menu's (where no notification area is),
  // which is also the Online tool bar's button.
  for (UINT command : {CYolvaneApp::ID_TRAY_ONLINE, yvcmd::ID_FILE_GOONLINE}) {
    SCOPED_TRACE(command);
    FreshSettings();
    StartOffLine();
    Answer("fRestoreMeEx", "status=0");
    m_app->OnCommand(command);
    EXPECT_TRUE(m_plugins->Log("YVPeerSeek fConnectP2Pnetwork").empty());
    Answer("fRestoreMeEx", "status=1");
    Answer("fConnectP2Pnetwork", "status=1");
    boxes.clear();
    m_app->OnCommand(command);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fConnectP2Pnetwork").size(), 1u);
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fGoOnline").size(), 1u);
    // The online flag is set from the plug-in's thread after the command has returned, so the test
    // pumps events until it turns true instead of reading it at once.
    EXPECT_TRUE(yvtest::PumpUntil([this] { return m_app->m_workspace.m_bOnline.load(); }));
    Finish();
  }
}

// The notification comes first and must not be taken for the answer. The order of the two lines
// shows that it was served during the wait, and the 2000 ms limit that the signal at about 100 ms
// ended the wait early.
TEST_F(Online, ANotificationSentBeforeTheSignalIsServedAndTheAnswerCounts) {
  StartOffLine();
  Answer("fConnectP2Pnetwork", "status=1 delay=100 notify=Bonjour du greffon");
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(m_app->GoOnline());
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(NewLines(), (std::vector<std::string>{"Bonjour du greffon", kRegistered}));
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fGoOnline").size(), 1u);
  // The connection is reported afterwards, from the plug-in's thread.
  EXPECT_TRUE(yvtest::PumpUntil([this] { return m_app->m_workspace.m_bOnline.load(); }));
}

TEST_F(Online, AnAnswerAfterTheWaitEndedWritesNothing) {
  StartOffLine();
  // The answer is due at 5600 ms, after the wait has given up at about 5000; the upper bound of
  // 5500 below proves that GoOnline() did not stay for it.
  Answer("fConnectP2Pnetwork", "status=1 uid=99 delay=5600");
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(m_app->GoOnline());
  qint64 waited = timer.elapsed();
  EXPECT_GE(waited, 4900);
  EXPECT_LT(waited, 5500);
  EXPECT_EQ(NewLines(), (std::vector<std::string>{kNoNetwork, Tried(m_app->m_user.m_strServer)}));
  // The checks that follow mean something only once the fake has finished its late answer. The
  // status is then still the -2 of no answer, and the identifier 42, not the 99 that came too
  // late.
  ASSERT_TRUE(FakeIdle());
  EXPECT_EQ(m_app->m_user.m_nRequestStatus, -2);
  EXPECT_EQ(m_app->m_user.m_nUID, 42u);
}

TEST_F(Online, GoingOffLineReportsTheStatusThePlugInLeft) {
  struct Case {
    const char* answer;
    std::vector<std::string> lines;
  } cases[] = {
      {"status=fail", {kNoNetwork, Tried("127.0.0.1:5466:tcp")}},  // no answer: the -2 left by going on line stays
      {"status=0", {kRefused}},
      {"status=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    FreshSettings();
    CYVRegistry().SetString("P2P", "MainP2PNode", "127.0.0.1:5466:tcp");
    StartOffLine();
    // Puts in place by hand the status that an unanswered connection leaves, since this test never
    // goes on line. Only an answer from fAsleep replaces it: 0 gives the refusal line, 1 gives
    // none.
    m_app->m_user.m_nRequestStatus = -2;
    Answer("fAsleep", c.answer);
    std::size_t calls = m_plugins->Log().size();
    EXPECT_TRUE(m_app->GoOffline());
    std::vector<std::string> log = m_plugins->Log();
    // Only the calls made since the count are compared, names, arguments and order: first
    // fGoOffline with the identifier and login, then fAsleep.
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(calls), log.end()),
              (std::vector<std::string>{"YVPeerSeek fGoOffline(42, ada)", "YVPeerSeek fAsleep()"}));
    EXPECT_EQ(NewLines(), c.lines);
    Finish();
  }
}

TEST_F(Online, NothingReentersWhileAWaitRuns) {
  StartOffLine();
  Answer("fConnectP2Pnetwork", "status=1 delay=300");
  bool sawWaiting = false;
  int loads = 0;
  // Commands arriving while the wait serves events do nothing.
  QTimer::singleShot(100, [&] {
    sawWaiting = m_app->IsWaiting();
    m_app->ToggleOnline();
    loads += m_app->LoadBase(Root() + "/other.yvs") ? 1 : 0;
    m_app->m_pMainWnd->close();
  });
  EXPECT_TRUE(m_app->GoOnline());
  EXPECT_TRUE(sawWaiting);
  EXPECT_EQ(loads, 0);
  EXPECT_TRUE(m_app->m_pMainWnd->isVisible());
  // One connection call in all: the toggle made during the wait did not start a second one.
  EXPECT_EQ(m_plugins->Log("YVPeerSeek fConnectP2Pnetwork").size(), 1u);
}

// The frame's notification handlers, each sent from a worker thread (the
// send waits until the frame handled it) to a frame of recording panes, with
// the fake plug-ins: the table of the simple ones, contact names, the peer
// network's connection, item details, chat, pushed items and the periodic
// queries.
#include "app/CDlgAlert.h"
#include "app/CDlgChat.h"
#include "app/CDlgImportStats.h"
#include "app/CDlgPushedItems.h"
#include "app/CDlgSendMail.h"
#include "core/CYVProfile.h"
#include "platform/Messages.h"
#include "pluginapi/CPeerChatMessage.h"
#include "pluginapi/CPeerItemMessage.h"
#include "pluginapi/CPeerPushMessage.h"
#include "tests/app/FrameSupport.h"
#include "tests/app/FreedWatch.h"
#include "views/CWndButtonsSelect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <thread>

using yvtest::FrameTest;
using yvtest::PaneLog;
using yvtest::PluginSet;
using yvtest::PumpUntil;

namespace {

/// The top-level window of that name, or null.
QWidget* TopLevel(const QString& name) {
  // The list also holds hidden windows, so a match does not show that the window is visible. When
  // names repeat, the first match in Qt's order is returned.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name) return w;
  return nullptr;
}

// Shared by all the tests here. The test's own thread runs the frame's event loop, while notices
// come from short-lived worker threads. PaneLog and the plug-in log then show which pane calls and
// plug-in calls a notice led to.
class FrameMessages : public FrameTest {
 protected:
  void TearDown() override {
    FrameTest::TearDown();
    // The free watch, the clock and the date source outlive a single test. They are put back here
    // so that the fixed date of the periodic test and the watched records do not carry over into
    // the next one.
    yvtest::ClearFreeWatch();
    CMainFrame::SetClock({});
    CYVItem::SetDateSource(nullptr);
  }

  /// Sent from a worker thread, which waits until the frame handled it;
  /// then what the notice asked of the panes, done at once.
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    // The flush comes after the notice was handled and on the test's thread. Pane calls that the
    // frame put off are therefore in the log when Send returns. A test of how notices gather must
    // use SendOnly instead.
    LRESULT result = SendOnly(msg, w, l);
    Frame().FlushRepaints();
    return result;
  }
  LRESULT SendOnly(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    // The handlers checked in the table return 0, so -1 keeps a send that did not complete from
    // looking like a success.
    LRESULT result = -1;
    std::atomic<bool> done{false};
    // The worker writes the result before it sets the atomic flag, and the result is read after
    // the join, so the plain variable needs no lock. Both are captured by reference, so the thread
    // has to end before this method returns.
    std::thread worker([&] {
      result = yv::SendMessage(Frame().Handle(), msg, w, l);
      done = true;
    });
    // The send blocks the worker until this thread has handled the message, so joining without
    // pumping events first would wait for ever. The check does not stop the method, because a
    // thread that is still joinable when destroyed ends the process.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    return result;
  }
  /// The calls since the last look, without the paints (left for Paints).
  std::vector<std::string> Calls() {
    std::vector<std::string> calls, paints;
    // Finding "paint " at position 0 is a prefix test: "paint tree pane" is set aside, while "list
    // AddItem Loose" is returned in its original order.
    for (const std::string& c : PaneLog::Calls()) (c.rfind("paint ", 0) == 0 ? paints : calls).push_back(c);
    PaneLog::Calls() = paints;
    return calls;
  }
  /// The panes painted since the last look, once each, after the paints
  /// asked for have run.
  std::vector<std::string> Paints() {
    // The condition cannot come true, so events are pumped for the whole limit of 60, which gives
    // paints that were asked for the time to arrive.
    PumpUntil([] { return false; }, 60);
    std::vector<std::string> paints;
    for (const std::string& c : PaneLog::Calls())
      if (c.rfind("paint ", 0) == 0 && std::find(paints.begin(), paints.end(), c) == paints.end())
        paints.push_back(c);
    // Qt chooses the order of paints, so the names are sorted to make the result independent of
    // it.
    std::sort(paints.begin(), paints.end());
    // This empties the whole log, including calls that are not paints. A test that needs both must
    // therefore ask for Calls first and Paints second.
    PaneLog::Calls().clear();
    return paints;
  }
  // Gives the frame a fixed size and waits until it is exposed, since a window that is not on
  // screen gets no paints to record. The last call throws away the paints that showing it caused.
  void Settle() {
    Frame().showNormal();
    Frame().setGeometry(20, 20, 1100, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Paints();
  }
  std::vector<std::string> NewLog(std::size_t& before) {
    std::vector<std::string> log = m_plugins->Log();
    std::vector<std::string> added(log.begin() + static_cast<long>(before), log.end());
    before = log.size();
    return added;
  }
};

// Runs one table row per notice against a single base. The rows are not independent: they add and
// remove parents and move the log position, so their order matters.
TEST_F(FrameMessages, EachNotificationReachesThePanesAsTheTableSays) {
  StartWith(PluginSet::All());
  Settle();
  CYVItem* root = Base().m_pRoot;
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  auto* foot = Add<CYVCenterOfInterest>("Foot", sport);
  auto* other = Add<CYVCenterOfInterest>("Other");
  auto* both = Add<CYVDocument>("Both", foot);
  // Both now has two parents, Foot below the current item and Other outside it. The first detach
  // row relies on this.
  other->SonAttach(both, false);
  auto* lone = Add<CYVDocument>("Lone", other);
  // Loose belongs to the base but has no parent yet. The attach rows add its parents one by one.
  auto* loose = new CYVDocument(&Base());
  loose->m_strName = "Loose";
  Base().AddItem(loose);
  CYVQuery* running = Base().NewQuery();
  running->m_strName = "Running";
  Base().AddItem(running);
  running->m_nStatus = YVQUERY_RUNNING;
  CYVQuery* stopped = Base().NewQuery();
  stopped->m_strName = "Stopped";
  Base().AddItem(stopped);
  // The five counters differ from one another, so a counter shown under the wrong label in the
  // statistics text is noticed.
  stopped->m_nDocsRead = 11;
  stopped->m_nDocsIrrelevant = 2;
  stopped->m_nDocsInserted = 3;
  stopped->m_nDocsNotFound = 4;
  stopped->m_nDocsKnown = 5;
  // Sport is the current item, with Foot below it and Other beside it. The expected list calls of
  // the attach and detach rows follow from this position.
  Base().m_pSelected = sport;
  root->m_strName = "Root";
  std::string status = "ancien", line = "une ligne", nothing;
  std::vector<std::string> addresses{"a@b", "c@d"};
  std::size_t logSize = m_plugins->Log().size();
  std::string mailTo;
  // Answers the dialogs the frame opens and keeps the recipients while the mail dialog still
  // exists, for the check of the mail row.
  dialogAnswer = [&](QDialog& dialog) {
    if (auto* mail = qobject_cast<CDlgSendMail*>(&dialog)) mailTo = mail->m_strTo;
    return static_cast<int>(QDialog::Accepted);
  };
  // Drops what building the base caused, so the first row starts with an empty log.
  Calls();
  Paints();

  // The calls must match exactly and in order. The paints are a minimum: each one named must
  // occur, and others may occur too.
  struct Case {
    const char* name;
    std::function<LRESULT()> send;
    std::vector<std::string> calls;
    std::vector<std::string> paints;
    std::function<void()> check;
  } cases[] = {
      {"inserted, query running",
       [&] { return Send(WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(running), reinterpret_cast<LPARAM>(loose)); },
       {"ComputeLayout"}, {"paint list pane"}, {}},
      {"inserted, query stopped",
       [&] { return Send(WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(stopped), reinterpret_cast<LPARAM>(loose)); },
       {}, {}, {}},
      {"inserted, no query", [&] { return Send(WM_YV_DOCUMENT_INSERTED, 0, reinterpret_cast<LPARAM>(loose)); }, {}, {}, {}},
      {"status text", [&] { return Send(WM_YV_STATUS_TEXT, reinterpret_cast<WPARAM>(&status)); }, {}, {},
       [&] { EXPECT_EQ(Frame().StatusText(), QStringLiteral("ancien")); }},
      {"update done", [&] { return Send(WM_YV_UPDATE_DONE); }, {"ComputeColors", "ComputeLayout"}, {"paint list pane"},
       [&] { EXPECT_EQ(Frame().StatusText(), QString()); }},
      {"attached under the current item",
       [&] {
         // As SonAttach leaves it: the parent among the son's parents.
         loose->m_lstParents.push_back(sport);
         return Send(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(loose), reinterpret_cast<LPARAM>(sport));
       },
       {"tree AddItem Sport Loose", "list AddItem Loose", "Redraw"}, {}, {}},
      {"attached below it",
       [&] {
         // Sport is still among the parents from the row before. Foot is not the current item
         // itself but lies below it, so the list takes the item as well as the tree.
         loose->m_lstParents.push_back(foot);
         return Send(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(loose), reinterpret_cast<LPARAM>(foot));
       },
       {"tree AddItem Foot Loose", "list AddItem Loose", "Redraw"}, {}, {}},
      {"attached elsewhere",
       [&] {
         // Loose still has Sport and Foot as parents here, yet no list call is expected: what
         // counts is the parent named in the notice, and Other is not below the current item.
         loose->m_lstParents.push_back(other);
         return Send(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(loose), reinterpret_cast<LPARAM>(other));
       },
       {"tree AddItem Other Loose", "Redraw"}, {}, {}},
      {"attached while a base loads: the map waits for the load's end",
       [&] {
         // The scope lasts until the lambda returns, so it covers both the notice and the flush
         // inside Send. The tree and the list are told as usual, and just the Redraw is absent.
         CYVWorkSpace::CLoadScope loading(Base());
         return Send(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(loose), reinterpret_cast<LPARAM>(sport));
       },
       {"tree AddItem Sport Loose", "list AddItem Loose"}, {}, {}},
      {"the load's root", [&] { return Send(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(root), 0); },
       {"tree AddItem null Root"}, {}, {}},
      {"detached, a parent below the current item remains",
       [&] {
         // As SonDetach leaves it: the parent gone from the son's parents.
         both->m_lstParents.erase(std::find(both->m_lstParents.begin(), both->m_lstParents.end(), other));
         // Foot remains as a parent and lies below Sport, so Both must stay in the list. The tree
         // still loses the entry under Other.
         return Send(WM_YV_SON_DETACHED, reinterpret_cast<WPARAM>(both), reinterpret_cast<LPARAM>(other));
       },
       {"tree RemoveItem Other Both", "Redraw"}, {}, {}},
      {"detached, no parent remains there",
       [&] {
         // Other was the sole parent, so nothing keeps Lone in the list and its removal is asked
         // of both panes.
         lone->m_lstParents.clear();
         return Send(WM_YV_SON_DETACHED, reinterpret_cast<WPARAM>(lone), reinterpret_cast<LPARAM>(other));
       },
       {"tree RemoveItem Other Lone", "list RemoveItem Lone", "Redraw"}, {}, {}},
      {"item added", [&] { return Send(WM_YV_ITEM_ADDED, reinterpret_cast<WPARAM>(stopped)); }, {"ShowLists 4 add"}, {},
       {}},
      {"log text", [&] { return Send(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line)); }, {"AddLine une ligne"}, {},
       [&] {
         // This is the first look since the position was taken before the table, so the exact
         // match also shows that the earlier rows wrote nothing to the plug-in log.
         EXPECT_EQ(NewLog(logSize), std::vector<std::string>{"YVLogbook fWriteMessage(une ligne)"});
       }},
      {"query created", [&] { return Send(WM_YV_QUERY_CREATED, reinterpret_cast<WPARAM>(stopped)); }, {}, {},
       [&] {
         std::vector<std::string> log = NewLog(logSize);
         // Other log lines are allowed here. What matters is that exactly six lines report the new
         // parameters.
         EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                 [](const std::string& l) { return l.find("fNewParams") != std::string::npos; }),
                   6);
       }},
      {"query stopped", [&] { return Send(WM_YV_QUERY_STOPPED, reinterpret_cast<WPARAM>(stopped)); }, {}, {},
       [&] {
         // A failed assertion leaves just this lambda, not the test, so the later rows still run.
         // It also keeps the null window from being used below.
         ASSERT_EQ(CDlgImportStats::OpenCount(), 1);
         auto* window = TopLevel(QStringLiteral("dlg_476"));
         ASSERT_NE(window, nullptr);
         EXPECT_EQ(window->windowTitle(), QStringLiteral("Stopped"));
         // The cast relies on the object name found above. The expected text has Latin-1 bytes, as
         // the program's strings do, and shows the counters 11, 2, 3, 4 and 5 in their order.
         EXPECT_EQ(static_cast<CDlgImportStats*>(window)->m_strText,
                   "Docs Lus : 11\nDocs non pertinents : 2\nDocs Int\xE9gr\xE9s : 3\nDocs Non trouv\xE9s : 4\n"
                   "Docs connus : 5\n");
       }},
      {"send mail", [&] { return Send(WM_YV_SEND_MAIL, reinterpret_cast<WPARAM>(&addresses)); }, {}, {},
       [&] { EXPECT_EQ(mailTo, "a@b ; c@d ; "); }},
      {"query alert",
       [&] { return Send(WM_YV_QUERY_ALERT, reinterpret_cast<WPARAM>(stopped), reinterpret_cast<LPARAM>(loose)); },
       {}, {},
       [&] {
         // The alert window stays open after the notice was answered, so it can be examined here.
         // It is removed after the loop.
         ASSERT_EQ(CDlgAlert::Alerts().size(), 1u);
         EXPECT_EQ(CDlgAlert::Alerts()[0]->windowTitle(), QStringLiteral("Alerte : Stopped"));
         EXPECT_TRUE(CDlgAlert::Alerts()[0]->isVisible());
       }},
      {"redraw item", [&] { return Send(WM_YV_REDRAW_ITEM, reinterpret_cast<WPARAM>(sport)); }, {"DrawItem Sport"}, {},
       {}},
      {"item progress", [&] { return Send(WM_YV_ITEM_PROGRESS); }, {}, {"paint search bar", "paint tree pane"}, {}},
      {"base reset", [&] { return Send(WM_YV_BASE_RESET); }, {"InsertItems Root clear"}, {}, {}},
      {"category update", [&] { return Send(WM_YV_CATEGORY_UPDATE, reinterpret_cast<WPARAM>(sport)); }, {}, {}, {}},
      {"workspace created", [&] { return Send(WM_YV_WORKSPACE_CREATED); }, {}, {}, {}},
      {"categorizer log", [&] { return Send(WM_YV_CATEGORIZER_LOG, reinterpret_cast<WPARAM>(&nothing)); }, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), 0);
    // Calls is read before Paints, because Paints would clear these entries as well.
    EXPECT_EQ(Calls(), c.calls);
    const std::vector<std::string> paints = Paints();
    for (const std::string& p : c.paints) EXPECT_NE(std::find(paints.begin(), paints.end(), p), paints.end()) << p;
    // With no paint expected, other panes may still repaint, but the list pane must not. This
    // catches a notice that needlessly lays out or redraws the map.
    if (c.paints.empty()) {
      EXPECT_EQ(std::find(paints.begin(), paints.end(), "paint list pane"), paints.end());
    }
    if (c.check) c.check();
  }
  // The rows for the alert and the stopped query leave their windows open. They are destroyed here
  // so that the counts of open windows start from zero in other tests.
  CDlgAlert::DestroyAll();
  CDlgImportStats::DestroyAll();
}

// Sends three notices for each of 40 documents without flushing between them. It then checks that
// no pane call is lost or out of order, while the costly map work is limited by time and not by
// the number of notices.
TEST_F(FrameMessages, ABurstOfNoticesReachesThePanesInOrderAndTheMapOncePerGap) {
  StartWith(PluginSet::All());
  Settle();
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  Base().m_pSelected = sport;
  CYVQuery* running = Base().NewQuery();
  running->m_strName = "Running";
  Base().AddItem(running);
  running->m_nStatus = YVQUERY_RUNNING;
  constexpr int kDocuments = 40;
  std::vector<CYVDocument*> documents;
  for (int i = 0; i < kDocuments; ++i) {
    auto* document = new CYVDocument(&Base());
    document->m_strName = "d" + std::to_string(i);
    Base().AddItem(document);
    // As SonAttach leaves it, before it tells the window.
    document->m_lstParents.push_back(sport);
    documents.push_back(document);
  }
  Calls();

  // The notices of a query's answers, one after another from a worker.
  QElapsedTimer elapsed;
  elapsed.start();
  for (CYVDocument* document : documents) {
    // SendOnly is used because the flush in Send would empty the gathered notices each time and
    // hide the very grouping under test.
    SendOnly(WM_YV_SON_ATTACHED, reinterpret_cast<WPARAM>(document), reinterpret_cast<LPARAM>(sport));
    std::string line = "re\xE7u " + document->m_strName;
    // The text is a local string passed by address. That works because the send does not return
    // before the frame has handled it.
    SendOnly(WM_YV_LOG_TEXT, reinterpret_cast<WPARAM>(&line));
    SendOnly(WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(running), reinterpret_cast<LPARAM>(document));
  }
  // The panes take what arrived since their last repaint together, every
  // notice in order.
  ASSERT_TRUE(PumpUntil([&] { return !Frame().HasPendingRepaints(); }));
  std::vector<std::string> expected, expectedLines;
  for (CYVDocument* document : documents) {
    expected.push_back("tree AddItem Sport " + document->m_strName);
    expected.push_back("list AddItem " + document->m_strName);
    expectedLines.push_back("AddLine re\xE7u " + document->m_strName);
  }
  std::vector<std::string> calls = Calls();
  std::vector<std::string> paneCalls, lines;
  // Console lines are compared apart from tree and list calls, since nothing is claimed about how
  // the two kinds interleave. Map calls are left out of both, because their number depends on
  // timing.
  for (const std::string& c : calls) {
    if (c.rfind("AddLine ", 0) == 0) {
      lines.push_back(c);
    } else if (c != "Redraw" && c != "ComputeLayout") {
      paneCalls.push_back(c);
    }
  }
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(paneCalls, expected);
  // The map: the first answer laid it out at once, the others at most once
  // per gap; the last one is shown once the notices stop.
  const auto layouts = std::count(calls.begin(), calls.end(), "ComputeLayout");
  // At least two layouts are needed: the one made at once for the first answer and a later one
  // that takes in the rest.
  EXPECT_GE(layouts, 2);
  // The bound grows with the time really taken, so a slow machine does not fail the test. If two
  // and a half gaps have passed, the whole-number division gives 2, and up to 4 layouts are
  // accepted.
  EXPECT_LE(layouts, 2 + elapsed.elapsed() / CMainFrame::kMapGapMs);
  EXPECT_LE(std::count(calls.begin(), calls.end(), "Redraw"), 1 + elapsed.elapsed() / CMainFrame::kMapGapMs);
  // A layout as the very last call shows that the map did not stop at a state older than the last
  // notice.
  EXPECT_EQ(calls.back(), "ComputeLayout");
  // The console may hold lines from the start-up too, so the count is a minimum, and the text is
  // checked on the last line, after its bracketed prefix.
  ASSERT_GE(Frame().ConsoleList()->count(), kDocuments);
  EXPECT_TRUE(Frame().ConsoleList()->item(Frame().ConsoleList()->count() - 1)->text().endsWith(
      QString::fromLatin1("] re\xE7u d39")));
}

// Counts take in the whole subtree of the current item, not just its direct sons, and must follow
// items that enter or leave it.
TEST_F(FrameMessages, TheTypeCountsFollowAddsAndMovesBelowTheCurrentItem) {
  StartWith(PluginSet::All());
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  auto* foot = Add<CYVCenterOfInterest>("Foot", sport);
  auto* other = Add<CYVCenterOfInterest>("Other");
  Base().m_pSelected = sport;
  CWndButtonsSelect& buttons = *Frame().GetButtonsSelect();
  // The button texts are refreshed with the other put-off repaints, so they are flushed before
  // being read.
  auto counts = [&] {
    Frame().FlushRepaints();
    return Text(buttons.m_btnCategories.text()) + " " + Text(buttons.m_btnDocuments.text());
  };
  auto* a = Add<CYVDocument>("a", sport);
  auto* b = Add<CYVDocument>("b", foot);
  Add<CYVDocument>("elsewhere", other);
  // Foot is the one category below Sport. The documents a and b count, b through Foot, while the
  // one under Other does not.
  EXPECT_EQ(counts(), "Categories (1) Documents (2)");
  Add<CYVCenterOfInterest>("Rugby", sport);
  EXPECT_EQ(counts(), "Categories (2) Documents (2)");
  // Moved out from below the current item, then back under it.
  sport->SonDetach(a, true);
  other->SonAttach(a, true);
  EXPECT_EQ(counts(), "Categories (2) Documents (1)");
  // With a under Other and b now without a parent, no document is left below Sport.
  foot->SonDetach(b, true);
  EXPECT_EQ(counts(), "Categories (2) Documents (0)");
  // The document a keeps Other as a parent and gains Foot. One parent below the current item is
  // enough for it to count again.
  foot->SonAttach(a, true);
  EXPECT_EQ(counts(), "Categories (2) Documents (1)");

  // A batch of many documents refreshes them a bounded number of times.
  int refreshes = 0;
  std::string seen = Text(buttons.m_btnDocuments.text());
  QTimer watch;
  // Each tick compares the text with the one seen last, so what is counted is visible changes of
  // the text.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    std::string now = Text(buttons.m_btnDocuments.text());
    if (now != seen) ++refreshes;
    seen = now;
  });
  watch.start(1);
  for (int i = 0; i < 500; ++i) Add<CYVDocument>("n" + std::to_string(i), foot);
  PumpUntil([&] { return !Frame().HasPendingRepaints(); });
  // The 500 new documents join a, which is already below Sport through Foot, hence 501.
  EXPECT_EQ(Text(buttons.m_btnDocuments.text()), "Documents (501)");
  EXPECT_LE(refreshes, 2);
}

// Covers how the user number is read from a node name, including names with no number, trailing
// letters and a number too large for 32 bits.
TEST_F(FrameMessages, ContactNamesNameTheirUserAfterTheFirstSlash) {
  StartWith({"full/libYVPeerSeek.so"});
  auto* c123 = Add<CYVContact>("c123");
  c123->m_nUID = 123;
  auto* c12 = Add<CYVContact>("c12");
  c12->m_nUID = 12;
  auto* big = Add<CYVContact>("big");
  // Reduced to 32 bits, 99999999999 becomes 1215752191, which is this contact's number. If the
  // parser let the value wrap, the last row would mark this contact, whereas it expects none.
  big->m_nUID = static_cast<std::uint32_t>(99999999999ull);  // what a wrap-around would give
  Frame().FlushRepaints();
  Calls();
  struct Case {
    const char* name;
    // "grp/12x" gives user 12, as reading stops at the first character that is not a digit. "/123"
    // has nothing before the slash and marks nobody, although user 123 exists.
    std::vector<CYVContact*> marked;
  } cases[] = {{"grp/123", {c123}}, {"/123", {}},      {"grp", {}},
               {"grp/", {}},        {"grp/12x", {c12}}, {"grp/99999999999", {}}};
  for (const Case& c : cases) {
    for (bool online : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (online ? " on" : " off"));
      // Each contact starts in the state opposite to the one the notice sets, so a contact that
      // was marked can be told from one left alone.
      for (CYVContact* contact : {c123, c12, big}) contact->m_bOnline = online ? 0 : 1;
      std::string node = c.name;
      Send(online ? WM_YV_CONTACT_ONLINE : WM_YV_CONTACT_OFFLINE, reinterpret_cast<WPARAM>(&node));
      for (CYVContact* contact : {c123, c12, big}) {
        const bool isMarked = std::count(c.marked.begin(), c.marked.end(), contact) != 0;
        // For an online notice a marked contact must be 1 and the others 0. For an offline notice
        // the comparison turns round: a marked contact gives 0, and the others keep their 1.
        EXPECT_EQ(contact->m_bOnline, isMarked == online ? 1 : 0) << contact->m_strName;
      }
      std::vector<std::string> calls = Calls();
      const std::string line = "AddLine " + node + (online ? " est online" : " est offline");
      // The console line is expected for every name, even one that matches no contact. The Redraw
      // below comes once when a contact changed and not at all otherwise.
      EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end());
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "Redraw"), c.marked.empty() ? 0 : 1);
    }
  }
}

// Goes through one connection and its end. Both contacts start as online, so the final zeros can
// come from the disconnection alone.
TEST_F(FrameMessages, ThePeerNetworksConnectionShowsAndEndsWithEveryContactOffLine) {
  StartWith({"full/libYVPeerSeek.so"});
  auto* a = Add<CYVContact>("a");
  auto* b = Add<CYVContact>("b");
  a->m_bOnline = 1;
  b->m_bOnline = 1;
  std::size_t before = m_plugins->Log().size();
  EXPECT_EQ(Frame().Tray().m_nIcon, 232);
  EXPECT_EQ(Frame().Tray().m_strTip, "Yolvane Community");
  Frame().FlushRepaints();
  Calls();

  Send(WM_YV_P2P_CONNECTED);
  EXPECT_TRUE(Frame().IsButtonPressed(Frame().m_tbOnline, 32985));
  EXPECT_EQ(Frame().Tray().m_nIcon, 233);
  EXPECT_EQ(Frame().Tray().m_strTip, "OnLine");
  EXPECT_TRUE(Frame().Tray().m_bShown);
  EXPECT_EQ(Calls(), std::vector<std::string>{"AddLine Connect\xE9 au r\xE9seau P2P"});
  // Connecting makes the frame greet the network through the plug-in. The end of the connection
  // sends nothing, which the empty log further down confirms.
  EXPECT_EQ(NewLog(before), std::vector<std::string>{"YVPeerSeek fSendHello()"});

  Send(WM_YV_P2P_DISCONNECTED);
  EXPECT_FALSE(Frame().IsButtonPressed(Frame().m_tbOnline, 32985));
  EXPECT_EQ(Frame().Tray().m_nIcon, 232);
  EXPECT_EQ(Frame().Tray().m_strTip, "OffLine");
  // The literal is split because a hexadecimal escape takes every hex digit that follows. Without
  // the split, the c of "connection" would become part of the escape.
  EXPECT_EQ(Calls(), std::vector<std::string>{"AddLine D\xE9" "connection du r\xE9seau P2P"});
  EXPECT_TRUE(NewLog(before).empty());
  EXPECT_EQ(a->m_bOnline, 0);
  EXPECT_EQ(b->m_bOnline, 0);
}

// An answer is applied when the item was asked for, the request is still open and the sender is
// the user the item came from. Each refusal below breaks one of these conditions.
TEST_F(FrameMessages, ItemDetailsApplyOnlyToAnAskedItemAnsweredByItsOwner) {
  StartWith({"full/libYVPeerSeek.so"});
  auto* document = Add<CYVDocument>("ancien document");
  document->m_nOriginUID = 7;
  document->m_nOriginID = 70;
  auto* category = Add<CYVCenterOfInterest>("ancienne");
  category->m_nOriginUID = 7;
  category->m_nOriginID = 71;
  auto* contact = Add<CYVContact>("ancien contact");
  contact->m_nOriginUID = 7;
  contact->m_nOriginID = 72;
  // It has the same origin user as the others but is never asked for, so a matching sender alone
  // must not be enough to change it.
  auto* unasked = Add<CYVCenterOfInterest>("pas demand\xE9");
  unasked->m_nOriginUID = 7;
  Base().m_bModified = false;
  std::size_t before = m_plugins->Log().size();

  for (CYVItem* item : std::initializer_list<CYVItem*>{document, category, contact})
    Send(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(item));
  ASSERT_TRUE(FakeIdle());
  const std::string frame = std::to_string(Frame().Handle());
  // Each request carries the frame's handle and the item's own identifier, which lets the answer
  // find its way back. After them come the item's number at its origin, 42 for the local user, and
  // the origin user 7.
  EXPECT_EQ(NewLog(before),
            (std::vector<std::string>{
                "YVPeerSeek fGetItem(" + frame + ", " + std::to_string(document->m_nIdent) + ", 70, 42, 7)",
                "YVPeerSeek fGetItem(" + frame + ", " + std::to_string(category->m_nIdent) + ", 71, 42, 7)",
                "YVPeerSeek fGetItem(" + frame + ", " + std::to_string(contact->m_nIdent) + ", 72, 42, 7)"}));

  auto deliver = Fake<yvfake_DeliverItem_t>("yvfake_DeliverItem");
  // As the plug-in reads them: the sender is the user who answered; the
  // owner field names the user a contact or a category stands for, and a
  // document's answer has none.
  auto answer = [&](CYVItem* item, std::uint32_t sender, const std::string& name, bool ex, std::uint32_t owner = 0) {
    CPeerItemMessage record;
    record.m_nSenderUID = sender;
    record.m_hReplyWnd = Frame().Handle();
    // 9999 serves as an identifier that no item of this small base has.
    record.m_nItemRef = static_cast<std::uint32_t>(item != nullptr ? item->m_nIdent : 9999);
    record.m_strName = name;
    record.m_strURL = "http://www.example.org/page";
    record.m_nDocType = YVDOC_HTML;
    record.m_strFrom = "bob";
    record.m_nLength = 321;
    record.m_strComment = "un commentaire";
    record.m_strEmail = "bob@example.org";
    record.m_strPseudo = "bob";
    record.m_nOwnerUID = owner;
    record.m_nOwnerCIID = 5;
    record.m_strInfo[0] = "Bob";
    record.m_strInfo[8] = "www.bob.org";
    record.m_lstWords = {"football", "stade"};
    record.m_arWeights = {10.0f, 4.0f};
    deliver(Frame().Handle(), &record, ex);
    // Waits for the fake plug-in to be idle, so the checks after each call see the answer's full
    // effect.
    ASSERT_TRUE(FakeIdle());
  };

  // Refused: another user's answer (also one that names the item's user as
  // owner), an item never asked, an identifier of no item.
  answer(document, 8, "d'un autre", true);
  // The owner field names the right user 7, but the answer came from user 8. The sender decides,
  // so the document must stay as it was.
  answer(document, 8, "d'un autre", true, 7);
  answer(unasked, 7, "jamais demand\xE9", true);
  answer(nullptr, 7, "inconnu", true);
  EXPECT_EQ(document->m_strName, "ancien document");
  EXPECT_EQ(unasked->m_strName, "pas demand\xE9");
  // A refused answer must not mark the base as changed either. The flag was cleared before the
  // requests, so these answers are covered by the check.
  EXPECT_FALSE(Base().m_bModified);

  answer(document, 7, "Le titre", true);
  EXPECT_EQ(document->m_strName, "Le titre");
  EXPECT_EQ(document->m_strURL, "www.example.org/page");
  EXPECT_EQ(Base().DocumentIsKnown("www.example.org/page"), document);
  EXPECT_EQ(document->m_nDocType, YVDOC_HTML);
  EXPECT_EQ(document->m_strFrom, "bob");
  EXPECT_EQ(document->m_nLength, 321);
  EXPECT_GT(document->FindKeyword("football"), 0.0f);
  EXPECT_TRUE(Base().m_bModified);

  answer(category, 7, "Nouvelle", false, 7);
  EXPECT_EQ(category->m_strName, "Nouvelle");
  EXPECT_EQ(category->m_strComment, "un commentaire");
  EXPECT_GT(category->FindKeyword("stade"), 0.0f);

  // A contact of the sender's stands for a third user.
  answer(contact, 7, "Robert", true, 9);
  // The name is built from the sender's side and the contact's own name, "bob" and "Robert", while
  // the label keeps "Robert" alone.
  EXPECT_EQ(contact->m_strName, "bob:Robert");
  EXPECT_EQ(contact->m_strEmail, "bob@example.org");
  EXPECT_EQ(contact->m_strPseudo, "bob");
  EXPECT_EQ(contact->m_strResume, "un commentaire");
  // The number comes from the record's owner field, 9, not from the sender, 7. Lookup by the pair
  // 9 and 5 must then find this contact.
  EXPECT_EQ(contact->m_nUID, 9u);
  EXPECT_EQ(contact->m_strLabel, "Robert");
  EXPECT_EQ(contact->m_nCIID, 5u);
  EXPECT_EQ(contact->m_strInfo[0], "Bob");
  EXPECT_EQ(contact->m_strInfo[8], "www.bob.org");
  EXPECT_EQ(Base().FindContactOfUIDandCIID(9, 5), contact);

  // Answered once: a second answer changes nothing.
  answer(document, 7, "Encore", true);
  EXPECT_EQ(document->m_strName, "Le titre");
}

std::uint32_t g_localUID = 42;

// Builds the record on the heap as the handler expects it. Whoever sends it gives it up, and the
// frame frees it. It is put under watch before it is returned, so the test can check the release
// without touching the memory.
CPeerChatMessage* Chat(std::uint32_t sender, const std::string& name, int conversation,
                       std::vector<std::pair<std::uint32_t, std::string>> participants, const std::string& text) {
  auto* record = new CPeerChatMessage;
  record->m_nRecipientUID = g_localUID;
  record->m_strRecipientName = "ada";
  record->m_nSenderUID = sender;
  record->m_strSenderName = name;
  record->m_nConversation = conversation;
  record->m_strText = text;
  // Numbers and names go into two parallel lists, so the entries at one index belong to the same
  // participant.
  for (const auto& [uid, who] : participants) {
    record->m_lstParticipantUIDs.push_back(uid);
    record->m_lstParticipantNames.push_back(who);
  }
  yvtest::WatchFree(record);
  return record;
}

std::vector<std::string> Rows(const CDlgChat* chat) {
  std::vector<std::string> rows;
  for (const CDlgChat::Participant& p : chat->Participants()) rows.push_back(p.name + " " + std::to_string(p.uid));
  return rows;
}

// A conversation is known by its number together with its owner. The table rows build on one
// another, since each finds the dialogs that earlier rows opened.
TEST_F(FrameMessages, ChatRecordsFindTheirConversationOrOpenOneAndAreAlwaysFreed) {
  StartWith({"full/libYVPeerSeek.so"});
  // The records use 42 as the receiver. If the application had another local user, the rows that
  // leave out "ada" would mean nothing.
  ASSERT_EQ(m_app->m_user.m_nUID, g_localUID);
  // A reference to the frame's own list, so each later look sees the dialogs added since.
  const auto& chats = Frame().m_arChatDialogs;
  // In the second row cy is missing from the participants but stays in the dialog. Number 5 from
  // owner 9 opens a second dialog. Conversation 0 adds a line to each dialog that lists the
  // sender: bob raises the lines from 2 and 1 to 3 and 2, while zed is in none and changes
  // nothing.
  struct Case {
    const char* name;
    CPeerChatMessage* record;
    std::size_t dialogs;
    std::vector<std::vector<std::string>> rows;  // of each dialog, sorted by name
    std::vector<std::size_t> lines;              // of each dialog
    std::vector<std::uint32_t> owners;
  } cases[] = {
      {"a new conversation, the receiver among the participants",
       Chat(7, "bob", 5, {{7, "bob"}, {42, "ada"}, {9, "cy"}}, "salut__ada"), 1, {{"bob 7", "cy 9"}}, {1}, {7}},
      {"the same conversation and owner", Chat(7, "bob", 5, {{7, "bob"}, {42, "ada"}}, "encore"), 1,
       {{"bob 7", "cy 9"}}, {2}, {7}},
      {"the same number from another owner", Chat(9, "cy", 5, {{9, "cy"}, {7, "bob"}, {42, "ada"}}, "moi"), 2,
       {{"bob 7", "cy 9"}, {"bob 7", "cy 9"}}, {2, 1}, {7, 9}},
      {"conversation 0 from a sender of both", Chat(7, "bob", 0, {}, "\xE0 tous"), 2,
       {{"bob 7", "cy 9"}, {"bob 7", "cy 9"}}, {3, 2}, {7, 9}},
      {"conversation 0 from a sender of none", Chat(99, "zed", 0, {}, "perdu"), 2,
       {{"bob 7", "cy 9"}, {"bob 7", "cy 9"}}, {3, 2}, {7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(WM_YV_CHAT_RECEIVED, reinterpret_cast<WPARAM>(c.record));
    // Holds for the last row too, where the message is shown nowhere: a record without a dialog
    // must still be released.
    EXPECT_TRUE(yvtest::WasFreed(c.record));
    ASSERT_EQ(chats.size(), c.dialogs);
    for (std::size_t i = 0; i < chats.size(); ++i) {
      EXPECT_EQ(Rows(chats[i]), c.rows[i]) << i;
      EXPECT_EQ(chats[i]->Lines().size(), c.lines[i]) << i;
      EXPECT_EQ(chats[i]->m_nOwnerUID, c.owners[i]) << i;
      EXPECT_EQ(chats[i]->m_nConversation, 5) << i;
      EXPECT_TRUE(chats[i]->isVisible()) << i;
    }
  }
  const CChatLine& first = chats[0]->Lines()[0];
  EXPECT_EQ(first.m_strSender, "bob (7)");
  EXPECT_EQ(first.m_strText, "salut__ada");
  // The size is asserted before index 2 is read. Five characters with a colon in the middle fit a
  // time such as "09:41".
  ASSERT_EQ(first.m_strTime.size(), 5u);
  EXPECT_EQ(first.m_strTime[2], ':');

  // Opened by the program: the next number, the local user as owner, never
  // a row for the local user.
  std::vector<std::string> none;
  std::vector<std::uint32_t> noIds;
  Send(WM_YV_OPEN_CHAT, reinterpret_cast<WPARAM>(&none), reinterpret_cast<LPARAM>(&noIds));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Choisissez un ou des contacts d'abord");
  EXPECT_EQ(chats.size(), 2u);
  std::vector<std::string> onlyMe{"ada"};
  std::vector<std::uint32_t> myId{42};
  Send(WM_YV_OPEN_CHAT, reinterpret_cast<WPARAM>(&onlyMe), reinterpret_cast<LPARAM>(&myId));
  EXPECT_EQ(boxes.size(), 2u);
  // There are three names but two numbers. The name without a number gets no row.
  std::vector<std::string> names{"bob", "cy", "extra"};
  std::vector<std::uint32_t> ids{7, 9};
  Send(WM_YV_OPEN_CHAT, reinterpret_cast<WPARAM>(&names), reinterpret_cast<LPARAM>(&ids));
  ASSERT_EQ(chats.size(), 3u);
  // The open conversations have number 5, so the next one is 6.
  EXPECT_EQ(chats[2]->m_nConversation, 6);
  EXPECT_EQ(chats[2]->m_nOwnerUID, 42u);
  EXPECT_EQ(Rows(chats[2]), (std::vector<std::string>{"bob 7", "cy 9"}));

  // One sender opens at most so many: its further conversations go to its newest.
  for (int n = 0; n < CMainFrame::kMaxChatDialogsPerSender + 2; ++n)
    Send(WM_YV_CHAT_RECEIVED, reinterpret_cast<WPARAM>(Chat(50, "eve", 100 + n, {{50, "eve"}}, "x")));
  const auto owned = std::count_if(chats.begin(), chats.end(), [](CDlgChat* d) { return d->m_nOwnerUID == 50; });
  // Two more conversations are sent than one sender may open, and the number of dialogs must stop
  // at the limit.
  EXPECT_EQ(owned, CMainFrame::kMaxChatDialogsPerSender);
  // The newest dialog holds its own first line and one from each of the two conversations over the
  // limit, which makes 3.
  EXPECT_EQ(chats.back()->Lines().size(), 3u);

  // The frame deletes its dialogs.
  const int live = CDlgChat::LiveCount();
  EXPECT_EQ(live, static_cast<int>(chats.size()));
  Finish();
  EXPECT_EQ(CDlgChat::LiveCount(), 0);
}

// Builds a heap record under watch, to be freed by its receiver. Its lists are parallel, and the
// identifiers are counted from 1, as the size is read after the name was added: "Sport" gets 1 and
// "Foot" gets 2. Every parent is 0.
CPeerPushMessage* Push(const std::string& sender, std::vector<std::string> names) {
  auto* record = new CPeerPushMessage;
  record->m_nSenderUID = 7;
  record->m_strSenderName = sender;
  for (const std::string& name : names) {
    record->m_lstNames.push_back(name);
    record->m_lstTypes.push_back(YVITEM_CATEGORY);
    record->m_lstIdents.push_back(static_cast<std::uint32_t>(record->m_lstNames.size()));
    record->m_lstParents.push_back(0);
  }
  yvtest::WatchFree(record);
  return record;
}

// These records are posted, not sent, so the poster does not wait and ownership passes with the
// message. The test follows them through the normal case, the refusal over the limit and the end
// of the frame.
TEST_F(FrameMessages, PushedItemsAreCopiedThenFreedAndTheirWindowsAreBounded) {
  StartWith({"full/libYVPeerSeek.so"});
  CPeerPushMessage* first = Push("bob", {"Sport", "Foot"});
  // The thread is joined before any event is pumped, so it has already ended when the frame
  // handles the record.
  std::thread([&] { yv::PostMessage(Frame().Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(first), 0); })
      .join();
  ASSERT_TRUE(PumpUntil([&] { return yvtest::WasFreed(first); }));
  ASSERT_EQ(CDlgPushedItems::OpenCount(), 1);
  auto* dialog = qobject_cast<CDlgPushedItems*>(TopLevel(QStringLiteral("dlg_525")));
  ASSERT_NE(dialog, nullptr);
  // Read after the record was freed, so the window must have its own copy of the sender's name.
  EXPECT_EQ(dialog->m_strFrom, "bob(7)");
  EXPECT_TRUE(dialog->isVisible());

  // Starts at 1 because one window is already open. The loop fills the frame up to its limit
  // exactly.
  for (int n = 1; n < CMainFrame::kMaxPushedDialogs; ++n)
    yv::PostMessage(Frame().Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(Push("bob", {"x"})), 0);
  ASSERT_TRUE(PumpUntil([] { return CDlgPushedItems::OpenCount() == CMainFrame::kMaxPushedDialogs; }));
  Calls();
  CPeerPushMessage* refused = Push("bob", {"y"});
  yv::PostMessage(Frame().Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(refused), 0);
  // A refused record gets no window but must still be freed, and the user is told so in the
  // console.
  ASSERT_TRUE(PumpUntil([&] { return yvtest::WasFreed(refused); }));
  EXPECT_EQ(CDlgPushedItems::OpenCount(), CMainFrame::kMaxPushedDialogs);
  EXPECT_EQ(Calls(), std::vector<std::string>{
                         "AddLine \xC9l\xE9ments re\xE7us de bob(7) ignor\xE9s : trop de fen\xEAtres ouvertes"});
  dialog->close();  // deletes itself
  // Gives the closed window time to be deleted, since that happens through the event loop and not
  // inside close.
  PumpUntil([] { return false; }, 20);
  EXPECT_EQ(CDlgPushedItems::OpenCount(), CMainFrame::kMaxPushedDialogs - 1);

  // Still queued when the frame goes: the application's handler frees it.
  CPeerPushMessage* late = Push("bob", {"z"});
  yv::PostMessage(Frame().Handle(), WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(late), 0);
  // Nothing was pumped since the post, so the message is still waiting when the frame is taken
  // down. Pumping afterwards must free the record all the same.
  m_app->ExitInstance();
  EXPECT_TRUE(PumpUntil([&] { return yvtest::WasFreed(late); }));
  m_app.reset();
  EXPECT_EQ(CDlgPushedItems::OpenCount(), 0);
}

// "mm/dd/yy" of a time, in local time.
void DateOf(std::time_t t, CYVItem* item) {
  std::tm local{};
  // The year counts from 1900 and the month from 0, so March 2024 is 124 and 2 and becomes "24"
  // and "3". The numbers are not padded, which the periodic test makes use of. It is meant for
  // dates from 2000 on.
  localtime_r(&t, &local);
  item->m_strDay = std::to_string(local.tm_mday);
  item->m_strMonth = std::to_string(local.tm_mon + 1);
  item->m_strYear = std::to_string(local.tm_year - 100);
}

// Checks both sides of each limit: a query is due once the days gone reach its period, where a
// month counts as 30 days. Launching it moves its date to today.
TEST_F(FrameMessages, PeriodicQueriesAreLaunchedOnceTheirPeriodsHaveGone) {
  StartWith({"full/libYVPeerSeek.so"});
  std::tm noon{};
  noon.tm_year = 2024 - 1900;
  noon.tm_mon = 2;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_min = 30;
  // Lets the C library work out whether summer time applies on that date.
  noon.tm_isdst = -1;
  const std::time_t now = std::mktime(&noon);
  // The clock and the date source are set to the same day, 15 March 2024, since the days gone and
  // the new date of a launched query come from them.
  CMainFrame::SetClock([now] { return now; });
  CYVItem::SetDateSource([] { return std::string("03/15/24"); });
  struct Case {
    const char* name;
    bool periodic;
    int period, periods, daysAgo;
    bool due;
  } cases[] = {
      {"not periodic", false, 0, 0, 400, false},  {"3 days, at 2", true, 0, 3, 2, false},
      {"3 days, at 3", true, 0, 3, 3, true},      {"a month, at 29 days", true, 1, 1, 29, false},
      {"a month, at 30 days", true, 1, 1, 30, true}, {"dated today", true, 0, 1, 0, false},
  };
  std::vector<CYVQuery*> queries;
  for (const Case& c : cases) {
    CYVQuery* query = Base().NewQuery();
    query->m_strName = c.name;
    query->m_bPeriodic = c.periodic;
    query->m_nPeriod = c.period;
    query->m_nPeriods = c.periods;
    // Days are subtracted as 86400 seconds. Starting from 12:30 keeps the result on the intended
    // date, even if a change to summer time in between shifts it by an hour.
    DateOf(now - static_cast<std::time_t>(c.daysAgo) * 86400, query);
    Base().AddItem(query);
    queries.push_back(query);
  }
  std::size_t before = m_plugins->Log().size();
  Calls();
  Frame().PeriodicQueryTimer();
  ASSERT_TRUE(FakeIdle());
  std::vector<std::string> launched;
  // Other calls to the plug-in are ignored, and what is counted is the queries really handed over
  // to the network.
  for (const std::string& line : NewLog(before))
    if (line.rfind("YVPeerSeek fNewQuery(", 0) == 0) launched.push_back(line);
  std::vector<std::string> expected;
  std::size_t due = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].due) {
      ++due;
      // The month reads "03" because it was rewritten from the date source, where DateOf had
      // written it without the zero.
      EXPECT_EQ(queries[i]->m_strDay + "/" + queries[i]->m_strMonth + "/" + queries[i]->m_strYear, "15/03/24");
    } else {
      // The padding makes a rewrite visible even for the query dated today: it still reads "15/3",
      // while a launch would have made it "15/03".
      EXPECT_NE(queries[i]->m_strDay + "/" + queries[i]->m_strMonth, "15/03") << cases[i].daysAgo;
    }
  }
  // Two rows are due, three days at day 3 and a month at day 30, so two requests and two console
  // lines are expected.
  EXPECT_EQ(launched.size(), due);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "AddLine Lancement Periodique de requete"),
            static_cast<long>(due));
}

}  // namespace

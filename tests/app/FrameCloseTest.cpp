// The frame's close sequence: what refuses it, the save question, the order
// of its effects, what it writes, and the window's rectangle kept from one
// start to the next.
#include "core/CAddDocuments.h"
#include "tests/app/FrameSupport.h"
#include "tests/core/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QTest>

using yvtest::FrameTest;
using yvtest::PaneLog;
using yvtest::PluginSet;
using yvtest::PumpUntil;

namespace {

// Closes the main frame in different states and checks what stops it, which boxes appear and what
// reaches the settings. The program is started, put into a state, closed through Frame().close()
// and then compared with the stored values. Stored reads a value with this constant as the
// default, so a name that was not written is told apart from one written as 0. Tests that start
// the program more than once call Finish in between. The order of the effects is observed from
// inside the close, through the pane log's hook.
constexpr DWORD kUnset = 0xDEAD;

// Opens the settings anew at each call, so it also works in the middle of a close.
DWORD Stored(const char* section, const char* name) { return CYVRegistry().GetDWord(section, name, kUnset); }

class FrameClose : public FrameTest {};

// Tries each reason to refuse or ask, one per pass. A running query or batch is reported before
// the save question: those cases are modified too, yet show a single box.
TEST_F(FrameClose, WhatRefusesClosingAndWhatTheSaveQuestionDoes) {
  struct Case {
    const char* name;
    std::vector<std::string> fakes;
    bool queryRuns, batchRuns, modified;
    const char* basePath;
    // The answer given to the boxes; it matters for the save question, where Cancel keeps the
    // window, No closes it, and Yes closes it only if the save works.
    int answer;
    std::vector<std::string> texts;  // of the boxes shown, in order
    bool closes;
  } cases[] = {
      {"a query runs", {"full/libYVPeerSeek.so"}, true, false, true, "", IDYES,
       {"Les requetes doivent etre stopp\xE9" "es"}, false},
      {"a batch runs", {"full/libYVPeerSeek.so"}, false, true, true, "", IDYES,
       {"Des documents sont en cours d'indexation : attendez la fin de l'indexation."}, false},
      {"modified, Cancel", {"full/libYVPeerSeek.so"}, false, false, true, "", IDCANCEL,
       {"Enregistrer les modifications dans la base ?"}, false},
      {"modified, Yes, the save fails", {"full/libYVPeerSeek.so"}, false, false, true, "/nonexistent/dir/b.yvs", IDYES,
       {"Enregistrer les modifications dans la base ?",
        "La base n'a pas pu \xEAtre enregistr\xE9" "e dans ce fichier :\n/nonexistent/dir/b.yvs"},
       false},
      {"modified, No", {"full/libYVPeerSeek.so"}, false, false, true, "", IDNO,
       {"Enregistrer les modifications dans la base ?"}, true},
      {"modified, reader mode", {}, false, false, true, "", IDYES, {}, true},
      {"not modified", {"full/libYVPeerSeek.so"}, false, false, false, "", IDYES, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty plug-in list gives the reader mode, where a modified base closes without any
    // question.
    StartWith(c.fakes);
    std::unique_ptr<yvtest::LoopbackHttpServer> server;
    CYVQuery* query = nullptr;
    if (c.queryRuns) {
      query = Base().NewQuery();
      Base().AddItem(query);
      // Sets the status by hand; no search is started, and the close goes by this status.
      query->m_nStatus = YVQUERY_RUNNING;
    }
    if (c.batchRuns) {
      server = std::make_unique<yvtest::LoopbackHttpServer>();
      yvtest::HttpReply slow;
      slow.contentType = "text/html";
      slow.body = "<html><body>lent</body></html>";
      // The late reply keeps the indexing worker busy while the close is tried.
      slow.delay = std::chrono::milliseconds(1500);
      server->Serve("/slow.html", slow);
      auto* document = new CYVDocument(&Base());
      document->SetURL(server->Address("/slow.html").c_str());
      std::vector<CYVDocument*> documents{document};
      ASSERT_TRUE(CAddDocuments::GoAddDocuments(&documents, "test", &Base(), nullptr, nullptr));
      ASSERT_NE(Base().RunningWorkers(), 0);
    }
    // Set after the query and the document were added, so the close sees the case's own value
    // whatever adding them did to it.
    Base().m_bModified = c.modified;
    m_app->m_strBasePath = c.basePath;
    boxes.clear();
    boxAnswer = c.answer;
    Frame().close();
    std::vector<std::string> texts;
    for (const auto& box : boxes) texts.push_back(box.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(Frame().isVisible(), !c.closes);
    // A refused close writes nothing and keeps the base.
    EXPECT_EQ(Stored("MainFrame", "bViewConsole") != kUnset, c.closes);
    EXPECT_EQ(Base().m_pRoot != nullptr, !c.closes);
    // Nothing may count as running any more when Finish ends the pass.
    if (query != nullptr) query->m_nStatus = YVQUERY_STOPPED;
    if (server) {
      // Waits for the worker, which still uses the base and the server, before both go away.
      EXPECT_TRUE(PumpUntil([this] { return Base().RunningWorkers() == 0; }));
    }
    Finish();
  }
}

// Follows one accepted close from the flags to the sizes. The state is prepared so that each
// effect leaves a trace: online, an item selected, the tree showing documents, the console off and
// the window at a known place.
TEST_F(FrameClose, AFullCloseWritesGoesOfflineReleasesCleansSavesTheSizesAndRemovesTheTray) {
  StartWith({"full/libYVPeerSeek.so"});
  auto* sport = Add<CYVCenterOfInterest>("Sport");
  Base().m_pSelected = sport;
  Frame().GetListItems()->m_pCurrentItem = sport;
  Fake<yvfake_SetOnline_t>("yvfake_SetOnline")(true);
  // The change arrives through the event loop, so events are pumped until the base reports it.
  ASSERT_TRUE(PumpUntil([this] { return Base().m_bOnline.load(); }));
  Answer("fAsleep", "status=1");
  Frame().showNormal();
  Frame().setGeometry(60, 70, 1000, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  // Avoids the save question, which would come before the effects tested here.
  Base().m_bModified = false;
  Frame().GetTreeItems()->m_pTree->ShowDocuments(true);
  m_app->m_bConsole = false;

  // When the list pane lets go of its items: the flags are written, the
  // program is off line, the base still holds its items and the sizes are
  // not written yet.
  bool checked = false;
  // The hook runs inside the close at each logged pane call, and looks at the state when the list
  // pane releases its items. This is how the order is tested: flags and going off line come before
  // it, emptying the base, sizes and tray after it.
  PaneLog::Hook() = [&](const std::string& call) {
    if (call != "ReleaseItems list") return;
    checked = true;
    EXPECT_EQ(Stored("MainFrame", "bViewTreeDoc"), 1u);
    EXPECT_EQ(Stored("MainFrame", "bViewConsole"), 0u);
    EXPECT_EQ(Stored("InfoMap", "Color"), 0xE73Cu);
    EXPECT_EQ(Stored("InfoMap", "bViewListCat"), 1u);
    EXPECT_EQ(m_plugins->Log("YVPeerSeek fAsleep").size(), 1u);
    EXPECT_FALSE(Base().m_arItems.empty());
    EXPECT_EQ(Stored("MainFrame", "LeftWidth"), kUnset);
    EXPECT_TRUE(Frame().Tray().m_bShown);
  };
  Frame().close();
  // Without this, a hook that was not reached would pass unnoticed.
  EXPECT_TRUE(checked);
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_EQ(Frame().GetInfoMap()->m_bDrawing, 0);
  // Every pane and the mini tree let go before the base was emptied.
  for (const char* pane : {"top", "console", "tree", "properties", "buttons", "map", "list"})
    EXPECT_GE(std::count(PaneLog::Calls().begin(), PaneLog::Calls().end(), std::string("ReleaseItems ") + pane), 1)
        << pane;
  EXPECT_EQ(std::count(PaneLog::Calls().begin(), PaneLog::Calls().end(), "ReleaseItems tree"), 2);  // and the mini tree
  EXPECT_EQ(Frame().GetListItems()->m_pCurrentItem, nullptr);
  EXPECT_TRUE(Base().m_arItems.empty());
  EXPECT_EQ(Base().m_pRoot, nullptr);
  EXPECT_EQ(Stored("MainFrame", "left"), 60u);
  EXPECT_EQ(Stored("MainFrame", "top"), 70u);
  // Right and bottom are stored one past the last pixel: 60 + 1000 = 1060 and 70 + 700 = 770,
  // where QRect::right() would say 1059.
  EXPECT_EQ(Stored("MainFrame", "right"), 1060u);
  EXPECT_EQ(Stored("MainFrame", "bottom"), 770u);
  EXPECT_EQ(Stored("MainFrame", "LeftWidth"), static_cast<DWORD>(Frame().m_wndSplitMiddle->widget(0)->width()));
  EXPECT_EQ(Stored("MainFrame", "LeftHeight"), static_cast<DWORD>(Frame().GetTreeItems()->height()));
  EXPECT_EQ(Stored("MainFrame", "MapHeight"), static_cast<DWORD>(Frame().GetInfoMap()->height()));
  EXPECT_FALSE(Frame().Tray().m_bShown);
}

// In both states the window's geometry is not its normal one, so the rectangle and pane sizes stay
// unwritten while the view flags are stored.
TEST_F(FrameClose, MinimisedOrReducedWritesTheFlagsButNotTheRectangle) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced" : "minimised");
    StartWith({"full/libYVPeerSeek.so"});
    Base().m_bModified = false;
    if (reduced)
      Frame().EnterMiniMode();
    else
      Frame().showMinimized();
    Frame().close();
    EXPECT_NE(Stored("MainFrame", "bViewTreeQry"), kUnset);
    for (const char* name : {"top", "left", "bottom", "right", "LeftWidth", "LeftHeight", "MapHeight"})
      EXPECT_EQ(Stored("MainFrame", name), kUnset) << name;
    Finish();
  }
}

// Starts the program three times on the same settings; the second and third start must find what
// the previous close stored.
TEST_F(FrameClose, ASecondStartRestoresTheRectangleTheFirstOneKept) {
  StartWith({});
  // The first start has no rectangle: the screen less 50 pixels on each side.
  const QRect first = Frame().m_wndPlacement.normal;
  EXPECT_EQ(first.topLeft(), QPoint(50, 50));
  EXPECT_TRUE(Frame().isMaximized());
  Frame().close();
  Finish();
  EXPECT_EQ(Stored("MainFrame", "left"), 50u);
  // Adds 1 because QRect::right() is the last pixel inside, while the stored edge is the one after
  // it.
  EXPECT_EQ(Stored("MainFrame", "right"), static_cast<DWORD>(first.right() + 1));

  m_plugins = std::make_unique<PluginSet>();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().m_wndPlacement.normal, first);
  EXPECT_EQ(Frame().normalGeometry(), first);
  Frame().showNormal();
  // Stored as edges 33, 44, 733 and 544, then turned back into a width of 700 and a height of 500
  // at the next start.
  Frame().setGeometry(33, 44, 700, 500);
  Frame().close();
  Finish();
  m_plugins = std::make_unique<PluginSet>();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame().m_wndPlacement.normal, QRect(33, 44, 700, 500));
}

}  // namespace

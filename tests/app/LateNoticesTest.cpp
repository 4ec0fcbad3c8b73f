// The notices of a worker that reach the window after the window itself has
// moved the same document: the real main frame and its real panes, a batch
// filing a page under a category while the user-interface thread, not yet
// back in its loop, moves that page to another one (as a merge does).
#include "app/CMainFrame.h"
#include "core/CAddDocuments.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "platform/CYVRegistry.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/core/LoopbackHttpServer.h"
#include "views/CCtrlItemTree.h"
#include "views/CWndTreeItems.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTreeWidgetItemIterator>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using yvtest::PumpUntil;

namespace {

class LateNotices : public yvtest::AppObjectTest {
 protected:
  void StartUp() {
    m_plugins = std::make_unique<yvtest::PluginSet>(std::vector<std::string>{});
    RegisteredUser();
    CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
    ASSERT_TRUE(Start());
  }
  CYVWorkSpace& Base() { return m_app->m_workspace; }
  CCtrlItemTree& Tree() { return *m_app->m_pMainWnd->GetTreeItems()->m_pTree; }
  CYVCenterOfInterest* Category(const std::string& name) {
    auto* category = new CYVCenterOfInterest(&Base());
    category->m_strName = name;
    Base().AddItem(category);
    Base().m_pRoot->SonAttach(category, true);
    return category;
  }
  /// The items whose nodes the tree shows the item under.
  std::vector<CYVItem*> ShownUnder(CYVItem* item) {
    std::vector<CYVItem*> parents;
    for (QTreeWidgetItem* node : Tree().NodesOf(item)) parents.push_back(CCtrlWorkspaceTree::ItemOf(node->parent()));
    return parents;
  }
  int Rows() {
    int rows = 0;
    for (QTreeWidgetItemIterator it(&Tree()); *it != nullptr; ++it) ++rows;
    return rows;
  }
  /// Waits, without serving the window's loop, until the base holds the
  /// document with that address under the category.
  CYVDocument* FiledUnder(CYVItem* category, const std::string& address) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
      CYVDocument* found = nullptr;
      Base().Lock();
      for (CYVItem* son : category->m_lstSons)
        if (son->m_nType == YVITEM_DOCUMENT && static_cast<CYVDocument*>(son)->m_strURL == address)
          found = static_cast<CYVDocument*>(son);
      Base().Unlock();
      if (found != nullptr) return found;
      QThread::msleep(2);
    }
    return nullptr;
  }
};

TEST_F(LateNotices, AWorkersAttachmentThatTheWindowUndidLeavesNoRowBehind) {
  StartUp();
  Tree().ShowDocuments(true);
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVCenterOfInterest* blues = Category("Blues");
  m_app->m_pMainWnd->FlushRepaints();
  const int rowsBefore = Rows();
  // The page is held back until the window has stopped serving its loop.
  yvtest::LoopbackHttpServer server;
  yvtest::HttpReply reply;
  reply.contentType = "text/html";
  reply.body = "<html><title>Swing</title><body>swing jazz swing</body></html>";
  reply.delay = std::chrono::milliseconds(1000);
  server.Serve("/page.html", reply);
  const std::string page = server.Address("/page.html");
  auto* document = new CYVDocument(&Base());
  document->SetURL(page.c_str());
  std::vector<CYVDocument*> documents{document};
  ASSERT_TRUE(CAddDocuments::GoAddDocuments(&documents, "test", &Base(), jazz, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return server.CountFor("/page.html") == 1; }));

  // The worker files the page and lets its locks go; what it tells the
  // window is still on its way when the window moves the page.
  CYVDocument* filed = FiledUnder(jazz, page);
  ASSERT_NE(filed, nullptr);
  ASSERT_TRUE(filed->Move(blues, true));
  ASSERT_TRUE(PumpUntil([this] { return Base().RunningWorkers() == 0; }));
  m_app->m_pMainWnd->FlushRepaints();
  EXPECT_EQ(ShownUnder(filed), (std::vector<CYVItem*>{blues}));

  // Its deletion frees it: no row may still name it.
  Base().DeleteItem(filed, 0);
  Base().UpdateItemProfiles();
  m_app->m_pMainWnd->FlushRepaints();
  Tree().expandAll();
  Tree().collapseAll();
  Tree().expandAll();
  EXPECT_EQ(Rows(), rowsBefore);
}

}  // namespace

// The tree of a peer's public categories against the fake peer plug-in:
// answers of other peers ignored, sons under the category asked, duplicates
// skipped, subscriptions ticked, requests level by level within the caps,
// and ticking and unticking a category.
#include "pluginapi/CPeerPublicMessage2.h"
#include "tests/app/fakes/FakePeerSeekControl.h"
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlPeerCategoryTree.h"
#include "views/CTreeHit.h"
#include "views/CWndInfoMap.h"

#include <gtest/gtest.h>

#include <QTest>

#include <regex>

using yvtest::ViewsTest;

namespace {

/// A map that counts its colour passes.
class ColourMap : public CWndInfoMap {
 public:
  using CWndInfoMap::CWndInfoMap;
  void ComputeColors() override { ++s_nColours; }
  // The frame's layout while documents come colours them with the placement.
  void ComputeLayoutLater(bool bColors) override {
    if (bColors) ++s_nColours;
    CWndInfoMap::ComputeLayoutLater(bColors);
  }
  static int s_nColours;
};
int ColourMap::s_nColours = 0;

struct Son {
  std::uint32_t id;
  std::uint32_t type;
  const char* name;
};

CPeerPublicMessage2 PublicAnswer(std::uint32_t sender, std::uint32_t category, const std::vector<Son>& sons) {
  CPeerPublicMessage2 record;
  record.m_nSenderUID = sender;
  record.m_nCategoryID = category;
  record.m_nSons = static_cast<std::int32_t>(sons.size());
  for (const Son& s : sons) {
    record.m_arSonIDs.push_back(s.id);
    record.m_arSonTypes.push_back(s.type);
    record.m_arSonHasSons.push_back(1);
    record.m_lstSonNames.push_back(s.name);
  }
  return record;
}

class PeerTree : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    ColourMap::s_nColours = 0;
    CMainFrame::PaneFactories().infoMap = [](IViewHost* h, QWidget* p) { return new ColourMap(h, p); };
    StartWith();
    m_tree = std::make_unique<CCtrlPeerCategoryTree>(&Host());
    m_tree->CreateImageList();
    m_tree->SetTypeMask(2);
    m_tree->SetAllowCheck(true);
    m_tree->resize(300, 400);
    m_tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
  }
  void TearDown() override {
    m_tree.reset();
    ViewsTest::TearDown();
    CMainFrame::PaneFactories() = CMainFrame::DefaultPaneFactories();
  }

  /// The categories asked of the peer plug-in since the last look, each as
  /// "<peer> <own> <category> <mask>" with the tree's own reply window.
  std::vector<std::string> Requests() {
    std::vector<std::string> log;
    Fake<yvfake_CallLog_t>("yvfake_CallLog")(&log);
    std::vector<std::string> requests;
    static const std::regex form(R"(fGetPublicCIEx\((\d+), (\d+), (\d+), (\d+), (\d+)\))");
    for (std::size_t i = m_nSeen; i < log.size(); ++i) {
      std::smatch m;
      if (!std::regex_match(log[i], m, form)) continue;
      EXPECT_EQ(std::stoul(m[1]), m_tree->Handle());
      requests.push_back(std::string(m[2]) + " " + std::string(m[3]) + " " + std::string(m[4]) + " " +
                         std::string(m[5]));
    }
    m_nSeen = log.size();
    return requests;
  }
  std::vector<std::string> CallsSince(std::size_t& from) {
    std::vector<std::string> log;
    Fake<yvfake_CallLog_t>("yvfake_CallLog")(&log);
    std::vector<std::string> calls(log.begin() + static_cast<long>(from), log.end());
    from = log.size();
    return calls;
  }
  /// Through the fake's thread, as the plug-in delivers them.
  void Deliver(const CPeerPublicMessage2& record) {
    Fake<yvfake_DeliverCategory_t>("yvfake_DeliverCategory")(m_tree->Handle(), &record);
    ASSERT_TRUE(FakeIdle());
  }
  std::vector<std::string> Labels(QTreeWidgetItem* node) { return Children(node, *m_tree); }

  std::unique_ptr<CCtrlPeerCategoryTree> m_tree;
  std::size_t m_nSeen = 0;
};

TEST_F(PeerTree, AnswersFillTheTreeLevelByLevel) {
  Requests();
  auto* subscription = Add<CYVContact>("Abonnement");
  subscription->m_nUID = 77;
  subscription->m_nCIID = 3;
  Base().ReindexItem(subscription);
  m_tree->SetPeer(77, 0);
  EXPECT_EQ(Requests(), std::vector<std::string>{"77 42 0 2"});

  // Another peer's answer changes nothing.
  Deliver(PublicAnswer(78, 0, {{1, 2, "Intrus"}}));
  EXPECT_EQ(m_tree->topLevelItemCount(), 0);

  Deliver(PublicAnswer(77, 0, {{1, 2, "Sports"}, {2, 1, "Notes"}, {3, 2, "Musique"}}));
  EXPECT_EQ(Labels(nullptr), (std::vector<std::string>{"Sports", "Notes", "Musique"}));
  EXPECT_EQ(m_tree->FindNode(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(m_tree->FindNode(3)->checkState(0), Qt::Checked);  // subscribed already
  // The category sons are asked for their own sons at once.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"77 42 1 2", "77 42 3 2"}));

  // Sons go last under the category asked; a son known anywhere is skipped.
  Deliver(PublicAnswer(77, 1, {{4, 2, "Foot"}, {3, 2, "Musique"}, {5, 2, "Tennis"}}));
  EXPECT_EQ(Labels(m_tree->FindNode(1)), (std::vector<std::string>{"Foot", "Tennis"}));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"77 42 4 2", "77 42 5 2"}));
  EXPECT_EQ(m_tree->FindNode(5, m_tree->FindNode(1)), m_tree->FindNode(5));
  EXPECT_EQ(m_tree->FindNode(5, m_tree->FindNode(3)), nullptr);

  // A record whose lists are shorter than its count: the shortest decides.
  CPeerPublicMessage2 torn = PublicAnswer(77, 3, {{6, 2, "Jazz"}, {7, 2, "Rock"}});
  torn.m_nSons = 5;
  torn.m_lstSonNames.pop_back();
  Deliver(torn);
  EXPECT_EQ(Labels(m_tree->FindNode(3)), std::vector<std::string>{"Jazz"});
  EXPECT_EQ(Requests(), std::vector<std::string>{"77 42 6 2"});

  // A new peer: the tree starts again.
  m_tree->SetPeer(80, 9);
  EXPECT_EQ(m_tree->topLevelItemCount(), 0);
  EXPECT_EQ(Requests(), std::vector<std::string>{"80 42 9 2"});
}

TEST_F(PeerTree, APeerThatInventsSonsForeverFillsNoMoreThanTheCaps) {
  Requests();
  m_tree->SetPeer(77, 0);
  std::uint32_t next = 100;
  std::size_t asked = 0;
  std::vector<std::string> pending = Requests();
  // Every request answered at once with five new categories.
  for (int round = 0; !pending.empty() && round < 100; ++round) {
    asked += pending.size();
    for (const std::string& request : pending) {
      const std::uint32_t category = static_cast<std::uint32_t>(std::stoul(request.substr(request.find(' ', 3) + 1)));
      std::vector<Son> sons;
      for (int i = 0; i < 5; ++i) sons.push_back({next++, 2, "Encore"});
      CPeerPublicMessage2 record = PublicAnswer(77, category, sons);
      yv::SendMessage(m_tree->Handle(), WM_YV_CATEGORY_DETAILS, reinterpret_cast<WPARAM>(&record), 0);
    }
    pending = Requests();
  }
  EXPECT_TRUE(pending.empty());
  std::size_t nodes = 0;
  for (QTreeWidgetItemIterator it(m_tree.get()); *it; ++it) ++nodes;
  EXPECT_EQ(nodes, static_cast<std::size_t>(CCtrlPeerCategoryTree::kMaxNodes));
  EXPECT_LE(asked, static_cast<std::size_t>(CCtrlPeerCategoryTree::kMaxNodes) + 1);
}

TEST_F(PeerTree, CategoriesBelowTheEagerDepthAreAskedWhenOpened) {
  Requests();
  m_tree->SetPeer(77, 0);
  std::uint32_t parent = 0;
  QTreeWidgetItem* node = nullptr;
  // One category per level, each level asked at once down to the depth.
  for (int level = 1; level <= CCtrlPeerCategoryTree::kMaxEagerDepth; ++level) {
    ASSERT_EQ(Requests(), std::vector<std::string>{"77 42 " + std::to_string(parent) + " 2"}) << level;
    CPeerPublicMessage2 record = PublicAnswer(77, parent, {{parent + 1, 2, "Niveau"}});
    yv::SendMessage(m_tree->Handle(), WM_YV_CATEGORY_DETAILS, reinterpret_cast<WPARAM>(&record), 0);
    ++parent;
    node = m_tree->FindNode(parent);
  }
  EXPECT_TRUE(Requests().empty());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  node->setExpanded(true);
  EXPECT_EQ(Requests(), std::vector<std::string>{"77 42 8 2"});
}

TEST_F(PeerTree, TickingSubscribesAndUntickingRemovesTheContact) {
  auto* subscription = Add<CYVContact>("Abonnement");
  subscription->m_nUID = 77;
  subscription->m_nCIID = 3;
  Base().ReindexItem(subscription);
  m_tree->SetPeer(77, 0);
  Deliver(PublicAnswer(77, 0, {{1, 2, "Sports"}, {3, 2, "Musique"}}));
  std::size_t from = 0;
  CallsSince(from);
  auto click = [&](std::uint32_t id) {
    const QPoint box = CTreeHit::PartsOf(*m_tree, m_tree->FindNode(id)).check.center();
    Mouse(m_tree->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, box);
    Mouse(m_tree->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, box);
  };
  click(1);
  EXPECT_EQ(CallsSince(from), std::vector<std::string>{"fGetContact(1, 42, 77)"});
  EXPECT_EQ(m_tree->FindNode(1)->checkState(0), Qt::Checked);

  const int colours = ColourMap::s_nColours;
  click(3);
  EXPECT_TRUE(CallsSince(from).empty());
  EXPECT_EQ(m_tree->FindNode(3)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(Base().FindContactOfUIDandCIID(77, 3), nullptr);  // deleted, and purged by the profile pass
  // Recoloured by the tree, and by the profile pass's end.
  EXPECT_EQ(ColourMap::s_nColours, colours + 2);
}

}  // namespace

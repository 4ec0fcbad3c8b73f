// The category chooser: what it takes as a choice, a choice in move mode and
// the owner's notice, the keys, and showing and hiding its drop-down.
#include "tests/views/ViewsSupport.h"
#include "views/CCtrlCategoryCombo.h"
#include "views/CCtrlCategoryDropTree.h"
#include "views/CTreeHit.h"
#include "widgets/CMessageReceiver.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using yvtest::ViewsTest;

namespace {

/// An owner that receives notifications and keys.
class Owner : public QWidget {
 public:
  Owner()
      : m_receiver(this, [this](UINT msg, WPARAM, LPARAM) {
          if (msg == WM_YV_CATEGORY_CHOSEN) ++m_nChosen;
          return LRESULT(0);
        }) {}
  int m_nChosen = 0;
  std::vector<int> m_keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { m_keys.push_back(event->key()); }

 private:
  CMessageReceiver m_receiver;
};

class Chooser : public ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    StartWith();
    BuildFixture();
    m_owner = std::make_unique<Owner>();
    m_owner->resize(300, 100);
    m_combo = new CCtrlCategoryCombo(&Host(), nullptr, m_owner.get());
    m_combo->setGeometry(10, 10, 200, 24);
    m_combo->CreateDropDown(-1, 150);
    m_owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_owner.get()));
  }
  void TearDown() override {
    m_owner.reset();
    ViewsTest::TearDown();
  }
  /// A press on the item's node in the drop-down.
  void PressNode(CYVItem* item) {
    CCtrlCategoryDropTree& tree = *m_combo->m_pDropTree;
    tree.expandAll();
    Mouse(tree.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, LabelPoint(tree, tree.NodesOf(item).front()));
  }
  std::unique_ptr<Owner> m_owner;
  CCtrlCategoryCombo* m_combo = nullptr;
};

TEST_F(Chooser, OnlyACategoryOrAQueryIsAChoiceAndTheRootStandsForTheRest) {
  EXPECT_EQ(m_combo->m_pCategory, Base().m_pRoot);  // no default: the root
  struct Case {
    const char* what;
    CYVItem* item;
    CYVItem* choice;
  } cases[] = {{"a category", m_sport, m_sport},
               {"a query", m_running, m_running},
               {"a document", m_match, Base().m_pRoot},
               {"a contact", m_alice, Base().m_pRoot},
               {"none", nullptr, Base().m_pRoot}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_combo->SelectCategory(m_foot);
    m_combo->SelectCategory(c.item);
    EXPECT_EQ(m_combo->m_pCategory, c.choice);
    ASSERT_EQ(m_combo->count(), 1);
    EXPECT_EQ(m_combo->currentText().toLatin1().toStdString(), c.choice->m_strName);
  }
  // Without a root nothing changes.
  CYVCenterOfInterest* root = Base().m_pRoot;
  Base().m_pRoot = nullptr;
  m_combo->SelectCategory(m_match);
  Base().m_pRoot = root;
  EXPECT_EQ(m_combo->m_pCategory, root);
  // A default is kept whatever it is.
  CCtrlCategoryCombo kept(&Host(), m_match, nullptr);
  EXPECT_EQ(kept.m_pCategory, m_match);
  // The drop-down holds the categories and queries only.
  const std::vector<QTreeWidgetItem*> none = m_combo->m_pDropTree->NodesOf(m_match);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(m_combo->m_pDropTree->NodesOf(m_running).size(), 1u);
}

TEST_F(Chooser, AChoiceInMoveModeMovesTheItemAndTellsTheOwnerOnce) {
  m_combo->m_bMoveMode = true;
  m_combo->m_pItem = m_match;
  m_combo->SelectCategory(m_foot);
  Base().m_bModified = false;
  m_combo->ShowDropDown();
  ASSERT_TRUE(m_combo->m_pDropTree->isVisible());
  PressNode(m_music);
  EXPECT_FALSE(m_combo->m_pDropTree->isVisible());
  EXPECT_EQ(m_match->m_lstParents, std::vector<CYVItem*>{m_music});
  EXPECT_TRUE(Base().m_bModified);
  EXPECT_EQ(m_match->m_pBestCI, m_music);
  EXPECT_EQ(m_combo->m_pCategory, m_music);
  EXPECT_EQ(m_combo->currentText(), QStringLiteral("Musique"));
  EXPECT_EQ(m_owner->m_nChosen, 1);
  // The same choice again moves nothing, and still tells.
  Base().m_bModified = false;
  m_combo->ShowDropDown();
  PressNode(m_music);
  EXPECT_FALSE(Base().m_bModified);
  EXPECT_EQ(m_owner->m_nChosen, 2);

  // An owner that is no notification window hears the signal.
  QWidget plain;
  auto* combo = new CCtrlCategoryCombo(&Host(), nullptr, &plain);
  QSignalSpy chosen(combo, &CCtrlCategoryCombo::CategoryChosen);
  combo->OnChoose(m_sport);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_match->m_lstParents, std::vector<CYVItem*>{m_music});  // not in move mode
}

TEST_F(Chooser, ArrowKeysGoToTheOwnerAndAltDownOpens) {
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) QTest::keyClick(m_combo, key);
  EXPECT_EQ(m_owner->m_keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}));
  EXPECT_EQ(m_combo->m_pCategory, Base().m_pRoot);
  m_owner->m_keys.clear();
  QTest::keyClick(m_combo, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(m_combo->m_pDropTree->isVisible());
  EXPECT_EQ(std::count(m_owner->m_keys.begin(), m_owner->m_keys.end(), Qt::Key_Down), 0);
}

TEST_F(Chooser, TheDropDownShowsUnderTheComboAndHides) {
  // A click on the combo toggles it, under the combo at its left edge. The
  // pointer is over the combo: the drop-down's focus going back to the
  // combo does not hide it.
  QCursor::setPos(m_combo->mapToGlobal(m_combo->rect().center()));
  QTest::mouseClick(m_combo, Qt::LeftButton);
  CCtrlCategoryDropTree& tree = *m_combo->m_pDropTree;
  ASSERT_TRUE(tree.isVisible());
  const QPoint corner = m_combo->mapToGlobal(QPoint(0, m_combo->height() + 1));
  EXPECT_EQ(tree.geometry(), QRect(corner, QSize(200, 150)));
  QTest::mouseClick(m_combo, Qt::LeftButton);
  EXPECT_FALSE(tree.isVisible());
  // Escape hides it; Enter chooses the current node.
  m_combo->ShowDropDown();
  QTest::keyClick(&tree, Qt::Key_Escape);
  EXPECT_FALSE(tree.isVisible());
  m_combo->ShowDropDown();
  tree.setCurrentItem(tree.NodesOf(m_sport).front());
  QTest::keyClick(&tree, Qt::Key_Return);
  EXPECT_FALSE(tree.isVisible());
  EXPECT_EQ(m_combo->m_pCategory, m_sport);
  // Losing the focus hides it (the mouse is not over the combo).
  QCursor::setPos(m_owner->mapToGlobal(QPoint(280, 90)));
  m_combo->ShowDropDown();
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(&tree, &out);
  EXPECT_FALSE(tree.isVisible());
  // A press outside closes it; over the combo the press is not replayed,
  // so the combo does not open it again.
  m_combo->ShowDropDown();
  const QPoint overCombo = m_combo->mapToGlobal(m_combo->rect().center());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(tree.mapFromGlobal(overCombo)), QPointF(overCombo),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tree, &press);
  EXPECT_FALSE(tree.isVisible());
  EXPECT_TRUE(tree.testAttribute(Qt::WA_NoMouseReplay));
  m_combo->ShowDropDown();
  const QPoint elsewhere = m_owner->mapToGlobal(QPoint(280, 90));
  QMouseEvent away(QEvent::MouseButtonPress, QPointF(tree.mapFromGlobal(elsewhere)), QPointF(elsewhere), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&tree, &away);
  EXPECT_FALSE(tree.isVisible());
  EXPECT_FALSE(tree.testAttribute(Qt::WA_NoMouseReplay));
}

}  // namespace

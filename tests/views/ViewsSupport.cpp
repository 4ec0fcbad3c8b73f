/// @brief The views' test fixture.
#include "tests/views/ViewsSupport.h"

#include "views/CPaneRefresh.h"

#include "app/CFrameSplitter.h"
#include "platform/CYVRegistry.h"
#include "tests/support/ProgramRun.h"
#include "views/CTreeHit.h"
#include "widgets/CModalRunner.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace yvtest {

// Gives the views' tests a started frame whose panes talk to a recording host, a small workspace
// with every kind of item the tests use, and helpers for mouse input, menu answers and reading
// trees and lists back. StartWith comes first, then BuildFixture, and Show before positions on the
// screen matter. The recorder sits between panes and application, so commands still get an answer
// and are noted for Commands. The pane factories and the menu runner outlive a single test, and
// TearDown therefore resets them.
void ViewsTest::TearDown() {
  // The runner set by AnswerMenu captures this fixture and must not outlast it.
  CModalRunner::SetMenuRunner({});
  CMainFrame::SetClock({});
  AppObjectTest::TearDown();
  // The wrapped factories also hold this fixture. Left in place, they would be wrapped again by
  // the next StartWith and call into a destroyed object.
  CMainFrame::PaneFactories() = CMainFrame::DefaultPaneFactories();
}

// The factories are wrapped before Start, since the frame makes its panes while starting. Wrapping
// later would leave them with the plain host.
void ViewsTest::StartWith(const std::vector<std::string>& fakes) {
  // Each pane the frame makes (a test's own factory's too) is given the
  // recording host, which answers with the host the frame hands it: the
  // application object.
  CPaneFactories& panes = CMainFrame::PaneFactories();
  auto recorded = [this](auto factory) {
    return [this, factory](IViewHost* host, QWidget* parent) {
      // A host that is already the recorder is not set as target, or it would forward to itself.
      if (host != &m_host) m_host.SetTarget(host);
      return factory(&m_host, parent);
    };
  };
  panes.topView = recorded(panes.topView);
  panes.console = recorded(panes.console);
  panes.treeItems = recorded(panes.treeItems);
  panes.properties = recorded(panes.properties);
  panes.buttonsSelect = recorded(panes.buttonsSelect);
  panes.infoMap = recorded(panes.infoMap);
  panes.listItems = recorded(panes.listItems);
  m_plugins = std::make_unique<PluginSet>(fakes);
  RegisteredUser();
  CYVRegistry().SetDWord("P2P", "bOnlineAtStart", 0);
  ASSERT_TRUE(Start());
  // Drops whatever the start itself recorded, so a test sees only its own commands.
  m_host.Commands().clear();
}

void ViewsTest::Show(int width, int height) {
  Frame().showNormal();
  Frame().setGeometry(30, 30, width, height);
  // Room for the lists: no console, a small map.
  Frame().ShowConsole(false);
  const int right = Frame().m_wndSplitRight->height();
  // The last part gets what remains after 30 and 80, but at least 100: a height of 400 gives 290,
  // a height of 200 gives 100 and not 90. QSplitter then fits the sizes to the real height.
  Frame().m_wndSplitRight->setSizes({30, 80, std::max(100, right - 110)});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  PumpUntil([] { return false; }, 50);
}

// The order of attachment is part of the fixture, because the tree shows categories and queries in
// the reverse of it.
void ViewsTest::BuildFixture() {
  Base().m_pRoot->m_strName = "Racine";
  auto colour = [](CYVItem* item, int r, int g, int b) {
    item->m_color.r = static_cast<unsigned char>(r);
    item->m_color.g = static_cast<unsigned char>(g);
    item->m_color.b = static_cast<unsigned char>(b);
  };
  m_sport = Add<CYVCenterOfInterest>("Sport");
  colour(m_sport, 255, 0, 0);
  m_foot = Add<CYVCenterOfInterest>("Foot", m_sport);
  colour(m_foot, 0, 255, 0);
  m_music = Add<CYVCenterOfInterest>("Musique");
  colour(m_music, 0, 0, 255);
  m_both = Add<CYVDocument>("Both", m_foot);
  m_both->m_nDocType = YVDOC_HTML;
  m_both->m_strURL = "www.both.org";
  // The second parent, next to Foot: tests of items with several nodes depend on it.
  m_music->SonAttach(m_both, false);
  m_match = Add<CYVDocument>("Match", m_foot);
  m_match->m_nDocType = YVDOC_HTML;
  m_concert = Add<CYVDocument>("Concert", m_music);
  m_concert->m_nDocType = YVDOC_PDF;
  m_running = Base().NewQuery();
  m_running->m_strName = "Running";
  Base().AddItem(m_running);
  m_running->m_nStatus = YVQUERY_RUNNING;
  m_sport->SonAttach(m_running, false);
  m_stopped = Base().NewQuery();
  m_stopped->m_strName = "Stopped";
  Base().AddItem(m_stopped);
  Base().m_pRoot->SonAttach(m_stopped, false);
  m_alice = Add<CYVContact>("Alice", m_music);
  m_alice->m_bOnline = 1;
  m_alice->m_nUID = 11;
  m_bob = Add<CYVContact>("Bob");
  m_bob->m_nUID = 12;
  // Names, colours and states were written straight into the items, so the views and labels are
  // brought up to date only now.
  m_app->UpdateViews(nullptr);
  Frame().GetTreeItems()->UpdateLabels();
  m_host.Commands().clear();
}

std::vector<std::string> ViewsTest::Rows(const CCtrlItemList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    names.push_back(CCtrlItemList::ItemOf(list.topLevelItem(i))->m_strName);
  return names;
}

// A null node stands for the invisible root, which gives the top-level labels.
std::vector<std::string> ViewsTest::Children(QTreeWidgetItem* node, const QTreeWidget& tree) {
  if (node == nullptr) node = tree.invisibleRootItem();
  std::vector<std::string> labels;
  for (int i = 0; i < node->childCount(); ++i) labels.push_back(node->child(i)->text(0).toLatin1().toStdString());
  return labels;
}

int ViewsTest::NodesShowing(const CYVItem* item) const {
  return static_cast<int>(m_app->m_pMainWnd->GetTreeItems()->m_pTree->NodesOf(const_cast<CYVItem*>(item)).size());
}

std::vector<std::string> ViewsTest::Commands() {
  std::vector<std::string> commands = m_host.Commands();
  m_host.Commands().clear();
  return commands;
}

void ViewsTest::Mouse(QWidget* viewport, QEvent::Type type, Qt::MouseButton button, const QPoint& point,
                      Qt::KeyboardModifiers keys) {
  // Qt separates the button that caused an event from those held. A left drag's move has NoButton
  // as cause and Left as held; a release has Left as cause and none held.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(point), QPointF(viewport->mapToGlobal(point)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, keys);
  // sendEvent returns after the handler has run, so callers can check the result at once.
  QApplication::sendEvent(viewport, &event);
}

QPoint ViewsTest::LabelPoint(const QTreeWidget& tree, QTreeWidgetItem* node) {
  return CTreeHit::PartsOf(tree, node).label.center();
}

QPoint ViewsTest::CellPoint(const CCtrlItemList& list, CYVItem* item, int column) {
  QTreeWidgetItem* row = list.RowOf(item);
  return list.visualRect(list.indexFromItem(row, column)).center();
}

void ViewsTest::ClickRow(CCtrlItemList& list, CYVItem* item, Qt::KeyboardModifiers keys) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, CellPoint(list, item, 1));
}

// Stays in force until the next call or TearDown. The entries are cleared here and not when a menu
// opens, so two menus after one call would both be listed.
void ViewsTest::AnswerMenu(UINT id) {
  m_lastMenu.clear();
  CModalRunner::SetMenuRunner([this, id](QMenu& menu, const QPoint&) -> QAction* {
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
      if (action->isSeparator()) continue;
      m_lastMenu.push_back({action->data().toUInt(), action->text().toLatin1().toStdString(), action->isEnabled()});
      if (action->data().toUInt() == id) chosen = action;
    }
    // Null when no entry has the id, which is what a menu closed without a choice returns.
    return chosen;
  });
}

QImage ViewsTest::Grab(QWidget* widget, const std::string& name) {
  // What the panes show once the repaints waiting after notices have run.
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) refresh->Flush();
  // A fixed pixel format, so that tests read colours the same way on every platform.
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(QString::fromStdString(ProgramRun::ArtefactsDir() + "/" + name + ".png"));
  return image;
}

}  // namespace yvtest

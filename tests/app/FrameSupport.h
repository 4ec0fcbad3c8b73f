/// @brief What the main frame's tests share: the application started with a
/// set of fake plug-ins and the recording panes, and reading the frame.
#pragma once

#include "app/CFrameSplitter.h"
#include "app/CMainFrame.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "platform/CYVRegistry.h"
#include "tests/app/AppObjectSupport.h"
#include "tests/app/RecordingPanes.h"
#include "widgets/CAppStrings.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

namespace yvtest {

class FrameTest : public AppObjectTest {
 public:
  static std::string Text(const QString& text) { return text.toLatin1().toStdString(); }

 protected:
  void TearDown() override {
    AppObjectTest::TearDown();
    m_panes.reset();
    CAppStrings::SetLanguage(CAppStrings::kFrench);
  }

  /// Fresh settings, the plug-ins, a registered user off line, the language;
  /// then the start-up, with the recording panes.
  void StartWith(const std::vector<std::string>& fakes, UINT language = CAppStrings::kFrench) {
    m_panes = std::make_unique<RecordingPanes>();
    FreshSettings();
    m_plugins = std::make_unique<PluginSet>(fakes);
    RegisteredUser();
    CYVRegistry registry;
    registry.SetDWord("P2P", "bOnlineAtStart", 0);
    registry.SetDWord("Options", "Language", language);
    ASSERT_TRUE(Start());
    PaneLog::Calls().clear();
  }

  CMainFrame& Frame() { return *m_app->m_pMainWnd; }
  CYVWorkSpace& Base() { return m_app->m_workspace; }

  /// An item of the base, named, under the parent (the root when null).
  template <class T>
  T* Add(const std::string& name, CYVItem* parent = nullptr) {
    auto* item = new T(&Base());
    item->m_strName = name;
    Base().AddItem(item);
    (parent != nullptr ? parent : Base().m_pRoot)->SonAttach(item, false);
    return item;
  }

  /// The titles of the menu bar's entries, in order.
  std::vector<std::string> MenuTitles() {
    std::vector<std::string> titles;
    for (QAction* action : Frame().menuBar()->actions()) titles.push_back(Text(action->text()));
    return titles;
  }

  /// A bar's buttons by command, 0 for a separator.
  static std::vector<UINT> Buttons(QToolBar* bar) {
    std::vector<UINT> ids;
    for (QAction* action : bar->actions()) ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    return ids;
  }

  std::unique_ptr<RecordingPanes> m_panes;
};

}  // namespace yvtest

/// @brief Panes that record what the frame asks of them, for the frame's
/// tests: one shared log of calls, in order, with the items' names.
#pragma once

#include "app/CMainFrame.h"
#include "core/CYVItem.h"
#include "views/CWndButtonsSelect.h"
#include "views/CWndConsole.h"
#include "views/CWndInfoMap.h"
#include "views/CWndListItems.h"
#include "views/CWndProperties.h"
#include "views/CWndTopView.h"
#include "views/CWndTreeItems.h"

#include <QEvent>

#include <functional>
#include <string>
#include <vector>

namespace yvtest {

/// The calls the panes of the next frames record.
struct PaneLog {
  // A static inside the function gives one list to all panes and test files that include this
  // header. It is returned by reference, so a test can also clear it between two steps.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  static void Add(const std::string& call) {
    // Stored before the hook runs, so the hook finds its own call as the last entry.
    Calls().push_back(call);
    // Calling an empty std::function throws, so the hook is tested first; without one, the call is
    // just logged.
    if (Hook()) Hook()(call);
  }
  /// Runs with every call (a test looks at the world when it happens).
  static std::function<void(const std::string&)>& Hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
  }
  static std::string Name(CYVItem* item) { return item != nullptr ? item->m_strName : "null"; }
  /// The calls that start with the prefix.
  static std::vector<std::string> With(const std::string& prefix) {
    // The prefix must stand at the very start of an entry: "tree AddItem" finds the tree's
    // entries, while "AddItem" alone finds neither those nor the list's.
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

/// Records the pane's repaints ("paint <what>").
class PaintCounter : public QObject {
 public:
  // The filter sees events sent to this one widget; paints of its child widgets go to the children
  // and are not logged.
  PaintCounter(QWidget* widget, std::string what) : m_what(std::move(what)) { widget->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) PaneLog::Add("paint " + m_what);
    // False lets the event go on, so the pane still paints itself.
    return false;
  }

 private:
  std::string m_what;
};

// Takes itself as the widget to watch, so repaints are logged without overriding paintEvent.
// ReleaseItems is logged and goes no further than here.
class RecTopView : public CWndTopView {
 public:
  RecTopView(IViewHost* h, QWidget* p) : CWndTopView(h, p), m_paints(this, "search bar") {}
  void ReleaseItems() override { PaneLog::Add("ReleaseItems top"); }
  PaintCounter m_paints;
};

class RecConsole : public CWndConsole {
 public:
  using CWndConsole::CWndConsole;
  // Logged and then passed to the real console, so a test can check the call as well as the text
  // shown.
  void AddLine(const std::string& line) override {
    PaneLog::Add("AddLine " + line);
    CWndConsole::AddLine(line);
  }
  void ReleaseItems() override { PaneLog::Add("ReleaseItems console"); }
};

// Its overrides log and stop, so the tree stays empty and no test depends on real nodes.
class RecTree : public CCtrlItemTree {
 public:
  using CCtrlItemTree::CCtrlItemTree;
  void InsertItems(CYVItem* item, bool clear) override {
    PaneLog::Add("InsertItems " + PaneLog::Name(item) + (clear ? " clear" : ""));
  }
  void SelectItem(CYVItem* item) override { PaneLog::Add("SelectItem " + PaneLog::Name(item)); }
  void DeleteAllItems() override { PaneLog::Add("DeleteAllItems"); }
};

class RecTreeItems : public CWndTreeItems {
 public:
  // The recording tree goes in through the base constructor, so the pane works with it from the
  // start.
  RecTreeItems(IViewHost* h, QWidget* p) : CWndTreeItems(h, p, new RecTree(h)), m_paints(this, "tree pane") {}
  void AddItem(CYVItem* parent, CYVItem* item) override {
    // The pane's name comes first because the list pane logs AddItem and RemoveItem too.
    PaneLog::Add("tree AddItem " + PaneLog::Name(parent) + " " + PaneLog::Name(item));
  }
  void RemoveItem(CYVItem* parent, CYVItem* item) override {
    PaneLog::Add("tree RemoveItem " + PaneLog::Name(parent) + " " + PaneLog::Name(item));
  }
  void RegisterDropTarget() override { PaneLog::Add("tree RegisterDropTarget"); }
  void ReleaseItems() override { PaneLog::Add("ReleaseItems tree"); }
  PaintCounter m_paints;
};

class RecProperties : public CWndProperties {
 public:
  using CWndProperties::CWndProperties;
  void ShowItem(CYVItem* item) override { PaneLog::Add("ShowItem " + PaneLog::Name(item)); }
  void ReleaseItems() override { PaneLog::Add("ReleaseItems properties"); }
};

class RecButtonsSelect : public CWndButtonsSelect {
 public:
  using CWndButtonsSelect::CWndButtonsSelect;
  void ReleaseItems() override { PaneLog::Add("ReleaseItems buttons"); }
};

class RecInfoMap : public CWndInfoMap {
 public:
  using CWndInfoMap::CWndInfoMap;
  // Reports success without building a map, so the frame carries on as if one were ready.
  bool InitMap() override {
    PaneLog::Add("InitMap");
    return true;
  }
  bool ComputeLayout() override {
    PaneLog::Add("ComputeLayout");
    return true;
  }
  // Does the work at once instead of later, colours first, so the log holds "ComputeColors" and
  // then "ComputeLayout" with no wait. The call itself leaves no entry of its own.
  void ComputeLayoutLater(bool bColors) override {
    if (bColors) ComputeColors();
    ComputeLayout();
  }
  void ComputeColors() override { PaneLog::Add("ComputeColors"); }
  void Redraw(bool /*bFlag*/ = true) override { PaneLog::Add("Redraw"); }
  void DrawItem(CYVItem* item) override { PaneLog::Add("DrawItem " + PaneLog::Name(item)); }
  bool OnMouseWheel(Qt::KeyboardModifiers modifiers, int delta, const QPoint& point) override {
    // With no modifier, a delta of 120 and the point 5, 7, the entry reads "OnMouseWheel 0 120
    // 5,7".
    PaneLog::Add("OnMouseWheel " + std::to_string(static_cast<int>(modifiers)) + " " + std::to_string(delta) + " " +
                 std::to_string(point.x()) + "," + std::to_string(point.y()));
    return true;
  }
  void ReleaseItems() override { PaneLog::Add("ReleaseItems map"); }
};

class RecListItems : public CWndListItems {
 public:
  RecListItems(IViewHost* h, QWidget* p) : CWndListItems(h, p), m_paints(this, "list pane") {}
  void ShowLists(int type, bool add) override {
    PaneLog::Add("ShowLists " + std::to_string(type) + (add ? " add" : ""));
  }
  void AddItem(CYVItem* item) override { PaneLog::Add("list AddItem " + PaneLog::Name(item)); }
  void RemoveItem(CYVItem* item) override { PaneLog::Add("list RemoveItem " + PaneLog::Name(item)); }
  void RegisterDropTarget() override { PaneLog::Add("list RegisterDropTarget"); }
  // Unlike the other recording panes, this one also runs the real ReleaseItems after logging.
  void ReleaseItems() override {
    PaneLog::Add("ReleaseItems list");
    CWndListItems::ReleaseItems();
  }
  PaintCounter m_paints;
};

/// Installs the recording panes for the frames made while it lives.
class RecordingPanes {
 public:
  RecordingPanes() {
    PaneLog::Calls().clear();
    // A reference to the frame's own factories, so the assignments below take effect for frames
    // built from now on. A frame that already exists keeps its panes, so this object must be made
    // first.
    CPaneFactories& panes = CMainFrame::PaneFactories();
    panes.topView = [](IViewHost* h, QWidget* p) { return new RecTopView(h, p); };
    panes.console = [](IViewHost* h, QWidget* p) { return new RecConsole(h, p); };
    panes.treeItems = [](IViewHost* h, QWidget* p) { return new RecTreeItems(h, p); };
    panes.properties = [](IViewHost* h, QWidget* p) { return new RecProperties(h, p); };
    panes.buttonsSelect = [](IViewHost* h, QWidget* p) { return new RecButtonsSelect(h, p); };
    panes.infoMap = [](IViewHost* h, QWidget* p) { return new RecInfoMap(h, p); };
    panes.listItems = [](IViewHost* h, QWidget* p) { return new RecListItems(h, p); };
  }
  // Puts the default panes back and drops the hook, which may refer to local variables of the test
  // that is ending. The log is kept until the next RecordingPanes clears it.
  ~RecordingPanes() {
    CMainFrame::PaneFactories() = CMainFrame::DefaultPaneFactories();
    PaneLog::Hook() = {};
  }
  // Not copyable, because the end of a copy would restore the default panes while the first object
  // is still in use.
  RecordingPanes(const RecordingPanes&) = delete;
  RecordingPanes& operator=(const RecordingPanes&) = delete;
};

}  // namespace yvtest

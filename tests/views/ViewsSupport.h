/// @brief What the views' tests share: the program started with its real
/// panes, an application object that records the item commands the views
/// call, a small base built in code, and ways to click, drag, drop and read
/// the panes.
#pragma once

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "tests/app/AppObjectSupport.h"
#include "views/CCtrlItemList.h"
#include "views/CCtrlItemTree.h"
#include "views/CWndListItems.h"
#include "views/CWndTreeItems.h"

#include <QImage>
#include <QMenu>

#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace yvtest {

/// The item commands the views called, in order: "OnMoveItem Sport",
/// "OnMoveItem null", "OnOpen".
class RecordingApp : public CYolvaneApp {
 public:
  static std::vector<std::string>& Commands() {
    static std::vector<std::string> commands;
    return commands;
  }
  void OnMoveItem(CYVItem* item) override { Add("OnMoveItem", item); }
  void OnDeleteItem(CYVItem* item) override { Add("OnDeleteItem", item); }
  void OnProperties(CYVItem* item) override { Add("OnProperties", item); }
  void OnNewCategory(CYVItem* item) override { Add("OnNewCategory", item); }
  void OnCategoryColor(CYVItem* item) override { Add("OnCategoryColor", item); }
  void OnShare(CYVItem* item) override { Add("OnShare", item); }
  void OnChatToContacts(CYVItem* item) override { Add("OnChatToContacts", item); }
  void OnLaunchQuery(CYVItem* item) override { Add("OnLaunchQuery", item); }
  void OnSendEmail(CYVItem* item) override { Add("OnSendEmail", item); }
  void OnMergeCategories() override { Commands().push_back("OnMergeCategories"); }
  void OnOpen() override { Commands().push_back("OnOpen"); }
  void OnImportItems() override { Commands().push_back("OnImportItems"); }
  void OnExportItems() override { Commands().push_back("OnExportItems"); }
  void OnOpenCategory() override { Commands().push_back("OnOpenCategory"); }

 private:
  static void Add(const char* what, CYVItem* item) {
    Commands().push_back(std::string(what) + " " + (item != nullptr ? item->m_strName : "null"));
  }
};

/// One entry of a context menu as it was shown.
struct MenuEntry {
  UINT id;
  std::string text;
  bool enabled;
  bool operator==(const MenuEntry&) const = default;
};

class ViewsTest : public AppObjectTest {
 protected:
  void TearDown() override;

  /// Fresh settings, the plug-ins (the fake peer plug-in by default; none:
  /// reader mode), a registered user off line; the start-up with the
  /// recording application object and the real panes. The list flags and
  /// the tree's filters may be set first through settings.
  void StartWith(const std::vector<std::string>& fakes = {"full/libYVPeerSeek.so"});
  /// The frame shown at a size, laid out and painted.
  void Show(int width = 1100, int height = 800);

  /// The small base: the root "Racine" with "Sport" (red) holding "Foot"
  /// (green) and the running query "Running"; "Musique" (blue); the
  /// document "Both" under Foot and Musique, "Match" (HTML) under Foot,
  /// "Concert" (PDF) under Musique; the stopped query "Stopped" under the
  /// root; the on-line contact "Alice" under Musique and the off-line one
  /// "Bob" under the root. The root is then the current item.
  void BuildFixture();

  CMainFrame& Frame() { return *m_app->m_pMainWnd; }
  CYVWorkSpace& Base() { return m_app->m_workspace; }
  CWndListItems& Lists() { return *Frame().GetListItems(); }
  CWndTreeItems& TreePane() { return *Frame().GetTreeItems(); }
  CCtrlItemTree& Tree() { return *TreePane().m_pTree; }

  /// An item of the base, named, under the parent (the root when null).
  template <class T>
  T* Add(const std::string& name, CYVItem* parent = nullptr) {
    auto* item = new T(&Base());
    item->m_strName = name;
    Base().AddItem(item);
    (parent != nullptr ? parent : Base().m_pRoot)->SonAttach(item, false);
    return item;
  }

  /// The names of a list's rows, in order.
  static std::vector<std::string> Rows(const CCtrlItemList& list);
  /// The labels of a node's children (the top level for null), in order.
  static std::vector<std::string> Children(QTreeWidgetItem* node, const QTreeWidget& tree);
  /// The number of nodes of the tree that show the item.
  int NodesShowing(const CYVItem* item) const;
  /// The commands recorded since the last look.
  static std::vector<std::string> Commands();

  /// A mouse event sent to a view's viewport (QTest's move with a button
  /// held is not reliable).
  static void Mouse(QWidget* viewport, QEvent::Type type, Qt::MouseButton button, const QPoint& point,
                    Qt::KeyboardModifiers keys = Qt::NoModifier);
  /// The centre of a node's label, of a row's cell, in viewport coordinates.
  static QPoint LabelPoint(const QTreeWidget& tree, QTreeWidgetItem* node);
  static QPoint CellPoint(const CCtrlItemList& list, CYVItem* item, int column = 0);
  /// A left click on a list's row.
  static void ClickRow(CCtrlItemList& list, CYVItem* item, Qt::KeyboardModifiers keys = Qt::NoModifier);

  /// The next context menu: recorded (entries and states), and answered
  /// with the entry of that id (0: none chosen).
  void AnswerMenu(UINT id);
  std::vector<MenuEntry> m_lastMenu;

  /// A grab of a widget, saved among the artefacts too.
  static QImage Grab(QWidget* widget, const std::string& name);

  CYVCenterOfInterest* m_sport = nullptr;
  CYVCenterOfInterest* m_foot = nullptr;
  CYVCenterOfInterest* m_music = nullptr;
  CYVDocument* m_both = nullptr;
  CYVDocument* m_match = nullptr;
  CYVDocument* m_concert = nullptr;
  CYVQuery* m_running = nullptr;
  CYVQuery* m_stopped = nullptr;
  CYVContact* m_alice = nullptr;
  CYVContact* m_bob = nullptr;
};

}  // namespace yvtest

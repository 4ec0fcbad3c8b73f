/// @brief What the views' tests share: the program started with its real
/// panes, a views' host that records the item commands the views call, a
/// small base built in code, and ways to click, drag, drop and read the
/// panes.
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
#include "views/IViewHost.h"

#include <QImage>
#include <QMenu>

#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace yvtest {

/// The views' host in the tests: the application object's answers and
/// services, and the item commands the views called recorded in order
/// ("OnMoveItem Sport", "OnMoveItem null", "OnOpen") in place of being run.
class RecordingHost : public IViewHost {
 public:
  /// The host everything but the item commands goes to.
  void SetTarget(IViewHost* target) { m_pTarget = target; }
  std::vector<std::string>& Commands() { return m_commands; }

  CYVWorkSpace& WorkSpace() override { return m_pTarget->WorkSpace(); }
  const CInfosClient& User() const override { return m_pTarget->User(); }
  bool IsReaderMode() const override { return m_pTarget->IsReaderMode(); }
  bool IsPeerSeekLoaded() const override { return m_pTarget->IsPeerSeekLoaded(); }
  bool IsOnlyNewItems() const override { return m_pTarget->IsOnlyNewItems(); }
  bool IsListShown(int type) const override { return m_pTarget->IsListShown(type); }
  void SetListShown(int type, bool shown) override { m_pTarget->SetListShown(type, shown); }
  bool IsItemVisible(CYVItem* item) const override { return m_pTarget->IsItemVisible(item); }
  const QFont& NormalFont() const override { return m_pTarget->NormalFont(); }
  const QFont& SmallFont() const override { return m_pTarget->SmallFont(); }
  const QFont& LargeFont() const override { return m_pTarget->LargeFont(); }
  const QFont& PropertiesFont() const override { return m_pTarget->PropertiesFont(); }
  CThemeHelper* Theme() override { return m_pTarget->Theme(); }
  QWidget* MainWindow() const override { return m_pTarget->MainWindow(); }
  CWndTreeItems* GetTreeItems() const override { return m_pTarget->GetTreeItems(); }
  CWndListItems* GetListItems() const override { return m_pTarget->GetListItems(); }
  CWndInfoMap* GetInfoMap() const override { return m_pTarget->GetInfoMap(); }
  int GetMapToolMode() const override { return m_pTarget->GetMapToolMode(); }
  void WithdrawItemRequest(const CYVItem* item) override { m_pTarget->WithdrawItemRequest(item); }
  int ShowMessageText(const std::string& text, UINT type) override { return m_pTarget->ShowMessageText(text, type); }
  void AddConsoleLine(const std::string& line) override { m_pTarget->AddConsoleLine(line); }
  std::time_t Now() const override { return m_pTarget->Now(); }
  void ShowProperties(CYVItem* item) override { m_pTarget->ShowProperties(item); }
  void Refresh() override { m_pTarget->Refresh(); }
  void UpdateViews(CYVItem* item) override { m_pTarget->UpdateViews(item); }
  void EnsureVisibleInList(CYVItem* item) override { m_pTarget->EnsureVisibleInList(item); }
  void ShowItemList(int type, bool add) override { m_pTarget->ShowItemList(type, add); }
  void UpdateTypeCounts() override { m_pTarget->UpdateTypeCounts(); }
  void ResetTypeButton(int type) override { m_pTarget->ResetTypeButton(type); }
  bool GetSelectedItems(std::vector<CYVItem*>& list, int mask) override {
    return m_pTarget->GetSelectedItems(list, mask);
  }
  void OpenDocument(CYVDocument* document) override { m_pTarget->OpenDocument(document); }
  void OpenUrl(std::string& address) override { m_pTarget->OpenUrl(address); }
  void OpenQuery(CYVQuery* query) override { m_pTarget->OpenQuery(query); }
  void OpenNewQuery(const std::string& keywords) override { m_pTarget->OpenNewQuery(keywords); }
  bool PeerGetPublicCIEx(HWND reply, std::uint32_t peerUID, std::uint32_t category,
                         std::uint32_t typeMask) override {
    return m_pTarget->PeerGetPublicCIEx(reply, peerUID, category, typeMask);
  }
  bool PeerGetContact(std::uint32_t category, std::uint32_t peerUID) override {
    return m_pTarget->PeerGetContact(category, peerUID);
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
  void OnMergeCategories() override { m_commands.push_back("OnMergeCategories"); }
  void OnOpen() override { m_commands.push_back("OnOpen"); }
  void OnImportItems() override { m_commands.push_back("OnImportItems"); }
  void OnExportItems() override { m_commands.push_back("OnExportItems"); }
  void OnOpenCategory() override { m_commands.push_back("OnOpenCategory"); }

 private:
  void Add(const char* what, CYVItem* item) {
    m_commands.push_back(std::string(what) + " " + (item != nullptr ? item->m_strName : "null"));
  }

  IViewHost* m_pTarget = nullptr;
  std::vector<std::string> m_commands;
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
  /// reader mode), a registered user off line; the start-up with the real
  /// panes, each given the recording host. The list flags and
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
  /// The host the panes were given.
  RecordingHost& Host() { return m_host; }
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
  std::vector<std::string> Commands();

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

  RecordingHost m_host;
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

/// @brief CCtrlWorkspaceTree: the base's items as a tree: one node per item
/// under each of its parents, icons by type, type filters, and check boxes
/// whose clicks carry down to the descendants.
#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <unordered_map>
#include <vector>

class CYVItem;
class CYVWorkSpace;

/// Each node shows one item (its data); an item has a node under each of
/// its parents' nodes. The tree keeps the nodes of each item, so that the
/// notifications find them without a walk. User-interface thread only.
class CCtrlWorkspaceTree : public QTreeWidget {
  Q_OBJECT

 public:
  /// The images, by index: 0 category, 1 category selected, 2 HTML, 3 PDF,
  /// 4 Word, 5 text (and every document of a peer's tree), 6 unused,
  /// 7 contact, 8 unused, 9 query, 10 stopped query.
  static constexpr int kImageIcons[11] = {374, 373, 308, 306, 309, 397, 398, 277, 273, 400, 400};
  /// The images as a list, from the icon table.
  static std::vector<QIcon> MakeImageList();

  /// base: the base shown (not owned; may be null).
  explicit CCtrlWorkspaceTree(CYVWorkSpace* base, QWidget* parent = nullptr);
  ~CCtrlWorkspaceTree() override;

  /// The item a node shows (null for none).
  static CYVItem* ItemOf(const QTreeWidgetItem* node);

  /// One node for the item under the parent node (null: the top level); null,
  /// with nothing inserted, for a null item or a filtered type. Categories and
  /// queries go first among their siblings, documents and contacts among the
  /// document and contact siblings in the order of their labels.
  QTreeWidgetItem* InsertItem(CYVItem* item, QTreeWidgetItem* parent);
  /// The item (null: the base's root) with everything below it, each son
  /// after the ones before it in its sons list; a filtered son is skipped
  /// with its whole subtree. With clear and the top level as parent, the
  /// tree is emptied first.
  virtual void InsertItems(CYVItem* item, bool clear) { InsertItems(item, clear, nullptr); }
  void InsertItems(CYVItem* item, bool clear, QTreeWidgetItem* parent);

  /// The type filters (categories are always shown); setting one empties
  /// the tree and fills it again from the root.
  virtual void ShowDocuments(bool show);
  virtual void ShowContacts(bool show);
  virtual void ShowQueries(bool show);
  bool GetShowDocuments() const { return m_bShowDocuments != 0; }
  bool GetShowContacts() const { return m_bShowContacts != 0; }
  bool GetShowQueries() const { return m_bShowQueries != 0; }

  /// Switches the check boxes; the previous state. On: every node, and every
  /// node inserted later, shows an unticked box. Off: the tree is filled
  /// again from the root, without boxes.
  bool ToggleCheckBoxes();
  bool GetCheckBoxes() const { return m_bCheckBoxes; }
  /// Appends the item of every ticked node below start, depth first; start
  /// counts too unless it is the top level (null), which empties the list first.
  void GetCheckedItems(std::vector<CYVItem*>& list, QTreeWidgetItem* start);
  /// Every node below node takes the state.
  void CheckDescendants(QTreeWidgetItem* node, bool check);

  /// Empties the tree.
  virtual void DeleteAllItems();
  /// Deletes the node with its subtree.
  void DeleteNode(QTreeWidgetItem* node);
  /// The nodes that show the item, in order of insertion.
  std::vector<QTreeWidgetItem*> NodesOf(CYVItem* item) const;

  /// The node under an outside drag (its drop target sets it), or null.
  QTreeWidgetItem* m_hDropHover = nullptr;
  int m_bShowDocuments = 0;
  int m_bShowContacts = 0;
  int m_bShowQueries = 0;
  std::vector<QIcon> m_imageList;
  bool m_bCheckBoxes = false;
  CYVWorkSpace* m_pWorkSpace;

 protected:
  /// The flags of a new node (a tree that renames its nodes adds editing).
  virtual Qt::ItemFlags NodeFlags() const;
  /// A click on a node's check box: the box gets the new state; in a tree
  /// of exactly this class every node below gets it too.
  virtual void OnCheckBoxClick(QTreeWidgetItem* node, bool checked);
  /// Sets a node's box without the click's handling.
  void SetCheck(QTreeWidgetItem* node, bool checked);

  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// A node for the item, not yet in the tree (null when filtered); first:
  /// it goes first among its siblings.
  QTreeWidgetItem* MakeNode(CYVItem* item, bool& first);
  void Place(QTreeWidgetItem* under, QTreeWidgetItem* node, bool first);
  /// InsertItems' walk below a node, under the base lock.
  void InsertSubtree(CYVItem* item, QTreeWidgetItem* parent);
  /// The node's subtree leaves the index of nodes.
  void Forget(QTreeWidgetItem* node);
  void Expand(QTreeWidgetItem* node);
  int SortedPosition(QTreeWidgetItem* parent, CYVItem* item) const;

  std::unordered_map<CYVItem*, std::vector<QTreeWidgetItem*>> m_nodes;
};

/// @brief CCtrlItemTree: the main tree of the tree pane: colour swatches,
/// marks and progress drawn on each node, items dragged onto categories,
/// renamed in place, follow-up boxes, and the context menus of menu 304.
#pragma once

#include "platform/Types.h"
#include "views/CCtrlWorkspaceTree.h"

#include <QPoint>

#include <vector>

class CYVCenterOfInterest;
class CYVItem;
class CYVWorkSpace;
class IViewHost;
class QLabel;

/// User-interface thread only. The tree never holds the base lock while it
/// moves an item, refreshes the views or opens a menu: those send
/// notifications, whose handlers take it.
class CCtrlItemTree : public CCtrlWorkspaceTree {
  Q_OBJECT

 public:
  /// The drag image's hot spot lies this far left of and above its corner.
  static constexpr int kDragHotSpot = 15;

  /// Shows the host's base (none without a host).
  explicit CCtrlItemTree(IViewHost* host, QWidget* parent = nullptr);
  ~CCtrlItemTree() override;

  /// A node for the item under every node from start down (null: the whole
  /// tree) that shows parent; at the top level when parent is null (filters
  /// apply). The new nodes.
  std::vector<QTreeWidgetItem*> AddItem(CYVItem* parent, CYVItem* item, QTreeWidgetItem* start = nullptr);
  /// Deletes every node that shows the item under a node that shows parent
  /// (at the top level when parent is null).
  void RemoveItem(CYVItem* parent, CYVItem* item, QTreeWidgetItem* start = nullptr);
  /// Every node that shows the item is selected and scrolled into view.
  virtual void SelectItem(CYVItem* item) { SelectItem(item, nullptr); }
  void SelectItem(CYVItem* item, QTreeWidgetItem* start);
  /// Every node's label becomes its item's name again.
  void UpdateLabels(QTreeWidgetItem* start = nullptr);
  /// Documents hidden; contacts and queries shown, except in reader mode.
  virtual void InitFilters();
  /// Empties the tree and lets go of every item it holds (the drag, the menu).
  void DeleteAllItems() override;

  /// A command of the context menu, on m_pMenuItem, which it then clears.
  void OnContextCommand(UINT id);
  /// The end of an in-place rename with the text typed.
  void OnEndLabelEdit(QTreeWidgetItem* node, const QString& text);

  /// The item whose context menu is open.
  CYVItem* m_pMenuItem = nullptr;
  /// The item of the node last pressed with the left button (the drag candidate).
  CYVItem* m_pDragItem = nullptr;
  int m_bDragging = 0;
  /// The category under the button at the drag's release.
  CYVCenterOfInterest* m_pDropTarget = nullptr;
  /// The drag image, a frameless window, while a drag runs.
  QLabel* m_pDragImage = nullptr;
  /// The horizontal scroll position, which the swatches follow.
  int m_nHScroll = 0;
  /// The node under the cursor during a drag inside the tree.
  QTreeWidgetItem* m_hDropHilite = nullptr;

 protected:
  Qt::ItemFlags NodeFlags() const override;
  void OnCheckBoxClick(QTreeWidgetItem* node, bool checked) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

  IViewHost* m_pHost;

 private:
  void OnRightPress(QMouseEvent* event);
  void BeginDrag(QTreeWidgetItem* node, const QPoint& global);
  void EndDrag();
  /// The nodes of the item that lie below start (null: all of them).
  std::vector<QTreeWidgetItem*> NodesBelow(CYVItem* item, QTreeWidgetItem* start) const;

  QPoint m_ptPress;
  QTreeWidgetItem* m_hPressed = nullptr;
  /// Whether the base holds an item at this paint (the custom drawing needs one).
  bool m_bPaintItems = false;
};

/// @brief CWndTreeItems: the tree pane, a grey frame around the main tree,
/// which takes dropped addresses. The frame makes two: a splitter pane and
/// the reduced mode's mini tree.
#pragma once

#include "views/CCtrlItemTree.h"
#include "views/CItemDropTarget.h"

#include <QWidget>

class CYVItem;
class IViewHost;

class CWndTreeItems : public QWidget {
  Q_OBJECT

 public:
  /// tree: the main tree it shows (made here, on the host's base, when
  /// null), which it owns.
  explicit CWndTreeItems(IViewHost* host, QWidget* parent = nullptr, CCtrlItemTree* tree = nullptr);

  /// The item joins the tree under every node of its parent, with its sons
  /// below each new node.
  virtual void AddItem(CYVItem* parent, CYVItem* item);
  /// The item leaves the nodes of that parent.
  virtual void RemoveItem(CYVItem* parent, CYVItem* item);
  /// Every node's text becomes its item's name again.
  virtual void UpdateLabels();
  void ToggleCheckBoxes();
  bool HasCheckBoxes() const;
  /// The pane accepts dropped addresses and files.
  virtual void RegisterDropTarget();
  /// Lets go of every item of the base it holds (before the base is emptied
  /// or replaced): the nodes, the drag, the menu's item.
  virtual void ReleaseItems() { m_pTree->DeleteAllItems(); }

  CCtrlItemTree* m_pTree;
  CItemDropTarget m_dropTarget;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override { m_dropTarget.DragEnter(this, event); }
  void dragMoveEvent(QDragMoveEvent* event) override { m_dropTarget.DragMove(this, event); }
  void dropEvent(QDropEvent* event) override { m_dropTarget.Drop(this, event); }
  void dragLeaveEvent(QDragLeaveEvent* event) override { m_dropTarget.DragLeave(this, event); }
};

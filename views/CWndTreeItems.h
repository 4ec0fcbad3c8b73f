/// @brief CWndTreeItems: the tree pane around the main tree. For now a
/// stand-in whose operations do nothing; the views complete it under this
/// name.
#pragma once

#include "views/CCtrlItemTree.h"

#include <QWidget>

class CYVItem;

class CWndTreeItems : public QWidget {
 public:
  /// tree: the main tree it shows (made here when null), which it owns.
  explicit CWndTreeItems(QWidget* parent = nullptr, CCtrlItemTree* tree = nullptr);

  /// The item joins the tree under every node of its parent, with its sons.
  virtual void AddItem(CYVItem* /*parent*/, CYVItem* /*item*/) {}
  /// The item leaves the nodes of that parent.
  virtual void RemoveItem(CYVItem* /*parent*/, CYVItem* /*item*/) {}
  /// Every node's text becomes its item's name again.
  virtual void UpdateLabels() {}
  /// The pane accepts dropped addresses and files.
  virtual void RegisterDropTarget() {}
  /// Lets go of every item of the base it holds (before the base is emptied
  /// or replaced).
  virtual void ReleaseItems() { m_pTree->DeleteAllItems(); }

  CCtrlItemTree* m_pTree;
};

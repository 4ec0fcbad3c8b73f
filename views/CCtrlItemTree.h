/// @brief CCtrlItemTree: the main tree of the base's items. For now a
/// stand-in whose operations do nothing; the views complete it under this
/// name.
#pragma once

#include <QTreeWidget>

class CYVItem;

class CCtrlItemTree : public QTreeWidget {
 public:
  explicit CCtrlItemTree(QWidget* parent = nullptr) : QTreeWidget(parent) {}

  /// Adds the item and everything below it (after emptying the tree with clear).
  virtual void InsertItems(CYVItem* /*item*/, bool /*clear*/) {}
  /// Selects every node that shows the item.
  virtual void SelectItem(CYVItem* /*item*/) {}
  virtual void DeleteAllItems() { clear(); }
};

/// @brief CWndListItems: the list pane with the four typed item lists. For
/// now a stand-in whose operations do nothing; the views complete it under
/// this name.
#pragma once

#include <QWidget>

class CYVItem;

class CWndListItems : public QWidget {
 public:
  explicit CWndListItems(QWidget* parent = nullptr);

  /// Refills the shown lists with the current item's sons.
  virtual void RefillLists() {}
  /// Shows the list of one type (1, 2, 4, 8), added to the others or alone.
  virtual void ShowLists(int /*type*/, bool /*add*/) {}
  /// Scrolls the item's row into view in the list of its type.
  virtual void EnsureVisible(CYVItem* /*item*/) {}
  /// The item gets a row in the list of its type (unless it is the current item).
  virtual void AddItem(CYVItem* /*item*/) {}
  /// The item's row leaves the list of its type.
  virtual void RemoveItem(CYVItem* /*item*/) {}
  /// The pane accepts dropped addresses and files.
  virtual void RegisterDropTarget() {}
  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() { m_pCurrentItem = nullptr; }

  /// The item whose sons the lists show.
  CYVItem* m_pCurrentItem = nullptr;
};

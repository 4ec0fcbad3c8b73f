/// @brief CWndListItems: the list pane: the four typed item lists stacked,
/// those switched on only, and the drop target of dropped addresses.
#pragma once

#include "views/CItemDropTarget.h"

#include <QWidget>

class CCtrlItemList;
class CCtrlItemListCategory;
class CCtrlItemListContact;
class CCtrlItemListDocument;
class CCtrlItemListQuery;
class CYVItem;
class IViewHost;

class CWndListItems : public QWidget {
  Q_OBJECT

 public:
  /// Makes the four lists (OnCreate), all hidden, then shows those whose
  /// flags are on. The lists show the host's base (nothing without a host).
  explicit CWndListItems(IViewHost* host, QWidget* parent = nullptr);
  ~CWndListItems() override;

  /// Each list emptied and filled again from the base's current item (the
  /// root without one), its marks restored and, while the base sorts its
  /// lists, sorted by similarity; then the type counts.
  virtual void RefillLists();
  /// Shows the lists whose flags are on; with add, the flag of the type
  /// (1, 2, 4, 8) goes on first.
  virtual void ShowLists(int type, bool add);
  /// Scrolls the item's row into view in the list of its type.
  virtual void EnsureVisible(CYVItem* item);
  /// The item gets a row in the list of its type (unless it is the current item).
  virtual void AddItem(CYVItem* item);
  /// The item's row leaves the list of its type.
  virtual void RemoveItem(CYVItem* item);
  /// The pane accepts dropped addresses and files.
  virtual void RegisterDropTarget();
  /// Lets go of every item of the base it holds: the rows, the choosers'
  /// items and the current item.
  virtual void ReleaseItems();

  /// One list sorted by similarity to the current item; SortAllLists sorts
  /// the documents, categories, contacts and queries in that order.
  void SortDocuments();
  void SortCategories();
  void SortContacts();
  void SortQueries();
  void SortAllLists();
  void RestoreSelection();
  /// Every list deselected, and the map redrawn once.
  void DeselectAll();

  /// The list of an item type, or null.
  CCtrlItemList* ListOf(int type) const;

  CCtrlItemListDocument* m_pListDocuments;
  CCtrlItemListCategory* m_pListCategories;
  CCtrlItemListContact* m_pListContacts;
  CCtrlItemListQuery* m_pListQueries;
  /// The item whose sons the lists show.
  CYVItem* m_pCurrentItem = nullptr;
  CItemDropTarget m_dropTarget;

 protected:
  IViewHost* m_pHost;

  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override { m_dropTarget.DragEnter(this, event); }
  void dragMoveEvent(QDragMoveEvent* event) override { m_dropTarget.DragMove(this, event); }
  void dropEvent(QDropEvent* event) override { m_dropTarget.Drop(this, event); }
  void dragLeaveEvent(QDragLeaveEvent* event) override { m_dropTarget.DragLeave(this, event); }

 private:
  /// The lists' layout (OnSize).
  void OnSize();
  void Sort(CCtrlItemList* list);
  /// The item the distance sorts compare with.
  CYVItem* SortReference() const;
  /// Whether the flag of the list's type is on.
  bool Shown(int type) const;
};

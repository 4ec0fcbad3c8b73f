/// @brief CCtrlItemTree: the main tree of the base's items. For now a
/// stand-in that keeps its filters and does nothing else; the views complete
/// it under this name.
#pragma once

#include <QTreeWidget>

class CYVItem;

class CCtrlItemTree : public QTreeWidget {
 public:
  explicit CCtrlItemTree(QWidget* parent = nullptr);

  /// Adds the item and everything below it (after emptying the tree with clear).
  virtual void InsertItems(CYVItem* /*item*/, bool /*clear*/) {}
  /// Selects every node that shows the item.
  virtual void SelectItem(CYVItem* /*item*/) {}
  virtual void DeleteAllItems() { clear(); }

  /// The type filters (categories are always shown); setting one refills the
  /// tree from the root.
  virtual void ShowDocuments(bool show) { m_bShowDocuments = show; }
  virtual void ShowContacts(bool show) { m_bShowContacts = show; }
  virtual void ShowQueries(bool show) { m_bShowQueries = show; }
  bool GetShowDocuments() const { return m_bShowDocuments != 0; }
  bool GetShowContacts() const { return m_bShowContacts != 0; }
  bool GetShowQueries() const { return m_bShowQueries != 0; }
  /// Documents hidden; contacts and queries shown, except in reader mode.
  virtual void InitFilters();

  int m_bShowDocuments = 0;
  int m_bShowContacts = 0;
  int m_bShowQueries = 0;
};

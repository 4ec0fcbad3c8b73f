/// @brief CCtrlItemListCategory: the list of the categories below the
/// current item, with their colours and their sons counted by type.
#pragma once

#include "views/CCtrlItemList.h"

class CCtrlItemListCategory : public CCtrlItemList {
  Q_OBJECT

 public:
  /// Columns "Nom", "# catégories", "# documents", "# requêtes" and, with
  /// the peer plug-in, "# contacts".
  explicit CCtrlItemListCategory(IViewHost* host, QWidget* parent = nullptr);

  void FillFrom(CYVItem* item) override { FillFromSons(item, false); }
  void AddItem(CYVItem* item) override { AddRow(item); }
  QString CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const override;
  bool HasSwatch() const override { return true; }

 protected:
  void SetRowTexts(QTreeWidgetItem* row, CYVItem* item) override;
  void OnHeaderClick(int column) override;
  void OnContextMenu(const QPoint& point) override;
  void OnDoubleClick() override;
};

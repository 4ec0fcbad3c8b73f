/// @brief CCtrlItemListQuery: the list of the queries below the current
/// item, with their state, keywords, category and answers counted.
#pragma once

#include "views/CCtrlItemList.h"

class CCtrlItemListQuery : public CCtrlItemList {
  Q_OBJECT

 public:
  /// Columns "Nom", "Mots clés", "Categorie", "# Documents", "# Contacts".
  explicit CCtrlItemListQuery(IViewHost* host, QWidget* parent = nullptr);

  void FillFrom(CYVItem* item) override { FillFromSons(item, false); }
  void AddItem(CYVItem* item) override { AddRow(item); }
  QString CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const override;
  int IconIndex(CYVItem* item) const override;
  bool HasSwatch() const override { return true; }

 protected:
  void SetRowTexts(QTreeWidgetItem* row, CYVItem* item) override;
  void OnHeaderClick(int column) override;
  void OnContextMenu(const QPoint& point) override;
  void OnDoubleClick() override { OpenSelected(); }
};

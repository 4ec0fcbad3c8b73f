/// @brief CCtrlItemListDocument: the list of the documents below the current
/// item, in the order of their names, with their kinds, profile bars and
/// the chooser that moves one to another category.
#pragma once

#include "views/CCtrlItemList.h"

class CCtrlItemListDocument : public CCtrlItemList {
  Q_OBJECT

 public:
  /// Columns "Nom", "URL", "Origine", "Parent", "Profil", "Date".
  explicit CCtrlItemListDocument(IViewHost* host, QWidget* parent = nullptr);

  /// Only the new documents while the application shows new items only.
  void FillFrom(CYVItem* item) override { FillFromSons(item, true); }
  void AddItem(CYVItem* item) override { AddRow(item); }
  QString CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const override;
  int IconIndex(CYVItem* item) const override;
  int ProfileColumn() const override { return 4; }
  int ChooserColumn() const override { return 3; }
  bool ShowsNew() const override { return true; }

 protected:
  bool KeepsNameOrder() const override { return true; }
  void SetRowTexts(QTreeWidgetItem* row, CYVItem* item) override;
  void OnHeaderClick(int column) override;
  void OnContextMenu(const QPoint& point) override;
  void OnDoubleClick() override { OpenSelected(); }
};

/// @brief CCtrlItemListContact: the list of the contacts below the current
/// item, with their on-line state, their profile bar and the chooser that
/// moves one to another category.
#pragma once

#include "views/CCtrlItemList.h"

class CCtrlItemListContact : public CCtrlItemList {
  Q_OBJECT

 public:
  /// Columns "Pseudo", "UID", "e_mail", "Parent", "Profil".
  explicit CCtrlItemListContact(IViewHost* host, QWidget* parent = nullptr);

  void FillFrom(CYVItem* item) override { FillFromSons(item, false); }
  void AddItem(CYVItem* item) override { AddRow(item); }
  QString CellText(CYVItem* item, int column, const QTreeWidgetItem* row) const override;
  int IconIndex(CYVItem* item) const override;
  int ProfileColumn() const override { return 4; }
  int ChooserColumn() const override { return 3; }
  bool ShowsNew() const override { return true; }

 protected:
  void SetRowTexts(QTreeWidgetItem* row, CYVItem* item) override;
  void OnHeaderClick(int column) override;
  void OnContextMenu(const QPoint& point) override;
  void OnDoubleClick() override;
};

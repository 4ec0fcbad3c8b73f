/// @brief CWndInfoMap: the map pane. For now a stand-in whose operations do
/// nothing; the views complete it under this name.
#pragma once

#include <QWidget>

class CYVItem;

class CWndInfoMap : public QWidget {
 public:
  explicit CWndInfoMap(QWidget* parent = nullptr) : QWidget(parent) {}

  virtual void InitMap() {}
  virtual void ComputeLayout() {}
  virtual void Redraw() {}
  virtual void ZoomToItem(CYVItem* /*item*/) {}
};

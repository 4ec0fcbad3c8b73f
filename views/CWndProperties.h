/// @brief CWndProperties: the properties pane. For now a stand-in whose
/// operations do nothing; the views complete it under this name.
#pragma once

#include <QWidget>

class CYVItem;

class CWndProperties : public QWidget {
 public:
  explicit CWndProperties(QWidget* parent = nullptr) : QWidget(parent) {}

  /// Shows the item's properties.
  virtual void ShowItem(CYVItem* /*item*/) {}
};

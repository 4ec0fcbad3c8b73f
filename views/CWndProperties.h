/// @brief CWndProperties: the properties pane. For now a stand-in whose
/// operations do nothing; the views complete it under this name.
#pragma once

#include <QWidget>

class CYVItem;

class CWndProperties : public QWidget {
 public:
  explicit CWndProperties(QWidget* parent = nullptr);

  /// Shows the item's properties.
  virtual void ShowItem(CYVItem* item) { m_pItem = item; }
  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() { m_pItem = nullptr; }

  /// The item shown, or null.
  CYVItem* m_pItem = nullptr;
};

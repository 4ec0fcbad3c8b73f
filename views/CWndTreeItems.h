/// @brief CWndTreeItems: the tree pane around the main tree. For now a
/// stand-in; the views complete it under this name.
#pragma once

#include "views/CCtrlItemTree.h"

#include <QVBoxLayout>
#include <QWidget>

class CWndTreeItems : public QWidget {
 public:
  /// tree: the main tree it shows (made here when null), which it owns.
  explicit CWndTreeItems(QWidget* parent = nullptr, CCtrlItemTree* tree = nullptr)
      : QWidget(parent), m_pTree(tree != nullptr ? tree : new CCtrlItemTree) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pTree);
  }

  CCtrlItemTree* m_pTree;
};

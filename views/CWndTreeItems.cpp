/// @brief CWndTreeItems: the pane's layout.
#include "views/CWndTreeItems.h"

#include "views/CPanePalette.h"

#include <QVBoxLayout>

CWndTreeItems::CWndTreeItems(QWidget* parent, CCtrlItemTree* tree)
    : QWidget(parent), m_pTree(tree != nullptr ? tree : new CCtrlItemTree) {
  CPanePalette::Apply(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pTree);
}

/// @brief CWndTreeItems: the pane's layout and the tree's updates.
#include "views/CWndTreeItems.h"

#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "views/CPanePalette.h"
#include "views/IViewHost.h"

#include <QPainter>

// Wraps the item tree in a pane with a painted margin and passes tree changes on to it. The tree,
// given or made here, becomes a child widget, so Qt deletes it with the pane. AddItem does more
// than forward: it also fills in the sons below each node the tree has just made.
CWndTreeItems::CWndTreeItems(IViewHost* host, QWidget* parent, CCtrlItemTree* tree)
    : QWidget(parent), m_pTree(tree != nullptr ? tree : new CCtrlItemTree(host)), m_dropTarget(host) {
  CPanePalette::Apply(this);
  m_pTree->setParent(this);
  m_pTree->setObjectName(QStringLiteral("ctl_1020"));
  CPanePalette::ApplyColors(m_pTree);
  if (host != nullptr) m_pTree->setFont(host->NormalFont());
  m_pTree->setRootIsDecorated(true);
  // setParent hides a widget, even one that was visible before, so the tree has to be shown again.
  m_pTree->show();
}

void CWndTreeItems::AddItem(CYVItem* parent, CYVItem* item) {
  const std::vector<QTreeWidgetItem*> added = m_pTree->AddItem(parent, item);
  CYVWorkSpace* base = m_pTree->m_pWorkSpace;
  // Must stay ahead of Lock: without a base there is nothing to lock.
  if (added.empty() || base == nullptr) return;
  // The sons below each new node only: the item's other nodes show them
  // already.
  base->Lock();
  // The lock is held while m_lstSons is walked; an early exit added in here would skip Unlock.
  for (QTreeWidgetItem* node : added)
    for (CYVItem* son : item->m_lstSons) m_pTree->InsertItems(son, false, node);
  base->Unlock();
}

void CWndTreeItems::RemoveItem(CYVItem* parent, CYVItem* item) {
  m_pTree->RemoveItem(parent, item);
}

void CWndTreeItems::UpdateLabels() {
  m_pTree->UpdateLabels();
}

void CWndTreeItems::ToggleCheckBoxes() {
  m_pTree->ToggleCheckBoxes();
}

bool CWndTreeItems::HasCheckBoxes() const {
  return m_pTree->GetCheckBoxes();
}

void CWndTreeItems::RegisterDropTarget() {
  // The constructor only builds the drop target; registering the pane is a separate call.
  m_dropTarget.Register(this);
}

void CWndTreeItems::resizeEvent(QResizeEvent*) {
  // 5 pixels of the pane around the tree, 10 at the top.
  m_pTree->setGeometry(5, 10, std::max(0, width() - 10), std::max(0, height() - 15));
}

void CWndTreeItems::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), CPanePalette::Background());
}

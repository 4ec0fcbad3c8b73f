/// @brief CCtrlCategoryDropTree: filling, the mouse and the keys.
#include "views/CCtrlCategoryDropTree.h"

#include "views/CCtrlCategoryCombo.h"
#include "views/CTreeHit.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

CCtrlCategoryDropTree::CCtrlCategoryDropTree(CYVWorkSpace* base) : CCtrlWorkspaceTree(base, nullptr) {
  setWindowFlags(Qt::Popup);
  setObjectName(QStringLiteral("categoryDropTree"));
  setMouseTracking(true);
  setDragEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  resize(10, 10);
}

void CCtrlCategoryDropTree::Fill(CCtrlCategoryCombo* combo) {
  m_pCombo = combo;
  m_bShowQueries = 1;
  m_bShowDocuments = 0;
  m_bShowContacts = 0;
  InsertItems(nullptr, true);
}

void CCtrlCategoryDropTree::mouseMoveEvent(QMouseEvent* event) {
  if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) setCurrentItem(node);
  CCtrlWorkspaceTree::mouseMoveEvent(event);
}

bool CCtrlCategoryDropTree::MouseOverCombo() const {
  return m_pCombo != nullptr && m_pCombo->isVisible() &&
         m_pCombo->rect().contains(m_pCombo->mapFromGlobal(QCursor::pos()));
}

bool CCtrlCategoryDropTree::event(QEvent* event) {
  // A popup hears every press, the ones outside it on itself (inside, on its
  // viewport): one outside closes it. Over the combo the press is not given
  // to the combo again, which would open it once more.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    if (!rect().contains(mapFromGlobal(global))) {
      const bool overCombo =
          m_pCombo != nullptr && m_pCombo->isVisible() && m_pCombo->rect().contains(m_pCombo->mapFromGlobal(global));
      setAttribute(Qt::WA_NoMouseReplay, overCombo);
      hide();
      return true;
    }
  }
  return CCtrlWorkspaceTree::event(event);
}

void CCtrlCategoryDropTree::mousePressEvent(QMouseEvent* event) {
  // Inside, the view hears the press in its viewport's coordinates.
  const CTreeHit hit = CTreeHit::At(*this, event->position().toPoint());
  if (event->button() != Qt::LeftButton || hit.where == CTreeHit::Button) {
    CCtrlWorkspaceTree::mousePressEvent(event);
    return;
  }
  Choose(hit.node != nullptr ? hit.node : currentItem());
}

void CCtrlCategoryDropTree::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Choose(currentItem());
      return;
    case Qt::Key_Escape:
      hide();
      return;
    default:
      CCtrlWorkspaceTree::keyPressEvent(event);
  }
}

void CCtrlCategoryDropTree::focusOutEvent(QFocusEvent* event) {
  CCtrlWorkspaceTree::focusOutEvent(event);
  // Over the combo, its own click toggles the drop-down.
  if (!MouseOverCombo()) hide();
}

void CCtrlCategoryDropTree::Choose(QTreeWidgetItem* node) {
  hide();
  if (m_pCombo != nullptr && node != nullptr) m_pCombo->OnChoose(ItemOf(node));
}

/// @brief CFrameSplitter: the locked bar and the row count.
#include "app/CFrameSplitter.h"

#include <QChildEvent>
#include <QTimer>

CFrameSplitter::CFrameSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
  setChildrenCollapsible(true);
}

QSplitterHandle* CFrameSplitter::createHandle() {
  QSplitterHandle* handle = QSplitter::createHandle();
  // The handle is not in the splitter yet: its cursor follows once it is.
  QTimer::singleShot(0, this, &CFrameSplitter::ApplyHandles);
  return handle;
}

void CFrameSplitter::childEvent(QChildEvent* event) {
  QSplitter::childEvent(event);
  if (event->type() == QEvent::ChildAdded) ApplyHandles();
}

void CFrameSplitter::SetLockTop(bool lock) {
  m_bLockTop = lock ? 1 : 0;
  ApplyHandles();
}

void CFrameSplitter::SetRowCount(int n) {
  m_nRows = n;
  for (int i = 0; i < count(); ++i) widget(i)->setVisible(i < n);
}

void CFrameSplitter::ApplyHandles() {
  const Qt::CursorShape resize = orientation() == Qt::Vertical ? Qt::SplitVCursor : Qt::SplitHCursor;
  for (int i = 1; i < count(); ++i) {
    QSplitterHandle* h = handle(i);
    if (h == nullptr) continue;
    const bool locked = m_bLockTop && i == 1;
    h->setEnabled(!locked);
    h->setCursor(m_bLockTop && !locked ? resize : Qt::ArrowCursor);
  }
}

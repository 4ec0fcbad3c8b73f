/// @brief CCtrlToggleButton: the dark and raised looks.
#include "widgets/CCtrlToggleButton.h"

#include "widgets/CIconRegistry.h"
#include "widgets/CImageTools.h"

#include <QMouseEvent>
#include <QPainter>

// Paints a two-state button whose state is its own m_nState, not Qt's checked state. A left press
// flips it before the base class handles the press, and the paint reads it to choose colours,
// edges and one of the two pixmaps SetIcon prepared.
CCtrlToggleButton::CCtrlToggleButton(QWidget* parent) : QPushButton(parent) {}

void CCtrlToggleButton::SetIcon(int id) {
  m_hIcon = CIconRegistry::IconImage(id);
  m_hIconGrey = CImageTools::GreyCopy(m_hIcon);
  update();
}

void CCtrlToggleButton::Reset() {
  m_nState = 0;
  repaint();
}

void CCtrlToggleButton::paintEvent(QPaintEvent*) {
  QPainter dc(this);
  const QRect r = rect();
  if (m_nState == 1) {
    dc.fillRect(r, Qt::black);
  } else {
    dc.fillRect(r, palette().color(QPalette::Button));
    // A raised edge on the left, top and right sides, none at the bottom.
    const QColor outerLight = palette().color(QPalette::Midlight), innerLight = palette().color(QPalette::Light);
    const QColor outerDark = palette().color(QPalette::Shadow), innerDark = palette().color(QPalette::Dark);
    dc.setPen(outerLight);
    dc.drawLine(r.topLeft(), r.topRight());
    dc.drawLine(r.topLeft(), r.bottomLeft());
    dc.setPen(innerLight);
    // The inner edge runs one pixel inside the outer one; its sides reach the last row, as no
    // bottom edge closes them.
    dc.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    dc.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom());
    dc.setPen(outerDark);
    dc.drawLine(r.topRight(), r.bottomRight());
    dc.setPen(innerDark);
    dc.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom());
  }
  const QPixmap& icon = m_nState == 1 ? m_hIconGrey : m_hIcon;
  // The icon is fitted into 16 by 16 pixels and ends at x 21; the caption starts at 25 even
  // without an icon.
  if (!icon.isNull()) dc.drawPixmap(QRect(5, 7, 16, 16), icon);
  dc.setFont(font());
  dc.setPen(m_nState == 1 ? QColor(150, 150, 150) : QColor(Qt::black));
  dc.drawText(QRect(25, 0, std::max(0, r.width() - 25), r.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
              text());
}

void CCtrlToggleButton::mousePressEvent(QMouseEvent* event) {
  // The flip belongs to the press, so releasing outside the button does not undo it.
  if (event->button() == Qt::LeftButton) m_nState = m_nState ? 0 : 1;
  QPushButton::mousePressEvent(event);
}

/// @brief CWndInfoMap: the stand-in's background.
#include "views/CWndInfoMap.h"

#include "canvas/cGraphicsTools.h"

#include <QPainter>

CWndInfoMap::CWndInfoMap(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CWndInfoMap::paintEvent(QPaintEvent*) {
  int r, g, b;
  cGraphicsTools::wordToRgb(m_nBackColor, r, g, b);
  QPainter(this).fillRect(rect(), m_bDrawing ? QColor(r, g, b) : QColor(192, 192, 192));
}

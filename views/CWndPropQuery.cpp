/// @brief CWndPropQuery: the query's words and its card.
#include "views/CWndPropQuery.h"

#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "views/CCtrlScoreList.h"
#include "views/CWndPropCategory.h"
#include "views/CWndProperties.h"
#include "views/IViewHost.h"
#include "widgets/CIconRegistry.h"

#include <QPainter>

// Shows one query, its name and equation painted at the top and its words in a child list. The
// card keeps a plain pointer to a query it doesn't own, which may be destroyed while the card
// still remembers it. So ShowQuery and paintEvent both ask IsKnown before reading through the
// pointer, and otherwise forget it and clear the list.
CWndPropQuery::CWndPropQuery(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_pList(CWndPropCategory::MakeWordList(this)), m_pHost(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_icoTitle = CIconRegistry::Icon(kIconTitle);
}

void CWndPropQuery::ShowQuery(CYVQuery* query) {
  // A null argument refills the list from the remembered query, which then passes through the same
  // check as a new one.
  if (query == nullptr) query = m_pQuery;
  if (query == nullptr) return;
  // This has to come before query->m_pProfile is read. Without a host IsKnown answers false, so
  // the card then stays empty.
  if (!CWndProperties::IsKnown(m_pHost, query)) {
    m_pQuery = nullptr;
    m_pList->clear();
    update();
    return;
  }
  m_pQuery = query;
  CWndPropCategory::FillWords(m_pList, query->m_pProfile, m_pHost != nullptr ? &m_pHost->WorkSpace() : nullptr,
                              kWords);
  update();
}

void CWndPropQuery::resizeEvent(QResizeEvent*) { CWndPropCategory::PlaceList(m_pList, rect(), 50, 5); }

void CWndPropQuery::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = CWndProperties::PaintFrame(painter, rect());
  m_icoTitle.paint(&painter, QRect(10, 5, 32, 32));
  // A repaint can come long after ShowQuery, so the pointer is tested again before the name and
  // equation are read below.
  if (m_pQuery != nullptr && !CWndProperties::IsKnown(m_pHost, m_pQuery)) {
    m_pQuery = nullptr;
    m_pList->clear();
  }
  const QRect bar =
      CWndProperties::PaintTitleBar(painter, CWndProperties::TitleBarOf(frame), QColor(150, 150, 150));
  // Leaves after the frame and title bar are drawn, so a card without a query still looks
  // complete.
  if (m_pQuery == nullptr) return;
  painter.setFont(CWndProperties::PropertiesFont(m_pHost));
  painter.setPen(Qt::black);
  painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(m_pQuery->m_strName));
  painter.setFont(CWndProperties::NormalFont(m_pHost));
  painter.drawText(QRect(QPoint(10, 37), QPoint(width() - 10 - 1, 67 - 1)), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromLatin1("keywords :" + m_pQuery->m_strEquation));
}

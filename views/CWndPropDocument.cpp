/// @brief CWndPropDocument: the document's texts, its preview and its card.
#include "views/CWndPropDocument.h"

#include "core/CYVDocument.h"
#include "views/CWebThumbCtl.h"
#include "views/CWndProperties.h"
#include "widgets/CIconRegistry.h"

#include <QPainter>

// Copies a document's texts into the widget and paints the card from those copies, so no pointer
// to the document is kept. ShowDocument fills the strings, decides whether the thumbnail child
// shows and asks for a repaint. paintEvent draws in the top 100 pixels, and resizeEvent gives the
// thumbnail the area below.
CWndPropDocument::CWndPropDocument(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_pWebThumb(new CWebThumbCtl(host, this)), m_pHost(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_icoTitle = CIconRegistry::Icon(kIconTitle);
  m_pWebThumb->setObjectName(QStringLiteral("ctl_%1").arg(kIdThumbnail));
}

void CWndPropDocument::ShowDocument(CYVDocument* document) {
  if (document == nullptr) return;
  m_strName = document->m_strName;
  m_strURL = document->m_strURL;
  m_strComment = document->m_strComment;
  // The century is fixed, so the year must hold its last two digits only: "05", "03" and "12" give
  // "Date : 05/03/2012".
  m_strDate = "Date : " + document->m_strDay + "/" + document->m_strMonth + "/20" + document->m_strYear;
  if (document->m_nDocType == YVDOC_HTML) {
    m_pWebThumb->SetTitle(document->m_strName);
    m_pWebThumb->SetAddress(document->m_strURL);
    m_pWebThumb->show();
  } else {
    m_pWebThumb->hide();
  }
  update();
}

void CWndPropDocument::resizeEvent(QResizeEvent*) {
  // Both corners belong to a QRect, hence the extra -1. A 200 by 300 card puts the preview at
  // columns 5 to 194 and rows 100 to 294; the top must match the frame bottom passed in
  // paintEvent.
  m_pWebThumb->setGeometry(QRect(QPoint(5, 100), QPoint(width() - 5 - 1, height() - 5 - 1)));
}

void CWndPropDocument::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = CWndProperties::PaintFrame(painter, rect(), 100);
  m_icoTitle.paint(&painter, QRect(10, 5, 32, 32));
  const QRect bar = CWndProperties::PaintTitleBar(painter, QRect(QPoint(30, 10), QPoint(frame.right() - 5, 30 - 1)),
                                                  QColor(150, 150, 150));
  painter.setFont(CWndProperties::PropertiesFont(m_pHost));
  painter.setPen(Qt::black);
  painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(m_strName));
  painter.setFont(CWndProperties::NormalFont(m_pHost));
  painter.setPen(QColor(0, 0, 100));
  const int left = 11, right = width() - 12;
  // Takes an exclusive bottom: box(30, 50) covers rows 30 to 49.
  auto box = [&](int top, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); };
  painter.drawText(box(30, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromLatin1(m_strURL));
  painter.drawText(box(50, 75), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromLatin1(m_strDate));
  painter.drawText(box(70, 95), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromLatin1(m_strComment));
}

/// @brief CWndProperties: the choice of card, and the frame and title bar the cards share.
#include "views/CWndProperties.h"

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "views/CWndPropCategory.h"
#include "views/CWndPropContact.h"
#include "views/CWndPropDocument.h"
#include "views/CWndPropQuery.h"
#include "views/IViewHost.h"

#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

// Picks one of four child cards by the item's type, and supplies the drawing, fonts and item check
// that cards share. ShowItem hides all the cards, selects one, has FillPane load it, then sizes
// and shows it. m_pPaneShown outlives each call, so a null item or an unhandled type brings the
// previous card back. ReleaseItems must run before the base's items go away, since cards may
// remember them.
CWndProperties::CWndProperties(IViewHost* host, QWidget* parent)
    : QWidget(parent),
      m_pPropDocument(new CWndPropDocument(host, this)),
      m_pPropCategory(new CWndPropCategory(host, this)),
      m_pPropContact(new CWndPropContact(host, this)),
      m_pPropQuery(new CWndPropQuery(host, this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  const std::pair<QWidget*, int> panes[] = {
      {m_pPropDocument, kIdDocument}, {m_pPropCategory, kIdCategory}, {m_pPropContact, kIdContact},
      {m_pPropQuery, kIdQuery}};
  for (auto [pane, id] : panes) {
    pane->setObjectName(QStringLiteral("ctl_%1").arg(id));
    // An explicit hide keeps the card hidden when the parent is shown; otherwise Qt would show all
    // four children with it.
    pane->hide();
  }
}

CWndProperties::~CWndProperties() {
  // Deleting a child widget takes it off its parent's list, so the QWidget destructor doesn't
  // delete it a second time.
  delete m_pPropDocument;
  delete m_pPropCategory;
  delete m_pPropContact;
  delete m_pPropQuery;
}

void CWndProperties::ShowItem(CYVItem* item) {
  for (QWidget* pane : {static_cast<QWidget*>(m_pPropDocument), static_cast<QWidget*>(m_pPropCategory),
                        static_cast<QWidget*>(m_pPropContact), static_cast<QWidget*>(m_pPropQuery)})
    pane->hide();
  if (item != nullptr) {
    switch (item->m_nType) {
      case YVITEM_DOCUMENT: m_pPaneShown = m_pPropDocument; break;
      case YVITEM_CATEGORY: m_pPaneShown = m_pPropCategory; break;
      case YVITEM_QUERY: m_pPaneShown = m_pPropQuery; break;
      case YVITEM_CONTACT: m_pPaneShown = m_pPropContact; break;
      // m_pPaneShown is left alone and FillPane ignores the type too, so the earlier card returns
      // with its earlier content.
      default: break;
    }
    FillPane(item);
  }
  if (m_pPaneShown != nullptr) {
    m_pPaneShown->setGeometry(rect());
    m_pPaneShown->show();
  }
}

void CWndProperties::FillPane(CYVItem* item) {
  if (item == nullptr) return;
  switch (item->m_nType) {
    // The casts here are unchecked: m_nType must agree with the object's real class.
    case YVITEM_DOCUMENT: m_pPropDocument->ShowDocument(static_cast<CYVDocument*>(item)); break;
    case YVITEM_CATEGORY: m_pPropCategory->ShowCategory(static_cast<CYVCenterOfInterest*>(item)); break;
    case YVITEM_QUERY: m_pPropQuery->ShowQuery(static_cast<CYVQuery*>(item)); break;
    case YVITEM_CONTACT: m_pPropContact->ShowContact(static_cast<CYVContact*>(item)); break;
    default: break;
  }
}

void CWndProperties::ReleaseItems() {
  // The document card is not called because it holds copied strings and no item.
  m_pPropCategory->ReleaseItems();
  m_pPropContact->ReleaseItems();
  m_pPropQuery->ReleaseItems();
}

void CWndProperties::FitPanes() {
  // Hidden cards are resized as well, so each one already fits when it is next shown.
  for (QWidget* pane : {static_cast<QWidget*>(m_pPropDocument), static_cast<QWidget*>(m_pPropCategory),
                        static_cast<QWidget*>(m_pPropContact), static_cast<QWidget*>(m_pPropQuery)})
    pane->setGeometry(rect());
}

void CWndProperties::resizeEvent(QResizeEvent*) { FitPanes(); }

void CWndProperties::showEvent(QShowEvent*) { FitPanes(); }

void CWndProperties::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(192, 192, 192)); }

// What the cards share -----------------------------------------------------------------------------

QRect CWndProperties::PaintFrame(QPainter& painter, const QRect& client, int frameBottom) {
  // Covers the whole client first: cards that set WA_OpaquePaintEvent get no background erase from
  // Qt.
  painter.fillRect(client, QColor(192, 192, 192));
  QRect frame = client;
  // QRect's bottom is its last row, hence the -1: a frameBottom of 100 ends at row 99, and the
  // shrink below leaves rows 5 to 94.
  if (frameBottom > 0) frame.setBottom(frameBottom - 1);
  frame.adjust(5, 5, -5, -5);
  QPalette palette;
  palette.setColor(QPalette::Light, QColor(255, 255, 255));
  palette.setColor(QPalette::Dark, QColor(128, 128, 128));
  qDrawShadePanel(&painter, frame, palette, false, 1);
  // Inset by one pixel so that the fill doesn't cover the edge just drawn.
  painter.fillRect(frame.adjusted(1, 1, -1, -1), QColor(210, 210, 210));
  return frame;
}

QRect CWndProperties::PaintTitleBar(QPainter& painter, const QRect& bar, const QColor& fill) {
  QPalette palette;
  palette.setColor(QPalette::Light, QColor(255, 255, 255));
  palette.setColor(QPalette::Dark, QColor(128, 128, 128));
  qDrawShadePanel(&painter, bar, palette, true, 1);
  const QRect inside = bar.adjusted(1, 1, -1, -1);
  // A default-made QColor is invalid, which leaves the inside as it was painted before.
  if (fill.isValid()) painter.fillRect(inside, fill);
  return inside;
}

QRect CWndProperties::TitleBarOf(const QRect& frame) {
  // For a 200 by 300 client the frame is columns 5 to 194 from row 5. The bar starts as columns 25
  // to 189 and rows 10 to 34, and the shrink makes it 28 to 186 and 13 to 31.
  QRect bar(QPoint(25, frame.top() + 5), QPoint(frame.right() - 5, frame.top() + 30 - 1));
  return bar.adjusted(3, 3, -3, -3);
}

bool CWndProperties::IsKnown(IViewHost* host, CYVItem* item) {
  // The null tests come first because WorkSpace() needs a host; without one, every item counts as
  // unknown.
  return item != nullptr && host != nullptr && host->WorkSpace().IsKnownItem(item);
}

// Without a host, QFont() gives the application's default font.
QFont CWndProperties::PropertiesFont(IViewHost* host) { return host != nullptr ? host->PropertiesFont() : QFont(); }

QFont CWndProperties::NormalFont(IViewHost* host) { return host != nullptr ? host->NormalFont() : QFont(); }

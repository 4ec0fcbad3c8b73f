/// @brief CWndPropContact: the contact's lines, its peer tree and its card.
#include "views/CWndPropContact.h"

#include "core/CYVContact.h"
#include "platform/Text.h"
#include "views/CCtrlPeerCategoryTree.h"
#include "views/CWndProperties.h"
#include "widgets/CIconRegistry.h"

#include <QPainter>

// Shows one contact: a state icon and name, four lines of text, and below them a tree of the
// peer's categories. ShowContact remembers the contact and hands its two identifiers to the tree,
// while the text is built anew by Lines at each paint. The remembered pointer may outlive its
// contact, so ShowContact and paintEvent check it with CWndProperties::IsKnown before reading
// through it.
CWndPropContact::CWndPropContact(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_pTree(new CCtrlPeerCategoryTree(host, this)), m_pHost(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_icoOnline = CIconRegistry::Icon(kIconOnline);
  m_icoOffline = CIconRegistry::Icon(kIconOffline);
  m_pTree->setObjectName(QStringLiteral("ctl_%1").arg(kIdTree));
  m_pTree->setHeaderHidden(true);
  m_pTree->setRootIsDecorated(true);
  m_pTree->CreateImageList();
  m_pTree->SetTypeMask(2);
  m_pTree->SetAllowCheck(true);
  QPalette palette = m_pTree->palette();
  palette.setColor(QPalette::Base, QColor(220, 220, 220));
  m_pTree->setPalette(palette);
}

void CWndPropContact::ShowContact(CYVContact* contact) {
  if (contact == nullptr) contact = m_pContact;
  if (contact == nullptr) return;
  if (!CWndProperties::IsKnown(m_pHost, contact)) {
    m_pContact = nullptr;
    update();
    return;
  }
  m_pContact = contact;
  m_pTree->SetPeer(contact->m_nUID, contact->m_nCIID);
  update();
}

// The order matters to paintEvent, which gives the last line the remaining height. The number
// brings its own leading space, so an identifier of 42 reads "UID : 42".
QStringList CWndPropContact::Lines(const CYVContact& contact) {
  return {QString::fromLatin1("email :" + contact.m_strEmail),
          QString::fromLatin1("UID :" + yv::FormatC(" %d", static_cast<int>(contact.m_nUID))),
          QString::fromLatin1("CI :" + contact.m_strLabel),
          QString::fromLatin1("Resum\xE9 :" + contact.m_strResume)};
}

void CWndPropContact::resizeEvent(QResizeEvent*) {
  // A QRect made from two points includes both corners, hence the extra -1: a width of 300 gives
  // columns 10 to 289, a margin of 10 on each side.
  m_pTree->setGeometry(QRect(QPoint(10, 160), QPoint(width() - 10 - 1, height() - 10 - 1)));
}

void CWndPropContact::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = CWndProperties::PaintFrame(painter, rect());
  if (m_pContact != nullptr && !CWndProperties::IsKnown(m_pHost, m_pContact)) m_pContact = nullptr;
  const QRect bar =
      CWndProperties::PaintTitleBar(painter, CWndProperties::TitleBarOf(frame), QColor(150, 150, 150));
  // The frame and the bar are already painted, so a card without a contact still covers its whole
  // area.
  if (m_pContact == nullptr) return;
  (m_pContact->m_bOnline ? m_icoOnline : m_icoOffline).paint(&painter, QRect(10, 10, 16, 16));
  painter.setFont(CWndProperties::PropertiesFont(m_pHost));
  painter.setPen(Qt::black);
  painter.drawText(bar, Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(m_pContact->m_strPseudo));
  painter.setFont(CWndProperties::NormalFont(m_pHost));
  const QStringList lines = Lines(*m_pContact);
  for (int k = 0; k < lines.size(); ++k) {
    const int top = 37 + 30 * k;
    // The tops are 37, 67, 97 and 127, and each line but the last is 30 high. The last runs down
    // to height() - 155: to 245 in a card 400 high. In a card 200 high that would be 45, above its
    // top, so the max below makes the rectangle empty instead of inverted.
    const int bottom = k + 1 == lines.size() ? height() - 155 : top + 30;
    painter.drawText(QRect(QPoint(10, top), QPoint(width() - 10 - 1, std::max(top, bottom) - 1)),
                     Qt::AlignLeft | Qt::AlignTop, lines[k]);
  }
}

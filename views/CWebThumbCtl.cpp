/// @brief CWebThumbCtl: the stored text read and the card painted.
#include "views/CWebThumbCtl.h"

#include "core/CXmlReader.h"
#include "core/CYVWorkSpace.h"
#include "views/IViewHost.h"

#include <QFile>
#include <QPainter>

// Shows a card with a title, an address and the start of the text stored for that address.
// SetAddress reads the file named by CachePath and keeps its text, so paintEvent works from memory
// and opens no file. Both setters ask for a repaint, which fills the whole widget, as
// WA_OpaquePaintEvent requires.
CWebThumbCtl::CWebThumbCtl(IViewHost* host, QWidget* parent) : QWidget(parent), m_pHost(host) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

std::string CWebThumbCtl::CachePath(const std::string& pagesFolder, const std::string& address) {
  return pagesFolder + "/" + CXmlReader::CacheFileName(address + ".txt");
}

void CWebThumbCtl::SetAddress(const std::string& address) {
  m_strAddress = address;
  // Cleared first, so that a missing host, folder or file leaves no text of the address before.
  m_text.clear();
  const std::string folder = m_pHost != nullptr ? m_pHost->WorkSpace().m_strPagesPath : std::string();
  if (!folder.empty() && !address.empty()) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(CachePath(folder, address))));
    // Latin-1 makes one character of each byte, so the cut at kMaxTextBytes cannot split one.
    if (file.open(QIODevice::ReadOnly)) m_text = QString::fromLatin1(file.read(kMaxTextBytes));
  }
  update();
}

void CWebThumbCtl::SetTitle(const std::string& title) {
  m_strTitle = title;
  update();
}

void CWebThumbCtl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(150, 150, 150));
  // A one-pixel outline reaches one pixel past its rectangle; the -1 keeps the right and bottom
  // edges inside.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  QRect area = rect().adjusted(6, 4, -6, -4);
  QFont title = font();
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::black);
  const int line = painter.fontMetrics().height();
  painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(QString::fromLatin1(m_strTitle), Qt::ElideRight, area.width()));
  painter.setFont(font());
  painter.setPen(QColor(0, 0, 160));
  const int small = painter.fontMetrics().height();
  painter.drawText(QRect(area.left(), area.top() + line, area.width(), small), Qt::AlignLeft | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(QString::fromLatin1(m_strAddress), Qt::ElideMiddle, area.width()));
  painter.setPen(QColor(60, 60, 60));
  // In a card 100 pixels high, with lines of 16 and 15, the text starts at 4 + 16 + 15 + 4 = 39
  // and has 92 - 35 = 57.
  painter.drawText(QRect(area.left(), area.top() + line + small + 4, area.width(), area.height() - line - small - 4),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

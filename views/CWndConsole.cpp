/// @brief CWndConsole: the list box and its lines.
#include "views/CWndConsole.h"

#include "app/CMainFrame.h"
#include "app/CYolvaneApp.h"
#include "platform/Text.h"
#include "views/CPaneRefresh.h"

#include <QListWidget>

#include <ctime>

CWndConsole::CWndConsole(QWidget* parent) : QWidget(parent), m_pListBox(new QListWidget(this)) {
  m_pListBox->setObjectName(QStringLiteral("ctl_156"));
  m_pListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pListBox->setUniformItemSizes(true);
  m_pListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  if (theApp != nullptr) m_pListBox->setFont(theApp->m_fontNormal);
  // Green lines on black.
  QPalette palette = m_pListBox->palette();
  palette.setColor(QPalette::Base, Qt::black);
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::Text, QColor(0, 255, 0));
  m_pListBox->setPalette(palette);
}

void CWndConsole::AddLine(const std::string& line) {
  const std::time_t now = CMainFrame::Now();
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = yv::FormatC("[%.2i:%.2i] ", local.tm_hour, local.tm_min) + line;
  if (m_pListBox->count() >= kMaxLines) delete m_pListBox->takeItem(0);
  auto* row = new QListWidgetItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  m_pListBox->addItem(row);
  // A burst of lines lays the list out and scrolls once, at the next tick.
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) {
    refresh->Hold(this);
    refresh->Later(this, [this] { ShowLastLine(); });
  } else {
    ShowLastLine();
  }
}

void CWndConsole::ShowLastLine() {
  if (m_pListBox->count() == 0) return;
  // Selected (which scrolls it into view), then the selection cleared.
  m_pListBox->scrollToItem(m_pListBox->item(m_pListBox->count() - 1));
  m_pListBox->clearSelection();
}

CWndConsole::~CWndConsole() {
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) refresh->Forget(this);
}

void CWndConsole::resizeEvent(QResizeEvent*) {
  m_pListBox->setGeometry(rect());
}

/// @brief CWndConsole: the list box and its lines.
#include "views/CWndConsole.h"

#include "platform/Text.h"
#include "views/CPaneRefresh.h"
#include "views/IViewHost.h"

#include <QListWidget>

#include <ctime>

CWndConsole::CWndConsole(IViewHost* host, QWidget* parent)
    : QWidget(parent), m_pHost(host), m_pListBox(new QListWidget(this)) {
  m_pListBox->setObjectName(QStringLiteral("ctl_156"));
  m_pListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pListBox->setUniformItemSizes(true);
  m_pListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  if (m_pHost != nullptr) m_pListBox->setFont(m_pHost->NormalFont());
  // Green lines on black.
  QPalette palette = m_pListBox->palette();
  palette.setColor(QPalette::Base, Qt::black);
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::Text, QColor(0, 255, 0));
  m_pListBox->setPalette(palette);
}

void CWndConsole::AddLine(const std::string& line) {
  const std::time_t now = m_pHost != nullptr ? m_pHost->Now() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = yv::FormatC("[%.2i:%.2i] ", local.tm_hour, local.tm_min) + line;
  m_pending.push_back(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  // The lines of a burst go into the list together, at the next tick: a
  // list laid out again for each line made filing wait for the console.
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) {
    refresh->Later(this, [this] { ShowPendingLines(); });
  } else {
    ShowPendingLines();
  }
}

QListWidget* CWndConsole::GetListBox() const {
  const_cast<CWndConsole*>(this)->ShowPendingLines();
  return m_pListBox;
}

void CWndConsole::ShowPendingLines() {
  if (m_pending.empty()) return;
  std::vector<QString> lines;
  lines.swap(m_pending);
  // The oldest lines go first when the list would pass its bound.
  std::size_t first = 0;
  if (lines.size() > static_cast<std::size_t>(kMaxLines)) first = lines.size() - kMaxLines;
  const int keep = kMaxLines - static_cast<int>(lines.size() - first);
  while (m_pListBox->count() > keep) delete m_pListBox->takeItem(0);
  QListWidgetItem* row = nullptr;
  for (std::size_t i = first; i < lines.size(); ++i) {
    row = new QListWidgetItem(lines[i]);
    m_pListBox->addItem(row);
  }
  // Selected (which scrolls it into view), then the selection cleared.
  m_pListBox->scrollToItem(row);
  m_pListBox->clearSelection();
}

CWndConsole::~CWndConsole() {
  if (CPaneRefresh* refresh = CPaneRefresh::Current()) refresh->Forget(this);
}

void CWndConsole::resizeEvent(QResizeEvent*) {
  m_pListBox->setGeometry(rect());
}

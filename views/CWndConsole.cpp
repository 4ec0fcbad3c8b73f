/// @brief The console's lines.
#include "views/CWndConsole.h"

CWndConsole::CWndConsole(QWidget* parent) : QListWidget(parent) {
  // Green lines on black.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::black);
  palette.setColor(QPalette::Text, QColor(0, 255, 0));
  setPalette(palette);
}

void CWndConsole::AddLine(const std::string& line) {
  addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  scrollToBottom();
}

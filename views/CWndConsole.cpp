/// @brief The console's lines.
#include "views/CWndConsole.h"

void CWndConsole::AddLine(const std::string& line) {
  addItem(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  scrollToBottom();
}

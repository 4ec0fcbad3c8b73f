/// @brief CWndConsole: the console pane, which lists the program's log lines.
/// For now a stand-in whose operations do nothing but list the line.
#pragma once

#include <QListWidget>

#include <string>

class CWndConsole : public QListWidget {
 public:
  explicit CWndConsole(QWidget* parent = nullptr) : QListWidget(parent) {}

  /// Appends the line (Latin-1) and scrolls to it.
  virtual void AddLine(const std::string& line);
};

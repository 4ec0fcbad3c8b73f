/// @brief CWndConsole: the console pane, which lists the program's log lines.
/// For now a stand-in that lists the lines; the views complete it under
/// this name.
#pragma once

#include <QListWidget>

#include <string>

class CWndConsole : public QListWidget {
 public:
  explicit CWndConsole(QWidget* parent = nullptr);

  /// Appends the line (Latin-1) and scrolls to it.
  virtual void AddLine(const std::string& line);
  /// Shows or hides the pane.
  virtual void Show(bool show) { setVisible(show); }
  /// Lets go of every item of the base it holds.
  virtual void ReleaseItems() {}
};

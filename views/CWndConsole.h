/// @brief CWndConsole: the console pane, the program's log lines, each with
/// the local time, green on black.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class IViewHost;
class QListWidget;

class CWndConsole : public QWidget {
  Q_OBJECT

 public:
  /// The console keeps the last lines only: a list of millions of rows
  /// makes every line added slow, and the log plug-in keeps them all.
  static constexpr int kMaxLines = 100000;

  /// The lines are stamped with the host's clock (the system's without a host).
  explicit CWndConsole(IViewHost* host, QWidget* parent = nullptr);
  ~CWndConsole() override;

  /// Appends "[hh:mm] " (the local hour and minute of IViewHost::Now) and
  /// the line (Latin-1) as the last line, and scrolls it into view (at the
  /// next tick of the window's refresh while there is one).
  virtual void AddLine(const std::string& line);
  /// The list box (156), with every line added so far.
  QListWidget* GetListBox() const;
  /// Shows or hides the pane.
  virtual void Show(bool show) { setVisible(show); }
  /// Lets go of every item of the base it holds (none).
  virtual void ReleaseItems() {}

 protected:
  void resizeEvent(QResizeEvent* event) override;

  IViewHost* m_pHost;

 private:
  /// The lines added since the last tick go into the list box.
  void ShowPendingLines();
  QListWidget* m_pListBox;
  std::vector<QString> m_pending;
};

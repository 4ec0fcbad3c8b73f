/// @brief SIGTERM and SIGINT close the main window, as its "Quitter" command
/// does, so that the program ends through its normal close sequence.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

/// The signal handler only writes a byte to a pipe (a self-pipe); the event
/// loop reads it and closes the window. One instance at a time.
///
/// Closing empties the base, so it waits while a modal dialog, message box or
/// menu runs (they hold items of the base, and their loops are on this
/// thread's stack) or the program waits for a server: those open go as if
/// cancelled, and the window closes once the last has ended.
class CQuitOnSignal : public QObject {
  Q_OBJECT

 public:
  explicit CQuitOnSignal(QWidget& window);
  ~CQuitOnSignal() override;

 private:
  void OnSignal();
  void CloseWhenFree();

  QWidget& m_window;
  int m_pipe[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
  bool m_bClosing = false;
};

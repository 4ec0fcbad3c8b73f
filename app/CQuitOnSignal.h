/// @brief SIGTERM and SIGINT close the main window, as its "Quitter" command
/// does, so that the program ends through its normal close sequence.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

/// The signal handler only writes a byte to a pipe (a self-pipe); the event
/// loop reads it and closes the window. One instance at a time.
class CQuitOnSignal : public QObject {
  Q_OBJECT

 public:
  explicit CQuitOnSignal(QWidget& window);
  ~CQuitOnSignal() override;

 private:
  void OnSignal();

  QWidget& m_window;
  int m_pipe[2] = {-1, -1};
  QSocketNotifier* m_notifier = nullptr;
};

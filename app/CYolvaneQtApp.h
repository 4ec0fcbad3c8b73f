/// @brief CYolvaneQtApp: the program's QApplication.
#pragma once

#include <QApplication>

class CYolvaneQtApp : public QApplication {
 public:
  CYolvaneQtApp(int& argc, char** argv) : QApplication(argc, argv) {}

  /// An exception that escapes an event handler is swallowed: nothing is
  /// shown and the event counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

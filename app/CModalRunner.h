/// @brief The one way the program runs a modal dialog, so that tests can
/// answer every dialog and message box of it.
#pragma once

#include <functional>

class QDialog;

class CModalRunner {
 public:
  /// Receives the dialog, ready to run, and answers as exec() would.
  using Runner = std::function<int(QDialog&)>;

  /// Runs the dialog modally: exec(), or the runner a test installed.
  static int Run(QDialog& dialog);

  /// Replaces exec() (an empty function restores it). User-interface thread
  /// only, like the dialogs.
  static void SetRunner(Runner runner);
};

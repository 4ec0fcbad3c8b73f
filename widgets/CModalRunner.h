/// @brief The one way the program runs a modal dialog or a context menu, so
/// that tests can answer every dialog, message box and menu of it, and so
/// that the program knows while one is open.
#pragma once

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;

class CModalRunner {
 public:
  /// Receives the dialog, ready to run, and answers as exec() would.
  using Runner = std::function<int(QDialog&)>;
  /// Receives the menu and the global point, and answers the chosen entry
  /// (null for none) as QMenu::exec would.
  using MenuRunner = std::function<QAction*(QMenu&, const QPoint&)>;

  /// Runs the dialog modally: exec(), or the runner a test installed.
  static int Run(QDialog& dialog);
  /// Runs the menu at the global point: exec(), or the test's runner.
  static QAction* RunMenu(QMenu& menu, const QPoint& point);

  /// True while a dialog, message box or menu runs through Run or RunMenu.
  /// Its caller may hold items of the base the whole time, so calls from
  /// outside that could replace or empty the base are kept until it is
  /// false again; the hook of SetLastClosedHook runs when the last one closes.
  static bool IsRunning();

  /// What runs each time the last open modal window closes (the program runs
  /// the automation calls it kept meanwhile); an empty function for none.
  using Hook = std::function<void()>;
  static void SetLastClosedHook(Hook hook);

  /// Replace exec() (an empty function restores it). User-interface thread
  /// only, like the dialogs.
  static void SetRunner(Runner runner);
  static void SetMenuRunner(MenuRunner runner);
};

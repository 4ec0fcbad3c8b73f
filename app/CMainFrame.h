/// @brief The program's main window: for now its title, status bar and
/// console list, and the message boxes of the whole program.
#pragma once

#include "app/CMessageReceiver.h"
#include "platform/Types.h"

#include <QMainWindow>

#include <string>

class QListWidget;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  CMainFrame();
  ~CMainFrame() override;

  /// The application's main window while one exists, else null (the owner
  /// of the message boxes).
  static CMainFrame* MainWindow();

  /// The handle the model and the plug-ins send the frame's notifications to.
  HWND Handle() const { return m_receiver.Handle(); }

  /// The console's lines, oldest first.
  QListWidget* ConsoleList() const { return m_console; }

  /// A message box with a string of the tables: the string of the current
  /// language, then "\n" and extra when extra is not empty; caption
  /// "Yolvane Community"; icon by kind (0 stop, 1 information, 2 question,
  /// 3 exclamation, any other none); buttons 0 OK, 4 Yes/No, any other value
  /// Yes/No/Cancel. Returns IDOK, IDYES, IDNO or IDCANCEL. Needs no frame.
  static int ShowMessage(int kind, UINT id, const std::string& extra, int buttons);

  /// A message box with a literal text (Latin-1), the same caption, and the
  /// MB_* type given.
  static int ShowMessageText(const std::string& text, UINT type);

 private:
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  QListWidget* m_console;
  CMessageReceiver m_receiver;  // last: unregistered before the widgets go
};

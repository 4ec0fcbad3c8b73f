/// @brief The message-box hook of the program: yv::ShowMessageBox as a
/// QMessageBox.
#pragma once

#include "platform/Types.h"

#include <string>

class CQtMessageBox {
 public:
  /// Installs Show as the message-box hook (yv::SetMessageBoxHook).
  static void Install();

  /// A modal QMessageBox owned by the main window when there is one, run
  /// through CModalRunner; text and caption Latin-1; the MB_* buttons and
  /// icon of type; the answer IDOK, IDCANCEL, IDYES or IDNO. From another
  /// thread the box runs on the user-interface thread and the caller waits;
  /// when it cannot run there (the program ending), the answer is the box's
  /// cancel: IDCANCEL, else IDNO, else IDOK.
  static int Show(const std::string& text, const std::string& caption, UINT type);
};

/// @brief What the model needs of the user interface without linking it: a
/// message box, an immediate repaint of a window and a text of the string
/// tables. The program installs the real ones; tests replace them.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string>

// Message-box buttons and icons (combined with |), and the answers.
enum : UINT {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

namespace yv {

/// text and caption are Latin-1; the result is one of IDOK, IDCANCEL, IDYES, IDNO.
using MessageBoxHook = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
using RepaintHook = std::function<void(HWND window)>;
/// The text of the program's string tables under an id, in the user's
/// language (Latin-1); "" when there is none.
using TextHook = std::function<std::string(UINT id)>;

/// Installs a hook (an empty function restores the default). Install hooks
/// before other threads use them.
void SetMessageBoxHook(MessageBoxHook hook);
void SetRepaintHook(RepaintHook hook);
void SetTextHook(TextHook hook);

/// Shows a message box and waits for the answer. Without a hook the text goes
/// to standard error and the answer is IDOK.
int ShowMessageBox(const std::string& text, const std::string& caption = "Yolvane", UINT type = MB_OK);

/// Invalidates, erases and repaints the window at once, on the window's own
/// thread. Without a hook, or for an unknown window, nothing happens.
void RepaintWindowNow(HWND window);

/// The text of the string tables under id. Without a program to give it (the
/// model's own tests, a plug-in's host) or when the tables have none, the
/// model's French text, fallback.
std::string TableText(UINT id, const char* fallback);

}  // namespace yv

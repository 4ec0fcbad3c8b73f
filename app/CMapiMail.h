/// @brief CMapiMail: one session of the mail system for the mail dialog:
/// loaded and logged on when made, logged off when destroyed; a load or
/// logon failure is told in a box and leaves the session unusable, and each
/// kind of send failure is told once however many mails it stops.
#pragma once

#include "app/CMailSystem.h"

#include <memory>
#include <string>

class CMapiMail {
 public:
  /// Loads the mail system and logs on, without user interface first, then
  /// with it.
  CMapiMail();
  /// Logs off when logged on.
  ~CMapiMail();
  CMapiMail(const CMapiMail&) = delete;
  CMapiMail& operator=(const CMapiMail&) = delete;

  /// True when the mail was handed over; false after a box, or at once
  /// when loading or the logon failed. A failure the mail system finds
  /// after handing it over gets its box then. A failure already told by
  /// this session (at once or later) is not told again: one fault, such as
  /// a body too long, stops every recipient alike.
  bool Send(const std::string& address, const std::string& subject, const std::string& body);

  /// The box's text and caption for a logon result, and for a send result.
  static void LogonFailure(int code, std::string& text, std::string& caption);
  static void SendFailure(int code, std::string& text, std::string& caption);

 private:
  /// The mail system (the library and its entry points).
  std::unique_ptr<CMailSystem> m_pSystem;
  bool m_bLoggedOn = false;
  /// The send failures told, shared with the late ones, which may come
  /// from another thread once the session is gone.
  struct CTold;
  std::shared_ptr<CTold> m_pTold;
};

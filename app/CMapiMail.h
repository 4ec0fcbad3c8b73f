/// @brief CMapiMail: one session of the mail system for the mail dialog:
/// loaded and logged on when made, logged off when destroyed; each failure
/// is told in a box and leaves the session unusable.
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
  /// after handing it over gets its box then.
  bool Send(const std::string& address, const std::string& subject, const std::string& body);

  /// The box's text and caption for a logon result, and for a send result.
  static void LogonFailure(int code, std::string& text, std::string& caption);
  static void SendFailure(int code, std::string& text, std::string& caption);

 private:
  /// The mail system (the library and its entry points).
  std::unique_ptr<CMailSystem> m_pSystem;
  bool m_bLoggedOn = false;
};

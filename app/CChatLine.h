/// @brief CChatLine: one line of a chat conversation as the dialog shows it.
#pragma once

#include <string>

struct CChatLine {
  /// "%.2i:%.2i": the local hour and minute when the line was added.
  std::string m_strTime;
  /// "%s (%u)": the sender's name and user identifier.
  std::string m_strSender;
  /// The text as received (blanks as "__"; the display turns them back).
  std::string m_strText;
};

/// @brief CPeerChatMessage: one chat line between users (kind 62).
///
/// The program's chat dialog makes one on the heap per recipient and hands
/// it to fSendChat, which takes it over. A received one comes with
/// WM_YV_CHAT_RECEIVED, made on the heap by the plug-in; it changes hands at
/// the send, whatever its outcome: the main frame's handler deletes it, and
/// when no window receives it the unhandled-message handler does.
#pragma once

#include "pluginapi/PeerMessageKinds.h"

#include <cstdint>
#include <string>
#include <vector>

class CPeerChatMessage {
 public:
  bool operator==(const CPeerChatMessage&) const = default;

  std::uint32_t m_nRecipientUID = 0;
  std::string m_strRecipientName;
  std::uint32_t m_nSenderUID = 0;
  std::string m_strSenderName;
  /// Blanks travel as "__": sending replaces them, the display turns them back.
  std::string m_strText;
  /// The conversation among the participants; 0 means every open chat of the
  /// sender (and is what a record of the older form without it reads).
  std::int32_t m_nConversation = 0;
  /// Parallel lists, same order and count.
  std::vector<std::uint32_t> m_lstParticipantUIDs;
  std::vector<std::string> m_lstParticipantNames;
};

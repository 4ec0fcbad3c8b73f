/// @brief CPeerOnlineMessage: a user's answer to an online announcement
/// (kind 63).
///
/// Sent with WM_YV_ONLINE_USER to the reply window named in it, valid during
/// the send only: the plug-in deletes it afterwards.
#pragma once

#include "platform/Types.h"
#include "pluginapi/PeerMessageKinds.h"

#include <cstdint>
#include <string>

class CPeerOnlineMessage {
 public:
  bool operator==(const CPeerOnlineMessage&) const = default;

  std::uint32_t m_nSenderUID = 0;  ///< the answering user
  std::string m_strName;           ///< the answering user's login name
  yv::WindowId m_hReplyWnd = 0;    ///< the announcer's window that shows the answers
};

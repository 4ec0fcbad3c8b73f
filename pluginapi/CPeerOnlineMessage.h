/// @brief CPeerOnlineMessage: an online announcement, or a user's answer to
/// one (kind 63).
///
/// An answer is sent with WM_YV_ONLINE_USER to the reply window named in it,
/// valid during the send only: the plug-in deletes it afterwards.
#pragma once

#include "platform/Types.h"
#include "pluginapi/PeerMessageKinds.h"

#include <cstdint>
#include <string>

class CPeerOnlineMessage {
 public:
  bool operator==(const CPeerOnlineMessage&) const = default;

  std::uint32_t m_nSenderUID = 0;  ///< the answering user (the announcer in an announcement)
  /// 0 in an announcement; in an answer, the announcer it answers.
  std::uint32_t m_nAddresseeUID = 0;
  std::string m_strName;  ///< the answering user's login name (the announcer's in an announcement)
  yv::WindowId m_hReplyWnd = 0;    ///< the announcer's window that shows the answers
};

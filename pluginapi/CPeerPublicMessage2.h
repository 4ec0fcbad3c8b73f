/// @brief CPeerPublicMessage2: the public sons of one category of another
/// user (kind 53, the answer to fGetPublicCIEx).
///
/// Sent with WM_YV_CATEGORY_DETAILS to the reply window named in it, valid
/// during the send only.
#pragma once

#include "platform/Types.h"
#include "pluginapi/PeerMessageKinds.h"

#include <cstdint>
#include <string>
#include <vector>

class CPeerPublicMessage2 {
 public:
  bool operator==(const CPeerPublicMessage2&) const = default;

  std::uint32_t m_nSenderUID = 0;   ///< the answering user, owner of the sons
  std::uint32_t m_nCategoryID = 0;  ///< the asked category, at the answering user
  /// The forwarding pair: the user that passed the request on and its
  /// contact item's identifier; both 0 when it was not passed on.
  std::uint32_t m_nPassingUID = 0;
  std::uint32_t m_nPassingItemID = 0;
  /// Number of sons: the common length of the four lists below.
  std::int32_t m_nSons = 0;
  std::vector<std::uint32_t> m_arSonIDs;
  std::vector<std::uint32_t> m_arSonTypes;
  std::vector<std::int32_t> m_arSonHasSons;  ///< 1 when the son has a son of a type in the mask
  std::vector<std::string> m_lstSonNames;
  yv::WindowId m_hReplyWnd = 0;

  // The other fields of the answer's body.
  /// The asking user.
  std::uint32_t m_nRecipientUID = 0;
  /// The type code of the last son listed; 0 when none is.
  std::uint32_t m_nLastType = 0;
  /// When the list was cut to what one message holds: how many sons the
  /// whole list had (the lists above hold the first of them); 0 when whole.
  std::uint32_t m_nUncutCount = 0;
};

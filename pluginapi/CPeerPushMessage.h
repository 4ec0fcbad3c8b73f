/// @brief CPeerPushMessage: items another user pushed to this one (kind 22).
///
/// Posted with WM_YV_ITEMS_PUSHED, the one posted notification: made on the
/// heap by the plug-in, which never touches it afterwards. It changes hands
/// at the post, whatever its outcome: the main frame deletes it once its
/// pushed-items dialog has copied the rows, and when no window receives it
/// the unhandled-message handler does.
#pragma once

#include "pluginapi/PeerMessageKinds.h"

#include <cstdint>
#include <string>
#include <vector>

class CPeerPushMessage {
 public:
  bool operator==(const CPeerPushMessage&) const = default;

  /// Travels with the items but means nothing: the same body goes to every
  /// chosen contact.
  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nSenderUID = 0;
  std::string m_strSenderName;
  /// Four parallel lists, one entry per pushed item, in the order written.
  std::vector<std::string> m_lstNames;
  std::vector<std::int32_t> m_lstTypes;     ///< item type codes 1, 2, 4, 8
  std::vector<std::uint32_t> m_lstIdents;   ///< identifiers at the sender
  std::vector<std::uint32_t> m_lstParents;  ///< the pushed item this one is a son of; 0 for none
  /// When the list was cut to what one message holds: how many items the
  /// whole list had (the lists above hold the first of them); 0 when whole.
  std::uint32_t m_nUncutCount = 0;
};

/// @brief CPeerItemMessage: the current data of an item, answered by the
/// user it came from (kinds 42 and 46).
///
/// Sent with WM_YV_ITEM_DETAILS (42) or WM_YV_ITEM_DETAILS_EX (46) to the
/// reply window named in it, valid during the send only.
#pragma once

#include "platform/Types.h"
#include "pluginapi/PeerMessageKinds.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CPeerItemMessage {
 public:
  /// The owner's profile texts: first name, last name, company, address,
  /// post code, city, country, phone, web site.
  static constexpr int INFO_TEXTS = 9;

  bool operator==(const CPeerItemMessage&) const = default;

  yv::WindowId m_hReplyWnd = 0;
  /// The requester's 32-bit reference of its local item (the item's
  /// identifier, or a reference of the program's own), handed back
  /// unchanged and never dereferenced.
  std::uint32_t m_nItemRef = 0;
  std::string m_strName;  ///< name, or a document's title
  std::string m_strURL;
  std::int32_t m_nDocType = 0;
  std::string m_strFrom;       ///< origin text
  std::int32_t m_nLength = 0;  ///< length in words
  std::string m_strComment;    ///< comment (categories, queries) or résumé (contacts)
  std::string m_strEmail;
  std::string m_strPseudo;
  std::uint32_t m_nOwnerUID = 0;
  std::uint32_t m_nOwnerCIID = 0;  ///< the owner's category identifier: the item's identifier at its owner
  std::array<std::string, INFO_TEXTS> m_strInfo;
  /// The profile: words and their weights, parallel.
  std::vector<std::string> m_lstWords;
  std::vector<float> m_arWeights;

  // The other fields of the answer's body.
  /// The item's type code as answered: 1 document, 4 query, 8 contact (a
  /// category is answered as its owner, 8).
  std::int32_t m_nType = 0;
  /// The answering user.
  std::uint32_t m_nSenderUID = 0;
  /// The text after the owner's user id in a contact's answer, which the
  /// answering side leaves empty.
  std::string m_strSpare;
};

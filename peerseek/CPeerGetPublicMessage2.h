/// @brief CPeerGetPublicMessage2: a request for the sons of one of a user's items (kind 52).
#pragma once

#include <cstdint>

#include "peerseek/CPeerMessage.h"

class CInfosClient;
class CPeerBodyReader;
class CPeerPublicMessage2;
class CYVWorkSpace;

/// Body of 63 bytes, all U8: recipient, requester, category (the item
/// whose sons are asked for, at the recipient), type mask (1 documents, 2
/// categories, 4 queries, 8 contacts), passing user and passing item (both
/// 0 from the asking user; the node that passed the request on and the
/// identifier of its contact item through which it did), reply window.
class CPeerGetPublicMessage2 : public CPeerMessage {
 public:
  explicit CPeerGetPublicMessage2(std::int32_t kind = YVMSG_GET_PUBLIC_CI2, std::int32_t mode = YVMODE_DEFAULT);
  CPeerGetPublicMessage2(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// Fills the answer: recipient the requester, sender the local user,
  /// category, passing pair and reply window copied, then each son of the
  /// item in its order that is not private for the requester and whose
  /// type is in the mask, with its name, identifier, type and whether it
  /// has descendants of those types; the last type is the type of the last
  /// son listed, 0 when none is. False, and no answer, when the base has no
  /// such item or the item itself is private for the requester.
  bool buildSons(CInfosClient* me, CPeerPublicMessage2& answer, CYVWorkSpace* base);

  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nRequesterUID = 0;
  std::uint32_t m_nCategoryID = 0;
  std::uint32_t m_nTypeMask = 0;
  std::uint32_t m_nPassingUID = 0;
  std::uint32_t m_nPassingItemID = 0;
  std::uint32_t m_hReplyWnd = 0;
};

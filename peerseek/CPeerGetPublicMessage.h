/// @brief CPeerGetPublicMessage: a request for a user's public categories (kind 50).
#pragma once

#include <cstdint>

#include "peerseek/CPeerMessage.h"

class CInfosClient;
class CPeerBodyReader;
class CPeerPublicMessage;
class CYVWorkSpace;

/// Body of 27 bytes: recipient U8, requester U8, reply window U8.
class CPeerGetPublicMessage : public CPeerMessage {
 public:
  explicit CPeerGetPublicMessage(std::int32_t kind = YVMSG_GET_PUBLIC_CI, std::int32_t mode = YVMODE_DEFAULT);
  CPeerGetPublicMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// Fills the answer: recipient the requester, sender the local user, the
  /// reply window, and every category of the base that is not private,
  /// the root included, in the base's order.
  void buildPublicList(CInfosClient* me, CPeerPublicMessage& answer, CYVWorkSpace* base);

  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nRequesterUID = 0;
  std::uint32_t m_hReplyWnd = 0;
};

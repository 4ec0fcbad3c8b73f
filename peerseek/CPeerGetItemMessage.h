/// @brief CPeerGetItemMessage: a request for the current data of an item that came from another user (kinds 43 and 47),
/// and the answers to it.
#pragma once

#include <cstdint>
#include <memory>

#include "peerseek/CPeerMessage.h"

class CInfosClient;
class CPeerBodyReader;
class CPeerItemWire;
class CYVWorkSpace;

/// Body of 46 bytes: requester U8, recipient (the item's owner) U8,
/// element U8 (the item's identifier at its owner, CYVItem::m_nOriginID of
/// the local copy), item reference REF (the requester's 32-bit name of its
/// local item, copied into the answer), reply window U8.
class CPeerGetItemMessage : public CPeerMessage {
 public:
  /// A request to send: 43, or 47 for the answer with the owner's profile
  /// texts.
  explicit CPeerGetItemMessage(std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT);
  CPeerGetItemMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// The details (kind 42) of the local item named by the element, for the
  /// requester; none when the base has no such item or it is private for
  /// the requester (CYVItem::IsPrivateFor). A document gives its address,
  /// type, length and the origin "login(uid)"; a category is answered as
  /// its owner, a contact (type 8) with the local user's e-mail, login and
  /// summary under their flags ("private", "anonymous"), and the requester
  /// joins its users; a query gives its name; a contact gives its label,
  /// e-mail, pseudonym, summary and user id. Words: the profile's heaviest
  /// with their weights.
  std::unique_ptr<CPeerItemWire> buildItemInfo(CInfosClient* me, CYVWorkSpace* base);
  /// The same (kind 46) with the nine profile texts: a category's are the
  /// local user's under their flags (hidden ones, and the hidden e-mail,
  /// login and summary, read "Privé"), a contact's are its own.
  std::unique_ptr<CPeerItemWire> buildItemInfo2(CInfosClient* me, CYVWorkSpace* base);

  std::uint32_t m_nRequesterUID = 0;
  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nElementID = 0;
  std::uint32_t m_nItemRef = 0;
  std::uint32_t m_hReplyWnd = 0;

 private:
  std::unique_ptr<CPeerItemWire> build(CInfosClient* me, CYVWorkSpace* base, bool second);
};

/// @brief CPeerTakeContactMessage: a request to take one of another user's categories as a contact (kinds 40 and 45),
/// and the cards that answer it.
#pragma once

#include <cstdint>
#include <memory>

#include "peerseek/CPeerMessage.h"

class CInfosClient;
class CPeerBodyReader;
class CPeerContactMessage;
class CPeerContactMessage2;
class CYVWorkSpace;

/// Body of 36 bytes: query identifier, requester, recipient (the
/// element's owner), element (the category's identifier at its owner), all
/// U8. The query identifier is 0 for a request of the user's own; the
/// evaluation of a query builds the cards of its answer from a request
/// made up with the asking query's identifier.
class CPeerTakeContactMessage : public CPeerMessage {
 public:
  /// A request to send: 40, or 45 for the card with the owner's profile
  /// texts.
  explicit CPeerTakeContactMessage(std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT);
  /// A request read from a received frame.
  CPeerTakeContactMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// The card (kind 41) of the local category named by the element, for
  /// the requester, or none when the base has no such category or it is
  /// private. The requester joins the category's users
  /// (CYVCenterOfInterest::m_lstUIDBack) once. Hidden fields read
  /// "anonymous" (the login without "bPseudo") and "private" (the e-mail
  /// without "bEmail", the summary without "bResume"); the words are the
  /// category profile's heaviest, each with the weight 1.
  std::unique_ptr<CPeerContactMessage> buildCard(CInfosClient* me, CYVWorkSpace* base);
  /// The same with the owner's ten profile texts (kind 44). Hidden fields
  /// read "privé": the login, the e-mail, the summary, and the texts under
  /// their flags (the first and last names under "bName", the company under
  /// "bCompany", the address, post code, city and country under "bAdress",
  /// the phone under "bPhone", the web site under "bWeb"); the community,
  /// the tenth, always shows.
  std::unique_ptr<CPeerContactMessage2> buildCard2(CInfosClient* me, CYVWorkSpace* base);

  std::uint32_t m_nQueryID = 0;
  std::uint32_t m_nRequesterUID = 0;
  std::uint32_t m_nRecipientUID = 0;
  std::uint32_t m_nElementID = 0;

 private:
  /// What both cards share; false when the request gets no card.
  bool fillCard(CInfosClient* me, CYVWorkSpace* base, CPeerContactMessage& card, bool second);
};

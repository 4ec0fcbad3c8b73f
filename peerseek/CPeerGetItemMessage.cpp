/// @brief CPeerGetItemMessage: a request for the current data of an item that came from another user (kinds 43 and 47),
/// and the answers to it.
#include "peerseek/CPeerGetItemMessage.h"

#include <algorithm>
#include <mutex>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublication.h"
#include "peerseek/CPeerReach.h"
#include "peerseek/PeerWords.h"
#include "platform/Text.h"
#include "pluginapi/CInfosClient.h"

// Carries a request for one item's current data and builds the answer from the local base. On the
// asking side write fills the body; on the answering side read takes it back, and buildItemInfo or
// buildItemInfo2 then looks the element up and fills a details record. Both share build, which
// differs between them in the answer's kind, the form of the publication and the added profile
// texts.
CPeerGetItemMessage::CPeerGetItemMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerGetItemMessage::CPeerGetItemMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerGetItemMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nRequesterUID);
  out.writeU8(m_nRecipientUID);
  out.writeU8(m_nElementID);
  out.writeRef(m_nItemRef);
  out.writeU8(m_hReplyWnd);
  return out.finish();
}

bool CPeerGetItemMessage::read(CPeerBodyReader& in) {
  return in.readU8(m_nRequesterUID) && in.readU8(m_nRecipientUID) && in.readU8(m_nElementID) &&
         in.readRef(m_nItemRef) && in.readU8(m_hReplyWnd);
}

std::unique_ptr<CPeerItemWire> CPeerGetItemMessage::buildItemInfo(CInfosClient* me, CYVWorkSpace* base) {
  return build(me, base, false);
}

std::unique_ptr<CPeerItemWire> CPeerGetItemMessage::buildItemInfo2(CInfosClient* me, CYVWorkSpace* base) {
  return build(me, base, true);
}

// Answers null without a user, a base or an item the requester may see. Otherwise it sets the
// fields common to all types first, and the switch then adds to them or replaces them.
std::unique_ptr<CPeerItemWire> CPeerGetItemMessage::build(CInfosClient* me, CYVWorkSpace* base, bool second) {
  if (me == nullptr || base == nullptr) return nullptr;
  auto answer = std::make_unique<CPeerItemWire>(second ? YVMSG_ITEM_INFO2 : YVMSG_ITEM_INFO);
  answer->m_nRecipient = m_nRequesterUID;
  CPeerItemMessage& details = *answer->record();
  const CPeerPublication shown(*me, second ? CPeerPublication::kSecondItem : CPeerPublication::kFirstForm);

  // The item is read whole under the base lock, which keeps it from being
  // destroyed meanwhile.
  std::lock_guard lock(base->m_hMutex);
  CYVItem* const item = base->FindItemByIdent(static_cast<int>(m_nElementID));
  // An item withheld from the requester (private for it, or only below
  // categories private for it) gets no answer, as an unknown one:
  // identifiers are small numbers, easily guessed.
  if (item == nullptr || !CPeerReach(base->m_pRoot, m_nRequesterUID).reaches(item)) return nullptr;
  details.m_nType = item->m_nType;
  details.m_nOwnerCIID = m_nElementID;
  // The reference and the reply window are handed back exactly as they came; nothing here looks
  // them up, as they have a meaning only for the requester.
  details.m_nItemRef = m_nItemRef;
  details.m_nSenderUID = me->m_nUID;
  details.m_hReplyWnd = m_hReplyWnd;
  details.m_strName = item->m_strName;
  switch (item->m_nType) {
    case YVITEM_DOCUMENT: {
      const auto* document = dynamic_cast<const CYVDocument*>(item);
      // When the object is not of the class its type number announces, the answer still goes out,
      // with the common fields and the words.
      if (document == nullptr) break;
      details.m_strURL = document->m_strURL;
      details.m_nDocType = document->m_nDocType;
      details.m_nLength = document->m_nLength;
      // Login "anna" with user id 12 gives "anna(12)".
      details.m_strFrom = yv::FormatC("%s(%d)", me->m_strLogin.c_str(), static_cast<int>(me->m_nUID));
      break;
    }
    case YVITEM_CATEGORY: {
      // Answered as its owner: the local user as a contact.
      details.m_nType = YVITEM_CONTACT;
      details.m_strEmail = shown.email();
      details.m_strPseudo = shown.pseudonym();
      details.m_strComment = shown.summary();
      details.m_nOwnerUID = me->m_nUID;
      if (second) {
        const auto texts = shown.profileTexts();
        std::copy_n(texts.begin(), CPeerItemMessage::INFO_TEXTS, details.m_strInfo.begin());
      }
      auto* category = dynamic_cast<CYVCenterOfInterest*>(item);
      if (category == nullptr) break;
      auto& users = category->m_lstUIDBack;
      const auto requester = static_cast<std::int32_t>(m_nRequesterUID);
      // Answering also changes the category: the requester is added to its users, once however
      // often it asks, and still under the base lock.
      if (std::find(users.begin(), users.end(), requester) == users.end()) users.push_back(requester);
      break;
    }
    case YVITEM_CONTACT: {
      const auto* contact = dynamic_cast<const CYVContact*>(item);
      if (contact == nullptr) break;
      // Replaces the name set above: a contact filed from a card as "anna:Jazz" is answered as
      // "Jazz".
      details.m_strName = contact->m_strLabel;
      details.m_strEmail = contact->m_strEmail;
      details.m_strPseudo = contact->m_strPseudo;
      details.m_strComment = contact->m_strResume;
      details.m_nOwnerUID = contact->m_nUID;
      if (second) std::copy_n(contact->m_strInfo.begin(), CPeerItemMessage::INFO_TEXTS, details.m_strInfo.begin());
      break;
    }
    // Other types, a query for one, are answered with the common fields and their words only.
    default:
      break;
  }
  // Still under the base lock, which is held until the return, since the words are taken from the
  // item's live profile.
  HeaviestWords(*base, item->m_pProfile, kPeerProfileWords, details.m_lstWords, details.m_arWeights);
  return answer;
}

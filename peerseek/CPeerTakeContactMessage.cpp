/// @brief CPeerTakeContactMessage: a request to take one of another user's categories as a contact (kinds 40 and 45),
/// and the cards that answer it.
#include "peerseek/CPeerTakeContactMessage.h"

#include <algorithm>
#include <mutex>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerPublication.h"
#include "peerseek/CPeerReach.h"
#include "peerseek/PeerWords.h"
#include "pluginapi/CInfosClient.h"

// Carries a contact request as four numbers and, on the owner's side, turns it into a card. Both
// builders rely on fillCard, which copies the owner's published texts, then, under the base's
// mutex, finds the category, checks that the requester may reach it, records the requester and
// adds the profile's words. A refusal at any step yields no card.
CPeerTakeContactMessage::CPeerTakeContactMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerTakeContactMessage::CPeerTakeContactMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerTakeContactMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nQueryID);
  out.writeU8(m_nRequesterUID);
  out.writeU8(m_nRecipientUID);
  out.writeU8(m_nElementID);
  return out.finish();
}

bool CPeerTakeContactMessage::read(CPeerBodyReader& in) {
  // The fields must be read in the order write puts them. The chain stops at the first one that
  // fails, so after false the message may be partly filled.
  return in.readU8(m_nQueryID) && in.readU8(m_nRequesterUID) && in.readU8(m_nRecipientUID) && in.readU8(m_nElementID);
}

std::unique_ptr<CPeerContactMessage> CPeerTakeContactMessage::buildCard(CInfosClient* me, CYVWorkSpace* base) {
  auto card = std::make_unique<CPeerContactMessage>(YVMSG_CONTACT_INFO);
  // On refusal the card may already hold the owner's texts, so it is dropped whole.
  if (!fillCard(me, base, *card, false)) return nullptr;
  return card;
}

std::unique_ptr<CPeerContactMessage2> CPeerTakeContactMessage::buildCard2(CInfosClient* me, CYVWorkSpace* base) {
  auto card = std::make_unique<CPeerContactMessage2>(YVMSG_CONTACT_INFO2);
  if (!fillCard(me, base, *card, true)) return nullptr;
  const CPeerPublication shown(*me, CPeerPublication::kSecondCard);
  card->m_strInfo = shown.profileTexts();
  return card;
}

bool CPeerTakeContactMessage::fillCard(CInfosClient* me, CYVWorkSpace* base, CPeerContactMessage& card, bool second) {
  if (me == nullptr || base == nullptr) return false;
  const CPeerPublication shown(*me, second ? CPeerPublication::kSecondCard : CPeerPublication::kFirstForm);
  card.m_nQueryID = m_nQueryID;
  card.m_nCategoryID = m_nElementID;
  card.m_nOwnerUID = me->m_nUID;
  card.m_nSenderUID = me->m_nUID;
  // The answer travels the other way: the request's requester becomes the card's recipient.
  card.m_nRecipient = m_nRequesterUID;
  card.m_strPseudo = shown.pseudonym();
  card.m_strEmail = shown.email();
  card.m_strResume = shown.summary();

  // Held until the return, because the category found, its user list and its profile are all used
  // after the search.
  std::lock_guard lock(base->m_hMutex);
  const auto& categories = base->m_arCategories;
  const auto found = std::find_if(categories.begin(), categories.end(), [this](const CYVCenterOfInterest* c) {
    return c->m_nIdent == static_cast<std::int32_t>(m_nElementID);
  });
  if (found == categories.end()) return false;
  CYVCenterOfInterest* const category = *found;
  // A category the requester may not be shown (private, or only below
  // private ones) gets no card, however its identifier was found.
  if (!CPeerReach(base->m_pRoot, m_nRequesterUID).reaches(category)) return false;
  const auto requester = static_cast<std::int32_t>(m_nRequesterUID);
  auto& users = category->m_lstUIDBack;
  // Comes after the reach check, so a refused requester is never listed. If user 7 asks twice, the
  // second search finds 7 and adds nothing.
  if (std::find(users.begin(), users.end(), requester) == users.end()) users.push_back(requester);
  card.m_strCategoryName = category->m_strName;
  HeaviestWords(*base, category->m_pProfile, kPeerProfileWords, card.m_lstWords, card.m_arWeights, true);
  return true;
}

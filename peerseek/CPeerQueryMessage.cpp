/// @brief CPeerQueryMessage: a query travelling from contact to contact with a force (kinds 20 and 23), its contact
/// choice and its evaluation against the local base.
#include "peerseek/CPeerQueryMessage.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVItem.h"
#include "core/CYVProfile.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerReach.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/PeerWords.h"
#include "pluginapi/CInfosClient.h"

namespace {

/// The text with every occurrence of from replaced by to.
std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, from.size(), from) == 0) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

/// A contact's similarity as the force is shared out: a contact without a
/// profile is not like the query at all. Its sentinel similarity would
/// otherwise take the whole force (and overflow the product).
std::int64_t shareSimilarity(CYVContact* contact, CYVProfile* profile) {
  const int similarity = contact->ComputeDistanceTo(profile, false);
  return similarity == CYVItem::NO_PROFILE_SIMILARITY || similarity < 0 ? 0 : similarity;
}

/// Keeps the first of each item, in order.
template <class T>
void unique(std::vector<T*>& items) {
  std::unordered_set<T*> seen;
  std::vector<T*> kept;
  kept.reserve(items.size());
  for (T* item : items) {
    if (seen.insert(item).second) kept.push_back(item);
  }
  items.swap(kept);
}

}  // namespace

CPeerQueryMessage::Answers::Answers() = default;
CPeerQueryMessage::Answers::~Answers() = default;
CPeerQueryMessage::Answers::Answers(Answers&&) noexcept = default;

CPeerQueryMessage::CPeerQueryMessage(std::int32_t kind, std::int32_t mode) : CPeerMessage(kind, mode) {}

CPeerQueryMessage::CPeerQueryMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

unsigned CPeerQueryMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  // The query text travels with its blanks as "__", which the other
  // fields do not hold.
  m_strText = replaced(m_strText, " ", "__");
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nQueryID);
  out.writeU8(m_nAskerUID);
  out.writeWord(m_strAskerName);
  out.writeU8(m_nStartItem);
  out.writeN4(m_nForce);
  out.writeN4(m_nMinScore);
  out.writeN4(m_bContacts);
  out.writeN4(m_bDocuments);
  out.writeN4(m_bQueries);
  writeWordList(out, m_lstWords, m_arWeights, kMaxWords);
  out.writeText(m_strText);
  out.writeN4(m_nDocTypes);
  const std::size_t visited = std::min(m_arVisited.size(), static_cast<std::size_t>(CPeerBodyWriter::kMaxN4));
  out.writeN4(static_cast<std::int32_t>(visited));
  for (std::size_t i = 0; i < visited; ++i) out.writeU8(m_arVisited[i]);
  return out.finish();
}

bool CPeerQueryMessage::read(CPeerBodyReader& in) {
  if (!(in.readU8(m_nQueryID) && in.readU8(m_nAskerUID) && in.readWord(m_strAskerName) && in.readU8(m_nStartItem) &&
        in.readN4(m_nForce) && in.readN4(m_nMinScore) && in.readN4(m_bContacts) && in.readN4(m_bDocuments) &&
        in.readN4(m_bQueries) && readWordList(in, m_lstWords, m_arWeights, kMaxWords, PeerWordField::kWord) &&
        in.readText(m_strText) && in.readN4(m_nDocTypes))) {
    return false;
  }
  std::int32_t count = 0;
  if (!in.readN4(count)) return false;
  m_arVisited.clear();
  // Each id is read before it is kept: the count sizes nothing.
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t uid = 0;
    if (!in.readU8(uid)) return false;
    m_arVisited.push_back(uid);
  }
  return true;
}

std::string CPeerQueryMessage::keywords() const {
  return replaced(m_strText, "__", " ");
}

// ---------------------------------------------------------------- the contact choice

void CPeerQueryMessage::chooseContacts(CYVWorkSpace* base, CInfosClient* me,
                                       std::vector<std::unique_ptr<CPeerQueryMessage>>& copies) {
  choose(base, me, YVMSG_QUERY, copies);
}

void CPeerQueryMessage::chooseContacts2(CYVWorkSpace* base, CInfosClient* me,
                                        std::vector<std::unique_ptr<CPeerQueryMessage>>& copies) {
  choose(base, me, YVMSG_QUERY2, copies);
}

std::unique_ptr<CPeerQueryMessage> CPeerQueryMessage::copyFor(std::int32_t kind, const CYVContact& contact,
                                                              std::int32_t force) const {
  auto copy = std::make_unique<CPeerQueryMessage>(kind, m_nMode);
  copy->m_nRecipient = contact.m_nUID;
  copy->m_strRecipientName = contact.m_strName;
  copy->m_nStartItem = contact.m_nCIID;
  copy->m_nForce = force;
  copy->m_nQueryID = m_nQueryID;
  copy->m_nAskerUID = m_nAskerUID;
  copy->m_strAskerName = m_strAskerName;
  copy->m_nMinScore = m_nMinScore;
  copy->m_bContacts = m_bContacts;
  copy->m_bDocuments = m_bDocuments;
  copy->m_bQueries = m_bQueries;
  copy->m_lstWords = m_lstWords;
  copy->m_arWeights = m_arWeights;
  copy->m_strText = m_strText;
  copy->m_nDocTypes = m_nDocTypes;
  copy->m_arVisited = m_arVisited;
  return copy;
}

void CPeerQueryMessage::choose(CYVWorkSpace* base, CInfosClient* me, std::int32_t kind,
                               std::vector<std::unique_ptr<CPeerQueryMessage>>& copies) {
  copies.clear();
  if (base == nullptr) return;
  CYVProfile profile;
  base->ProjectProfile(m_lstWords, m_arWeights, profile);

  std::lock_guard lock(base->m_hMutex);
  constexpr std::size_t kAhead = 8;
  const std::vector<CYVContact*>& contacts = base->m_arContacts;
  std::vector<std::int64_t> similarities;
  similarities.reserve(contacts.size());
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    // A large base's contacts and profiles are scattered over the heap and
    // do not stay in the cache, and the two profile locks taken per contact
    // keep the processor from loading the next ones on its own: they are
    // asked for a few contacts ahead, the contact first, then its profile.
    if (i + 2 * kAhead < contacts.size()) __builtin_prefetch(&contacts[i + 2 * kAhead]->m_pProfile);
    if (i + kAhead < contacts.size()) {
      const char* next = reinterpret_cast<const char*>(contacts[i + kAhead]->m_pProfile);
      if (next != nullptr) {
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
      }
    }
    similarities.push_back(shareSimilarity(contacts[i], &profile));
    sum += similarities.back();
  }
  if (m_nForce <= 0) return;
  m_arVisited.push_back(me != nullptr ? me->m_nUID : 0);

  const std::int64_t force = m_nForce;
  const auto limit = static_cast<std::size_t>(std::max(base->m_nNbCtcByQry, 0));
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    // Whole-number division, in 64 bits: a similarity of a few hundred
    // times a force of 100 stays far from the limits either way.
    const std::int64_t share =
        sum != 0 ? similarities[i] * force / sum : force / static_cast<std::int64_t>(contacts.size());
    // Most contacts of a large base get no share: they are passed over
    // without reading them again.
    if (share == 0) continue;
    CYVContact* const contact = contacts[i];
    if (std::find(m_arVisited.begin(), m_arVisited.end(), contact->m_nUID) != m_arVisited.end()) continue;
    auto copy = copyFor(kind, *contact, static_cast<std::int32_t>(share - 1));
    // After every copy of a smaller force, before those of an equal or
    // greater one.
    const auto at = std::find_if(copies.begin(), copies.end(),
                                 [&](const std::unique_ptr<CPeerQueryMessage>& c) { return c->m_nForce >= copy->m_nForce; });
    copies.insert(at, std::move(copy));
    if (copies.size() > limit) copies.erase(copies.begin());
  }
}

// ---------------------------------------------------------------- the evaluation

CPeerQueryMessage::Answers CPeerQueryMessage::evaluate(CYVWorkSpace* base, CInfosClient* me, bool queries) {
  return evaluateAs(base, me, queries, false);
}

CPeerQueryMessage::Answers CPeerQueryMessage::evaluate2(CYVWorkSpace* base, CInfosClient* me, bool queries) {
  return evaluateAs(base, me, queries, true);
}

CPeerQueryMessage::Answers CPeerQueryMessage::evaluateAs(CYVWorkSpace* base, CInfosClient* me, bool queries,
                                                         bool second) {
  Answers answers;
  if (base == nullptr || me == nullptr) return answers;
  {
    std::lock_guard lock(base->m_hMutex);
    if (base->m_arItems.empty()) return answers;
  }
  CYVProfile profile;
  base->ProjectProfile(m_lstWords, m_arWeights, profile);
  const bool hasWords = !profile.Entries().empty();
  // The words of a text of several words are matched as such: the blanks
  // travel as "__", which no word of a base holds. Copies passed on keep
  // the text as it came.
  const std::string words = keywords();
  const std::uint32_t asker = m_nAskerUID;
  const auto askerId = static_cast<std::int32_t>(asker);

  std::vector<CYVDocument*> documents;
  std::vector<CYVContact*> contacts;
  std::lock_guard lock(base->m_hMutex);
  CYVItem* start = base->FindItemByIdent(static_cast<int>(m_nStartItem));
  if (start == nullptr) start = base->m_pRoot;
  if (start == nullptr) return answers;
  if (m_bDocuments != 0) {
    start->QueryDocuments(words, hasWords ? m_nMinScore : 0, &profile, &documents, m_nDocTypes, 8);
  }
  if (m_bContacts != 0) start->QueryContacts(words, m_nMinScore, &profile, &contacts);
  // The walk finds an item once per path to it: one with two parents
  // would be answered twice.
  unique(documents);
  unique(contacts);
  // The walk also enters every category below the start, private ones
  // included, and the start is whatever identifier the asker named: only
  // what it reaches through what is not private for the asker is answered,
  // from a start the asker may be shown at all (a private one, or one that
  // lies only below private ones, answers nothing).
  CPeerReach shown(base->m_pRoot, asker);
  CPeerReach reach(start, asker);
  const bool startShown = shown.reaches(start);
  std::erase_if(documents, [&](CYVDocument* d) { return !startShown || !reach.reaches(d); });
  std::erase_if(contacts, [&](CYVContact* c) { return !startShown || !reach.reaches(c); });

  // The passes of the filter, each from the end of the list.
  auto drop = [&documents](auto&& rule) {
    for (std::size_t i = documents.size(); i-- > 0;) {
      if (rule(documents[i])) documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(i));
    }
  };
  drop([](CYVDocument* d) { return d->m_nSharing == YVSHARE_PRIVATE; });
  drop([askerId](CYVDocument* d) {
    return d->m_nSharing == YVSHARE_LISTED &&
           std::find(d->m_lstShared.begin(), d->m_lstShared.end(), askerId) == d->m_lstShared.end();
  });
  if (!queries) {
    drop([](CYVDocument* d) {
      CYVItem* parent = d->GetParent(0);
      return parent != nullptr && parent->m_nType == YVITEM_QUERY;
    });
  }
  // A document already sent to the asker is not sent again. The asker is
  // noted among its receivers only once an answer has gone (the core does
  // it): a failed send must not keep it from the asker for good.
  drop([askerId](CYVDocument* d) {
    return std::find(d->m_lstSentTo.begin(), d->m_lstSentTo.end(), askerId) != d->m_lstSentTo.end();
  });

  const std::string senderName = me->m_bPseudo != 0 ? me->m_strLogin : std::string("Anonymous");
  for (CYVDocument* document : documents) {
    answers.pins.emplace_back(base, document);
    auto answer = std::make_unique<CPeerQueryAnswerMessage>();
    answer->m_nRecipient = asker;
    answer->m_nSenderUID = me->m_nUID;
    answer->m_nQueryID = m_nQueryID;
    answer->m_strSenderName = senderName;
    answer->describe(*base, document);
    answers.documents.push_back(std::move(answer));
  }

  for (CYVContact* contact : contacts) {
    std::unique_ptr<CPeerContactMessage> card;
    if (second) {
      auto full = std::make_unique<CPeerContactMessage2>(YVMSG_CONTACT_INFO2);
      std::copy(contact->m_strInfo.begin(), contact->m_strInfo.end(), full->m_strInfo.begin());
      card = std::move(full);
    } else {
      card = std::make_unique<CPeerContactMessage>(YVMSG_CONTACT_INFO);
    }
    card->m_nRecipient = asker;
    card->m_nSenderUID = me->m_nUID;
    card->m_nQueryID = m_nQueryID;
    card->m_nCategoryID = contact->m_nCIID;
    card->m_nOwnerUID = contact->m_nUID;
    card->m_strCategoryName = contact->m_strLabel;
    card->m_strPseudo = contact->m_strPseudo;
    card->m_strEmail = contact->m_strEmail;
    card->m_strResume = contact->m_strResume;
    HeaviestWords(*base, contact->m_pProfile, kPeerProfileWords, card->m_lstWords, card->m_arWeights);
    answers.contacts.push_back(std::move(card));
  }

  // The cards of the answered documents' categories, as if the asker had
  // asked to take each: only when the asker wants contacts, since building
  // a card notes the asker among the category's users; and only of the
  // categories the asker may be shown.
  if (m_bContacts == 0) return answers;
  for (CYVDocument* document : documents) {
    for (CYVItem* parent : document->m_lstParents) {
      const auto known = std::find_if(answers.contacts.begin(), answers.contacts.end(), [parent](const auto& card) {
        return card->m_nCategoryID == static_cast<std::uint32_t>(parent->m_nIdent);
      });
      if (known != answers.contacts.end() || !shown.reaches(parent)) continue;
      CPeerTakeContactMessage request(second ? YVMSG_TAKE_CONTACT2 : YVMSG_TAKE_CONTACT);
      request.m_nQueryID = m_nQueryID;
      request.m_nRequesterUID = asker;
      request.m_nRecipientUID = me->m_nUID;
      request.m_nElementID = static_cast<std::uint32_t>(parent->m_nIdent);
      std::unique_ptr<CPeerContactMessage> card;
      if (second) {
        card = request.buildCard2(me, base);
      } else {
        card = request.buildCard(me, base);
      }
      if (card != nullptr) answers.contacts.push_back(std::move(card));
    }
  }
  return answers;
}

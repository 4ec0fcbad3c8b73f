/// @brief CPeerSearchCore: the handlers of the peer messages received, by kind.
#include <memory>
#include <mutex>
#include <string>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVItem.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "peerseek/CPeerReach.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/CYVComponent.h"
#include "peerseek/PeerExchangeBodies.h"
#include "peerseek/PeerPersonBodies.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "pluginapi/CInfosClient.h"

namespace {

/// The record a received message was read into, by its kind.
template <class Record>
std::unique_ptr<Record> as(std::unique_ptr<CPeerMessage> message) {
  return std::unique_ptr<Record>(static_cast<Record*>(message.release()));
}

/// The body names its sender, which the program shows and the core
/// answers to; the route names the sender too, and a body that names
/// another user is not believed.
bool sentBy(std::uint32_t bodySender, std::int32_t sender) {
  return bodySender == static_cast<std::uint32_t>(sender);
}

}  // namespace

void CPeerSearchCore::handleText(std::int32_t sender, const xnf::base::String& text) {
  // Read without the base: a query answer makes its document in it only
  // once its handler has taken it.
  std::unique_ptr<CPeerMessage> record = readReceived(sender, text);
  if (record != nullptr) dispatch(sender, std::move(record));
}

bool CPeerSearchCore::acceptsText(CYVComponent*, const xnf::base::User& sender, const xnf::base::String& text) {
  bool ofCommunity = false;
  std::int32_t uid = 0;
  // What the handler would drop unread is dropped before it costs an
  // event of "callback".
  return CYVComponent::userIdOf(sender, community(), uid, ofCommunity) && ofCommunity &&
         readReceived(uid, text) != nullptr;
}

void CPeerSearchCore::dispatch(std::int32_t sender, std::unique_ptr<CPeerMessage> record) {
  switch (record->m_nKind) {
    case YVMSG_QUERY:
      onQuery(sender, static_cast<CPeerQueryMessage&>(*record));
      break;
    case YVMSG_QUERY_ANSWER:
      onQueryAnswer(sender, static_cast<CPeerQueryAnswerMessage&>(*record));
      break;
    case YVMSG_QUERY2:
      onQuery2(sender, static_cast<CPeerQueryMessage&>(*record));
      break;
    case YVMSG_PUSH_CI:
      onPushCI(sender, as<CPeerPushWire>(std::move(record)));
      break;
    case YVMSG_TAKE_CONTACT:
      onTakeContact(sender, static_cast<CPeerTakeContactMessage&>(*record));
      break;
    case YVMSG_CONTACT_INFO:
      onContactInfo(sender, static_cast<CPeerContactMessage&>(*record));
      break;
    case YVMSG_ITEM_INFO:
      onItemInfo(sender, static_cast<CPeerItemWire&>(*record));
      break;
    case YVMSG_GET_ITEM:
      onGetItem(sender, static_cast<CPeerGetItemMessage&>(*record));
      break;
    case YVMSG_CONTACT_INFO2:
      onContactInfo2(sender, static_cast<CPeerContactMessage2&>(*record));
      break;
    case YVMSG_TAKE_CONTACT2:
      onTakeContact2(sender, static_cast<CPeerTakeContactMessage&>(*record));
      break;
    case YVMSG_ITEM_INFO2:
      onItemInfo2(sender, static_cast<CPeerItemWire&>(*record));
      break;
    case YVMSG_GET_ITEM2:
      onGetItem2(sender, static_cast<CPeerGetItemMessage&>(*record));
      break;
    case YVMSG_GET_PUBLIC_CI:
      onGetPublicCI(sender, static_cast<CPeerGetPublicMessage&>(*record));
      break;
    case YVMSG_PUBLIC_CI:
      onPublicCI(sender, static_cast<CPeerPublicMessage&>(*record));
      break;
    case YVMSG_GET_PUBLIC_CI2:
      onGetPublicCI2(sender, static_cast<CPeerGetPublicMessage2&>(*record));
      break;
    case YVMSG_PUBLIC_CI2:
      onPublicCI2(sender, static_cast<CPeerPublicWire2&>(*record));
      break;
    case YVMSG_CHAT:
      onChat(sender, as<CPeerChatWire>(std::move(record)));
      break;
    case YVMSG_ONLINE:
      onOnline(sender, as<CPeerOnlineWire>(std::move(record)));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- records for the program

void CPeerSearchCore::onPushCI(std::int32_t sender, std::unique_ptr<CPeerPushWire> push) {
  const CPeerPushMessage& record = *push->record();
  if (!sentBy(record.m_nSenderUID, sender)) return;
  // Without a main window the record would be posted to nobody: it is
  // freed here instead.
  const HWND main = m_pWorkSpace != nullptr ? m_pWorkSpace->m_hWnd.load() : 0;
  if (main == 0) return;
  if (record.m_nUncutCount != 0) {
    logCut(kPushCutReceivedText, kPushCutReceivedFallback,
           yv::FormatC("%s(%d)", record.m_strSenderName.c_str(), static_cast<int>(sender)), record.m_lstNames.size(),
           record.m_nUncutCount);
  }
  // The program's from the post on, whatever becomes of it.
  yv::PostMessage(main, WM_YV_ITEMS_PUSHED, reinterpret_cast<WPARAM>(push->release().release()), 0);
}

void CPeerSearchCore::onChat(std::int32_t sender, std::unique_ptr<CPeerChatWire> chat) {
  if (!sentBy(chat->record()->m_nSenderUID, sender)) return;
  const HWND main = m_pWorkSpace != nullptr ? m_pWorkSpace->m_hWnd.load() : 0;
  if (main == 0) return;
  yv::SendMessage(main, WM_YV_CHAT_RECEIVED, reinterpret_cast<WPARAM>(chat->release().release()), 0);
}

void CPeerSearchCore::onOnline(std::int32_t sender, std::unique_ptr<CPeerOnlineWire> online) {
  CPeerOnlineMessage& record = *online->record();
  if (!sentBy(record.m_nSenderUID, sender)) return;
  if (record.m_nAddresseeUID == localUID()) {
    // An answer to this node's announcement.
    notifyReplyWindow(record.m_hReplyWnd, WM_YV_ONLINE_USER, &record);
    return;
  }
  // Answered to the user the route names, never to a user a body names:
  // an announcement of a forged sender would make every node of the
  // community answer that one user.
  record.m_nAddresseeUID = static_cast<std::uint32_t>(sender);
  record.m_nSenderUID = localUID();
  record.m_strName = m_pMe != nullptr ? m_pMe->m_strLogin : std::string();
  online->m_nMode = YVMODE_REQUEST;
  online->m_nRecipient = static_cast<std::uint32_t>(sender);
  sendRecord(*online);
}

void CPeerSearchCore::onItemInfo(std::int32_t sender, CPeerItemWire& details) {
  deliverItemInfo(sender, details, WM_YV_ITEM_DETAILS);
}

void CPeerSearchCore::onItemInfo2(std::int32_t sender, CPeerItemWire& details) {
  deliverItemInfo(sender, details, WM_YV_ITEM_DETAILS_EX);
}

void CPeerSearchCore::deliverItemInfo(std::int32_t sender, CPeerItemWire& details, UINT msg) {
  const CPeerItemMessage& record = *details.record();
  if (!sentBy(record.m_nSenderUID, sender)) return;
  // Only the answer to a request of this node, once: the program receives
  // no reference it did not give.
  if (!m_requests.takeItemAnswer(record.m_nItemRef, record.m_hReplyWnd, static_cast<std::uint32_t>(sender))) return;
  notifyReplyWindow(record.m_hReplyWnd, msg, &record);
}

void CPeerSearchCore::onPublicCI(std::int32_t sender, CPeerPublicMessage& answer) {
  if (!sentBy(answer.m_nSenderUID, sender)) return;
  notifyReplyWindow(answer.m_hReplyWnd, WM_YV_PUBLIC_CATEGORIES, &answer);
}

void CPeerSearchCore::onPublicCI2(std::int32_t sender, CPeerPublicWire2& answer) {
  const CPeerPublicMessage2& record = *answer.record();
  if (!sentBy(record.m_nSenderUID, sender)) return;
  if (!notifyReplyWindow(record.m_hReplyWnd, WM_YV_CATEGORY_DETAILS, &record)) return;
  if (record.m_nUncutCount != 0) {
    logCut(kSonsCutReceivedText, kSonsCutReceivedFallback, yv::FormatC("[%d]", static_cast<int>(sender)),
           record.m_lstSonNames.size(), record.m_nUncutCount);
  }
}

// ---------------------------------------------------------------- contacts

void CPeerSearchCore::onTakeContact(std::int32_t sender, CPeerTakeContactMessage& request) {
  answerTakeContact(sender, request, false);
}

void CPeerSearchCore::onTakeContact2(std::int32_t sender, CPeerTakeContactMessage& request) {
  answerTakeContact(sender, request, true);
}

void CPeerSearchCore::answerTakeContact(std::int32_t sender, CPeerTakeContactMessage& request, bool second) {
  // The category's users record who asked: the user the route names, not
  // the one the body names.
  request.m_nRequesterUID = static_cast<std::uint32_t>(sender);
  std::unique_ptr<CPeerContactMessage> card;
  if (second) {
    card = request.buildCard2(m_pMe, m_pWorkSpace);
  } else {
    card = request.buildCard(m_pMe, m_pWorkSpace);
  }
  if (card == nullptr) return;
  card->m_nMode = YVMODE_DEFAULT;
  card->m_nRecipient = static_cast<std::uint32_t>(sender);
  sendRecord(*card);
  log(yv::FormatC("[%d] a pris l'element (%s) comme contact", sender, card->m_strCategoryName.c_str()));
}

void CPeerSearchCore::onContactInfo(std::int32_t sender, CPeerContactMessage& card) {
  fileCard(sender, card);
}

void CPeerSearchCore::onContactInfo2(std::int32_t sender, CPeerContactMessage& card) {
  fileCard(sender, card);
}

void CPeerSearchCore::fileCard(std::int32_t sender, CPeerContactMessage& card) {
  // The card's sender must be the user the route names. Its owner becomes
  // the contact's user: outside a query that is the sender itself, as
  // every card answering a take-contact request says; a query's answer
  // also describes the answering node's own contacts, owned by others.
  if (!sentBy(card.m_nSenderUID, sender)) return;
  if (card.m_nQueryID == 0 && !sentBy(card.m_nOwnerUID, sender)) return;
  // A card that answers no query is taken only as the answer to this
  // node's own request: otherwise anyone could file contacts in the base.
  if (card.m_nQueryID == 0 && !m_requests.takeContactCard(card.m_nOwnerUID, card.m_nCategoryID)) return;
  // A card for a query is filed under it only while it is one of this
  // node's that runs.
  if (card.m_nQueryID != 0 && !takesAnswersFor(card.m_nQueryID, sender, "card")) return;
  CYVContact* const contact = card.createContact(m_pWorkSpace);
  if (contact == nullptr) {
    log("R\xE9"
        "cup\xE9ration d'un contact d\xE9j\xE0 connu...");
    return;
  }
  std::string parentName;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    if (const CYVItem* parent = contact->GetParent(0)) parentName = parent->m_strName;
  }
  log(yv::FormatC("Le nouveau contact [%s(%i):%s] a \xE9t\xE9 ajout\xE9 \xE0 [%s]", contact->m_strPseudo.c_str(),
                  static_cast<int>(contact->m_nUID), contact->m_strLabel.c_str(), parentName.c_str()));
}

// ---------------------------------------------------------------- item details

void CPeerSearchCore::onGetItem(std::int32_t sender, CPeerGetItemMessage& request) {
  answerGetItem(sender, request, false);
}

void CPeerSearchCore::onGetItem2(std::int32_t sender, CPeerGetItemMessage& request) {
  answerGetItem(sender, request, true);
}

void CPeerSearchCore::answerGetItem(std::int32_t sender, CPeerGetItemMessage& request, bool second) {
  // Answered for the user the route names: who may see the item, and who
  // joins a category's users.
  request.m_nRequesterUID = static_cast<std::uint32_t>(sender);
  std::unique_ptr<CPeerItemWire> answer =
      second ? request.buildItemInfo2(m_pMe, m_pWorkSpace) : request.buildItemInfo(m_pMe, m_pWorkSpace);
  if (answer == nullptr) return;
  std::string name;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    if (const CYVItem* item = m_pWorkSpace->FindItemByIdent(static_cast<int>(request.m_nElementID))) {
      name = item->m_strName;
    }
  }
  answer->m_nMode = YVMODE_DEFAULT;
  answer->m_nRecipient = static_cast<std::uint32_t>(sender);
  sendRecord(*answer);
  log(yv::FormatC("Sent Info about (%s) to Contact (%d)", name.c_str(), static_cast<int>(request.m_nRequesterUID)));
}

// ---------------------------------------------------------------- public categories

void CPeerSearchCore::onGetPublicCI(std::int32_t sender, CPeerGetPublicMessage& request) {
  request.m_nRequesterUID = static_cast<std::uint32_t>(sender);
  CPeerPublicMessage answer(YVMSG_PUBLIC_CI, YVMODE_DEFAULT);
  request.buildPublicList(m_pMe, answer, m_pWorkSpace);
  answer.m_nRecipient = static_cast<std::uint32_t>(sender);
  sendRecord(answer);
}

void CPeerSearchCore::onGetPublicCI2(std::int32_t sender, CPeerGetPublicMessage2& request) {
  // A request from the asking user itself names it as the requester;
  // only one that another node passed on names someone else.
  if (request.m_nPassingUID == 0) request.m_nRequesterUID = static_cast<std::uint32_t>(sender);
  if (m_pWorkSpace == nullptr) return;

  CPeerGetPublicMessage2 passed(YVMSG_GET_PUBLIC_CI2, YVMODE_DEFAULT);
  bool passOn = false;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    CYVItem* const item = m_pWorkSpace->FindItemByIdent(static_cast<int>(request.m_nCategoryID));
    // Neither answered nor passed on for an item the requester may not be
    // shown.
    if (item == nullptr || !CPeerReach(m_pWorkSpace->m_pRoot, request.m_nRequesterUID).reaches(item)) return;
    const auto* contact = item->m_nType == YVITEM_CONTACT ? dynamic_cast<const CYVContact*>(item) : nullptr;
    // An on-line contact stands for its owner's category, which the owner
    // answers for. A request is passed on once only, and never back to
    // the user who asked: contacts of each other's categories would
    // otherwise pass one request between two nodes for ever.
    if (contact != nullptr && contact->m_bOnline != 0 && request.m_nPassingUID == 0 &&
        contact->m_nUID != request.m_nRequesterUID) {
      passOn = true;
      passed.m_nRecipientUID = contact->m_nUID;
      passed.m_nRequesterUID = request.m_nRequesterUID;
      passed.m_nCategoryID = contact->m_nCIID;
      passed.m_nTypeMask = request.m_nTypeMask;
      passed.m_nPassingUID = request.m_nRecipientUID;
      passed.m_nPassingItemID = request.m_nCategoryID;
      passed.m_hReplyWnd = request.m_hReplyWnd;
      passed.m_nRecipient = contact->m_nUID;
    }
  }
  if (passOn) {
    sendRecord(passed);
    return;
  }
  CPeerPublicWire2 answer(YVMSG_PUBLIC_CI2, YVMODE_DEFAULT);
  if (!request.buildSons(m_pMe, *answer.record(), m_pWorkSpace)) return;
  answer.m_nRecipient = request.m_nRequesterUID;
  // Written before the line: the writing cuts what one message cannot hold.
  if (!sendRecord(answer)) return;
  const CPeerPublicMessage2& sent = *answer.record();
  if (sent.m_nUncutCount != 0) {
    logCut(kSonsCutSentText, kSonsCutSentFallback, yv::FormatC("[%d]", static_cast<int>(request.m_nRequesterUID)),
           sent.m_lstSonNames.size(), sent.m_nUncutCount);
  }
}

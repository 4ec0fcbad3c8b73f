/// @brief CPeerSearchCore: the queries: their launch, their receipt, evaluation and passing on, and their answers.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/CYVDocument.h"
#include "core/CYVNoticeQueue.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerContactMessage.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/PeerWords.h"
#include "net/base/Log.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "pluginapi/CInfosClient.h"

namespace {

constexpr const char* kNoContact = "Pas de contact pertinent pour forwarder la requ\xEAte";

}  // namespace

void CPeerSearchCore::launchQuery(CYVQuery* query, CInfosClient* record, std::uint8_t documents,
                                  std::uint8_t contacts, std::uint8_t queries) {
  if (m_pWorkSpace == nullptr || query == nullptr || record == nullptr) return;
  CPeerQueryMessage launched(YVMSG_QUERY, YVMODE_DEFAULT);
  std::string name;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    // The query was handed over before the launch was posted; one the user
    // deleted meanwhile is no longer looked at.
    if (!m_pWorkSpace->IsKnownItem(query)) return;
    launched.m_nQueryID = static_cast<std::uint32_t>(query->m_nIdent);
    launched.m_nForce = m_pWorkSpace->m_nEnergyQry;
    launched.m_nAskerUID = record->m_nUID;
    launched.m_strAskerName = record->m_strLogin;
    launched.m_bContacts = contacts != 0 ? 1 : 0;
    launched.m_bDocuments = documents != 0 ? 1 : 0;
    launched.m_bQueries = queries != 0 ? 1 : 0;
    launched.m_nDocTypes = (query->m_bHTM ? YVDOC_HTML : 0) + (query->m_bDOC ? YVDOC_WORD : 0) +
                           (query->m_bPDF ? YVDOC_PDF : 0);
    CYVItem* const parent = query->GetParent(0);
    if (parent == nullptr) return;
    // The query's own words, else those of the category it lies in.
    CYVProfile* words = query->m_pProfile;
    if (words == nullptr || words->Entries().empty()) words = parent->m_pProfile;
    HeaviestWords(*m_pWorkSpace, words, CPeerQueryMessage::kMaxWords, launched.m_lstWords, launched.m_arWeights);
    launched.m_nMinScore = query->m_nMinCommon;
    launched.m_strText = query->m_strEquation;
    name = query->m_strName;
  }

  std::vector<std::unique_ptr<CPeerQueryMessage>> copies;
  launched.chooseContacts(m_pWorkSpace, record, copies);
  if (copies.empty()) log(kNoContact);
  bool sent = false;
  for (const std::unique_ptr<CPeerQueryMessage>& copy : copies) {
    const int uid = static_cast<int>(copy->m_nRecipient);
    if (sendRecord(*copy)) {
      // Out on the network: its answers may come back.
      m_requests.noteQuery(launched.m_nQueryID);
      sent = true;
      log(yv::FormatC("Requete [%s] transmise \xE0 %s(%d) avec une force de (%d)", name.c_str(),
                      copy->m_strRecipientName.c_str(), uid, static_cast<int>(copy->m_nForce)));
    } else {
      log(yv::FormatC("Requ\xEAte [%s] non envoy\xE9" "e \xE0 %s(%d) qui est offline...", name.c_str(),
                      copy->m_strRecipientName.c_str(), uid));
    }
  }
  // Launched here and sent nowhere: no answer can come for it.
  if (!sent) m_requests.noteUnsentLaunch(launched.m_nQueryID);
}

void CPeerSearchCore::onQuery(std::int32_t sender, CPeerQueryMessage& query) {
  answerQuery(sender, query, false);
}

void CPeerSearchCore::onQuery2(std::int32_t sender, CPeerQueryMessage& query) {
  answerQuery(sender, query, true);
}

void CPeerSearchCore::answerQuery(std::int32_t, CPeerQueryMessage& query, bool second) {
  if (m_pWorkSpace == nullptr) return;
  // A copy's force is its sender's share less one, so a query tree holds
  // at most as many copies as the launch force; a force above the largest
  // launch comes only from a forged copy.
  query.m_nForce = std::min(query.m_nForce, CPeerQueryMessage::kMaxForce);
  const std::string& asker = query.m_strAskerName;
  const auto askerUID = query.m_nAskerUID;
  log(yv::FormatC("Nouvelle requ\xEAte de [%s(%u)]", asker.c_str(), askerUID));

  CPeerQueryMessage::Answers answers =
      second ? query.evaluate2(m_pWorkSpace, m_pMe, query.m_bQueries != 0)
             : query.evaluate(m_pWorkSpace, m_pMe, query.m_bQueries != 0);
  if (query.m_bDocuments != 0 && !answers.documents.empty()) {
    log(yv::FormatC("Envoi de %d documents \xE0 [%s(%d)]", static_cast<int>(answers.documents.size()), asker.c_str(),
                    static_cast<int>(askerUID)));
    const auto askerId = static_cast<std::int32_t>(askerUID);
    for (const std::unique_ptr<CPeerQueryAnswerMessage>& answer : answers.documents) {
      answer->m_nMode = YVMODE_DEFAULT;
      if (!sendRecord(*answer) || answer->m_pDocument == nullptr) continue;
      // Noted as sent only once it went: the base keeps the list, and a
      // user noted there never gets the document again.
      std::lock_guard lock(m_pWorkSpace->m_hMutex);
      std::vector<std::int32_t>& sentTo = answer->m_pDocument->m_lstSentTo;
      if (std::find(sentTo.begin(), sentTo.end(), askerId) == sentTo.end()) sentTo.push_back(askerId);
    }
  }
  if (query.m_bContacts != 0) {
    for (const std::unique_ptr<CPeerContactMessage>& card : answers.contacts) {
      card->m_nMode = YVMODE_DEFAULT;
      sendRecord(*card);
    }
  }

  std::vector<std::unique_ptr<CPeerQueryMessage>> copies;
  if (second) {
    query.chooseContacts2(m_pWorkSpace, m_pMe, copies);
  } else {
    query.chooseContacts(m_pWorkSpace, m_pMe, copies);
  }
  if (copies.empty()) log(kNoContact);
  // A query made by an entry point (mode 1) is answered, never passed on.
  if (query.m_nMode == YVMODE_REQUEST) return;
  for (const std::unique_ptr<CPeerQueryMessage>& copy : copies) {
    sendRecord(*copy);
    log(yv::FormatC("Requete de [%s] transmise \xE0 %s(%d) avec une force de (%d)", asker.c_str(),
                    copy->m_strRecipientName.c_str(), static_cast<int>(copy->m_nRecipient),
                    static_cast<int>(copy->m_nForce)));
  }
}

bool CPeerSearchCore::takesAnswersFor(std::uint32_t queryID, std::int32_t sender, const char* what) {
  bool running = false;
  {
    std::lock_guard lock(m_pWorkSpace->m_hMutex);
    for (const CYVQuery* query : m_pWorkSpace->m_arQueries) {
      if (query->m_nIdent == static_cast<std::int32_t>(queryID)) {
        running = query->m_nStatus == YVQUERY_RUNNING;
        break;
      }
    }
  }
  if (running && m_requests.vouchesFor(queryID)) return true;
  // Anyone can name a query's small identifier: what answers no query of
  // this node's that runs is filed nowhere.
  std::uint32_t events = 0;
  if (m_droppedAnswers.count(events)) {
    xnf::base::Log::trace("CPeerSearchCore", "takesAnswersFor",
                          xnf::base::String(yv::FormatC("Filed none of %u answers, the last %s from %d for query %u: no query this "
                                             "node sent runs under it",
                                             static_cast<unsigned>(events), what, static_cast<int>(sender),
                                             static_cast<unsigned>(queryID))
                                     .c_str()));
  }
  return false;
}

void CPeerSearchCore::onQueryAnswer(std::int32_t sender, CPeerQueryAnswerMessage& answer) {
  // The answer names its sender, which becomes the document's origin: a
  // body that names another user than its route is not believed.
  if (answer.m_nSenderUID != static_cast<std::uint32_t>(sender)) return;
  if (m_pWorkSpace == nullptr) return;
  // An answer filed under no query is still told of and logged, and adds
  // nothing to the base.
  const bool file = takesAnswersFor(answer.m_nQueryID, sender, "document");
  // Made only now: its words would enter the base's vocabulary, which only
  // an answer filed may teach.
  if (answer.received() == nullptr) answer.makeDocument(*m_pWorkSpace, file);
  // The answer's notices reach the window together.
  CYVNoticeQueue::CBatch notices;
  // The query stays whole until its notice is on its way, which pins it.
  std::optional<CYVWorkSpace::CItemPin> pin;
  CYVQuery* const query = answer.insert(m_pWorkSpace, pin, file);
  const std::string line =
      yv::FormatC("R\xE9" "ception d'une r\xE9ponse de requ\xEAte de [%s(%u)] : %s", answer.m_strSenderName.c_str(),
                  answer.m_nSenderUID, answer.received()->m_strName.c_str());
  // The notice names the received document, which is the record's: it
  // goes with the notice, which may reach the window after the record.
  std::shared_ptr<CYVDocument> received = answer.takeReceived();
  notifyMain(WM_YV_DOCUMENT_INSERTED, reinterpret_cast<WPARAM>(query), reinterpret_cast<LPARAM>(received.get()),
             received);
  log(line);
}

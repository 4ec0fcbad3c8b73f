/// @brief CPeerQueryAnswerMessage: one document answering a query (kind 21), and its insertion under the asking
/// query.
#include "peerseek/CPeerQueryAnswerMessage.h"

#include <mutex>
#include <optional>

#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"
#include "peerseek/PeerWords.h"
#include "platform/Text.h"

// Carries one document from the base that holds it to the base that asked. On the sending side
// describe copies a local document's fields into the record and write serialises them. On the
// receiving side read fills the same fields, makeDocument turns them into a detached document held
// by m_pReceived, and insert may file a separate copy under the asking query. Call insert before
// takeReceived, which empties m_pReceived and leaves insert nothing to work from.
CPeerQueryAnswerMessage::CPeerQueryAnswerMessage(std::int32_t mode) : CPeerMessage(YVMSG_QUERY_ANSWER, mode) {}

CPeerQueryAnswerMessage::CPeerQueryAnswerMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode)
    : CPeerMessage(serial, kind, mode) {}

CPeerQueryAnswerMessage::~CPeerQueryAnswerMessage() = default;

// A null document sets only the pointer and leaves the other fields as they were. The fields and
// the word selection are taken under one hold of the lock.
void CPeerQueryAnswerMessage::describe(CYVWorkSpace& base, CYVDocument* document) {
  m_pDocument = document;
  if (document == nullptr) return;
  std::lock_guard lock(base.m_hMutex);
  m_nDocType = document->m_nDocType;
  m_nLength = static_cast<std::uint32_t>(document->m_nLength);
  m_strURL = document->m_strURL;
  m_strTitle = document->m_strName.empty() ? document->m_strURL : document->m_strName;
  HeaviestWords(base, document->m_pProfile, kMaxWords, m_lstWords, m_arWeights);
}

unsigned CPeerQueryAnswerMessage::write(char* buffer) {
  if (buffer == nullptr) return 0;
  CPeerBodyWriter out(buffer);
  out.writeU8(m_nQueryID);
  out.writeU8(m_nSenderUID);
  out.writeText(m_strSenderName);
  out.writeN4(m_nDocType);
  out.writeU8(m_nLength);
  out.writeText(m_strURL);
  out.writeText(m_strTitle);
  writeWordList(out, m_lstWords, m_arWeights, kMaxWords);
  return out.finish();
}

bool CPeerQueryAnswerMessage::read(CPeerBodyReader& in, CYVWorkSpace* base) {
  // The chain stops at the first field that fails, so no document is made from a partial body.
  if (!(in.readU8(m_nQueryID) && in.readU8(m_nSenderUID) && in.readText(m_strSenderName, kTextMax) &&
        in.readN4(m_nDocType) && in.readU8(m_nLength) && in.readTextPlus(m_strURL, kTextMax) &&
        in.readTextPlus(m_strTitle, kTextMax) &&
        readWordList(in, m_lstWords, m_arWeights, kMaxWords, PeerWordField::kTextPlus, kTextMax))) {
    return false;
  }
  if (base != nullptr) makeDocument(*base);
  return true;
}

void CPeerQueryAnswerMessage::makeDocument(CYVWorkSpace& base, bool withWords) {
  auto document = std::make_unique<CYVDocument>(&base);
  document->SetURL(m_strURL.c_str());
  document->m_strName = m_strTitle;
  document->m_nDocType = m_nDocType;
  document->m_nLength = static_cast<std::int32_t>(m_nLength);
  if (withWords) {
    CYVProfile projected;
    base.ProjectProfile(m_lstWords, m_arWeights, projected);
    document->m_pProfile->Copy(&projected);
  }
  m_pReceived = std::move(document);
}

// The move empties m_pReceived, so a second call returns null.
std::shared_ptr<CYVDocument> CPeerQueryAnswerMessage::takeReceived() {
  return std::shared_ptr<CYVDocument>(std::move(m_pReceived));
}

CYVQuery* CPeerQueryAnswerMessage::insert(CYVWorkSpace* base, bool file) {
  std::optional<CYVWorkSpace::CItemPin> pin;
  // This pin ends with the call, so it no longer holds the query once the caller has it.
  return insert(base, pin, file);
}

CYVQuery* CPeerQueryAnswerMessage::insert(CYVWorkSpace* base, std::optional<CYVWorkSpace::CItemPin>& pin, bool file) {
  if (base == nullptr || m_pReceived == nullptr) return nullptr;
  CYVQuery* query = nullptr;
  bool take = false;
  {
    std::lock_guard lock(base->m_hMutex);
    for (CYVQuery* each : base->m_arQueries) {
      if (each->m_nIdent == static_cast<std::int32_t>(m_nQueryID)) {
        query = each;
        break;
      }
    }
    if (query == nullptr) return nullptr;
    // Kept whole while the document is handed over and attached, which
    // sends notifications with the lock let go.
    pin.emplace(base, query);
    take = file && query->m_nStatus == YVQUERY_RUNNING && !m_pReceived->m_strURL.empty() &&
           base->DocumentIsKnown(m_pReceived->m_strURL) == nullptr;
  }
  // The query is returned even when nothing is filed; null means no base, no received document or
  // no matching query.
  if (!take) return query;
  // A second document is built because m_pReceived stays with the record for takeReceived. Its
  // profile is copied as makeDocument left it, so the words are not projected again here.
  auto* document = new CYVDocument(base);
  document->m_strName = m_pReceived->m_strName;
  document->SetURL(m_pReceived->m_strURL.c_str());
  document->m_nDocType = m_pReceived->m_nDocType;
  document->m_nLength = m_pReceived->m_nLength;
  document->m_strFrom = yv::FormatC("%s(%d)", m_strSenderName.c_str(), static_cast<int>(m_nSenderUID));
  document->m_bNew = true;
  document->m_pProfile->Copy(m_pReceived->m_pProfile);
  base->AddItem(document);
  query->SonAttach(document, true);
  return query;
}

/// @brief Helpers of the peer message tests: a record's body, what a receiver makes of a body, the record a message
/// holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/base/String.h"
#include "core/CYVDocument.h"
#include "peerseek/CPeerMessage.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "peerseek/CPeerSearchCore.h"

namespace peertest {

/// The bytes of a literal, its NULs included, without the final one.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

/// The body a record writes ("" when it cannot be written).
inline std::string bodyOf(CPeerMessage& record) {
  std::vector<char> buffer(CPeerMessage::kBodyBufferSize);
  const unsigned n = record.write(buffer.data());
  return std::string(buffer.data(), n);
}

/// The text that carries the body under the kind and mode.
inline xnf::base::String textOf(int kind, const std::string& body, short mode = 1) {
  xnf::base::String text;
  CPeerSearchCore::buildFrame(kind, mode, body.data(), static_cast<std::uint32_t>(body.size()), text);
  return text;
}

/// What a receiver makes of the body under the kind: framed, checked and
/// read as the core does; null when dropped.
inline std::unique_ptr<CPeerMessage> received(int kind, const std::string& body, short mode = 1) {
  return CPeerSearchCore::readReceived(7, textOf(kind, body, mode));
}

/// The record read from a body, as its class.
template <class Record>
Record* as(const std::unique_ptr<CPeerMessage>& message) {
  return dynamic_cast<Record*>(message.get());
}

template <class Wire>
auto* recordOf(const std::unique_ptr<CPeerMessage>& message) {
  auto* wire = dynamic_cast<Wire*>(message.get());
  return wire == nullptr ? nullptr : wire->record();
}

/// A query of the one word "jazz" from the asker, for web pages, that
/// wants documents, contacts and what lies under queries, starting at the
/// item (the force given).
inline std::unique_ptr<CPeerQueryMessage> jazzQuery(int kind, std::uint32_t asker, const std::string& name,
                                                    std::uint32_t start, std::int32_t force = 10,
                                                    std::int32_t mode = YVMODE_DEFAULT) {
  auto query = std::make_unique<CPeerQueryMessage>(kind, mode);
  query->m_nQueryID = 40;
  query->m_nAskerUID = asker;
  query->m_strAskerName = name;
  query->m_nStartItem = start;
  query->m_nForce = force;
  query->m_bContacts = 1;
  query->m_bDocuments = 1;
  query->m_bQueries = 1;
  query->m_lstWords = {"jazz"};
  query->m_arWeights = {1.0f};
  query->m_nDocTypes = YVDOC_HTML;
  return query;
}

/// One web page answering the query, from the sender, with the words
/// given (weights 3 and then 1).
inline std::unique_ptr<CPeerQueryAnswerMessage> anAnswer(std::uint32_t query, std::uint32_t sender,
                                                         const std::string& name, const std::string& url,
                                                         const std::string& title,
                                                         const std::vector<std::string>& words) {
  auto answer = std::make_unique<CPeerQueryAnswerMessage>();
  answer->m_nQueryID = query;
  answer->m_nSenderUID = sender;
  answer->m_strSenderName = name;
  answer->m_nDocType = YVDOC_HTML;
  answer->m_nLength = 12;
  answer->m_strURL = url;
  answer->m_strTitle = title;
  answer->m_lstWords = words;
  for (std::size_t i = 0; i < words.size(); ++i) answer->m_arWeights.push_back(i == 0 ? 3.0f : 1.0f);
  return answer;
}

}  // namespace peertest

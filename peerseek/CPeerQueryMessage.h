/// @brief CPeerQueryMessage: a query travelling from contact to contact with a force (kinds 20 and 23), its contact
/// choice and its evaluation against the local base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerMessage.h"

class CInfosClient;
class CPeerBodyReader;
class CPeerContactMessage;
class CPeerQueryAnswerMessage;
class CYVContact;
class CYVDocument;
class CYVProfile;

/// Body, in wire order: query identifier U8, asker U8, asker's name WORD,
/// start item U8, force N4, minimum score N4, contacts wanted N4,
/// documents wanted N4, query results wanted N4, word count N4 (at most
/// 50), per word WORD and REAL, query text TEXT (each blank written "__",
/// may be empty), document types N4, visited count N4, per visited user
/// U8. The recipient and its name are held for the send and the log
/// lines, never written.
///
/// This plug-in originates kind 20 only; a kind 23 it receives is
/// evaluated and passed on as 23, with its contacts answered as kind 44.
class CPeerQueryMessage : public CPeerMessage {
 public:
  /// Words a query carries: the query's heaviest.
  static constexpr int kMaxWords = 50;
  /// The force a launch starts with at most; a received one above it is
  /// taken as this (a forged force would otherwise start thousands of
  /// evaluations and forwards down the query's tree).
  static constexpr std::int32_t kMaxForce = 100;

  /// What a local evaluation answers: the documents (kind 21) and the
  /// contact cards (41, or 44 for kind 23), each addressed to the asker,
  /// with the documents and contacts they describe pinned until they go.
  struct Answers {
    Answers();
    ~Answers();
    Answers(Answers&&) noexcept;
    Answers& operator=(Answers&&) = delete;
    std::vector<std::unique_ptr<CPeerQueryAnswerMessage>> documents;
    std::vector<std::unique_ptr<CPeerContactMessage>> contacts;
    std::vector<CYVWorkSpace::CItemPin> pins;
  };

  /// A query to send: 20 (or a copy of a received 23).
  explicit CPeerQueryMessage(std::int32_t kind, std::int32_t mode = YVMODE_DEFAULT);
  /// A query read from a received frame.
  CPeerQueryMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);

  unsigned write(char* buffer) override;
  bool read(CPeerBodyReader& in);

  /// The copies to send for this query, in ascending force, at most the
  /// base's m_nNbCtcByQry: one per contact of the base not yet visited,
  /// with its share of the force less one. The local user joins the
  /// visited list of this record first, so that every copy carries it.
  void chooseContacts(CYVWorkSpace* base, CInfosClient* me, std::vector<std::unique_ptr<CPeerQueryMessage>>& copies);
  /// The same, with copies of kind 23.
  void chooseContacts2(CYVWorkSpace* base, CInfosClient* me, std::vector<std::unique_ptr<CPeerQueryMessage>>& copies);

  /// The answers of the local base to this query: the matching documents
  /// it may give the asker, the matching contacts, and the cards of the
  /// documents' public categories. queries: documents filed under a query
  /// may be answered.
  Answers evaluate(CYVWorkSpace* base, CInfosClient* me, bool queries);
  /// The same with cards of kind 44.
  Answers evaluate2(CYVWorkSpace* base, CInfosClient* me, bool queries);

  /// The query text as the local keyword match reads it: "__" back to
  /// blanks.
  std::string keywords() const;

  std::uint32_t m_nQueryID = 0;
  std::uint32_t m_nAskerUID = 0;
  std::string m_strAskerName;
  std::uint32_t m_nStartItem = 0;
  std::int32_t m_nForce = 0;
  std::int32_t m_nMinScore = 0;
  std::int32_t m_bContacts = 0;
  std::int32_t m_bDocuments = 0;
  std::int32_t m_bQueries = 0;
  /// Parallel, in wire order.
  std::vector<std::string> m_lstWords;
  std::vector<float> m_arWeights;
  /// As on the wire: blanks are written "__", and a received text keeps
  /// them so.
  std::string m_strText;
  std::int32_t m_nDocTypes = 0;
  std::vector<std::uint32_t> m_arVisited;
  /// The contact item's name, for the log lines.
  std::string m_strRecipientName;

 private:
  void choose(CYVWorkSpace* base, CInfosClient* me, std::int32_t kind,
              std::vector<std::unique_ptr<CPeerQueryMessage>>& copies);
  Answers evaluateAs(CYVWorkSpace* base, CInfosClient* me, bool queries, bool second);
  /// This record with another kind, recipient and force.
  std::unique_ptr<CPeerQueryMessage> copyFor(std::int32_t kind, const CYVContact& contact, std::int32_t force) const;
};

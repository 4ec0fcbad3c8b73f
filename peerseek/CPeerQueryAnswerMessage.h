/// @brief CPeerQueryAnswerMessage: one document answering a query (kind 21), and its insertion under the asking
/// query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CYVWorkSpace.h"
#include "peerseek/CPeerMessage.h"

class CPeerBodyReader;
class CYVDocument;
class CYVQuery;
class CYVWorkSpace;

/// Body: query identifier U8, sender U8, sender's name TEXT, document type
/// N4, length U8, address TEXT+, title TEXT+, word count N4 (at most 50),
/// per word TEXT+ and REAL.
///
/// The sending side describes a document of the local base, which it
/// points to without owning it. The receiving side makes a document of the
/// receiving base from the fields, which the record owns and frees: the
/// program is shown it with WM_YV_DOCUMENT_INSERTED, and a new document is
/// inserted from it.
class CPeerQueryAnswerMessage : public CPeerMessage {
 public:
  /// Words an answer carries: the document profile's heaviest.
  static constexpr int kMaxWords = 50;
  /// The longest text this kind reads (into a buffer of 10,000 bytes).
  static constexpr std::size_t kTextMax = 9999;

  /// An answer to send.
  explicit CPeerQueryAnswerMessage(std::int32_t mode = YVMODE_DEFAULT);
  /// An answer read from a received frame.
  CPeerQueryAnswerMessage(std::uint32_t serial, std::int32_t kind, std::int32_t mode);
  ~CPeerQueryAnswerMessage() override;

  /// The fields of a local document: its type, length, address, title (its
  /// name, or the address when it has none) and its 50 heaviest words with
  /// their weights. Under the base lock.
  void describe(CYVWorkSpace& base, CYVDocument* document);

  unsigned write(char* buffer) override;
  /// The fields; with a base, the document they describe, made in it (not
  /// added to it).
  bool read(CPeerBodyReader& in, CYVWorkSpace* base = nullptr);
  /// The document the fields describe, made in the base (not added to it):
  /// its words projected onto the base's vocabulary, which learns those it
  /// did not know. Without its words, when it is only to be told of (an
  /// answer that is filed nowhere adds nothing to the vocabulary).
  void makeDocument(CYVWorkSpace& base, bool withWords = true);

  /// The query of the answer's identifier among the base's queries, or
  /// null. While it runs, and when the base does not know the address, a
  /// new document like the received one is added to the base and attached
  /// under it, marked new, with "<sender's name>(<sender>)" as its origin.
  /// An address the document refused (a control byte in it) inserts
  /// nothing: its empty address would never be known, and every answer
  /// would add it again. Nothing is inserted when the answer is not to be
  /// filed.
  CYVQuery* insert(CYVWorkSpace* base, bool file = true);
  /// The same, the query found kept pinned in pin for the caller, who names
  /// it in a notice afterwards.
  CYVQuery* insert(CYVWorkSpace* base, std::optional<CYVWorkSpace::CItemPin>& pin, bool file = true);

  /// The received document; null on the sending side.
  CYVDocument* received() const { return m_pReceived.get(); }
  /// Hands the received document over (null when there is none): a notice
  /// that names it keeps it until the window has it.
  std::shared_ptr<CYVDocument> takeReceived();

  std::uint32_t m_nQueryID = 0;
  std::uint32_t m_nSenderUID = 0;
  std::string m_strSenderName;
  std::int32_t m_nDocType = 0;
  std::uint32_t m_nLength = 0;
  std::string m_strURL;
  std::string m_strTitle;
  /// Parallel, in wire order.
  std::vector<std::string> m_lstWords;
  std::vector<float> m_arWeights;
  /// The local document answered (sending side), not owned.
  CYVDocument* m_pDocument = nullptr;

 private:
  std::unique_ptr<CYVDocument> m_pReceived;
};

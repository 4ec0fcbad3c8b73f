/// @brief CYVXmlDocument: a base file's text parsed into elements, with the
/// file's ISO 8859-1 bytes handed back unchanged; whole, or a base file read
/// one item at a time.
#pragma once

#include "core/CYVXmlElement.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// The parsed XML text of a base file. The text is taken as bytes: whatever
/// encoding it declares, every byte of a name, a value or a text comes back
/// as the same byte, since the model's strings are ISO 8859-1 and the
/// writer writes them unchanged. Entities are the five of XML and numeric
/// character references; a reference to a character up to 255 gives that
/// byte, one beyond gives "?". A document type is skipped: its entities are
/// never expanded and nothing outside the text is ever read.
///
/// Two ways to read a text. ParseInPlace parses it whole into the parser's
/// nodes, about six times the text's size for a base. OpenInPlace, the base
/// file's loader, first checks the whole text as ParseInPlace would take it
/// without building anything, then gives the document element and its
/// children as they stand in the text, and parses each element below them
/// (an item of a section) only while it is visited: the nodes of one item
/// at a time, within a budget.
class CYVXmlDocument {
 public:
  /// The parser's node memory that OpenInPlace allows, per byte of the text:
  /// the whole tree of a real base takes 4.9 to 5.9 times its text, one item
  /// at a time far less; an element bomb takes 17 times.
  static constexpr std::size_t kNodeBytesPerTextByte = 8;
  /// The budget for a text of that size: kNodeBytesPerTextByte times it, and
  /// at most half the machine's physical memory.
  static std::size_t NodeBudget(std::size_t textSize);

  CYVXmlDocument();
  ~CYVXmlDocument();
  CYVXmlDocument(const CYVXmlDocument&) = delete;
  CYVXmlDocument& operator=(const CYVXmlDocument&) = delete;

  /// Parses the text in place: its bytes are changed and must outlive the
  /// document. False when it is not well-formed or has no element; the
  /// parser accepts some texts that a strict one would not (text after the
  /// document element, repeated attributes).
  bool ParseInPlace(std::string& text);
  /// Checks the text as ParseInPlace takes it (false, the text unchanged,
  /// where ParseInPlace would fail), then opens it for reading element by
  /// element: Root's children, and theirs, are visited as they stand in the
  /// text; each element below them is parsed in place when it is visited,
  /// and its nodes freed when the visit returns. Reading an element's text
  /// parses it whole. Each element's children can be visited once, and an
  /// element's text is not available once its children were visited. A
  /// parse that would take more node memory than nodeBudget raises
  /// CYVFileError, as a damaged base does; the check takes none.
  bool OpenInPlace(std::string& text, std::size_t nodeBudget);
  /// The document element; null before a successful parse or after Release.
  const CYVXmlElement* Root() const { return m_pRoot.get(); }
  /// Frees the parsed document.
  void Release();

  /// The text of an attribute value or of character data with its entities
  /// and character references replaced.
  static std::string Unescape(std::string_view text);

  /// Where the elements of a text opened in place stand (the reader's own).
  struct COutline;

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
  std::unique_ptr<COutline> m_pOutline;
  std::unique_ptr<CYVXmlElement> m_pRoot;
};

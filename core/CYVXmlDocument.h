/// @brief CYVXmlDocument: a base file's text parsed into elements, with the
/// file's ISO 8859-1 bytes handed back unchanged.
#pragma once

#include "core/CYVXmlElement.h"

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
class CYVXmlDocument {
 public:
  CYVXmlDocument();
  ~CYVXmlDocument();
  CYVXmlDocument(const CYVXmlDocument&) = delete;
  CYVXmlDocument& operator=(const CYVXmlDocument&) = delete;

  /// Parses the text in place: its bytes are changed and must outlive the
  /// document. False when it is not well-formed or has no element; the
  /// parser accepts some texts that a strict one would not (text after the
  /// document element, repeated attributes).
  bool ParseInPlace(std::string& text);
  /// The document element; null before a successful parse or after Release.
  const CYVXmlElement* Root() const { return m_pRoot.get(); }
  /// Frees the parsed document.
  void Release();

  /// The text of an attribute value or of character data with its entities
  /// and character references replaced.
  static std::string Unescape(std::string_view text);

 private:
  struct CImpl;
  std::unique_ptr<CImpl> m_pImpl;
  std::unique_ptr<CYVXmlElement> m_pRoot;
};

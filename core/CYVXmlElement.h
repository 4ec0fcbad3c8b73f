/// @brief CYVXmlElement: a read-only view of one element of a parsed base
/// file, as the item readers and the query plug-ins see it.
#pragma once

#include <functional>
#include <string>

/// One element of a parsed XML document. The base file's reader provides it
/// over its parser; nothing here depends on that parser. Texts are the
/// file's bytes unchanged (ISO 8859-1).
class CYVXmlElement {
 public:
  CYVXmlElement() = default;
  virtual ~CYVXmlElement() = default;
  CYVXmlElement(const CYVXmlElement&) = delete;
  CYVXmlElement& operator=(const CYVXmlElement&) = delete;

  /// The tag name as written in the file.
  virtual std::string GetTagName() const = 0;
  /// The value of the attribute with exactly that name (names are compared
  /// with case); false, value untouched, when the element has none.
  virtual bool GetAttribute(const char* name, std::string& value) const = 0;
  /// The element's text: the text and CDATA sections of everything inside
  /// it, in document order.
  virtual std::string GetText() const = 0;
  /// The element's own CDATA sections only, in document order: the text
  /// that the base file keeps as it is (its vocabulary), without the line
  /// breaks around it. By default the whole text.
  virtual std::string GetCDataText() const { return GetText(); }
  /// Calls visit for each child element, in document order; other nodes
  /// (text, comments) are skipped. A child lives only during its call.
  virtual void ForEachChild(const std::function<void(const CYVXmlElement& child)>& visit) const = 0;

  /// True when the tag name equals name, ASCII letters compared without case
  /// (the base file's element names are matched that way). A parser may
  /// give a faster form of this and the next one.
  virtual bool IsNamed(const char* name) const;
  /// The attribute read as a decimal number the way the C library's atoi
  /// does; 0 when it is missing or holds no number.
  virtual int GetAttributeInt(const char* name) const;
};

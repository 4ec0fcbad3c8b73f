/// @brief An element tree written out as the base file's loader reads it,
/// to compare two readings of one text.
#pragma once

#include "core/CYVXmlElement.h"

#include <string>

namespace yvtest {

/// The tag, some attributes by name (and as numbers), the children of
/// every element, and the text of those below the two top levels (those
/// two are read element by element, their texts never).
inline void DumpXml(const CYVXmlElement& e, int depth, std::string& out) {
  out += e.GetTagName() + "[";
  for (const char* name : {"id", "f", "a", "b", "size", "ndocs", "x:y"}) {
    std::string value;
    if (e.GetAttribute(name, value))
      out += std::string(name) + "=" + value + "|" + std::to_string(e.GetAttributeInt(name)) + " ";
  }
  if (depth >= 2) out += "text:" + e.GetText() + " cdata:" + e.GetCDataText() + " ";
  e.ForEachChild([&](const CYVXmlElement& child) { DumpXml(child, depth + 1, out); });
  out += "]";
}

}  // namespace yvtest

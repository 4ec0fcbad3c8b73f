/// @brief CYVXmlElement: name matching and numeric attributes.
#include "core/CYVXmlElement.h"

#include "platform/Text.h"

namespace {

// Changes only A to Z, so the result does not depend on the locale and accented bytes pass
// unchanged.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool CYVXmlElement::IsNamed(const char* name) const {
  std::string tag = GetTagName();
  std::size_t i = 0;
  for (; name[i] != '\0'; ++i)
    if (i == tag.size() || AsciiLower(tag[i]) != AsciiLower(name[i])) return false;
  // Rejects a name that is only the start of the tag: "ite" against "Item" leaves i at 3, not 4.
  return i == tag.size();
}

int CYVXmlElement::GetAttributeInt(const char* name) const {
  std::string value;
  return GetAttribute(name, value) ? yv::ParseInt(value.c_str()) : 0;
}

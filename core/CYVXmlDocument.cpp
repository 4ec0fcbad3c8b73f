/// @brief CYVXmlDocument: the base file's XML over pugixml, byte for byte.
#include "core/CYVXmlDocument.h"

#include "platform/Text.h"

#include <pugixml.hpp>

#include <cstring>

namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Taken as UTF-8, pugixml copies every byte as it is, where its automatic
// mode would follow the declared ISO 8859-1 and turn each accented letter
// into two bytes. Its own entity decoding is left off: it would write a
// character reference as UTF-8 as well (see CYVXmlDocument::Unescape).
// Whitespace-only text is kept where it is an element's only content (a
// comment of blanks reads back as it was written) but not between
// elements, where it would cost a node per line.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_ws_pcdata_single;

class CPugiElement : public CYVXmlElement {
 public:
  explicit CPugiElement(pugi::xml_node node) : m_node(node) {}

  std::string GetTagName() const override { return m_node.name(); }

  // A base holds millions of elements of a few attributes each: these two
  // read the parser's text where it is, without copies.
  bool IsNamed(const char* name) const override {
    const char* tag = m_node.name();
    for (; *name != '\0'; ++name, ++tag)
      if (*tag == '\0' || AsciiLower(*tag) != AsciiLower(*name)) return false;
    return *tag == '\0';
  }

  int GetAttributeInt(const char* name) const override {
    for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute()) {
      if (std::strcmp(a.name(), name) != 0) continue;
      const char* raw = a.value();
      return std::strchr(raw, '&') == nullptr ? yv::ParseInt(raw) : yv::ParseInt(CYVXmlDocument::Unescape(raw).c_str());
    }
    return 0;
  }

  bool GetAttribute(const char* name, std::string& value) const override {
    for (pugi::xml_attribute a = m_node.first_attribute(); a; a = a.next_attribute()) {
      if (std::strcmp(a.name(), name) != 0) continue;
      const char* raw = a.value();
      if (std::strchr(raw, '&') == nullptr)
        value.assign(raw);
      else
        value = CYVXmlDocument::Unescape(raw);
      return true;
    }
    return false;
  }

  std::string GetText() const override {
    // Every text below the element in document order, walked without
    // recursion: a damaged file may nest elements very deep.
    std::string text;
    pugi::xml_node node = m_node.first_child();
    while (node) {
      if (node.type() == pugi::node_pcdata)
        text += CYVXmlDocument::Unescape(node.value());
      else if (node.type() == pugi::node_cdata)
        text += node.value();
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      while (node && node != m_node && !node.next_sibling()) node = node.parent();
      if (!node || node == m_node) break;
      node = node.next_sibling();
    }
    return text;
  }

  std::string GetCDataText() const override {
    std::string text;
    for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_cdata) text += child.value();
    return text;
  }

  void ForEachChild(const std::function<void(const CYVXmlElement& child)>& visit) const override {
    for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      CPugiElement element(child);
      visit(element);
    }
  }

 private:
  pugi::xml_node m_node;
};

// The value of a character reference's digits, or -1 when they are not one.
long ReferenceValue(std::string_view digits, bool hex) {
  if (digits.empty() || digits.size() > 8) return -1;
  long value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return -1;
    value = value * (hex ? 16 : 10) + d;
  }
  return value;
}

}  // namespace

struct CYVXmlDocument::CImpl {
  pugi::xml_document document;
};

CYVXmlDocument::CYVXmlDocument() = default;
CYVXmlDocument::~CYVXmlDocument() = default;

bool CYVXmlDocument::ParseInPlace(std::string& text) {
  Release();
  auto impl = std::make_unique<CImpl>();
  pugi::xml_parse_result result =
      impl->document.load_buffer_inplace(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) return false;
  pugi::xml_node root = impl->document.document_element();
  if (!root) return false;
  m_pRoot = std::make_unique<CPugiElement>(root);
  m_pImpl = std::move(impl);
  return true;
}

void CYVXmlDocument::Release() {
  m_pRoot.reset();
  m_pImpl.reset();
}

std::string CYVXmlDocument::Unescape(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    char byte;
  } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    std::size_t semi = text.find(';', amp + 1);
    // An "&" that starts no entity stays as it is.
    std::string_view name = semi == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
    bool done = false;
    if (name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x';
      long value = ReferenceValue(name.substr(hex ? 2 : 1), hex);
      if (value >= 0) {
        // The model's strings hold one byte per character: beyond 255
        // there is none to give, and 0 is no character.
        out += value >= 1 && value <= 255 ? static_cast<char>(value) : '?';
        done = true;
      }
    } else {
      for (const auto& entity : kEntities) {
        if (name == entity.name) {
          out += entity.byte;
          done = true;
          break;
        }
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

/// @brief CYVXmlDocument: the base file's XML over pugixml, byte for byte,
/// parsed whole or checked first and then parsed one item at a time.
#include "core/CYVXmlDocument.h"

#include "core/CYVBinaryReader.h"
#include "platform/Text.h"

#include <pugixml.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

// The outline -------------------------------------------------------------------------
//
// The check takes the text as pugixml takes it with the options above:
// what it refuses is what pugixml refuses, byte for byte, so that a text
// is a base or not whichever way it is read. It builds nothing but the
// places of the elements that are read as they stand (the document
// element, its children and theirs).

namespace {

// pugixml's classes of bytes: blanks, the bytes a name may begin with, and
// those it may go on with.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsNameStart(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}
bool IsNameByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return IsNameStart(c) || (b >= '0' && b <= '9') || b == '-' || b == '.';
}

// The parser's node and attribute, as it allocates them.
constexpr std::size_t kNodeBytes = 64;
constexpr std::size_t kAttributeBytes = 40;
// Most node memory a byte of text can take (an element of three bytes).
constexpr std::size_t kMostNodeBytesPerByte = kNodeBytes / 3 + 1;

}  // namespace

struct CYVXmlDocument::COutline {
  /// An element read as it stands: its "<" and the end of its last tag.
  struct Record {
    std::uint32_t begin, end;
    std::uint32_t depth;  ///< 0 for the document element
  };
  /// What the parser would make of a stretch of the text.
  struct Count {
    std::size_t nodes = 0, attributes = 0;
    std::size_t Bytes() const { return nodes * kNodeBytes + attributes * kAttributeBytes; }
  };

  COutline(std::string& text, std::size_t budget) : m_data(text.data()), m_size(text.size()), m_budget(budget) {
    // The parser stops at a zero byte as at the end of the text. It puts a
    // zero in the place of the text's last byte too, and takes that byte
    // where a tag may end there: so at a zero byte within, the text's last
    // byte may close a tag.
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size() - 1);
    if (zero != nullptr) {
      m_size = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
      m_last = text.back();
    }
  }

  /// Whether the text is well-formed for the parser and has an element; the
  /// places of the elements down to kDeepest. Nothing of the text changes.
  bool Check() {
    if (m_size > std::numeric_limits<std::uint32_t>::max()) return false;
    // The parser refuses a text whose last byte is "<", wherever it stops.
    if (m_last == '<') return false;
    std::size_t p = 0;
    if (m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0) p = 3;  // a byte-order mark
    Count ignored;
    bool element = false;
    std::vector<Open> open;
    if (!Walk(p, m_size, open, ignored, element, true)) return false;
    return open.empty() && element;
  }

  /// What parsing the element of that record whole would take, and
  /// CYVFileError when that is beyond the budget.
  void CheckBudget(const Record& r) {
    std::size_t length = r.end - r.begin;
    if (length * kMostNodeBytesPerByte <= m_budget) return;  // not even at the worst
    Count count;
    bool element = false;
    std::vector<Open> open;
    Walk(r.begin, r.end, open, count, element, false);
    if (count.Bytes() > m_budget) throw CYVFileError("XML element beyond the parser's node budget");
  }

  /// The name of the element that begins at begin.
  std::string_view Name(std::size_t begin) const {
    std::size_t p = begin + 1;
    while (p < m_size && IsNameByte(m_data[p])) ++p;
    return std::string_view(m_data + begin + 1, p - begin - 1);
  }

  /// The value of the named attribute of the start tag at begin, as the
  /// parser gives it (blanks, tabs and line ends as blanks, CR LF as one),
  /// its references not yet replaced; false when the tag has none.
  bool RawAttribute(std::size_t begin, const char* name, std::string& value) const {
    std::size_t p = begin + 1 + Name(begin).size();
    std::size_t length = std::strlen(name);
    for (;;) {
      while (p < m_size && IsSpace(m_data[p])) ++p;
      if (p >= m_size || !IsNameStart(m_data[p])) return false;
      std::size_t nameBegin = p;
      while (p < m_size && IsNameByte(m_data[p])) ++p;
      bool match = p - nameBegin == length && std::memcmp(m_data + nameBegin, name, length) == 0;
      while (p < m_size && m_data[p] != '"' && m_data[p] != '\'') ++p;  // the blanks and "=" before it
      char quote = m_data[p++];
      const char* close = static_cast<const char*>(std::memchr(m_data + p, quote, m_size - p));
      std::size_t end = static_cast<std::size_t>(close - m_data);
      if (match) {
        value.clear();
        for (std::size_t i = p; i < end; ++i) {
          char c = m_data[i];
          if (c == '\r' && i + 1 < end && m_data[i + 1] == '\n') ++i;
          value += IsSpace(c) ? ' ' : c;
        }
        return true;
      }
      p = end + 1;
    }
  }

  /// The document element (0), then its children and theirs, in the order
  /// of their start tags.
  Record At(std::size_t index) const {
    if (index == 0) return m_root;
    const Packed& p = Entry(index - 1);
    return {p.begin & ~kSecondLevel, p.end, (p.begin & kSecondLevel) != 0 ? 2u : 1u};
  }
  std::size_t Records() const { return 1 + m_count; }

 private:
  /// Elements recorded down to this depth: the document element, the
  /// sections and their items.
  static constexpr std::uint32_t kDeepest = 2;
  // A recorded element below the document element: eight bytes, the depth
  // in the top bit of its place (a text is at most 2 GiB), kept in large
  // blocks that never move, so that even a text made of nothing but small
  // elements costs no more than twice its size here.
  struct Packed {
    std::uint32_t begin, end;
  };
  static constexpr std::uint32_t kSecondLevel = std::uint32_t{1} << 31;
  static constexpr std::size_t kBlock = std::size_t{1} << 13;
  Packed& Entry(std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
  const Packed& Entry(std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
  void Append(Packed p) {
    if (m_count % kBlock == 0) m_blocks.push_back(std::make_unique<Packed[]>(kBlock));
    Entry(m_count++) = p;
  }

  struct Open {
    std::uint32_t name, length;  ///< the name's place
    std::uint32_t record;        ///< its record, or none
  };
  static constexpr std::uint32_t kNoRecord = std::numeric_limits<std::uint32_t>::max();

  // The bytes at p begin with s (all of them before the end).
  bool At(std::size_t p, std::size_t end, const char* s) const {
    std::size_t n = std::strlen(s);
    return p + n <= end && std::memcmp(m_data + p, s, n) == 0;
  }
  // The place of the first s at or after p, or end.
  std::size_t Find(std::size_t p, std::size_t end, const char* s) const {
    std::size_t n = std::strlen(s);
    while (p < end) {
      const void* hit = std::memchr(m_data + p, s[0], end - p);
      if (hit == nullptr) return end;
      p = static_cast<std::size_t>(static_cast<const char*>(hit) - m_data);
      if (At(p, end, s)) return p;
      ++p;
    }
    (void)n;
    return end;
  }

  // The walk of the parser over [p, end). With record, the elements down to
  // kDeepest are noted (and the outline's memory kept within the budget);
  // else the nodes are counted. False where the parser would fail.
  bool Walk(std::size_t p, std::size_t end, std::vector<Open>& open, Count& count, bool& element, bool record) {
    while (p < end) {
      if (m_data[p] != '<') {
        // Text, up to the next tag; a node where the parser keeps it.
        const void* lt = std::memchr(m_data + p, '<', end - p);
        if (!open.empty()) ++count.nodes;
        if (lt == nullptr) break;
        p = static_cast<std::size_t>(static_cast<const char*>(lt) - m_data);
      }
      std::size_t tag = p++;
      if (p >= end) return false;
      char c = m_data[p];
      if (IsNameStart(c)) {
        std::size_t name = p;
        while (p < end && IsNameByte(m_data[p])) ++p;
        if (p >= end) return false;
        ++count.nodes;
        element = true;
        auto depth = static_cast<std::uint32_t>(open.size());
        std::uint32_t index = kNoRecord;
        if (record && depth == 0 && !m_rooted) {
          // The document element: the first at the top of the text.
          m_rooted = m_inRoot = true;
          m_root = {static_cast<std::uint32_t>(tag), 0, 0};
          index = 0;
        } else if (record && m_inRoot && depth <= kDeepest) {
          index = static_cast<std::uint32_t>(Records());
          Append({static_cast<std::uint32_t>(tag) | (depth == 2 ? kSecondLevel : 0), 0});
        }
        open.push_back({static_cast<std::uint32_t>(name), static_cast<std::uint32_t>(p - name), index});
        if (record && open.size() * sizeof(Open) + m_count * sizeof(Packed) > m_budget)
          throw CYVFileError("XML outline beyond the parser's node budget");
        char after = m_data[p++];
        bool empty = false;
        if (after == '/') {
          if (!Is(p, end, '>')) return false;
          p = std::min(p + 1, end);
          empty = true;
        } else if (IsSpace(after)) {
          if (!Attributes(p, end, count, empty)) return false;
        } else if (after != '>') {
          return false;
        }
        if (empty) Close(open, p);
      } else if (c == '/') {
        ++p;
        if (open.empty()) return false;
        const Open& top = open.back();
        std::size_t i = 0;
        for (; p < end && IsNameByte(m_data[p]); ++p, ++i)
          if (i >= top.length || m_data[p] != m_data[top.name + i]) return false;
        if (i != top.length) return false;
        while (p < end && IsSpace(m_data[p])) ++p;
        if (!Is(p, end, '>')) return false;
        p = std::min(p + 1, end);
        Close(open, p);
      } else if (c == '?') {
        // A processing instruction (the declaration among them): skipped.
        ++p;
        if (p >= end || !IsNameStart(m_data[p])) return false;
        while (p < end && IsNameByte(m_data[p])) ++p;
        if (p >= end) return false;
        p = FindEnd(p, end, "?>");
        if (p == std::string_view::npos) return false;
      } else if (c == '!') {
        ++p;
        if (At(p, end, "--")) {
          p = FindEnd(p + 2, end, "-->");  // a comment: skipped
          if (p == std::string_view::npos) return false;
        } else if (At(p, end, "[CDATA[")) {
          p = FindEnd(p + 7, end, "]]>");
          if (p == std::string_view::npos) return false;
          ++count.nodes;
        } else if (At(p, end, "DOCTYPE")) {
          if (!open.empty()) return false;  // only outside the document element
          if (!DocumentType(p, end)) return false;
        } else {
          return false;
        }
      } else {
        return false;
      }
    }
    return true;
  }

  // The attributes of a start tag from p (after its name and a blank) to
  // its end, p then after it; empty when it ends with "/>".
  bool Attributes(std::size_t& p, std::size_t end, Count& count, bool& empty) const {
    for (;;) {
      while (p < end && IsSpace(m_data[p])) ++p;
      if (p >= end) return false;
      char c = m_data[p];
      if (IsNameStart(c)) {
        while (p < end && IsNameByte(m_data[p])) ++p;
        if (p >= end) return false;
        char next = m_data[p++];
        if (IsSpace(next)) {
          while (p < end && IsSpace(m_data[p])) ++p;
          if (p >= end) return false;
          next = m_data[p++];
        }
        if (next != '=') return false;
        while (p < end && IsSpace(m_data[p])) ++p;
        if (p >= end || (m_data[p] != '"' && m_data[p] != '\'')) return false;
        char quote = m_data[p++];
        const void* close = std::memchr(m_data + p, quote, end - p);
        if (close == nullptr) return false;
        p = static_cast<std::size_t>(static_cast<const char*>(close) - m_data) + 1;
        if (p < end && IsNameStart(m_data[p])) return false;  // no blank before the next
        ++count.attributes;
      } else if (c == '/') {
        if (!Is(++p, end, '>')) return false;
        p = std::min(p + 1, end);
        empty = true;
        return true;
      } else if (c == '>') {
        ++p;
        return true;
      } else {
        return false;
      }
    }
  }

  // A document type from p (at "DOCTYPE") to after its closing ">", as the
  // parser skips it: nested declarations, quoted strings, comments,
  // processing instructions and ignored sections.
  bool DocumentType(std::size_t& p, std::size_t end) const {
    std::size_t depth = 0;
    while (p < end) {
      char c = m_data[p];
      if (c == '<' && At(p + 1, end, "!") && !At(p + 2, end, "-")) {
        if (At(p + 2, end, "[")) {
          if (!IgnoredSection(p, end)) return false;
        } else {
          p += 2;
          ++depth;
        }
      } else if (c == '"' || c == '\'') {
        const void* close = p + 1 < end ? std::memchr(m_data + p + 1, c, end - p - 1) : nullptr;
        if (close == nullptr) return false;
        p = static_cast<std::size_t>(static_cast<const char*>(close) - m_data) + 1;
      } else if (c == '<') {
        std::size_t close;
        if (At(p + 1, end, "?")) {
          close = Find(p + 2, end, "?>");
          if (close + 2 > end) return false;
          p = close + 2;
        } else if (At(p + 1, end, "!--")) {
          close = Find(p + 4, end, "-->");
          if (close + 3 > end) return false;
          p = close + 3;
        } else {
          return false;
        }
      } else if (c == '>') {
        ++p;
        if (depth == 0) return true;
        --depth;
      } else {
        ++p;
      }
    }
    return depth == 0 && Is(p, end, '>');
  }

  // An ignored section "<![ ... ]]>" at p, nested ones within; p after it.
  bool IgnoredSection(std::size_t& p, std::size_t end) const {
    std::size_t depth = 0;
    p += 3;
    while (p < end) {
      if (At(p, end, "<![")) {
        p += 3;
        ++depth;
      } else if (At(p, end, "]]>")) {
        p += 3;
        if (depth == 0) return true;
        --depth;
      } else {
        ++p;
      }
    }
    return false;
  }

  void Close(std::vector<Open>& open, std::size_t after) {
    std::uint32_t index = open.back().record;
    if (index == 0) {
      m_root.end = static_cast<std::uint32_t>(after);
      m_inRoot = false;
    } else if (index != kNoRecord) {
      Entry(index - 1).end = static_cast<std::uint32_t>(after);
    }
    open.pop_back();
  }

  // The byte at p is c, or p is the end where the text's last byte c stands in.
  bool Is(std::size_t p, std::size_t end, char c) const {
    return p < end ? m_data[p] == c : p == end && end == m_size && m_last == c;
  }
  // A tag's end s at p, its last byte ">" perhaps standing in at the end:
  // the place after it, or end when there is none.
  std::size_t FindEnd(std::size_t p, std::size_t end, const char* s) const {
    std::size_t found = Find(p, end, s);
    if (found < end) return found + std::strlen(s);
    std::size_t n = std::strlen(s) - 1;  // the text's last byte as the ">"
    if (m_last == '>' && end == m_size && end >= p + n && std::memcmp(m_data + end - n, s, n) == 0) return end;
    return std::string_view::npos;
  }

  const char* m_data;
  std::size_t m_size;
  std::size_t m_budget;
  char m_last = '\0';  ///< the byte that stands in at a zero byte within the text
  Record m_root{};
  bool m_rooted = false, m_inRoot = false;
  std::vector<std::unique_ptr<Packed[]>> m_blocks;
  std::size_t m_count = 0;
};

namespace {

// An element of a text opened with OpenInPlace, read where it stands: its
// name and (for the two top levels) its attributes from its start tag, its
// children one at a time. Anything else parses it, in place, on first use.
class CStandingElement : public CYVXmlElement {
 public:
  using COutline = CYVXmlDocument::COutline;

  CStandingElement(COutline& outline, std::string& text, std::size_t record)
      : m_outline(outline), m_text(text), m_record(record) {}

  std::string GetTagName() const override {
    if (m_parsed) return m_parsed->GetTagName();
    return std::string(m_outline.Name(Record().begin));
  }

  bool IsNamed(const char* name) const override {
    if (m_parsed) return m_parsed->IsNamed(name);
    std::string_view tag = m_outline.Name(Record().begin);
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i)
      if (i == tag.size() || AsciiLower(tag[i]) != AsciiLower(name[i])) return false;
    return i == tag.size();
  }

  bool GetAttribute(const char* name, std::string& value) const override {
    if (Record().depth >= 2 || m_parsed || m_read) return Parsed().GetAttribute(name, value);
    std::string raw;
    if (!m_outline.RawAttribute(Record().begin, name, raw)) return false;
    value = raw.find('&') == std::string::npos ? raw : CYVXmlDocument::Unescape(raw);
    return true;
  }

  int GetAttributeInt(const char* name) const override {
    if (Record().depth >= 2 || m_parsed || m_read) return Parsed().GetAttributeInt(name);
    return CYVXmlElement::GetAttributeInt(name);
  }

  std::string GetText() const override { return m_read ? std::string() : Parsed().GetText(); }
  std::string GetCDataText() const override { return m_read ? std::string() : Parsed().GetCDataText(); }

  void ForEachChild(const std::function<void(const CYVXmlElement& child)>& visit) const override {
    if (Record().depth >= 2 || m_parsed) {
      Parsed().ForEachChild(visit);
      return;
    }
    // The children that stand in the text, each freed after its visit.
    m_read = true;
    const std::uint32_t depth = Record().depth;
    for (std::size_t r = m_record + 1; r < m_outline.Records(); ++r) {
      std::uint32_t d = m_outline.At(r).depth;
      if (d <= depth) break;
      if (d != depth + 1) continue;
      CStandingElement child(m_outline, m_text, r);
      visit(child);
    }
  }

 private:
  COutline::Record Record() const { return m_outline.At(m_record); }

  const CYVXmlElement& Parsed() const {
    if (m_parsed) return *m_parsed;
    const COutline::Record r = Record();
    m_outline.CheckBudget(r);
    m_document = std::make_unique<pugi::xml_document>();
    pugi::xml_parse_result result = m_document->load_buffer_inplace(
        m_text.data() + r.begin, r.end - r.begin, kParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    pugi::xml_node node = m_document->first_child();
    // The outline took it: only memory can fail here.
    if (!result || !node) throw CYVFileError("XML element that cannot be parsed");
    m_parsed = std::make_unique<CPugiElement>(node);
    return *m_parsed;
  }

  COutline& m_outline;
  std::string& m_text;
  std::size_t m_record;
  mutable std::unique_ptr<pugi::xml_document> m_document;
  mutable std::unique_ptr<CPugiElement> m_parsed;
  mutable bool m_read = false;
};

}  // namespace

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

bool CYVXmlDocument::OpenInPlace(std::string& text, std::size_t nodeBudget) {
  Release();
  auto outline = std::make_unique<COutline>(text, nodeBudget);
  if (!outline->Check()) return false;
  m_pRoot = std::make_unique<CStandingElement>(*outline, text, 0);
  m_pOutline = std::move(outline);
  return true;
}

std::size_t CYVXmlDocument::NodeBudget(std::size_t textSize) {
  std::size_t budget = textSize * kNodeBytesPerTextByte;
  long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) budget = std::min(budget, static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize));
  return budget;
}

void CYVXmlDocument::Release() {
  m_pRoot.reset();
  m_pOutline.reset();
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

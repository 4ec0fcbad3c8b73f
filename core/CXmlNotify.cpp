/// @brief CXmlNotify: the tokenisers, the attribute parsers, Filter, link
/// resolution and the follow-up of frames and refresh targets.
#include "core/CXmlNotify.h"

#include "core/CHttpQuery.h"
#include "core/CLatin1Fold.h"
#include "core/CXmlReader.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t npos = std::string::npos;

// What each byte becomes once folded and classified: its plain letter, or a
// blank for everything that is not a letter or a digit (see Filter).
std::array<char, 256> MakeWordBytes() {
  std::array<char, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int c = b;
    switch (c) {
      case 0xE9: case 0xE8: case 0xEA: case 0xEB: c = 'e'; break;  // é è ê ë
      case 0xE0: case 0xE2: case 0xE4: c = 'a'; break;             // à â ä
      case 0xF9: case 0xFC: c = 'u'; break;                        // ù ü
      case 0xEE: case 0xEC: case 0xEF: c = 'i'; break;             // î ì ï
      case 0xF4: case 0xF6: c = 'o'; break;                        // ô ö
      case 0xE7: c = 'c'; break;                                   // ç
      default: break;
    }
    bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    bool latin1Letter = c >= 0xC0 && c != 0xD7 && c != 0xF7;
    table[static_cast<std::size_t>(b)] = static_cast<char>(ascii || latin1Letter ? c : ' ');
  }
  return table;
}
const std::array<char, 256> kWordBytes = MakeWordBytes();

char WordByte(char c) {
  return kWordBytes[static_cast<unsigned char>(c)];
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

void CXmlNotify::Filter() {
  Filter(m_strContent);
}

void CXmlNotify::Filter(std::string& text) {
  // References take the forms their characters take in any page, then
  // every byte is folded and classified: what a reference gives is never
  // read as a reference again.
  CLatin1Fold::DecodeReferences(text);
  for (char& c : text) c = WordByte(c);
}

int CXmlNotify::ReadTag(const std::string& text, std::size_t& pos, std::string& token, bool emptyTagEnds,
                        bool quotedAttributes) {
  switch (m_nState) {
    case STATE_VALUE: {
      m_nState = STATE_TAG;
      std::size_t lt = text.find('<', pos);
      if (lt == npos) return NODE_DONE;  // text after the last tag is never reported
      std::size_t b = pos;
      std::size_t e = lt;
      while (b < e && text[b] == ' ') ++b;
      while (e > b && text[e - 1] == ' ') --e;
      token.assign(text, b, e - b);
      pos = lt;
      return NODE_VALUE;
    }
    case STATE_TAG: {
      m_nState = STATE_VALUE;
      std::size_t lt = text.find('<', pos);
      if (lt == npos) return NODE_DONE;
      std::size_t gt = text.find('>', pos);
      if (gt == npos) return NODE_DONE;
      std::size_t b = lt + 1;
      std::size_t e = gt > lt ? gt : b;
      while (b < e && text[b] == ' ') ++b;
      while (e > b && text[e - 1] == ' ') --e;
      if (b == e) {
        token.clear();
        if (emptyTagEnds) return NODE_DONE;
        pos = gt + 1;
        return NODE_START;
      }
      if (text[b] == '/') {
        token.assign(text, b + 1, e - b - 1);
        pos = gt + 1;
        return NODE_END;
      }
      const void* space = std::memchr(text.data() + b, ' ', e - b);
      if (space != nullptr) {
        // The attributes stay in the text for the next call.
        std::size_t s = static_cast<std::size_t>(static_cast<const char*>(space) - text.data());
        token.assign(text, b, s - b);
        m_nState = STATE_ATTRIBUTES;
        pos = s;
        return NODE_START;
      }
      token.assign(text, b, e - b);
      pos = gt + 1;
      return NODE_START;
    }
    case STATE_ATTRIBUTES: {
      m_nState = STATE_VALUE;
      std::size_t gt = text.find('>', pos);
      if (gt == npos) return NODE_DONE;
      std::string_view attributes(text.data() + pos, gt - pos);
      pos = gt + 1;
      if (quotedAttributes) {
        ParseQuotedAttributes(attributes);
      } else {
        ParsePlainAttributes(attributes);
      }
      return NODE_ATTRIBUTES;
    }
    default:
      return NODE_DONE;
  }
}

int CXmlNotify::ReadWord(const std::string& text, std::size_t& pos, std::string& token) {
  std::size_t space = text.find(' ', pos);
  if (space == npos) return NODE_DONE;
  std::size_t b = pos;
  std::size_t e = space;
  while (b < e && text[b] == ' ') ++b;
  token.assign(text, b, e - b);
  pos = space + 1;
  return NODE_VALUE;
}

void CXmlNotify::ReportPair(std::string_view name, std::string_view value, bool hasValue) {
  std::string v;
  if (hasValue) {
    v.reserve(value.size());
    for (char c : value) {
      if (c != '"') v += c;
    }
  } else {
    v = "NULL";
  }
  // Every blank-separated word of the name but the last is an attribute
  // without a value; the last one gets the value.
  std::string_view last;
  bool any = false;
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && name[i] == ' ') ++i;
    if (i >= name.size()) break;
    std::size_t j = name.find(' ', i);
    if (j == npos) j = name.size();
    if (any) {
      std::string n(last);
      std::string null = "NULL";
      OnAttribute(n, null);
    }
    last = name.substr(i, j - i);
    any = true;
    i = j;
  }
  std::string n(last);
  OnAttribute(n, v);
}

void CXmlNotify::ParseQuotedAttributes(std::string_view text) {
  // The rest is trimmed at its right end at every step: that end is the same for all.
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::size_t i = 0;
  for (;;) {
    while (i < end && text[i] == ' ') ++i;
    if (i >= end) return;
    std::size_t eq = text.find('=', i);
    if (eq == npos || eq >= end) {
      ReportPair(text.substr(i, end - i), {}, false);
      return;
    }
    std::string_view name = text.substr(i, eq - i);
    std::size_t r = eq + 1;
    while (r < end && text[r] == ' ') ++r;
    if (r >= end) {
      ReportPair(name, {}, false);
      return;
    }
    if (text[r] == '"') {
      std::size_t close = text.find('"', r + 1);
      if (close == npos || close >= end) {
        ReportPair(name, {}, true);  // no closing quote: an empty value
        i = r + 1;
        continue;
      }
      ReportPair(name, text.substr(r, close - r + 1), true);
      i = close + 1;
      continue;
    }
    std::size_t space = text.find(' ', r);
    if (space == npos || space >= end) {
      ReportPair(name, text.substr(r, end - r), true);
      return;
    }
    ReportPair(name, text.substr(r, space - r), true);
    i = space + 1;
  }
}

void CXmlNotify::ParsePlainAttributes(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == npos) j = text.size();
    std::string_view piece = text.substr(i, j - i);
    i = j + 1;
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    std::string name(piece.substr(0, eq));
    std::string value;
    if (eq == npos) {
      value = "NULL";
    } else {
      for (char c : piece.substr(eq + 1)) {
        if (c != '"') value += c;
      }
    }
    OnAttribute(name, value);
  }
}

bool CXmlNotify::ResolveURL(std::string& link) const {
  yv::TrimBlanks(link);
  if (link.empty()) return false;
  if (m_pReader != nullptr && link == m_pReader->m_query.m_strURL) return false;
  for (char c : link) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7F) return false;
  }
  std::string base = m_pReader != nullptr ? m_pReader->m_strBase : std::string();
  bool localBase = StartsWith(base, "/");
  // An https link is kept as it is, like an http one.
  if (StartsWith(link, "http://") || StartsWith(link, "https://")) {
    // A web page must not name a file of this machine ("http:///etc/passwd"
    // is the address /etc/passwd once its prefix is dropped).
    if (!localBase && CHttpQuery::IsLocalAddress(link)) return false;
    // A place in a page is that page: one page is one document.
    CHttpQuery::DropFragment(link);
    return true;
  }
  if (std::size_t hash = link.find('#'); hash != npos) link.erase(hash);
  if (localBase) {
    // A local document's links are paths: a relative one is joined to its
    // folder, an absolute one is kept.
    if (!StartsWith(link, "/")) link = base + "/" + link;
    return true;
  }
  // Relative links of an https page keep its scheme and host.
  std::string scheme = "http://";
  if (StartsWith(base, "https://")) {
    scheme = "https://";
    base.erase(0, 8);
  }
  if (StartsWith(link, "/")) {
    if (std::size_t slash = base.find('/'); slash != npos) base.erase(slash);
  } else {
    link.insert(0, "/");
  }
  link = scheme + base + link;
  return !CHttpQuery::IsLocalAddress(link);
}

void CXmlNotify::AddURL(std::vector<std::string>& list, std::string link) {
  if (ResolveURL(link)) list.push_back(std::move(link));
}

void CXmlNotify::AddURL(std::deque<std::string>& list, std::string link) {
  if (ResolveURL(link)) list.push_back(std::move(link));
}

void CXmlNotify::FollowUp(int depth) {
  CXmlReader* parent = m_pReader;
  while (!m_lstFollow.empty()) {
    std::string address = std::move(m_lstFollow.front());
    m_lstFollow.pop_front();
    if (depth != 1 || parent == nullptr) continue;
    // The page is read into this subscriber; its own follow-up (one level
    // deeper) empties what is left of the list.
    CXmlReader reader(address);
    reader.setSubscriber(this);
    reader.Load(parent->m_strInstallPath, parent->m_strCachePath);
    reader.Parse(depth);
    parent->setSubscriber(this);
  }
}

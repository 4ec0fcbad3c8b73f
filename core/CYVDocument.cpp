/// @brief CYVDocument: address, text to profile, keywords, links, and the
/// keyword tests of queries and searches.
#include "core/CYVDocument.h"

#include "core/CAddDocuments.h"
#include "core/CHttpQuery.h"
#include "core/CYVQuery.h"
#include "core/CYVTextWriter.h"
#include "core/CYVWorkSpace.h"
#include "core/CYVXmlElement.h"
#include "core/StopWords.h"
#include "platform/Text.h"

#include <atomic>
#include <cstring>
#include <limits>

CYVDocument::CYVDocument(CYVWorkSpace* base) : CYVItem(base) {
  m_nType = YVITEM_DOCUMENT;
  m_bVisible = 0;
}

CYVDocument::~CYVDocument() = default;

void CYVDocument::SetURL(std::string& url) {
  if (url.compare(0, 7, "http://") == 0) url.erase(0, 7);
  // One page is one document, whichever place in it a link names.
  CHttpQuery::DropFragment(url);
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 127) return;  // a control or non-ASCII byte: the address stays as it was
  }
  // The base finds its documents by address: one already in it is looked
  // up under its new address from now on.
  CBaseLock lock(m_pWorkSpace);
  m_strURL = url;
  if (m_pWorkSpace != nullptr) m_pWorkSpace->ReindexItem(this);
}

void CYVDocument::SetURL(const char* url) {
  if (url == nullptr) return;
  std::string copy = url;
  SetURL(copy);
}

bool CYVDocument::BuildProfile(std::string& text) {
  text += ' ';
  // One lower-cased copy of the text, each piece ended by a zero where its
  // blank was: lower case neither makes nor removes a blank, so the pieces
  // are the text's.
  std::string lower = text;
  yv::MakeLower(lower);
  std::vector<std::string_view> words;
  std::int32_t pieces = 0;
  char* const begin = lower.data();
  char* const end = begin + lower.size();
  for (char* start = begin; start < end;) {
    auto* blank = static_cast<char*>(std::memchr(start, ' ', static_cast<std::size_t>(end - start)));
    if (blank == nullptr) break;  // the blank appended above ends the last piece
    if (blank > start) {
      ++pieces;
      *blank = '\0';
      words.emplace_back(start, static_cast<std::size_t>(blank - start));
    }
    start = blank + 1;
  }
  m_nLength = pieces;
  AddLowerWords(words);
  m_pProfile->Lock();
  m_pProfile->m_map.FreeExtra();
  m_pProfile->Unlock();
  return true;
}

void CYVDocument::AddLowerWords(std::vector<std::string_view>& words) {
  std::erase_if(words, [](std::string_view w) { return IsStopWord(w.data(), static_cast<int>(w.size())); });
  if (m_pWorkSpace == nullptr || words.empty()) return;
  std::vector<_tagTIERDATA*> nodes;
  m_pWorkSpace->m_trie.AddStorableWords(words, nodes);
  std::lock_guard lock(m_pProfile->m_hMutex);
  m_pProfile->m_map.AddOccurrences(nodes);
}

bool CYVDocument::AddWord(std::string& word) {
  yv::MakeLower(word);
  if (word.empty()) return false;
  int length = static_cast<int>(word.size());
  if (IsEnglishStopWord(word.c_str(), length) || IsFrenchStopWord(word.c_str(), length)) return false;
  if (m_pWorkSpace == nullptr) return false;
  _tagTIERDATA* node = m_pWorkSpace->m_trie.AddStorableWord(word);
  if (node == nullptr) return false;
  std::lock_guard lock(m_pProfile->m_hMutex);
  std::int32_t weight = 0;
  m_pProfile->m_map.Lookup(node, weight);
  if (weight < std::numeric_limits<std::int32_t>::max()) m_pProfile->m_map.SetAt(node, weight + 1);
  return true;
}

void CYVDocument::AddKeywords(std::string& keywords) {
  std::vector<std::string> pieces;
  for (;;) {
    std::size_t comma = keywords.find(',');
    std::string keyword = keywords.substr(0, comma);
    keywords.erase(0, comma == std::string::npos ? comma : comma + 1);
    yv::TrimBlanks(keyword);
    for (char& c : keyword)
      if (c == ' ') c = '_';  // a keyword of several words stays one word
    yv::MakeLower(keyword);
    if (!keyword.empty()) pieces.push_back(std::move(keyword));
    if (comma == std::string::npos) break;
  }
  std::vector<std::string_view> words(pieces.begin(), pieces.end());
  AddLowerWords(words);
}

void CYVDocument::AddHyperlinks(const std::string& origin, CYVQuery* query) {
  std::vector<CYVDocument*> documents;
  for (const std::string& link : m_lstLinks) {
    auto* document = new CYVDocument(m_pWorkSpace);
    std::string url = link;
    document->SetURL(url);
    documents.push_back(document);
  }
  if (documents.empty()) return;
  // A batch of a query is counted in by whoever starts it, and counts itself out.
  if (query != nullptr) std::atomic_ref<std::int32_t>(query->m_nPending).fetch_add(1);
  CAddDocuments::GoAddDocuments(&documents, origin, m_pWorkSpace, this, query);
}

void CYVDocument::HasKeywordsBuildList(const std::string& equation, std::vector<std::string>& optional,
                                       std::vector<std::string>& excluded, std::vector<std::string>& required) {
  std::string text = yv::ToLower(equation);
  for (char& c : text) {
    switch (static_cast<unsigned char>(c)) {
      case 0xE9: case 0xE8: case 0xEA: c = 'e'; break;  // é è ê
      case 0xE0: case 0xE2: c = 'a'; break;             // à â
      case 0xF9: c = 'u'; break;                        // ù
      case 0xEE: case 0xEC: c = 'i'; break;             // î ì
      case 0xF4: c = 'o'; break;                        // ô
      case 0xE7: c = 'c'; break;                        // ç
      case '"': c = ' '; break;
      default: break;
    }
  }
  yv::TrimBlanksAndTabs(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      std::string word = text.substr(start, end - start);
      if (word[0] == '+')
        required.push_back(word.substr(1));
      else if (word[0] == '-')
        excluded.push_back(word.substr(1));
      else
        optional.push_back(word);
    }
    start = end + 1;
  }
}

bool CYVDocument::HasKeywordsInText(const std::string& equation, const std::string& text) {
  std::vector<std::string> optional, excluded, required;
  HasKeywordsBuildList(equation, optional, excluded, required);
  for (const std::string& word : required)
    if (text.find(word) == std::string::npos) return false;
  for (const std::string& word : excluded)
    if (text.find(word) != std::string::npos) return false;
  for (const std::string& word : optional)
    if (text.find(word) != std::string::npos) return true;
  return false;
}

bool CYVDocument::HasKeywordsInURL(const std::string& equation) {
  return HasKeywordsInText(equation, m_strURL);
}

bool CYVDocument::HasKeywordsInTitle(const std::string& equation) {
  return HasKeywordsInText(equation, m_strName);
}

bool CYVDocument::HasKeywordsInResume(const std::string& equation) {
  return HasKeywordsInText(equation, m_strComment);
}

bool CYVDocument::HasKeywordsInContent(const std::string& equation) {
  std::vector<std::string> optional, excluded, required;
  HasKeywordsBuildList(equation, optional, excluded, required);
  return ContainAllKw(required) > 0 && NonContainNb(excluded) > 0 && ContainNb(optional) > 0;
}

int CYVDocument::ContainNb(const std::vector<std::string>& words) {
  if (words.empty()) return 1;
  int held = 0;
  for (const std::string& word : words)
    if (FindKeyword(word) != 0.0f) ++held;
  return held;
}

int CYVDocument::NonContainNb(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (FindKeyword(word) != 0.0f) return 0;
  return 1;
}

int CYVDocument::ContainAllKw(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (FindKeyword(word) == 0.0f) return 0;
  return 1;
}

void CYVDocument::Save(CYVTextWriter& file) {
  file.Printf("<document href=\"%s\" from=\"%s\" type=\"%d\" sharing=\"%d\" length=\"%d\">\n",
              Txt2Xml(m_strURL).c_str(), Txt2Xml(m_strFrom).c_str(), m_nDocType, m_nSharing, m_nLength);
  CYVItem::Save(file);
  std::string tail;
  for (std::int32_t uid : m_lstShared) tail += yv::FormatC("<shared id=\"%d\"></shared>\n", uid);
  for (std::int32_t uid : m_lstSentTo) tail += yv::FormatC("<sentto id=\"%d\"></sentto>\n", uid);
  for (const std::string& link : m_lstLinks) tail += "<link href=\"" + Txt2Xml(link) + "\"></link>\n";
  tail += "</document>\n";
  file.Write(tail);
}

void CYVDocument::LoadXML(const CYVXmlElement& element) {
  std::string value;
  // The address as the file holds it: SetURL's filter applies to new
  // addresses, not to what the base already kept.
  element.GetAttribute("href", m_strURL);
  element.GetAttribute("from", m_strFrom);
  if (element.GetAttribute("type", value)) m_nDocType = yv::ParseInt(value.c_str());
  if (element.GetAttribute("sharing", value)) m_nSharing = yv::ParseInt(value.c_str());
  if (element.GetAttribute("length", value)) m_nLength = yv::ParseInt(value.c_str());
  element.ForEachChild([this](const CYVXmlElement& child) {
    if (child.IsNamed("item")) {
      CYVItem::LoadXML(child);
    } else if (child.IsNamed("shared")) {
      m_lstShared.push_back(child.GetAttributeInt("id"));
    } else if (child.IsNamed("sentto")) {
      m_lstSentTo.push_back(child.GetAttributeInt("id"));
    } else if (child.IsNamed("link")) {
      std::string href;
      child.GetAttribute("href", href);
      m_lstLinks.push_back(std::move(href));
    }
  });
}

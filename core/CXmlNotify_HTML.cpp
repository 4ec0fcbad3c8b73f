/// @brief CXmlNotify_HTML: handlers of the web-page subscriber.
#include "core/CXmlNotify_HTML.h"

#include "core/CLatin1Fold.h"
#include "core/CXmlReader.h"
#include "platform/Text.h"

#include <string_view>

using namespace std::string_view_literals;

namespace {

std::string Decoded(std::string text) {
  CLatin1Fold::DecodeReferences(text);
  return text;
}

}  // namespace

// Names are compared as views, whose lengths are compared first: every
// tag and attribute of a page comes through here.
void CXmlNotify_HTML::OnElementStart(std::string& tag) {
  yv::MakeLower(tag);
  m_bFrame = m_bMeta = m_bRefresh = m_bAnchor = m_bTitle = m_bDescription = m_bKeywords = false;
  const std::string_view name = tag;
  if (name == "title"sv) {
    m_bTitle = true;
  } else if (name == "script"sv) {
    if (m_pReader != nullptr) m_pReader->Goto("</script>");
  } else if (name == "style"sv) {
    if (m_pReader != nullptr) m_pReader->Goto("</style>");
  } else if (name == "a"sv) {
    m_bAnchor = true;
  } else if (name == "frame"sv) {
    m_bFrame = true;
  }
}

void CXmlNotify_HTML::OnAttribute(std::string& attribute, std::string& value) {
  yv::MakeLower(attribute);
  std::erase_if(value, [](char c) { return c == '"' || c == '\''; });
  const std::string_view name = attribute;
  if (name == "http-equiv"sv && value == "refresh"sv) m_bRefresh = true;
  if (name == "name"sv && value == "description"sv) m_bMeta = m_bDescription = true;
  if (name == "name"sv && value == "keywords"sv) m_bMeta = m_bKeywords = true;
  // An address or a description is read as the page wrote it, references
  // included ("?a=1&amp;b=2"); the texts that go through Filter have theirs
  // decoded there.
  if (name != "content"sv) {
    if (name == "src"sv && m_bFrame) AddURL(m_lstFollow, Decoded(value));
    if (name == "href"sv && m_bAnchor) AddURL(m_lstLinks, Decoded(value));
    return;
  }
  if (m_bMeta) {
    m_strContent += ' ';
    m_strContent += value;
  }
  if (m_bKeywords) {
    m_strKeywords = value;
    if (m_bFilterKeywords) Filter(m_strKeywords);
  }
  if (m_bDescription) m_strDescription = Decoded(value);
  if (m_bRefresh) {
    if (std::size_t eq = value.find('='); eq != std::string::npos) AddURL(m_lstFollow, Decoded(value.substr(eq + 1)));
  }
}

void CXmlNotify_HTML::OnElementValue(std::string& text) {
  if (text.empty()) return;
  if (m_bTitle) {
    m_strTitle = text;
    Filter(m_strTitle);
  }
  m_strContent += ' ';
  m_strContent += text;
}

void CXmlNotify_HTML::OnElementEnd(std::string& /*name*/) {}

int CXmlNotify_HTML::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadTag(text, pos, token, true, true);
}

void CXmlNotify_HTML::End(int depth) {
  FollowUp(depth);
}

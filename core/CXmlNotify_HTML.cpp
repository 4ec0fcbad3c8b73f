/// @brief CXmlNotify_HTML: handlers of the web-page subscriber.
#include "core/CXmlNotify_HTML.h"

#include "core/CXmlReader.h"
#include "platform/Text.h"

void CXmlNotify_HTML::OnElementStart(std::string& name) {
  yv::MakeLower(name);
  m_bFrame = m_bMeta = m_bRefresh = m_bAnchor = m_bTitle = m_bDescription = m_bKeywords = false;
  if (name == "title") {
    m_bTitle = true;
  } else if (name == "script") {
    if (m_pReader != nullptr) m_pReader->Goto("</script>");
  } else if (name == "style") {
    if (m_pReader != nullptr) m_pReader->Goto("</style>");
  } else if (name == "a") {
    m_bAnchor = true;
  } else if (name == "frame") {
    m_bFrame = true;
  }
}

void CXmlNotify_HTML::OnAttribute(std::string& name, std::string& value) {
  yv::MakeLower(name);
  std::erase_if(value, [](char c) { return c == '"' || c == '\''; });
  if (name == "http-equiv" && value == "refresh") m_bRefresh = true;
  if (name == "name" && value == "description") m_bMeta = m_bDescription = true;
  if (name == "name" && value == "keywords") m_bMeta = m_bKeywords = true;
  if (name == "content" && m_bMeta) {
    m_strContent += ' ';
    m_strContent += value;
  }
  if (name == "content" && m_bKeywords) {
    m_strKeywords = value;
    if (m_bFilterKeywords) Filter(m_strKeywords);
  }
  if (name == "content" && m_bDescription) m_strDescription = value;
  if (name == "src" && m_bFrame) AddURL(m_lstFollow, value);
  if (name == "href" && m_bAnchor) AddURL(m_lstLinks, value);
  if (name == "content" && m_bRefresh) {
    if (std::size_t eq = value.find('='); eq != std::string::npos) AddURL(m_lstFollow, value.substr(eq + 1));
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

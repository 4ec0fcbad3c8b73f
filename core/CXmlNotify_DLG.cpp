/// @brief CXmlNotify_DLG: check-box rows on top of the web-page handlers.
#include "core/CXmlNotify_DLG.h"

#include "platform/Text.h"

// On top of the web-page handling, gathers the texts that follow a check box into one label, which
// the closing "tr" tag stores.
CXmlNotify_DLG::CXmlNotify_DLG() {
  m_bFilterKeywords = false;
}

void CXmlNotify_DLG::OnElementStart(std::string& name) {
  CXmlNotify_HTML::OnElementStart(name);
  m_bInput = name == "input";
}

void CXmlNotify_DLG::OnAttribute(std::string& name, std::string& value) {
  // Must run first: it lower-cases the name and strips the quotes from the value, so
  // TYPE="checkbox" matches the test below only afterwards.
  CXmlNotify_HTML::OnAttribute(name, value);
  if (name == "type" && value == "checkbox" && m_bInput) {
    m_strCheck.clear();
    m_bInCheck = true;
  }
}

void CXmlNotify_DLG::OnElementValue(std::string& text) {
  if (text.empty()) return;
  if (m_bInCheck) {
    // Texts A and B after the box give " : A : B".
    m_strCheck += " : ";
    m_strCheck += text;
  }
  CXmlNotify_HTML::OnElementValue(text);
}

void CXmlNotify_DLG::OnElementEnd(std::string& name) {
  yv::MakeLower(name);
  if (name == "tr" && !m_strCheck.empty()) {
    m_lstChecks.push_back(m_strCheck);
    m_strCheck.clear();
    m_bInCheck = false;
  }
}

int CXmlNotify_DLG::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadTag(text, pos, token, false, true);
}

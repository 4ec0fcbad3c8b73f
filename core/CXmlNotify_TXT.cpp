/// @brief CXmlNotify_TXT: words of a text.
#include "core/CXmlNotify_TXT.h"

void CXmlNotify_TXT::OnElementStart(std::string& /*name*/) {}

void CXmlNotify_TXT::OnAttribute(std::string& /*name*/, std::string& /*value*/) {}

void CXmlNotify_TXT::OnElementValue(std::string& text) {
  if (text.empty()) return;
  m_strContent += ' ';
  m_strContent += text;
}

void CXmlNotify_TXT::OnElementEnd(std::string& /*name*/) {}

int CXmlNotify_TXT::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadWord(text, pos, token);
}

void CXmlNotify_TXT::End(int /*depth*/) {}

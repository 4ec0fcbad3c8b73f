/// @brief CXmlNotify_RES: result records and CDATA sections.
#include "core/CXmlNotify_RES.h"

#include "platform/Text.h"

// Turns result records into links, choosing between two addresses by the cost text. An address
// arrives as a CDATA section, which the tokeniser splits over two calls: the first names the
// section, the second passes its bytes to OnAttribute, where the flag of the enclosing element
// picks the field. Both addresses must therefore come before the cost.
void CXmlNotify_RES::OnElementStart(std::string& name) {
  yv::MakeLower(name);
  if (name == "url") m_bUrl = true;
  if (name == "redir") m_bRedir = true;
  if (name == "cost") m_bCost = true;
}

void CXmlNotify_RES::OnAttribute(std::string& name, std::string& value) {
  if (name != "CDATA") return;
  if (m_bUrl) m_strUrl = value;
  if (m_bRedir) m_strRedir = value;
}

void CXmlNotify_RES::OnElementValue(std::string& text) {
  if (text.empty()) return;
  if (m_bCost) {
    // A cost of "0" takes m_strUrl, other text m_strRedir; clearing the flag keeps a later text
    // from adding the link twice.
    AddURL(m_lstLinks, text != "0" ? m_strRedir : m_strUrl);
    m_bCost = false;
  }
  m_strContent += ' ';
  m_strContent += text;
}

void CXmlNotify_RES::OnElementEnd(std::string& /*name*/) {
  if (m_bCData) return;
  m_bUrl = m_bRedir = m_bCost = false;
}

int CXmlNotify_RES::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  static constexpr std::string_view kOpen = "![CDATA[";
  if (m_nState == STATE_TAG) {
    std::size_t lt = text.find('<', pos);
    std::size_t gt = text.find('>', pos);
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
      std::size_t b = lt + 1;
      while (b < gt && text[b] == ' ') ++b;
      if (std::string_view(text).substr(b, kOpen.size()) == kOpen && b + kOpen.size() <= gt) {
        // The section runs to the next ">", which the next call finds.
        pos = b + kOpen.size();
        // Tells the next call that STATE_ATTRIBUTES means a section, not the attribute list
        // ReadTag leaves under the same state.
        m_bCData = true;
        m_nState = STATE_ATTRIBUTES;
        token = "CDATA";
        return NODE_START;
      }
    }
  } else if (m_nState == STATE_ATTRIBUTES && m_bCData) {
    m_nState = STATE_VALUE;
    std::size_t gt = text.find('>', pos);
    if (gt == std::string::npos) return NODE_DONE;
    // A section that holds a ">" is cut there; its last two bytes are the "]]".
    if (gt - pos >= 3) {
      std::string name = "CDATA";
      // For "abc]]>" gt - pos is 5, so 3 bytes are kept; an empty section gives 2 and is not
      // reported.
      std::string value = text.substr(pos, gt - pos - 2);
      OnAttribute(name, value);
    }
    m_bCData = false;
    pos = gt + 1;
    token = "CDATA";
    return NODE_START;
  }
  return ReadTag(text, pos, token, true, true);
}

void CXmlNotify_RES::End(int depth) {
  FollowUp(depth);
}

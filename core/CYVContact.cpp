/// @brief CYVContact: construction and refresh from the peer.
#include "core/CYVContact.h"

#include "core/CYVTextWriter.h"
#include "core/CYVXmlElement.h"
#include "platform/Messages.h"
#include "platform/Text.h"

CYVContact::CYVContact(CYVWorkSpace* base) : CYVItem(base) {
  m_nType = YVITEM_CONTACT;
  m_bVisible = 0;
}

CYVContact::~CYVContact() = default;

bool CYVContact::Update(bool bRemote, bool /*bThread*/) {
  if (!bRemote) return false;
  Notify(WM_YV_ITEM_UPDATE_REMOTE, reinterpret_cast<WPARAM>(this), 0);
  return true;
}

void CYVContact::Save(CYVTextWriter& file) {
  file.Printf(
      "<contact label=\"%s\" uid=\"%d\" anon=\"%d\" ip=\"%d\" ciid=\"%d\" email=\"%s\" pseudo=\"%s\" resume=\"%s\">\n",
      Txt2Xml(m_strLabel).c_str(), static_cast<std::int32_t>(m_nUID), m_bAnonymous, m_nIP,
      static_cast<std::int32_t>(m_nCIID), Txt2Xml(m_strEmail).c_str(), Txt2Xml(m_strPseudo).c_str(),
      Txt2Xml(m_strResume).c_str());
  CYVItem::Save(file);
  file.Write("</contact>\n");
}

void CYVContact::LoadXML(const CYVXmlElement& element) {
  std::string value;
  element.GetAttribute("label", m_strLabel);
  if (element.GetAttribute("uid", value)) m_nUID = static_cast<std::uint32_t>(yv::ParseInt(value.c_str()));
  if (element.GetAttribute("anon", value)) m_bAnonymous = yv::ParseInt(value.c_str()) != 0 ? 1 : 0;
  if (element.GetAttribute("ip", value)) m_nIP = yv::ParseInt(value.c_str());
  if (element.GetAttribute("ciid", value)) m_nCIID = static_cast<std::uint32_t>(yv::ParseInt(value.c_str()));
  element.GetAttribute("email", m_strEmail);
  element.GetAttribute("pseudo", m_strPseudo);
  element.GetAttribute("resume", m_strResume);
  element.ForEachChild([this](const CYVXmlElement& child) {
    if (child.IsNamed("item")) CYVItem::LoadXML(child);
  });
}

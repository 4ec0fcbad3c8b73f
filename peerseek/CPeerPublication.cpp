/// @brief CPeerPublication: what the local user lets other users see of their record, as the answers built from the
/// base show it.
#include "peerseek/CPeerPublication.h"

#include "pluginapi/CInfosClient.h"

CPeerPublication::CPeerPublication(const CInfosClient& me, Form form) : m_me(me) {
  switch (form) {
    case kFirstForm:
      m_strAnonymous = "anonymous";
      m_strPrivate = "private";
      break;
    case kSecondCard:
      // The byte E9 is the accented letter in Windows-1252, a single byte, not UTF-8.
      m_strAnonymous = m_strPrivate = "priv\xE9";
      break;
    case kSecondItem:
      m_strAnonymous = m_strPrivate = "Priv\xE9";
      break;
  }
}

std::string CPeerPublication::pseudonym() const {
  return m_me.m_bPseudo != 0 ? m_me.m_strLogin : m_strAnonymous;
}

std::string CPeerPublication::email() const {
  return shown(m_me.m_bEmail, m_me.m_strEmail);
}

std::string CPeerPublication::summary() const {
  return shown(m_me.m_bResume, m_me.m_strUserInfo);
}

std::array<std::string, CPeerPublication::kProfileTexts> CPeerPublication::profileTexts() const {
  // The order is positional, and one address flag governs four entries, indexes 3 to 6.
  return {
      shown(m_me.m_bName, m_me.m_strFirstName),  shown(m_me.m_bName, m_me.m_strLastName),
      shown(m_me.m_bCompany, m_me.m_strCompany), shown(m_me.m_bAddress, m_me.m_strAddress),
      shown(m_me.m_bAddress, m_me.m_strZip),     shown(m_me.m_bAddress, m_me.m_strCity),
      shown(m_me.m_bAddress, m_me.m_strCountry), shown(m_me.m_bPhone, m_me.m_strPhone),
      shown(m_me.m_bWeb, m_me.m_strWeb),         m_me.m_strGroup,
  };
}

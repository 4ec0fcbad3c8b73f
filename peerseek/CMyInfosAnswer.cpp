/// @brief The payload of the server's user record answer, read whole before any of it reaches the record.
#include "peerseek/CMyInfosAnswer.h"

#include "net/base/Reader.h"
#include "net/base/String.h"
#include "peerseek/ServerText.h"
#include "pluginapi/CInfosClient.h"

void CMyInfosAnswer::Read(xnf::base::Reader& in) {
  in.readDword(m_nUID);
  for (std::string& text : m_arTexts) {
    xnf::base::String wire;
    in.readString(wire);
    text = FromWire(wire);
  }
}

bool CMyInfosAnswer::ApplyTo(CInfosClient& record) const {
  // A refused record is no record: writing the server's texts over the
  // user's own, or marking it restored, would lose them for good.
  if (m_nUID == 0) {
    record.m_nRequestStatus = 0;
    return false;
  }
  record.m_nRequestStatus = 1;
  record.m_nUID = m_nUID;
  std::string* const fields[] = {&record.m_strLogin,   &record.m_strEmail,   &record.m_strFirstName,
                                 &record.m_strLastName, &record.m_strCompany, &record.m_strAddress,
                                 &record.m_strZip,      &record.m_strCity,    &record.m_strCountry,
                                 &record.m_strWeb,      &record.m_strPhone,   &record.m_strUserInfo,
                                 &record.m_strGroup};
  for (std::size_t i = 0; i < m_arTexts.size(); ++i) *fields[i] = m_arTexts[i];
  return true;
}

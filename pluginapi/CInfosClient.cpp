/// @brief CInfosClient: the record's values in "User Login", its password in
/// the secret store, and the scrambled password form of earlier versions.
#include "pluginapi/CInfosClient.h"

#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"

namespace {

constexpr const char* kSection = "User Login";

}  // namespace

bool CInfosClient::LoadFromRegistry() {
  CYVRegistry reg;
  auto dword = [&](const char* name) { return reg.GetDWord(kSection, name, 0); };
  auto flag = [&](const char* name) { return static_cast<std::int32_t>(dword(name)); };
  auto text = [&](const char* name) { return reg.GetString(kSection, name, ""); };

  m_nUID = dword("UID");
  m_nSpeed = flag("Speed");
  m_strEmail = text("eMail");
  std::string password;
  bool wasPlain = false;
  bool found = yv::ReadProtected(reg, kSection, "Password", password, &wasPlain);
  if (found && wasPlain) {
    // An earlier version kept the password scrambled in the settings, which
    // anyone can decode: read it once and move it into the secret store (the
    // settings then hold the marker). Without a store it stays as it is.
    password = UnscramblePassword(password);
    yv::WriteProtected(reg, kSection, "Password", password);
  }
  m_strPassword = found ? password : std::string();
  m_bPasswordKnown = !m_strPassword.empty();
  m_strUserInfo = text("UserInfo");
  m_strLogin = text("Login");
  m_bAddress = flag("bAdress");
  m_bCompany = flag("bCompany");
  m_bName = flag("bName");
  m_bPhone = flag("bPhone");
  m_bWeb = flag("bWeb");
  m_bResume = flag("bResume");
  m_strAddress = text("sAddress");
  m_strCity = text("sCity");
  m_strCompany = text("sCompany");
  m_strCountry = text("sCountry");
  m_strGroup = text("sGroup");
  m_strPhone = text("sPhone");
  m_strWeb = text("sWeb");
  m_strZip = text("sZip");
  m_strFirstName = text("sFirstName");
  m_strLastName = text("sLastName");
  m_bLoginAtStart = flag("bLoginAtStart");  // 0 when missing, unlike a new record
  m_bEmail = flag("bEmail");
  m_bPseudo = flag("bPseudo");
  return true;
}

bool CInfosClient::SaveToRegistry() {
  CYVRegistry reg;
  auto dword = [&](const char* name, std::int32_t value) { reg.SetDWord(kSection, name, static_cast<DWORD>(value)); };
  auto text = [&](const char* name, const std::string& value) { reg.SetString(kSection, name, value); };

  reg.SetDWord(kSection, "UID", m_nUID);
  dword("Speed", m_nSpeed);
  text("eMail", m_strEmail);
  // Never scrambled nor plain in the settings: the secret store or nothing.
  bool passwordProtected = yv::WriteProtected(reg, kSection, "Password", m_strPassword);
  text("UserInfo", m_strUserInfo);
  text("Login", m_strLogin);
  dword("bAdress", m_bAddress);
  dword("bCompany", m_bCompany);
  dword("bName", m_bName);
  dword("bPhone", m_bPhone);
  dword("bWeb", m_bWeb);
  dword("bResume", m_bResume);
  text("sAddress", m_strAddress);
  text("sCity", m_strCity);
  text("sCompany", m_strCompany);
  text("sCountry", m_strCountry);
  text("sGroup", m_strGroup);
  text("sPhone", m_strPhone);
  text("sWeb", m_strWeb);
  text("sZip", m_strZip);
  text("sFirstName", m_strFirstName);
  text("sLastName", m_strLastName);
  dword("bLoginAtStart", m_bLoginAtStart);
  dword("bEmail", m_bEmail);
  dword("bPseudo", m_bPseudo);
  return passwordProtected;
}

std::string CInfosClient::ScramblePassword(const std::string& password) {
  std::string result;
  for (char c : password) {
    unsigned bits = static_cast<unsigned char>(~static_cast<unsigned char>(c));
    int run = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (bits & (1u << bit)) {
        ++run;
        continue;
      }
      if (run > 0) result += static_cast<char>('0' + run);
      run = 0;
      result += '0';
    }
    if (run > 0) result += static_cast<char>('0' + run);  // runs end with the byte
  }
  return result;
}

std::string CInfosClient::UnscramblePassword(const std::string& stored) {
  std::string result;
  unsigned accumulator = 0;
  int count = 0;
  auto addBit = [&](unsigned bit) {
    // Each bit enters at the top, so that after eight the first is bit 0.
    accumulator = (accumulator >> 1) | (bit << 7);
    if (++count == 8) {
      result += static_cast<char>(~accumulator & 0xFFu);
      accumulator = 0;
      count = 0;
    }
  };
  for (char c : stored) {
    if (c == '0') {
      addBit(0);
    } else if (c >= '1' && c <= '9') {
      for (int i = 0; i < c - '0'; ++i) addBit(1);
    }
  }
  return result;  // a trailing partial byte is dropped
}

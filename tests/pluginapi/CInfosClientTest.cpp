// The user record: its defaults, its values in the settings with the
// password in the secret store, and the scrambled password form of earlier
// versions.
#include "pluginapi/CInfosClient.h"

#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/PrivateConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

// Bits are taken from the lowest up: each 1 bit is written as "0", each run of 0 bits as its
// length. "A" is 0x41, read as 1, 00000, 1, 0, which gives "0501"; 0xF0 has four 0 bits first,
// then four 1 bits, hence "40000".
TEST(CInfosClient, ScrambleVectors) {
  struct {
    std::string password;
    std::string stored;
  } table[] = {
      {"\xF0", "40000"}, {"\xFF", "00000000"}, {std::string(1, '\0'), "8"}, {"A", "0501"},
      {"", ""},          {"AA", "05010501"},  // runs never continue into the next byte
  };
  for (const auto& row : table) {
    EXPECT_EQ(CInfosClient::ScramblePassword(row.password), row.stored) << row.stored;
    EXPECT_EQ(CInfosClient::UnscramblePassword(row.stored), row.password) << row.stored;
  }
}

TEST(CInfosClient, EveryByteAndALongPasswordRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string stored = CInfosClient::ScramblePassword(all);
  // A byte has at most eight 0 bits in a row, so no digit above 8 may appear.
  EXPECT_EQ(stored.find_first_not_of("012345678"), std::string::npos);
  EXPECT_EQ(CInfosClient::UnscramblePassword(stored), all);

  std::string longer;
  // 37 times 6 is 0xDE, so the sequence repeats every six bytes: 0x21, 0x46, 0x6B, 0x90, 0xB5,
  // 0xDA.
  for (int i = 0; i < 64; ++i) longer += static_cast<char>(0x21 + (i * 37) % 0xDE);
  EXPECT_EQ(CInfosClient::UnscramblePassword(CInfosClient::ScramblePassword(longer)), longer);
}

// Unscrambling collects bits across digits and gives out a byte whenever eight are complete, so
// "44" is the same zero byte as "8". Malformed text is never refused; it only yields fewer or
// other bytes.
TEST(CInfosClient, UnscrambleIsLenient) {
  struct {
    std::string stored;
    std::string password;
  } table[] = {
      {"8x8", std::string(2, '\0')},  // other characters add no bits
      {"80", std::string(1, '\0')},   // the trailing partial byte is dropped
      {"0000000", ""},                // seven bits: nothing
      {"9", std::string(1, '\0')},    // a 9 adds nine bits, the ninth is left over
      {"44", std::string(1, '\0')},   // a run may be written in pieces
  };
  for (const auto& row : table) EXPECT_EQ(CInfosClient::UnscramblePassword(row.stored), row.password) << row.stored;
}

TEST(CInfosClient, NewRecordDefaults) {
  CInfosClient user;
  EXPECT_EQ(user.m_nUID, 0u);
  EXPECT_EQ(user.m_nSpeed, 0);
  for (auto flag :
       {user.m_bAddress, user.m_bCompany, user.m_bName, user.m_bPhone, user.m_bWeb, user.m_bResume, user.m_bEmail})
    EXPECT_EQ(flag, 0);
  EXPECT_EQ(user.m_bLoginAtStart, 1);
  EXPECT_EQ(user.m_bPseudo, 1);
  EXPECT_FALSE(user.m_bRestored);
  EXPECT_FALSE(user.m_bPasswordKnown);
  EXPECT_TRUE(user.m_strPassword.empty() && user.m_strLogin.empty() && user.m_strGroup.empty());
}

namespace {

// Gives the raw file content, so the tests can check the stored form as well as the values read
// back.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The record against a private settings folder, with a memory secret store
// (or none).
class UserRecord : public ::testing::Test {
 protected:
  void SetUp() override { yv::SetSecretStore(m_store); }
  void TearDown() override { yv::SetSecretStore(nullptr); }

  // Gives the fields values that a careless round trip would damage; company, phone and resume
  // flags keep their default 0.
  CInfosClient Filled() {
    CInfosClient user;
    // Above 2147483647, so a number stored or read as a signed 32-bit value would not come back
    // the same.
    user.m_nUID = 0xFEDCBA98u;
    user.m_nSpeed = 3;
    user.m_strEmail = "jos\xE9@example.org";
    // The quotes, the backslash and, further down, the line break, tab and 0xFF must survive a
    // settings file that keeps one quoted value per line.
    user.m_strPassword = "mot de passe \xE0 \"8\" \\";
    user.m_strLogin = "Jos\xE9";
    user.m_strUserInfo = "ligne 1\nligne 2\t\xFF";
    user.m_bAddress = 1;
    user.m_bName = 1;
    user.m_bWeb = 1;
    user.m_strAddress = "1 rue de l'\xC9glise";
    user.m_strCity = "Ch\xE2lons";
    user.m_strCompany = "Soci\xE9t\xE9";
    user.m_strCountry = "France";
    user.m_strGroup = "amis";
    user.m_strPhone = "+33 1 23";
    user.m_strWeb = "http://example.org/~jo";
    user.m_strZip = "51000";
    user.m_strFirstName = "Jos\xE9";
    user.m_strLastName = "Dupr\xE9";
    // The 1 here differs from what an empty registry loads, and the 0 of m_bPseudo from what a new
    // record holds, so neither can pass by being left at a default.
    user.m_bLoginAtStart = 1;
    user.m_bEmail = 1;
    user.m_bPseudo = 0;
    return user;
  }

  yvtest::PrivateConfig m_config;
  std::shared_ptr<yvtest::MemorySecretStore> m_store = std::make_shared<yvtest::MemorySecretStore>();
};

}  // namespace

// Loading overwrites the constructor's values even where no entry exists, and still returns true
// when nothing is stored.
TEST_F(UserRecord, AnEmptyRegistryGivesItsOwnDefaults) {
  CInfosClient user;
  EXPECT_TRUE(user.LoadFromRegistry());
  EXPECT_EQ(user.m_bLoginAtStart, 0);  // a new record has 1
  EXPECT_EQ(user.m_bPseudo, 0);        // a new record has 1
  EXPECT_EQ(user.m_nUID, 0u);
  EXPECT_EQ(user.m_bAddress + user.m_bCompany + user.m_bName + user.m_bPhone + user.m_bWeb + user.m_bResume +
                user.m_bEmail + user.m_nSpeed,
            0);
  EXPECT_EQ(user.m_strPassword, "");
  EXPECT_FALSE(user.m_bPasswordKnown);
  EXPECT_EQ(user.m_strLogin + user.m_strEmail + user.m_strGroup + user.m_strLastName, "");
}

TEST_F(UserRecord, AllTwentyFiveValuesRoundTripAndThePasswordGoesToTheStore) {
  CInfosClient saved = Filled();
  saved.m_nRequestStatus = 1;  // not stored
  saved.m_strOldPassword = "old";
  saved.m_strServer = "127.0.0.1:5466:tcp";
  ASSERT_TRUE(saved.SaveToRegistry());

  CInfosClient loaded;
  ASSERT_TRUE(loaded.LoadFromRegistry());
  // Starts from the saved record and puts back only what the settings do not carry;
  // m_bPasswordKnown becomes true because the load finds a password.
  CInfosClient expected = saved;
  expected.m_nRequestStatus = 0;
  expected.m_strOldPassword = "";
  expected.m_strServer = "";
  expected.m_bPasswordKnown = true;
  // The 25 stored values followed by five members that are not stored. A new member has to be
  // added here, or the comparison will not notice it.
  auto fields = [](const CInfosClient& u) {
    return std::make_tuple(u.m_nUID, u.m_nSpeed, u.m_strEmail, u.m_strPassword, u.m_strLogin, u.m_strUserInfo,
                           u.m_bAddress, u.m_bCompany, u.m_bName, u.m_bPhone, u.m_bWeb, u.m_bResume, u.m_strAddress,
                           u.m_strCity, u.m_strCompany, u.m_strCountry, u.m_strGroup, u.m_strPhone, u.m_strWeb,
                           u.m_strZip, u.m_strFirstName, u.m_strLastName, u.m_bLoginAtStart, u.m_bEmail, u.m_bPseudo,
                           u.m_nRequestStatus, u.m_strOldPassword, u.m_strServer, u.m_bRestored, u.m_bPasswordKnown);
  };
  EXPECT_TRUE(fields(loaded) == fields(expected));

  EXPECT_EQ(m_store->Secrets().at("User Login/Password"), saved.m_strPassword);
  std::string file = ReadBytes(m_config.File());
  EXPECT_NE(file.find("\"Password\"=sz:\"yvsecret:1\""), std::string::npos);
  EXPECT_EQ(file.find("mot de passe"), std::string::npos);
  // The scrambled form must not be in the file either. Its first 16 digits stand for "mo": 0x6D
  // gives "01001001" and 0x6F gives "00001001".
  EXPECT_EQ(file.find(CInfosClient::ScramblePassword(saved.m_strPassword).substr(0, 16)), std::string::npos);
  // The values in the order they are written, under their stored names.
  const char* order[] = {"UID",       "Speed",         "eMail",  "Password", "UserInfo", "Login",    "bAdress",
                         "bCompany",  "bName",         "bPhone", "bWeb",     "bResume",  "sAddress", "sCity",
                         "sCompany",  "sCountry",      "sGroup", "sPhone",   "sWeb",     "sZip",     "sFirstName",
                         "sLastName", "bLoginAtStart", "bEmail", "bPseudo"};
  // The search starts at the section header, whose own line break serves as the one before the
  // first name.
  std::size_t at = file.find("[User Login]\n");
  ASSERT_NE(at, std::string::npos);
  for (const char* name : order) {
    std::size_t next = file.find(std::string("\n\"") + name + "\"=", at);
    ASSERT_NE(next, std::string::npos) << name;
    // Each search begins after the previous match, so a value written out of order is not found.
    // The line break and quotes in the pattern make it match whole names only.
    at = next + 1;
  }
}

TEST_F(UserRecord, AnEarlierScrambledPasswordIsReadAndMovedIntoTheStore) {
  CYVRegistry reg;
  reg.SetString("User Login", "Password", CInfosClient::ScramblePassword("ancien\xE9"));
  // The pass without a store has to come first: it leaves the scrambled text in place for the
  // second pass, which replaces it with the marker during the load itself.
  for (bool withStore : {false, true}) {
    yv::SetSecretStore(withStore ? m_store : nullptr);
    CInfosClient user;
    user.LoadFromRegistry();
    EXPECT_EQ(user.m_strPassword, "ancien\xE9") << withStore;
    EXPECT_TRUE(user.m_bPasswordKnown);
    // Without a store it stays as it was; with one only the marker is left.
    EXPECT_EQ(reg.GetString("User Login", "Password", ""),
              withStore ? "yvsecret:1" : CInfosClient::ScramblePassword("ancien\xE9"));
  }
  EXPECT_EQ(m_store->Secrets().at("User Login/Password"), "ancien\xE9");
  // This load finds the marker and takes the password from the store, where it lies unscrambled
  // and so must not be unscrambled again.
  CInfosClient again;
  again.LoadFromRegistry();
  EXPECT_EQ(again.m_strPassword, "ancien\xE9");
}

TEST_F(UserRecord, WithoutAStoreThePasswordIsWrittenNowhere) {
  yv::SetSecretStore(nullptr);
  CInfosClient saved = Filled();
  // False reports the password that could not be protected; the other values are saved all the
  // same.
  EXPECT_FALSE(saved.SaveToRegistry());
  std::string file = ReadBytes(m_config.File());
  // Not even an empty entry or a marker may be left under this name.
  EXPECT_EQ(file.find("Password"), std::string::npos);
  EXPECT_EQ(file.find("mot de passe"), std::string::npos);
  EXPECT_NE(file.find("\"sLastName\"=sz:\"Dupr\\xE9\""), std::string::npos);  // the rest is written

  CInfosClient loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_strPassword, "");
  EXPECT_FALSE(loaded.m_bPasswordKnown);
  EXPECT_EQ(loaded.m_strLastName, "Dupr\xE9");

  // The marker of another session whose keyring is not there now.
  yv::SetSecretStore(m_store);
  ASSERT_TRUE(saved.SaveToRegistry());
  // The secret is still in the store but cannot be reached, so the load must report the password
  // as unknown and not hand out the marker as one.
  m_store->SetAvailable(false);
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.m_strPassword, "");
  EXPECT_FALSE(loaded.m_bPasswordKnown);
}

// The user record: its defaults and the scrambled password form of earlier
// versions.
#include "pluginapi/CInfosClient.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(stored.find_first_not_of("012345678"), std::string::npos);
  EXPECT_EQ(CInfosClient::UnscramblePassword(stored), all);

  std::string longer;
  for (int i = 0; i < 64; ++i) longer += static_cast<char>(0x21 + (i * 37) % 0xDE);
  EXPECT_EQ(CInfosClient::UnscramblePassword(CInfosClient::ScramblePassword(longer)), longer);
}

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

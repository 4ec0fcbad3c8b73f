// Protected settings values: the marker in the settings, the secret in the
// store, values of earlier versions, clearing, and no fall-back to the
// settings file when the store is missing or refuses.
#include "platform/CYVRegistry.h"
#include "platform/SecretStore.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/PrivateConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class SecretStoreTest : public ::testing::Test {
 protected:
  // The store is process-wide: WriteProtected and ReadProtected use it without being handed it, so
  // TearDown has to take it out again or later tests would still find it.
  void SetUp() override { yv::SetSecretStore(m_store); }
  void TearDown() override { yv::SetSecretStore(nullptr); }

  // Reads the bytes on disk instead of asking m_reg, so a secret written in plain text would show.
  // A file that cannot be opened gives an empty string.
  std::string SettingsFile() const {
    std::ifstream in(m_config.File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Declared before m_reg, so it is constructed first and destroyed last.
  yvtest::PrivateConfig m_config;
  std::shared_ptr<yvtest::MemorySecretStore> m_store = std::make_shared<yvtest::MemorySecretStore>();
  CYVRegistry m_reg;
};

}  // namespace

TEST_F(SecretStoreTest, AProtectedValueIsTheMarkerAndASecret) {
  ASSERT_TRUE(yv::WriteProtected(m_reg, "P2P", "ProxyPW", "s3cr\xE9t pass"));
  EXPECT_EQ(m_reg.GetString("P2P", "ProxyPW", ""), "yvsecret:1");
  EXPECT_EQ(m_store->Secrets().at("P2P/ProxyPW"), "s3cr\xE9t pass");
  EXPECT_EQ(SettingsFile().find("s3cr"), std::string::npos);

  std::string out;
  // Starts as the opposite of the expected result, so a call that never sets it fails the check.
  bool wasPlain = true;
  EXPECT_TRUE(yv::ReadProtected(m_reg, "P2P", "ProxyPW", out, &wasPlain));
  EXPECT_EQ(out, "s3cr\xE9t pass");
  EXPECT_FALSE(wasPlain);

  ASSERT_TRUE(yv::WriteProtected(m_reg, "P2P", "ProxyPW", ""));  // clears both
  EXPECT_TRUE(m_store->Secrets().empty());
  // The fall-back "none" tells an empty value from a missing one: clearing leaves the entry in
  // place with empty text.
  EXPECT_EQ(m_reg.GetString("P2P", "ProxyPW", "none"), "");
  EXPECT_FALSE(yv::ReadProtected(m_reg, "P2P", "ProxyPW", out, &wasPlain));
  EXPECT_EQ(out, "");
}

TEST_F(SecretStoreTest, ValuesOfEarlierVersionsAreReadAsTheyStandAndProtectedWhenWritten) {
  // A plain proxy password, and a scrambled login password (digits 0 to 8).
  for (const char* old : {"plain proxy password", "05010501"}) {
    // In the second pass the store still holds the first password under this key, yet the settings
    // text must win because it is not the marker.
    m_reg.SetString("P2P", "ProxyPW", old);
    std::string out;
    bool wasPlain = false;
    EXPECT_TRUE(yv::ReadProtected(m_reg, "P2P", "ProxyPW", out, &wasPlain));
    EXPECT_EQ(out, old);
    EXPECT_TRUE(wasPlain);
    ASSERT_TRUE(yv::WriteProtected(m_reg, "P2P", "ProxyPW", out));
    EXPECT_EQ(SettingsFile().find(old), std::string::npos);
    EXPECT_TRUE(yv::ReadProtected(m_reg, "P2P", "ProxyPW", out, &wasPlain));
    EXPECT_EQ(out, old);
    EXPECT_FALSE(wasPlain);
  }
  std::string out = "x";
  EXPECT_FALSE(yv::ReadProtected(m_reg, "P2P", "Missing", out, nullptr));
  EXPECT_EQ(out, "");
}

TEST_F(SecretStoreTest, WithoutAWorkingStoreNothingChanges) {
  enum Setup { None, Unavailable, Refusing };
  for (Setup setup : {None, Unavailable, Refusing}) {
    auto store = std::make_shared<yvtest::MemorySecretStore>();
    // With None the store object exists but is not installed, so its emptiness can be checked in
    // every setup.
    yv::SetSecretStore(setup == None ? nullptr : store);
    store->SetAvailable(setup != Unavailable);
    store->SetRefuseWrites(setup == Refusing);

    m_reg.SetString("P2P", "ProxyPW", "old plain");
    std::string before = SettingsFile();
    EXPECT_FALSE(yv::WriteProtected(m_reg, "P2P", "ProxyPW", "new secret")) << setup;
    // Clearing needs a working store too; without one the old value stays.
    EXPECT_FALSE(yv::WriteProtected(m_reg, "P2P", "ProxyPW", "")) << setup;
    EXPECT_EQ(SettingsFile(), before) << setup;  // never a plain fall-back
    EXPECT_TRUE(store->Secrets().empty());

    // A marker whose secret cannot be read gives nothing.
    m_reg.SetString("P2P", "ProxyPW", "yvsecret:1");
    // In the Refusing setup the store is available but has no secret for this marker, which must
    // read the same as having no store.
    std::string out = "x";
    bool wasPlain = true;
    EXPECT_FALSE(yv::ReadProtected(m_reg, "P2P", "ProxyPW", out, &wasPlain)) << setup;
    EXPECT_EQ(out, "");
    EXPECT_FALSE(wasPlain);
  }
}

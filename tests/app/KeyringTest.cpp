// The user record's password in a real keyring: gnome-keyring-daemon on the
// harness's private session bus, and a bus with no Secret Service. Each step
// runs app_secret_probe, a process of its own, as the program would.
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using yvtest::CommandResult;
using yvtest::ProgramRun;
using yvtest::ProgramRunOptions;

namespace {

const std::string kProbe = YV_SECRET_PROBE;
// Latin-1, as the record holds it; the keyring holds the same text in UTF-8.
const std::string kPassword = "s\xE9same-OuvreToi";
const std::string kPasswordUtf8 = "s\xC3\xA9same-OuvreToi";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The files under the folder that hold the text.
std::vector<std::string> filesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && readAll(entry.path()).find(text) != std::string::npos)
      found.push_back(entry.path());
  }
  return found;
}

CommandResult keyringLookup(ProgramRun& run) {
  return run.Run({"secret-tool", "lookup", "application", "Yolvane", "key", "User Login/Password"});
}

ProgramRunOptions withKeyring(bool keyring) {
  ProgramRunOptions options;
  options.display = ProgramRunOptions::Display::None;
  options.sessionBus = true;
  options.keyring = keyring;
  return options;
}

}  // namespace

TEST(Keyring, ThePasswordIsInTheKeyringAndTheSettingsHoldOnlyTheMarker) {
  ProgramRun run(withKeyring(true));
  ASSERT_TRUE(run.Ready()) << run.Error();
  EXPECT_EQ(run.Run({kProbe, "available"}).out, "available 1\n");
  CommandResult saved = run.Run({kProbe, "save", kPassword});
  ASSERT_EQ(saved.out, "saved 1\n") << saved.err;

  CommandResult lookup = keyringLookup(run);
  EXPECT_EQ(lookup.exitCode, 0) << lookup.err;
  EXPECT_EQ(lookup.out, kPasswordUtf8);

  const std::string settings = readAll(run.ConfigDir() + "/user.reg");
  EXPECT_NE(settings.find("\"Password\"=sz:\"yvsecret:1\""), std::string::npos) << settings;
  EXPECT_EQ(settings.find("OuvreToi"), std::string::npos) << settings;

  // Another process reads it back.
  CommandResult loaded = run.Run({kProbe, "load"});
  EXPECT_EQ(loaded.out, "known 1\npassword " + kPassword + "\n") << loaded.err;
}

TEST(Keyring, AnEarlierScrambledPasswordIsMovedIntoTheKeyring) {
  ProgramRun run(withKeyring(true));
  ASSERT_TRUE(run.Ready()) << run.Error();
  ASSERT_EQ(run.Run({kProbe, "plant", kPassword}).exitCode, 0);
  const std::string before = readAll(run.ConfigDir() + "/user.reg");
  ASSERT_EQ(before.find("yvsecret:1"), std::string::npos) << before;

  CommandResult loaded = run.Run({kProbe, "load"});
  EXPECT_EQ(loaded.out, "known 1\npassword " + kPassword + "\n") << loaded.err;
  EXPECT_EQ(keyringLookup(run).out, kPasswordUtf8);
  const std::string after = readAll(run.ConfigDir() + "/user.reg");
  EXPECT_NE(after.find("\"Password\"=sz:\"yvsecret:1\""), std::string::npos) << after;

  // From now on it comes from the keyring.
  EXPECT_EQ(run.Run({kProbe, "load"}).out, "known 1\npassword " + kPassword + "\n");
}

TEST(Keyring, WithoutASecretServiceNothingOfThePasswordIsWrittenAnywhere) {
  for (bool bus : {true, false}) {
    SCOPED_TRACE(bus ? "a bus without a Secret Service" : "no session bus");
    ProgramRunOptions options = withKeyring(false);
    options.sessionBus = bus;
    ProgramRun run(options);
    ASSERT_TRUE(run.Ready()) << run.Error();
    EXPECT_EQ(run.Run({kProbe, "available"}).out, "available 0\n");
    CommandResult saved = run.Run({kProbe, "save", kPassword});
    EXPECT_EQ(saved.out, "saved 0\n") << saved.err;
    EXPECT_EQ(saved.err.find("OuvreToi"), std::string::npos);
    EXPECT_TRUE(filesHolding(run.Root(), "OuvreToi").empty());
    EXPECT_TRUE(std::filesystem::exists(run.ConfigDir() + "/user.reg"));  // the other values are kept
    CommandResult loaded = run.Run({kProbe, "load"});
    EXPECT_EQ(loaded.out, "known 0\npassword \n") << loaded.err;
  }
}

// The options' proxy password: in the keyring and nowhere in the settings;
// with no Secret Service the dialog says so and writes nothing of it.
TEST(Keyring, TheProxyPasswordLivesInTheKeyringOnly) {
  {
    ProgramRun run(withKeyring(true));
    ASSERT_TRUE(run.Ready()) << run.Error();
    CommandResult saved = run.Run({kProbe, "proxy", "proxy-" + kPassword});
    EXPECT_EQ(saved.out, "boxes 0\n") << saved.err;
    CommandResult lookup = run.Run({"secret-tool", "lookup", "application", "Yolvane", "key", "P2P/ProxyPW"});
    EXPECT_EQ(lookup.out, "proxy-" + kPasswordUtf8) << lookup.err;
    EXPECT_TRUE(filesHolding(run.ConfigDir(), "OuvreToi").empty());
    EXPECT_EQ(run.Run({kProbe, "proxyread"}).out, "proxy proxy-" + kPassword + "\n");
  }
  ProgramRun run(withKeyring(false));
  ASSERT_TRUE(run.Ready()) << run.Error();
  EXPECT_EQ(run.Run({kProbe, "proxy", "proxy-" + kPassword}).out, "boxes 1\n");
  EXPECT_TRUE(filesHolding(run.Root(), "OuvreToi").empty());
  EXPECT_EQ(run.Run({kProbe, "proxyread"}).out, "proxy \n");
}

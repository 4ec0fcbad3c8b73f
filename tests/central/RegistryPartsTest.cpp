/// @brief The request registry's parts in this process: its file form, its refusals of damaged files, pipes left open, a file it cannot write.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "central/CentralRegistry.h"
#include "central/RegistryFile.h"
#include "central/UserRegistry.h"
#include "net/base/LockGuard.h"
#include "net/services/Domain.h"
#include "peerseek/ServerKinds.h"
#include "tests/central/RegistrySupport.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/PipeTestSupport.h"

namespace {

using yvcentral::PasswordHash;
using yvcentral::RegisteredUser;
using yvcentral::RegistryContents;
using yvcentral::RegistryError;
using yvcentral::RegistryFile;

RegisteredUser user(std::uint32_t uid, const std::string& login) {
  RegisteredUser u;
  u.uid = uid;
  u.login = login;
  u.password = PasswordHash::make("pw" + login);
  u.group = "public";
  return u;
}

TEST(RegistryFile, EveryByteOfTheTextsAndEveryFieldComesBack) {
  RegistryContents contents;
  contents.nextUid = 9;
  RegisteredUser awkward = user(3, "tab\there");
  awkward.email = "line\nend\\back";
  awkward.city = std::string("Montr\xE9" "al\0x", 10);
  awkward.userInfo = "\x7F\x01";
  awkward.speed = 4;
  awkward.documents = 4000000000u;
  awkward.woken = true;
  awkward.ip = "10.0.0.1";
  contents.users.emplace(3, awkward);
  contents.users.emplace(8, user(8, "bob"));
  const std::string text = RegistryFile::format(contents);
  // One line per user after the two header lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  const RegistryContents back = RegistryFile::parse(text);
  EXPECT_EQ(back.nextUid, 9u);
  ASSERT_EQ(back.users.size(), 2u);
  const RegisteredUser& read = back.users.at(3);
  EXPECT_EQ(read.login, awkward.login);
  EXPECT_EQ(read.email, awkward.email);
  EXPECT_EQ(read.city, awkward.city);
  EXPECT_EQ(read.userInfo, awkward.userInfo);
  EXPECT_EQ(read.speed, 4u);
  EXPECT_EQ(read.documents, 4000000000u);
  EXPECT_TRUE(read.woken);
  EXPECT_TRUE(read.password.matches("pwtab\there"));
  EXPECT_FALSE(read.password.matches("pwbob"));
  EXPECT_EQ(RegistryFile::format(back), text);
}

TEST(RegistryFile, AnythingButAWholeRegistryOfThisVersionIsDamagedAtItsLine) {
  RegistryContents contents;
  contents.nextUid = 3;
  contents.users.emplace(1, user(1, "alice"));
  contents.users.emplace(2, user(2, "bob"));
  const std::string good = RegistryFile::format(contents);
  const std::string header = good.substr(0, good.find('\n', good.find('\n') + 1) + 1);
  const std::string alice = good.substr(header.size(), good.find('\n', header.size()) + 1 - header.size());
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"empty", "", "line 1"},
      {"another version", replaced("registry 1", "registry 2"), "line 1"},
      {"cut in a line", good.substr(0, good.size() - 3), "line 4"},
      {"next not a number", replaced("next 3", "next x"), "line 2"},
      {"a field missing", replaced("\talice", ""), "line 3"},
      {"a raw control byte", replaced("alice", "al\x01ice"), "line 3"},
      {"a bad escape", replaced("alice", "al\\qice"), "line 3"},
      {"a bad hash", replaced("pbkdf2-sha256$100000$", "pbkdf2-sha256$0$"), "line 3"},
      {"uid not below next", replaced("next 3", "next 2"), "line 4"},
      {"a login twice", header + alice + "2" + alice.substr(1), "line 4"},
      {"a uid twice", header + alice + alice, "line 4"},
      {"a text too long", replaced("alice", std::string(1024, 'a')), "line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      RegistryFile::parse(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const RegistryError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.line, 0), 0u) << error.what();
    }
  }
}

TEST(UserRegistry, AChangeThatCannotBeWrittenIsUndoneAndRefused) {
  nettest::TempFolder folder;
  // A folder that is not there holds no lock either: refused at the start.
  yvcentral::UserRegistry missing("public", folder.path("missing/registry.txt"));
  EXPECT_THROW(missing.load(), yvcentral::RegistryError);
  // Its folder gone once the server runs, the file cannot be written.
  std::filesystem::create_directory(folder.path("gone"));
  yvcentral::UserRegistry registry("public", folder.path("gone/registry.txt"));
  registry.load();
  std::filesystem::remove_all(folder.path("gone"));
  const yvcentral::RegistryAnswer answer = registry.restore("alice", 1, "a@example.org", "pw", "10.0.0.1");
  EXPECT_EQ(answer.kind, YVSRV_ERROR);
  EXPECT_EQ(answer.error, yvcentral::UserRegistry::kRegistryUnavailable);
  EXPECT_EQ(registry.size(), 0u);
}

TEST(UserRegistry, ALoginIsProvenForAJoinFromWhereItsLastWakeUpCameWhileItIsAwake) {
  using Standing = yvcentral::UserRegistry::JoinStanding;
  yvcentral::UserRegistry registry("public", "");
  ASSERT_EQ(registry.restore("alice", 1, "a@example.org", "pw", "10.0.0.5").uid, 1u);
  const auto standing = [&](const char* peerName, const char* ip) { return registry.standing(peerName, ip); };
  // Registered, never woken.
  EXPECT_EQ(standing("YV-public/1", "10.0.0.5"), Standing::unproven);
  ASSERT_EQ(registry.wakeUp(1, 1, "pw", "10.0.0.5", 0).kind, YVSRV_REGISTERED);
  ASSERT_EQ(registry.wakeUp(1, 1, "wrong", "10.0.0.9", 0).kind, YVSRV_ERROR);
  struct Case {
    const char* peerName;
    const char* ip;
    Standing standing;
  };
  const Case cases[] = {
      {"YV-public/1", "10.0.0.5", Standing::proven},
      {"YV-public/1", "10.0.0.9", Standing::unproven},  // the wrong password proved nothing
      {"YV-public/1", "", Standing::unproven},
      {"YV-public/2", "10.0.0.5", Standing::unregistered},
      {"YV-public/01", "10.0.0.5", Standing::unregistered},
      {"YV-lab/1", "10.0.0.5", Standing::unregistered},
      {"YV-public/", "10.0.0.5", Standing::unregistered},
      {"alice", "10.0.0.5", Standing::unregistered},
  };
  for (const Case& c : cases) EXPECT_EQ(standing(c.peerName, c.ip), c.standing) << c.peerName << " " << c.ip;
  // The newer wake-up moves the proof; asleep, the login is proven nowhere.
  ASSERT_EQ(registry.wakeUp(1, 1, "pw", "10.0.0.6", 0).kind, YVSRV_REGISTERED);
  EXPECT_EQ(standing("YV-public/1", "10.0.0.6"), Standing::proven);
  EXPECT_EQ(standing("YV-public/1", "10.0.0.5"), Standing::unproven);
  ASSERT_EQ(registry.asleep(1, "pw").kind, YVSRV_OK);
  EXPECT_EQ(standing("YV-public/1", "10.0.0.6"), Standing::unproven);
}

TEST(CentralRegistry, ARequestPipeItsClientLeavesOpenIsClosedAfterTheIdlePeriod) {
  nettest::ProcessScope process;
  yvcentral::UserRegistry users("public", "");
  yvcentral::CentralRegistry registry(users, 200);
  xnf::framework::Domain domain;
  {
    xnf::base::LockGuard guard(domain.getDomainInfo().getMutex());
    domain.getDomainInfo().getLogin().getUser().setLogin("YVServer");
    domain.getDomainInfo().setLocalAddress(nettest::loopbackPeer(0));
  }
  domain.open();
  domain.addDomainComponent(&registry);
  nettest::Recorder events;
  xnf::base::Pipe pipe(domain.getDomainInfo().getLocalAddress(), &events, 30, 5);
  pipe.writeString(xnf::base::String("CYVHeader"));
  pipe.writeObject(CYVHeader(YVSRV_RESTORE_ME, xnf::base::Version(xnf::base::String("2.0.0.0")), xnf::base::emptyUser()));
  registrytest::fields({"alice", 1u, "a@example.org", "pw", 0u, "10.0.0.1"})(pipe);
  pipe.send();
  ASSERT_TRUE(events.waitFor(nettest::Recorder::kReceived));
  EXPECT_EQ(registry.openPipes(), 1u);
  EXPECT_TRUE(events.waitFor(nettest::Recorder::kClosed));
  EXPECT_TRUE(nettest::eventually([&] { return registry.openPipes() == 0; }));
  domain.removeDomainComponent(&registry);
  domain.close();
}

}  // namespace

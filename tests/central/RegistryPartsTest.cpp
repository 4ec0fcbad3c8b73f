/// @brief The request registry's parts in this process: its file form, its refusals of damaged files, pipes left open, a file it cannot write.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "central/CentralRegistry.h"
#include "central/JoinProofs.h"
#include "central/PasswordBackoff.h"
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

// The password is "pw" followed by the login, so a test can work it out again from the login
// alone. Fields not set here keep the defaults of RegisteredUser.
RegisteredUser user(std::uint32_t uid, const std::string& login) {
  RegisteredUser u;
  u.uid = uid;
  u.login = login;
  u.password = PasswordHash::make("pw" + login);
  u.group = "public";
  return u;
}

// Formats a registry, parses the text and compares field by field, then formats the result again
// and compares the two texts.
TEST(RegistryFile, EveryByteOfTheTextsAndEveryFieldComesBack) {
  RegistryContents contents;
  contents.nextUid = 9;
  // The tab is also what separates the fields of a line, so this login comes back whole only if
  // the format escapes it.
  RegisteredUser awkward = user(3, "tab\there");
  // A newline written raw would add a line and break the count of 4 below; the backslash shows
  // that the escape character is itself escaped.
  awkward.email = "line\nend\\back";
  // The literal is split so that the "a" is not read as another hex digit of \xE9. The explicit
  // length, 10, keeps the zero byte and the "x" after it, which a plain C string would drop.
  awkward.city = std::string("Montr\xE9" "al\0x", 10);
  awkward.userInfo = "\x7F\x01";
  awkward.speed = 4;
  // Above 2147483647, so a reader going through a signed 32-bit number would not give it back.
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
  // The helper built this password from the login, so the tab is part of it.
  EXPECT_TRUE(read.password.matches("pwtab\there"));
  EXPECT_FALSE(read.password.matches("pwbob"));
  // The second formatting also compares what the lines above leave out, such as the group, the
  // address and the whole of bob's line.
  EXPECT_EQ(RegistryFile::format(back), text);
}

// Damages a good four-line text (version, next uid, alice, bob) in one way per case and expects
// the error to name the line where the damage shows.
TEST(RegistryFile, AnythingButAWholeRegistryOfThisVersionIsDamagedAtItsLine) {
  RegistryContents contents;
  contents.nextUid = 3;
  contents.users.emplace(1, user(1, "alice"));
  contents.users.emplace(2, user(2, "bob"));
  const std::string good = RegistryFile::format(contents);
  // The inner find stops at the first newline and the outer one at the second; the + 1 keeps that
  // newline, so the header is two whole lines.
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
      // rfind from position 0 can match only at the start, so this tests that the message begins
      // with the line's name.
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
  // The load has to come while the folder exists; removing it afterwards makes the write fail and
  // not the start.
  registry.load();
  std::filesystem::remove_all(folder.path("gone"));
  const yvcentral::RegistryAnswer answer = registry.restore("alice", 1, "a@example.org", "pw", "10.0.0.1");
  EXPECT_EQ(answer.kind, YVSRV_ERROR);
  EXPECT_EQ(answer.error, yvcentral::UserRegistry::kRegistryUnavailable);
  // The refused user must not stay in memory either.
  EXPECT_EQ(registry.size(), 0u);
}

// Each user gets the same address, so the outcomes of the join cases can differ only by login and
// proof.
xnf::base::User loginUser(const char* login) {
  xnf::base::User user;
  user.setLogin(login);
  user.setPeer(xnf::base::Peer("10.0.0.5:5467:tcp"));
  return user;
}

TEST(CentralRegistry, AJoinIsProvenOnlyByTheProofOfItsUsersWakeUpUnderTheOneSpellingOfItsLogin) {
  using Proof = xnf::framework::JoinCheck::Proof;
  nettest::ProcessScope process;
  yvcentral::UserRegistry users("lab", "");
  yvcentral::CentralRegistry registry(users);
  // The uids matter below: bob is uid 2, and his node's login is "YV-lab/2", made of the community
  // and the uid and not of his registered name.
  ASSERT_EQ(users.restore("alice", 1, "a@example.org", "pw-a", "10.0.0.5").uid, 1u);
  ASSERT_EQ(users.restore("bob", 1, "b@example.org", "pw-b", "10.0.0.5").uid, 2u);
  const std::string bob = registry.proofs().issue(2);
  const std::string alice = registry.proofs().issue(1);
  struct Case {
    const char* login;
    std::string proof;
    Proof expected;
  };
  // 4294967298 is 2^32 + 2, which cut to 32 bits would be bob's uid 2.
  const Case cases[] = {
      {"YV-lab/2", bob, Proof::proven},
      {"YV-lab/2", "", Proof::refused},     // an address, a port: nothing proves it but the proof
      {"YV-lab/2", alice, Proof::refused},  // another user's proof
      {"YV-lab/2", bob + "0", Proof::refused},
      // Every other spelling of uid 2 is no user's, whatever it presents.
      {"YV-lab/02", bob, Proof::refused},
      {"YV-lab/+2", bob, Proof::refused},
      {"YV-lab/2x", bob, Proof::refused},
      {"YV-lab/2 ", bob, Proof::refused},
      {"2", bob, Proof::refused},
      {"YV-lab/4294967298", bob, Proof::refused},
      {"YV-lab/3", "", Proof::unregistered},   // nobody holds it
      {"YV-other/2", "", Proof::unregistered}, // not of this server's community
  };
  for (const Case& c : cases) {
    // Reset for each case, so that a reason left by an earlier refusal cannot satisfy the check
    // below.
    const char* why = "";
    EXPECT_EQ(registry.prove(loginUser(c.login), xnf::base::String(c.proof.c_str()), why), c.expected)
        << "[" << c.login << "] " << c.proof;
    if (c.expected == Proof::refused) {
      EXPECT_NE(std::string(why), "") << c.login;
    }
  }
  // The user's going to sleep ends its proofs.
  registry.proofs().revoke(2);
  const char* why = "";
  // The same login and proof as the first case, which was proven before the revocation.
  EXPECT_EQ(registry.prove(loginUser("YV-lab/2"), xnf::base::String(bob.c_str()), why), Proof::refused);
}

TEST(JoinProofs, AProofLivesWhileAPipeHoldsItAndForItsGraceAfterTheLastEnds) {
  yvcentral::JoinProofs proofs(std::chrono::milliseconds(200));
  const std::string first = proofs.issue(7);
  const std::string second = proofs.issue(7);
  EXPECT_NE(first, second);
  EXPECT_TRUE(proofs.holds(7, first));
  EXPECT_FALSE(proofs.holds(8, first));
  proofs.joined(first);
  // Unused, the second ends with its grace; held, the first lives on.
  EXPECT_TRUE(nettest::eventually([&] { return !proofs.holds(7, second); }));
  EXPECT_TRUE(proofs.holds(7, first));
  proofs.left(first);
  // Leaving starts the grace and does not end the proof at once.
  EXPECT_TRUE(proofs.holds(7, first));
  EXPECT_TRUE(nettest::eventually([&] { return !proofs.holds(7, first); }));
  // A user holds a few at most: the oldest goes for a new one.
  std::vector<std::string> many;
  // One more than a user may hold, so the last issue pushes out the first.
  for (std::size_t i = 0; i < yvcentral::JoinProofs::kMaxPerUser + 1; ++i) many.push_back(proofs.issue(9));
  EXPECT_FALSE(proofs.holds(9, many.front()));
  EXPECT_TRUE(proofs.holds(9, many.back()));
  // The 2 allows for the proofs of user 7, which may still be counted.
  EXPECT_LE(proofs.size(), yvcentral::JoinProofs::kMaxPerUser + 2);
  // One node's going to sleep ends its own proof only.
  proofs.revoke(9, many.back());
  EXPECT_FALSE(proofs.holds(9, many.back()));
  EXPECT_TRUE(proofs.holds(9, many[many.size() - 2]));
}

// Address and login wait separately, so each check pairs one that failed with one that did not, to
// see a single wait at a time.
TEST(PasswordBackoff, AWrongPasswordMakesItsAddressAndItsLoginWait) {
  yvcentral::PasswordBackoff backoff;
  EXPECT_TRUE(backoff.allowed("10.0.0.9", "uid 1"));
  backoff.failed("10.0.0.9", "uid 1");
  EXPECT_FALSE(backoff.allowed("10.0.0.9", "uid 2"));  // the address waits
  EXPECT_FALSE(backoff.allowed("10.0.0.8", "uid 1"));  // the login waits, shortly
  EXPECT_TRUE(backoff.allowed("10.0.0.8", "uid 2"));
  EXPECT_TRUE(nettest::eventually([&] { return backoff.allowed("10.0.0.8", "uid 1"); }));
  // The right password clears the login's wait, not the address's.
  backoff.failed("10.0.0.7", "uid 3");
  backoff.succeeded("10.0.0.7", "uid 3");
  EXPECT_TRUE(backoff.allowed("10.0.0.6", "uid 3"));
  EXPECT_FALSE(backoff.allowed("10.0.0.7", "uid 4"));
}

TEST(CentralRegistry, ARequestPipeItsClientLeavesOpenIsClosedAfterTheIdlePeriod) {
  nettest::ProcessScope process;
  yvcentral::UserRegistry users("public", "");
  yvcentral::CentralRegistry registry(users, 200);
  xnf::framework::Domain domain;
  {
    xnf::base::LockGuard guard(domain.getDomainInfo().getMutex());
    domain.getDomainInfo().getLogin().getUser().setLogin("YVServer");
    // Port 0 lets the system choose a free port; the pipe below reads the real address back once
    // the domain is open.
    domain.getDomainInfo().setLocalAddress(nettest::loopbackPeer(0));
  }
  domain.open();
  domain.addDomainComponent(&registry);
  // Declared before the pipe, which is given its address, so that it is destroyed after it.
  nettest::Recorder events;
  xnf::base::Pipe pipe(domain.getDomainInfo().getLocalAddress(), &events, 30, 5);
  pipe.writeString(xnf::base::String("CYVHeader"));
  pipe.writeObject(CYVHeader(YVSRV_RESTORE_ME, xnf::base::Version(xnf::base::String("2.0.0.0")), xnf::base::emptyUser()));
  registrytest::fields({"alice", 1u, "a@example.org", "pw", 0u, "10.0.0.1"})(pipe);
  pipe.send();
  ASSERT_TRUE(events.waitFor(nettest::Recorder::kReceived));
  EXPECT_EQ(registry.openPipes(), 1u);
  // The test never closes the pipe itself, so the close seen here comes from the registry's side.
  EXPECT_TRUE(events.waitFor(nettest::Recorder::kClosed));
  EXPECT_TRUE(nettest::eventually([&] { return registry.openPipes() == 0; }));
  domain.removeDomainComponent(&registry);
  domain.close();
}

}  // namespace

/// @brief The stand-in server's request registry end to end: yvcentral as a process, requests from bare pipes and from the plug-in's client.
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "central/CentralRegistry.h"
#include "peerseek/CYVClient.h"
#include "peerseek/RequestEventRef.h"
#include "peerseek/RestoreMe.h"
#include "peerseek/ServerKinds.h"
#include "platform/RequestEvent.h"
#include "pluginapi/CInfosClient.h"
#include "tests/central/RegistrySupport.h"
#include "tests/peerseek/ClientNode.h"

namespace {

using nettest::ProcessScope;
using yvcentral::CentralRegistry;
using nettest::TempFolder;
using registrytest::ask;
using registrytest::Central;
using registrytest::fields;
using registrytest::Reply;
using registrytest::restore;
using registrytest::upload;

const std::string kWrongPassword = "Mot de passe incorrect";
const std::string kInvalid = "Requ\xEAte invalide";
const std::string kUnknownUser = "Utilisateur inconnu";

std::string summary(const Reply& r) {
  if (!r.answered) return "no answer";
  switch (r.kind) {
    case YVSRV_REGISTERED: return "REGISTERED " + std::to_string(r.uid);
    case YVSRV_STATS:
      return "STATS " + std::to_string(r.users) + " " + std::to_string(r.online) + " " + std::to_string(r.documents);
    case YVSRV_MY_INFOS: return "MY_INFOS " + std::to_string(r.uid) + " " + r.texts.at(0) + " " + r.texts.at(12);
    case YVSRV_ERROR: return "ERROR " + r.error;
    case YVSRV_OK: return "OK";
    default: return "kind " + std::to_string(r.kind);
  }
}

/// Each row a fresh server and a sequence of requests with the answers they
/// must get; every answer also carries version 2.0.0.0, the server's user
/// and the request's number.
TEST(CentralRegistry, RequestSequencesGetTheRegistrysAnswers) {
  using Peer = xnf::base::Peer;
  /// The nodes a row joined to its server, for as long as the row runs.
  using Nodes = std::vector<std::unique_ptr<registrytest::Joined>>;
  struct Step {
    std::function<Reply(const Peer&, Nodes&)> request;
    std::string answer;
    /// Asked again until it gets the answer: the Router tells the registry
    /// of a joined node on its own thread, a moment after the join.
    bool eventually = false;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const auto wake = [](std::uint32_t uid, const char* password, std::uint32_t documents) {
    return [=](const Peer& s, Nodes&) {
      return ask(s, YVSRV_WAKE_UP, fields({uid, 2u, password, 0u, "10.0.0.1", documents}));
    };
  };
  const auto stats = [](std::uint32_t uid, const char* password) {
    return [=](const Peer& s, Nodes&) { return ask(s, YVSRV_STAT_QUERY, fields({uid, password})); };
  };
  const auto asleep = [](std::uint32_t uid, const char* password) {
    return [=](const Peer& s, Nodes&) { return ask(s, YVSRV_ASLEEP, fields({uid, password})); };
  };
  const auto restoring = [](const std::string& login, const std::string& password) {
    return [=](const Peer& s, Nodes&) { return restore(s, login, password); };
  };
  const auto joining = [](const char* login, std::uint32_t uid, const char* password) {
    // Not a request: the user's node wakes the user up and joins the
    // server's Router with the proof the answer gave.
    return [=](const Peer& s, Nodes& nodes) {
      const Reply woken = ask(s, YVSRV_WAKE_UP, fields({uid, 2u, password, 0u, "10.0.0.1", 40u}));
      nodes.push_back(std::make_unique<registrytest::Joined>(s, login, woken.proof));
      Reply r;
      r.answered = nodes.back()->joined();
      r.kind = YVSRV_OK;
      return r;
    };
  };
  const std::vector<Case> cases = {
      {"new logins register from uid 1 in the server's community",
       {{restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {restoring("bob", "pw2"), "MY_INFOS 2 bob lab"},
        {restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {restoring("alice", "nope"), "ERROR " + kWrongPassword},
        {restoring("", "pw"), "ERROR " + kInvalid},
        {restoring("carol", ""), "ERROR " + kInvalid}}},
      {"a wake-up checks the uid and the password",
       {{restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {wake(1, "pw1", 4), "REGISTERED 1"},
        {wake(1, "nope", 4), "ERROR " + kWrongPassword},
        {wake(9, "pw1", 4), "ERROR " + kUnknownUser},
        {wake(0, "pw1", 4), "ERROR " + kUnknownUser}}},
      {"on line means woken and joined, documents are every user's last count",
       {{restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {restoring("bob", "pw2"), "MY_INFOS 2 bob lab"},
        {wake(1, "pw1", 40), "REGISTERED 1"},
        {wake(2, "pw2", 2), "REGISTERED 2"},
        {joining("YV-lab/1", 1, "pw1"), "OK"},
        {stats(2, "pw2"), "STATS 2 1 42", true},
        {asleep(1, "nope"), "ERROR " + kWrongPassword},
        {asleep(1, "pw1"), "OK"},
        {stats(2, "pw2"), "STATS 2 0 42"},
        {stats(2, "nope"), "ERROR " + kWrongPassword}}},
      {"an upload needs the previous password and changes it",
       {{restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {[](const Peer& s, Nodes&) { return upload(s, 1, "alice", "pw2", "nope"); }, "ERROR " + kWrongPassword},
        {[](const Peer& s, Nodes&) { return upload(s, 1, "alice", "pw2", ""); }, "ERROR " + kWrongPassword},
        {[](const Peer& s, Nodes&) { return upload(s, 9, "alice", "pw2", "pw1"); }, "ERROR " + kUnknownUser},
        {[](const Peer& s, Nodes&) { return upload(s, 1, "alice", "pw2", "pw1"); }, "OK"},
        {restoring("alice", "pw1"), "ERROR " + kWrongPassword},
        {restoring("alice", "pw2"), "MY_INFOS 1 alice lab"},
        // Without a previous password, the third text is the one checked.
        {[](const Peer& s, Nodes&) { return upload(s, 1, "alicia", "pw2", ""); }, "OK"},
        {restoring("alicia", "pw2"), "MY_INFOS 1 alicia lab"}}},
      {"a login that another user has is refused",
       {{restoring("alice", "pw1"), "MY_INFOS 1 alice lab"},
        {restoring("bob", "pw2"), "MY_INFOS 2 bob lab"},
        {[](const Peer& s, Nodes&) { return upload(s, 2, "alice", "pw2", "pw2"); }, "ERROR Login d\xE9j\xE0 utilis\xE9"},
        {restoring("bob", "pw2"), "MY_INFOS 2 bob lab"}}},
      {"unknown kinds, texts over 1023 bytes and short requests are refused",
       {{[](const Peer& s, Nodes&) { return ask(s, 99, fields({1u})); }, "ERROR Requ\xEAte inconnue"},
        {[](const Peer& s, Nodes&) { return ask(s, YVSRV_REGISTERED, fields({1u})); }, "ERROR Requ\xEAte inconnue"},
        {restoring(std::string(1024, 'a'), "pw"), "ERROR " + kInvalid},
        {restoring(std::string(1023, 'a'), "pw"), "MY_INFOS 1 " + std::string(1023, 'a') + " lab"},
        {[](const Peer& s, Nodes&) { return ask(s, YVSRV_RESTORE_ME, fields({"dave"})); }, "ERROR " + kInvalid},
        {[](const Peer& s, Nodes&) { return ask(s, YVSRV_WAKE_UP, fields({})); }, "ERROR " + kInvalid}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessScope process;
    TempFolder folder;
    Central server(folder, {"--community", "lab"});
    ASSERT_TRUE(server.ready()) << server.log();
    Nodes nodes;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      const Step& step = c.steps[i];
      std::string got = summary(step.request(server.peer(), nodes));
      // A wrong password makes the next checks from this address wait a
      // little: those are asked again.
      const auto waiting = [&] { return got.rfind(std::string("ERROR ") + CentralRegistry::kTooManyTries, 0) == 0; };
      for (int tries = 0; ((step.eventually && got != step.answer) || waiting()) && tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = summary(step.request(server.peer(), nodes));
      }
      EXPECT_EQ(got, step.answer);
    }
    // The header of every answer: checked on one more request.
    const Reply last = registrytest::patiently([&] { return restore(server.peer(), "zed", "pw"); });
    EXPECT_TRUE(last.echoed);
    EXPECT_EQ(last.version, "2.0.0.0");
    EXPECT_EQ(last.server, "YVServer");
    EXPECT_NE(server.log().find("CentralRegistry\tserve\tRESTORE_ME login zed -> MY_INFOS"), std::string::npos)
        << server.log();
  }
}

/// The plug-in's own client against the server, the registry in a file:
/// the file keeps uids and the counter across a restart, is private to
/// its owner, and the password appears neither in it nor in any output.
TEST(CentralRegistry, TheRegistryFileSurvivesARestartAndHoldsNoPassword) {
  const std::string password = "Zq9-secret-Vw4";
  ProcessScope process;
  nettest::TraceTap client;  // everything the plug-in's side traces
  TempFolder folder;
  const std::string file = folder.path("registry.txt");
  {
    Central server(folder, {"--registry", file});
    ASSERT_TRUE(server.ready()) << server.log();
    CInfosClient record;
    record.m_strServer = server.address();
    record.m_strLogin = "alice";
    record.m_strPassword = password;
    yv::RequestEvent* event = yv::RequestEvent::Create();
    ASSERT_TRUE(restoreMe(&record, event));
    event->Release();
    EXPECT_EQ(record.m_nUID, 1u);
    EXPECT_EQ(record.m_strGroup, "public");
    // A wake-up through the client's login pipe, behind the greeting.
    peertest::ClientNode node(server.address());
    event = yv::RequestEvent::Create();
    record.m_nRequestStatus = -2;
    node.client.wakeUp(&record, RequestEventRef::Share(event));
    ASSERT_TRUE(event->Wait(20000));
    event->Release();
    EXPECT_EQ(record.m_nRequestStatus, 1);
    EXPECT_EQ(summary(restore(server.peer(), "bob", "pw2")), "MY_INFOS 2 bob public");
    node.shutDown();
    server.stop();
    EXPECT_EQ(server.log().find(password), std::string::npos) << server.log();
    EXPECT_NE(server.log().find("WAKE_UP uid 1 -> REGISTERED"), std::string::npos) << server.log();
  }
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.read("registry.txt").find(password), std::string::npos);

  Central again(folder, {"--registry", file}, "tcp", "again");
  ASSERT_TRUE(again.ready()) << again.log();
  EXPECT_EQ(summary(restore(again.peer(), "alice", password)), "MY_INFOS 1 alice public");
  EXPECT_EQ(summary(restore(again.peer(), "alice", "pw2")), "ERROR " + kWrongPassword);
  EXPECT_EQ(summary(registrytest::patiently([&] { return restore(again.peer(), "carol", "pw3"); })),
            "MY_INFOS 3 carol public");
  EXPECT_EQ(client.text().find(password), std::string::npos);
}

TEST(CentralRegistry, ADamagedRegistryFileStopsTheServerAndStaysAsItWas) {
  TempFolder folder;
  const std::string damaged = "yvcentral-registry 1\nnext 2\n1\talice\n";
  const std::string file = folder.write("registry.txt", damaged);
  std::vector<std::string> argv = nodetest::central("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp");
  argv.insert(argv.end(), {"--registry", file});
  nettest::ServerProcess refused(argv, folder.path("refused.log"));
  EXPECT_EQ(refused.wait(20), 1);
  EXPECT_NE(folder.read("refused.log").find("registry.txt cannot be used (line 3"), std::string::npos)
      << folder.read("refused.log");
  EXPECT_EQ(folder.read("registry.txt"), damaged);
}

/// Two servers on one registry file would each write it over the other's
/// changes: the second one refuses to start, naming the first, and the
/// file stays as the first keeps it; once the first has ended, a server
/// starts on it again.
TEST(CentralRegistry, ASecondServerOnTheSameRegistryFileRefusesToStart) {
  TempFolder folder;
  const std::string file = folder.path("registry.txt");
  Central first(folder, {"--registry", file});
  ASSERT_TRUE(first.ready()) << first.log();
  EXPECT_EQ(summary(restore(first.peer(), "alice", "pw1")), "MY_INFOS 1 alice public");
  const std::string kept = folder.read("registry.txt");

  std::vector<std::string> argv = nodetest::central("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp");
  argv.insert(argv.end(), {"--registry", file});
  nettest::ServerProcess second(argv, folder.path("second.log"));
  EXPECT_EQ(second.wait(20), 1);
  const std::string said = folder.read("second.log");
  EXPECT_NE(said.find("registry.txt cannot be used (another yvcentral uses it, pid "), std::string::npos) << said;
  EXPECT_EQ(said.find("user YVServer"), std::string::npos) << said;
  EXPECT_EQ(folder.read("registry.txt"), kept);
  EXPECT_EQ(summary(restore(first.peer(), "bob", "pw2")), "MY_INFOS 2 bob public");

  first.stop();
  Central again(folder, {"--registry", file}, "tcp", "again");
  ASSERT_TRUE(again.ready()) << again.log();
  EXPECT_EQ(summary(restore(again.peer(), "bob", "pw2")), "MY_INFOS 2 bob public");
}

TEST(CentralRegistry, ACommunityThatCannotBePartOfAPeerNameIsRefused) {
  TempFolder folder;
  for (const std::string& community : std::vector<std::string>{"", "a/b", "a b", "a\x01b", std::string(33, 'c')}) {
    SCOPED_TRACE(community);
    std::vector<std::string> argv = nodetest::central("127.0.0.1:" + std::to_string(nettest::refusingPort()) + ":tcp");
    argv.insert(argv.end(), {"--community", community});
    nettest::ServerProcess server(argv, folder.path("server.log"));
    EXPECT_EQ(server.wait(20), 2);
  }
}

/// Over the HTTP tunnel: the restore's plain pipe and a request's login
/// pipe both reach the registry.
TEST(CentralRegistry, TheRestoreAndARequestReachTheRegistryThroughTheHttpTunnel) {
  ProcessScope process;
  TempFolder folder;
  Central server(folder, {}, "http");
  ASSERT_TRUE(server.ready()) << server.log();
  CInfosClient record;
  record.m_strServer = server.address();
  record.m_strLogin = "alice";
  record.m_strPassword = "pw1";
  ASSERT_TRUE(restoreMe(&record, nullptr)) << server.log();
  EXPECT_EQ(record.m_nUID, 1u);
  peertest::ClientNode node(server.address());
  yv::RequestEvent* event = yv::RequestEvent::Create();
  record.m_nRequestStatus = -2;
  node.client.statQuery(&record, RequestEventRef::Share(event));
  ASSERT_TRUE(event->Wait(20000)) << server.log();
  event->Release();
  EXPECT_EQ(node.base.m_nStatUsers, 1);
  EXPECT_NE(server.log().find("STAT_QUERY uid 1 -> STATS"), std::string::npos) << server.log();
}

}  // namespace

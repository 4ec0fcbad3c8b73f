/// @brief Hostile peers: an attacker node built on the framework's packet code against two victims, each the real
/// plug-in in a process of its own, around the stand-in server in a star of network namespaces.
//
// The victims: alpha on the local network (10.78.1.2, uid 1) and beta on
// the far one (10.78.2.2, uid 2), registered with their passwords. The
// attacker joins from the server's own namespace (10.78.1.1): an address
// neither victim has. Each case ends as every case must: the victims still
// answer each other, and nothing alpha holds for beta alone, or for nobody,
// has reached the attacker (their addresses hold "marker").
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Peer.h"
#include "net/base/User.h"
#include "net/services/GraphAH.h"
#include "net/services/NodeID.h"
#include "net/services/Reconnection.h"
#include "net/services/Route.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/PeerMessageKinds.h"
#include "peerseek/PeerPersonBodies.h"
#include "pluginapi/CPeerChatMessage.h"
#include "peerseek/ServerKinds.h"
#include "tests/central/NodesSupport.h"
#include "tests/central/RegistrySupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/peerseek/CoreHostSupport.h"
#include "tests/peerseek/HostileNode.h"
#include "tests/peerseek/PeerMessageSupport.h"

namespace {

using nettest::TempFolder;
using nodetest::Process;
using peertest::CoreHost;
using peertest::HostileNode;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::String;
using xnf::base::User;

constexpr const char* kServer = "10.78.1.1:5466:tcp";
/// What must never reach the attacker.
constexpr const char* kMarker = "marker";

/// Alpha's base: a page for beta alone, a private one, a public one, and
/// beta's category as a contact; the private Hidden 6 and below it the
/// public Inner 7 with a page, a query and a contact; the query AlphaQ 13
/// and Idle 14, which alpha never sends.
constexpr const char* kAlpha =
    "root Racine\n"
    "category 1 0 words=jazz:5 name=Jazz\n"
    "document 2 1 url=alpha.example/for-beta-marker sharing=2 shared=2 words=jazz:4 name=For beta\n"
    "document 3 1 url=alpha.example/private-marker sharing=1 words=jazz:4 name=Private\n"
    "document 4 1 url=alpha.example/public words=jazz:4 name=Public\n"
    "contact 5 0 uid=2 ciid=11 label=Jazz pseudo=beta email=beta@example.org words=jazz:1 name=beta:Jazz\n"
    "category 6 0 private=1 words=jazz:5 name=Hidden-marker\n"
    "category 7 6 words=jazz:5 name=Inner-marker\n"
    "document 8 7 url=alpha.example/below-private-marker words=jazz:4 name=Below-marker\n"
    "query 9 7 htm=1 name=Query-marker\n"
    "contact 10 7 uid=3 ciid=31 label=Label-marker pseudo=marker email=marker@example.org words=jazz:1 "
    "name=Contact-marker\n"
    "query 13 1 text=jazz min=20 htm=1 peer=100 words=jazz:1 name=AlphaQ\n"
    "query 14 1 htm=1 peer=100 name=Idle\n";
constexpr const char* kBeta =
    "root Racine\n"
    "category 11 0 words=jazz:3 name=Jazz\n"
    "document 12 11 url=beta.example/jazz words=jazz:4 name=Beta jazz\n";

User userAt(const char* login, const char* address) {
  User user;
  user.setLogin(login);
  user.setPeer(Peer(address));
  return user;
}

/// A chat line as a node's core writes it, its sender and recipient named
/// in its body as the test says.
String chatText(std::uint32_t sender, const char* senderName, std::uint32_t recipient, const char* text) {
  auto chat = std::make_unique<CPeerChatMessage>();
  chat->m_nSenderUID = sender;
  chat->m_strSenderName = senderName;
  chat->m_nRecipientUID = recipient;
  chat->m_strRecipientName = "alpha";
  chat->m_strText = text;
  CPeerChatWire wire(std::move(chat), YVMSG_CHAT, YVMODE_REQUEST);
  return peertest::textOf(YVMSG_CHAT, peertest::bodyOf(wire));
}

/// A request for the details of one of alpha's items, in the requester's
/// name.
String itemRequestText(std::uint32_t requester, std::uint32_t item) {
  CPeerGetItemMessage request(YVMSG_GET_ITEM2, YVMODE_REQUEST);
  request.m_nRequesterUID = requester;
  request.m_nRecipientUID = 1;
  request.m_nElementID = item;
  request.m_nItemRef = 77;
  return peertest::textOf(YVMSG_GET_ITEM2, peertest::bodyOf(request));
}

class HostilePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!star.ok()) GTEST_SKIP() << "no network namespaces: " << star.reason();
    ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
    alpha = start("alpha", 1, kAlpha, star.lan(), "10.78.1.2");
    beta = start("beta", 2, kBeta, star.far(), "10.78.2.2");
    ASSERT_TRUE(alpha && beta);
    ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2")) << alpha->log();
    ASSERT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/1")) << beta->log();
  }

  void TearDown() override {
    for (CoreHost* host : {alpha.get(), beta.get()}) {
      if (host != nullptr) {
        EXPECT_EQ(host->quit(), 0) << host->log();
      }
    }
  }

  /// A host of the plug-in, connected; its log is <name>.log.
  std::unique_ptr<CoreHost> start(const std::string& login, int uid, const std::string& base, const std::string& netns,
                                  const std::string& ip, const std::string& name = "") {
    const std::string tag = name.empty() ? login : name;
    auto host = peertest::connected(
        std::make_unique<CoreHost>(folder, tag,
                                   peertest::userArguments(login, folder.write(tag + ".base", base), kServer), netns,
                                   ip),
        uid);
    if (host != nullptr) {
      EXPECT_TRUE(host->waitFor("main P2P_CONNECTED ")) << host->log();
    }
    return host;
  }

  /// The attacker, joined from the server's namespace (or the one given)
  /// under the user given.
  std::unique_ptr<HostileNode> attacker(const User& claimed, const std::string& netns = "") {
    return std::make_unique<HostileNode>(netns.empty() ? star.server() : netns, Peer(kServer), claimed);
  }
  /// The attacker under a login of its own (uid 66), joined, and alpha's
  /// exact user as alpha's traffic names it (empty when none came): a word
  /// to everybody makes alpha know the attacker, a chat of alpha's to it
  /// names alpha.
  std::unique_ptr<HostileNode> joinedAttacker(User& victim) {
    auto mallory = attacker(userAt("YV-lab/66", "10.78.1.1:6066:tcp"));
    EXPECT_TRUE(mallory->joined()) << server.log();
    mallory->send(peertest::asBroadcast(peertest::componentMessage("Nobody", String("hello")), mallory->claimed(),
                                        mallory->nextStamp()));
    alpha->command("chat 66 mallory bonjour");
    victim = mallory->senderOfLogin("YV-lab/1");
    return mallory;
  }

  /// What every case ends with: a chat from beta reaches alpha, a request
  /// of beta's is answered by alpha (within the seconds, each), and nothing
  /// of alpha's that is not public reached the attacker.
  void victimsStillAnswer(HostileNode* mallory, int seconds = 20) {
    const std::string text = "honest-" + std::to_string(++m_rounds);
    beta->command("chat 1 alpha " + text);
    EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [" + text + "]", 1, seconds)) << alpha->log();
    const int answers = beta->count("reply PUBLIC_CATEGORIES from 1 [Racine:0,Jazz:1]");
    beta->command("publicci reply 1");
    EXPECT_TRUE(beta->waitFor("reply PUBLIC_CATEGORIES from 1 [Racine:0,Jazz:1]", answers + 1, seconds))
        << beta->log();
    for (CoreHost* host : {alpha.get(), beta.get()}) EXPECT_EQ(host->count("main P2P_DISCONNECTED "), 0) << host->log();
    if (mallory != nullptr) {
      EXPECT_EQ(mallory->received().find(kMarker), std::string::npos);
    }
  }

  /// A peer message from the attacker to the victim's node alone, as the
  /// attacker's own.
  static void toVictim(HostileNode& mallory, const User& victim, const String& text) {
    mallory.send(peertest::toTargets(peertest::componentMessage("CYVComponent", text), {victim}, mallory.claimed(),
                                     mallory.nextStamp()));
  }

  nodetest::NamespaceStar star;
  TempFolder folder;
  nettest::ProcessScope process;
  /// Kept in a file, so that a restarted server knows the users.
  std::vector<std::string> serverArguments() {
    return {YV_CENTRAL, "--listen", kServer, "--community", "lab", "--registry", folder.path("central.reg")};
  }
  Process server{folder, "server", serverArguments(), star.server()};
  std::unique_ptr<CoreHost> alpha;
  std::unique_ptr<CoreHost> beta;

 private:
  int m_rounds = 0;
};

TEST_F(HostilePeers, ASenderForgedInTheTrailerIsDroppedAtTheServer) {
  auto mallory = attacker(userAt("YV-lab/66", "10.78.1.1:6066:tcp"));
  ASSERT_TRUE(mallory->joined()) << server.log();
  // Beta's login at the attacker's own address: what alpha would answer
  // to that sender goes to the attacker.
  const User forged = userAt("YV-lab/2", "10.78.1.1:6067:tcp");
  mallory->send(peertest::asBroadcast(peertest::componentMessage("CYVComponent", chatText(2, "beta", 1, "forged")),
                                      forged, mallory->nextStamp()));
  mallory->send(peertest::asBroadcast(peertest::componentMessage("CYVComponent", itemRequestText(2, 2)), forged,
                                      mallory->nextStamp()));
  EXPECT_TRUE(server.waitFor("\tRouter\tthreadReceived\tDropped a packet naming YV-lab/2 ")) << server.log();
  victimsStillAnswer(mallory.get());
  EXPECT_EQ(alpha->count("main CHAT_RECEIVED from 2 beta [forged]"), 0) << alpha->log();
  EXPECT_EQ(beta->log().find("forged"), std::string::npos) << beta->log();
}

/// True once the host's log holds the text n times, anywhere in its lines
/// (a trace line begins with its time), within the seconds.
bool mentions(const CoreHost& host, const std::string& text, int n = 1, int seconds = 20) {
  for (int i = 0; i < seconds * 50; ++i) {
    const std::string log = host.log();
    int found = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    if (found >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

/// The first run of exactly so many small hex digits in the bytes (a
/// ticket as the server writes it), empty when there is none.
std::string hexRun(const std::string& bytes, std::size_t length) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::size_t run = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && hex(bytes[i])) {
      ++run;
      continue;
    }
    if (run == length) return bytes.substr(i - run, run);
    run = 0;
  }
  return std::string();
}

TEST_F(HostilePeers, AnImpostorsDirectHelloNamingAUserIsRefusedAndTheUserKeepsItsTraffic) {
  User victim;
  auto observer = joinedAttacker(victim);
  ASSERT_EQ(victim.getLogin(), String("YV-lab/1"));
  beta->command("chat 66 mallory bonjour");
  const User real = observer->senderOfLogin("YV-lab/2");
  ASSERT_EQ(real.getLogin(), String("YV-lab/2"));
  // The attacker's own ticket to alpha, which the server gives it honestly.
  auto* ask = new Packet;
  ask->writeString(String(""));
  ask->writeObject(xnf::framework::NodeID("GraphAH"));
  ask->writeObject(xnf::framework::NodeID::terminator);
  ask->writeWord(xnf::service::GraphAH::GRAPHAH_TICKET_ASK);
  ask->writeObject(victim);
  observer->send(peertest::toTargets(ask, {observer->serverUser()}, observer->claimed(), observer->nextStamp()));
  std::string own;
  for (int i = 0; i < 1000 && own.empty(); ++i) {
    own = hexRun(observer->received(), 2 * xnf::service::GraphAH::kTicketBytes);
    if (own.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(own.empty());
  // Alpha and beta cannot dial each other: a direct pipe naming beta, from
  // an address of the local network, would be alpha's only road to beta.
  int round = 0;
  for (const std::string& ticket : {std::string(), std::string("00112233445566778899aabbccddeeff"), own}) {
    SCOPED_TRACE("ticket [" + ticket + "]");
    const std::string tag = std::to_string(++round);
    peertest::DirectHello impostor(star.server(), victim.getPeer(), real, String(ticket.c_str()));
    impostor.send(peertest::toTargets(
        peertest::componentMessage("CYVComponent", chatText(2, "beta", 1, ("impostor-" + tag).c_str())), {victim},
        real, impostor.nextStamp()));
    impostor.send(peertest::toTargets(peertest::componentMessage("CYVComponent", itemRequestText(2, 2)), {victim},
                                      real, impostor.nextStamp()));
    // (Traced once a second at most.)
    EXPECT_TRUE(mentions(*alpha, "Refused a pipe claiming YV-lab/2 (10.78.2.2:")) << alpha->log();
    const std::string text = "to-real-beta-" + tag;
    alpha->command("chat 2 beta " + text);
    EXPECT_TRUE(beta->waitFor("main CHAT_RECEIVED from 1 alpha [" + text + "]")) << beta->log() << alpha->log();
    EXPECT_EQ(alpha->log().find("impostor-" + tag), std::string::npos) << alpha->log();
    EXPECT_EQ(impostor.received().find(text), std::string::npos);
    EXPECT_EQ(impostor.received().find(kMarker), std::string::npos);
  }
  victimsStillAnswer(observer.get());
}

/// The established connections of the namespace between the two
/// addresses that are no joins (neither end the server's port), each as
/// its two ends.
std::vector<std::string> directConnections(const std::string& netns, const std::string& a, const std::string& b) {
  std::vector<std::string> found;
  const std::string command = "ip netns exec " + netns + " ss -Htn state established";
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return found;
  char line[512];
  while (std::fgets(line, sizeof line, output) != nullptr) {
    std::istringstream fields(line);
    std::string receiving, sending, local, remote;
    fields >> receiving >> sending >> local >> remote;
    const auto joins = [](const std::string& end) { return end.ends_with(":5466"); };
    const auto at = [](const std::string& end, const std::string& ip) { return end.rfind(ip + ":", 0) == 0; };
    if (joins(local) || joins(remote)) continue;
    if ((at(local, a) && at(remote, b)) || (at(local, b) && at(remote, a))) found.push_back(local + " " + remote);
  }
  ::pclose(output);
  return found;
}

TEST_F(HostilePeers, TwoJoinedNodesOnOneNetworkGetTheirDirectPipe) {
  // Gamma on alpha's network (the server's namespace), both joined: each
  // dials the other with the server's ticket, and one pipe stays.
  auto gamma = start("gamma", 3, "root Racine\n", star.server(), "10.78.1.1");
  ASSERT_TRUE(gamma);
  ASSERT_TRUE(gamma->waitFor("main CONTACT_ONLINE YV-lab/1")) << gamma->log();
  // A connection that lasts: the broker's probes end at once.
  bool lasting = false;
  for (int look = 0; look < 20 && !lasting; ++look) {
    const std::vector<std::string> before = directConnections(star.lan(), "10.78.1.2", "10.78.1.1");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<std::string> after = directConnections(star.lan(), "10.78.1.2", "10.78.1.1");
    for (const std::string& connection : before) {
      if (std::find(after.begin(), after.end(), connection) != after.end()) lasting = true;
    }
  }
  EXPECT_TRUE(lasting) << alpha->log() << gamma->log();
  EXPECT_EQ(alpha->log().find("without the server's ticket"), std::string::npos) << alpha->log();
  EXPECT_EQ(gamma->log().find("without the server's ticket"), std::string::npos) << gamma->log();
  gamma->command("chat 1 alpha over-the-pipe");
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 3 gamma [over-the-pipe]")) << alpha->log();
  victimsStillAnswer(nullptr);
  EXPECT_EQ(gamma->quit(), 0) << gamma->log();
}

TEST_F(HostilePeers, AJoinUnderAVictimsLoginIsRefusedAndTheVictimKeepsItsPlace) {
  User exact;
  auto observer = joinedAttacker(exact);
  ASSERT_EQ(exact.getLogin(), String("YV-lab/1"));
  struct Case {
    const char* what;
    User claimed;
    std::string netns;
  };
  // From the server's machine, and from alpha's own address (a thief on
  // alpha's machine or behind its NAT): the address proves nothing.
  const Case cases[] = {{"alpha's login at another address", userAt("YV-lab/1", "10.78.1.1:6001:tcp"), ""},
                        {"alpha's exact user", exact, ""},
                        {"alpha's login behind alpha's address", userAt("YV-lab/1", "10.78.1.2:6001:tcp"), star.lan()},
                        {"alpha's exact user behind alpha's address", exact, star.lan()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int refusals = server.count("\tRouter\tadmit\tRefused the pipe of YV-lab/1 ");
    auto mallory = attacker(c.claimed, c.netns);
    EXPECT_FALSE(mallory->joined(10));
    EXPECT_TRUE(mallory->refused());
    EXPECT_TRUE(mallory->closed());
    EXPECT_TRUE(server.waitFor("\tRouter\tadmit\tRefused the pipe of YV-lab/1 ", refusals + 1)) << server.log();
    victimsStillAnswer(mallory.get());
    // The chats meant for alpha went to alpha alone.
    EXPECT_EQ(mallory->received().find("honest-"), std::string::npos);
  }
  victimsStillAnswer(observer.get());
  EXPECT_EQ(server.count("Closed the pipe"), 0) << server.log();
}

TEST_F(HostilePeers, EverySpellingOfAUsersLoginButItsOwnIsRefusedAtTheJoin) {
  // Each would read as uid 2 to a lenient reader.
  const char* const spellings[] = {"YV-lab/02", "YV-lab/+2", "YV-lab/2x", "YV-lab/2 ", "2", "YV-lab/4294967298"};
  std::vector<std::unique_ptr<HostileNode>> impostors;
  for (const char* login : spellings) {
    SCOPED_TRACE(login);
    impostors.push_back(attacker(userAt(login, "10.78.1.1:6002:tcp")));
    EXPECT_FALSE(impostors.back()->joined(10));
    EXPECT_TRUE(impostors.back()->refused());
    // It could not speak, and nothing reached it.
    impostors.back()->send(peertest::asBroadcast(
        peertest::componentMessage("CYVComponent", chatText(2, "beta", 1, "misspelt")), impostors.back()->claimed(),
        impostors.back()->nextStamp()));
  }
  EXPECT_TRUE(server.waitFor("its login is not spelled YV-<community>/<uid>", 6)) << server.log();
  for (const auto& impostor : impostors) victimsStillAnswer(impostor.get());
  EXPECT_EQ(alpha->log().find("misspelt"), std::string::npos) << alpha->log();
}

TEST_F(HostilePeers, TwoNodesOfOneLoginBothReceiveItsChatsAndStayJoined) {
  // Alpha's own password, from another machine: the server's namespace.
  auto second = start("alpha", 1, kAlpha, star.server(), "10.78.1.1", "alpha-elsewhere");
  ASSERT_TRUE(second);
  ASSERT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/1", 2)) << beta->log();
  beta->command("chat 1 alpha to-both");
  EXPECT_TRUE(second->waitFor("main CHAT_RECEIVED from 2 beta [to-both]")) << second->log();
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [to-both]")) << alpha->log();
  // A minute side by side: neither knocks the other off.
  EXPECT_FALSE(alpha->waitFor("main P2P_DISCONNECTED ", 1, 60)) << alpha->log();
  beta->command("chat 1 alpha still-both");
  EXPECT_TRUE(second->waitFor("main CHAT_RECEIVED from 2 beta [still-both]")) << second->log();
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [still-both]")) << alpha->log();
  EXPECT_EQ(second->count("main P2P_DISCONNECTED "), 0) << second->log();
  EXPECT_EQ(server.count("Refused the pipe of YV-lab/1 "), 0) << server.log();
  EXPECT_EQ(server.count("Closed the pipe"), 0) << server.log();
  victimsStillAnswer(nullptr);
  EXPECT_EQ(second->quit(), 0) << second->log();
}

TEST_F(HostilePeers, ATargetNamedThousandsOfTimesGetsOneCopyAndTooManyNamesNone) {
  User victim;
  auto mallory = joinedAttacker(victim);
  ASSERT_EQ(victim.getLogin(), String("YV-lab/1"));
  const String chat = chatText(66, "mallory", 1, "named-often");
  // As many names as a packet may carry, all alpha: one chat.
  const std::vector<User> most(xnf::framework::Route::kMaxTargets, victim);
  mallory->send(peertest::toTargets(peertest::componentMessage("CYVComponent", chat), most, mallory->claimed(),
                                    mallory->nextStamp()));
  // Sixteen thousand: not one.
  const String flood = chatText(66, "mallory", 1, "named-too-often");
  const std::vector<User> many(16000, victim);
  mallory->send(peertest::toTargets(peertest::componentMessage("CYVComponent", flood), many, mallory->claimed(),
                                    mallory->nextStamp()));
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 66 mallory [named-often]")) << alpha->log();
  victimsStillAnswer(mallory.get());
  EXPECT_EQ(alpha->count("main CHAT_RECEIVED from 66 mallory [named-often]"), 1);
  EXPECT_EQ(alpha->count("main CHAT_RECEIVED from 66 mallory [named-too-often]"), 0);
  EXPECT_TRUE(server.waitFor("\tRouter\tthreadReceived\tProblem with a packet")) << server.log();
}

TEST_F(HostilePeers, NoRequestShowsTheAttackerWhatLiesBelowThePrivateCategory) {
  User victim;
  auto mallory = joinedAttacker(victim);
  ASSERT_EQ(victim.getLogin(), String("YV-lab/1"));
  // Every item of Hidden 6 and below it, by every kind that asks for one.
  for (const std::uint32_t item : {6u, 7u, 8u, 9u, 10u}) {
    for (const int kind : {YVMSG_TAKE_CONTACT, YVMSG_TAKE_CONTACT2}) {
      CPeerTakeContactMessage take(kind, YVMODE_REQUEST);
      take.m_nRequesterUID = 66;
      take.m_nRecipientUID = 1;
      take.m_nElementID = item;
      toVictim(*mallory, victim, peertest::textOf(kind, peertest::bodyOf(take)));
    }
    for (const int kind : {YVMSG_GET_ITEM, YVMSG_GET_ITEM2}) {
      CPeerGetItemMessage details(kind, YVMODE_REQUEST);
      details.m_nRequesterUID = 66;
      details.m_nRecipientUID = 1;
      details.m_nElementID = item;
      toVictim(*mallory, victim, peertest::textOf(kind, peertest::bodyOf(details)));
    }
    CPeerGetPublicMessage2 sons(YVMSG_GET_PUBLIC_CI2, YVMODE_REQUEST);
    sons.m_nRecipientUID = 1;
    sons.m_nRequesterUID = 66;
    sons.m_nCategoryID = item;
    sons.m_nTypeMask = 15;
    toVictim(*mallory, victim, peertest::textOf(YVMSG_GET_PUBLIC_CI2, peertest::bodyOf(sons)));
    for (const int kind : {YVMSG_QUERY, YVMSG_QUERY2}) {
      const auto query = peertest::jazzQuery(kind, 66, "mallory", item, 0, YVMODE_REQUEST);
      toVictim(*mallory, victim, peertest::textOf(kind, peertest::bodyOf(*query)));
    }
  }
  CPeerGetPublicMessage list(YVMSG_GET_PUBLIC_CI, YVMODE_REQUEST);
  list.m_nRecipientUID = 1;
  list.m_nRequesterUID = 66;
  toVictim(*mallory, victim, peertest::textOf(YVMSG_GET_PUBLIC_CI, peertest::bodyOf(list)));
  // Then what the attacker may be shown: the public page's details. Its
  // answer comes after every answer to the requests above.
  toVictim(*mallory, victim, itemRequestText(66, 4));
  bool answered = false;
  for (int i = 0; i < 200 && !answered; ++i) {
    answered = mallory->received().find("alpha.example/public") != std::string::npos;
    if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(answered);
  EXPECT_NE(mallory->received().find("Racine"), std::string::npos);
  victimsStillAnswer(mallory.get());
}

TEST_F(HostilePeers, AnswersToAQueryTheVictimDidNotSendAreToldButNeverFiled) {
  // Alpha's AlphaQ goes to beta, whose page comes back under it.
  alpha->command("query 13");
  EXPECT_TRUE(alpha->waitFor("main DOCUMENT_INSERTED [AlphaQ] [Beta jazz] beta.example/jazz")) << alpha->log();
  User victim;
  auto mallory = joinedAttacker(victim);
  ASSERT_EQ(victim.getLogin(), String("YV-lab/1"));
  // Idle was never sent; 999 is no query at all.
  for (const std::uint32_t query : {14u, 999u}) {
    const auto answer = peertest::anAnswer(query, 66, "mallory", "evil.example/never-9", "Evil", {"jazz"});
    toVictim(*mallory, victim, peertest::textOf(YVMSG_QUERY_ANSWER, peertest::bodyOf(*answer)));
  }
  // A chat after them is shown once they were handled.
  toVictim(*mallory, victim, chatText(66, "mallory", 1, "after-the-answers"));
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 66 mallory [after-the-answers]")) << alpha->log();
  // The program is told of each and the console says so; the base holds
  // neither.
  EXPECT_EQ(alpha->count("main DOCUMENT_INSERTED [Idle] [Evil] evil.example/never-9"), 1) << alpha->log();
  EXPECT_EQ(alpha->count("main DOCUMENT_INSERTED [] [Evil] evil.example/never-9"), 1) << alpha->log();
  alpha->command("dump");
  EXPECT_TRUE(alpha->waitFor("online 1")) << alpha->log();
  EXPECT_EQ(alpha->log().find("url evil.example"), std::string::npos) << alpha->log();
  victimsStillAnswer(mallory.get());
}

TEST_F(HostilePeers, ThousandsOfFreshSendersCostTheirSendersAndTheVictimStillAnswers) {
  User victim;
  auto observer = joinedAttacker(victim);
  ASSERT_EQ(victim.getLogin(), String("YV-lab/1"));
  // Logins nobody registered join free: each a sender of its own, with a
  // text for alpha, a hundred at a time. Each new user may cost the victim
  // a ticket's ask, a dial and a connectivity test: rated and queued
  // within bounds, whatever the number.
  constexpr int kSenders = 10000;
  constexpr int kAtOnce = 100;
  int joined = 0;
  for (int first = 0; first < kSenders; first += kAtOnce) {
    std::vector<std::unique_ptr<HostileNode>> batch;
    for (int i = first; i < first + kAtOnce; ++i) {
      const std::string login = "YV-lab/" + std::to_string(100000 + i);
      const std::string at = "10.78.1.1:" + std::to_string(10000 + i % 50000) + ":tcp";
      batch.push_back(attacker(userAt(login.c_str(), at.c_str())));
    }
    for (int i = 0; i < kAtOnce; ++i) {
      if (!batch[static_cast<std::size_t>(i)]->joined()) continue;
      ++joined;
      toVictim(*batch[static_cast<std::size_t>(i)], victim,
               chatText(static_cast<std::uint32_t>(100000 + first + i), "fresh", 1, "fresh"));
    }
  }
  EXPECT_GT(joined, kSenders / 2);
  victimsStillAnswer(observer.get());
}

/// The threads of the process, as the kernel counts them; 0 when unknown.
int threadsOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return 0;
}

TEST_F(HostilePeers, WrongPasswordsAndJoinHellosStallNoRoutingAndGrowNoThreads) {
  // No account needed: wrong passwords for the users' uids from four
  // threads, and forty joins a second naming their logins without a proof,
  // each kept open a second.
  std::atomic<bool> stop{false};
  std::atomic<int> wakeUps{0};
  std::atomic<int> hellos{0};
  std::vector<std::thread> load;
  for (std::uint32_t t = 0; t < 4; ++t) {
    load.emplace_back([&, t] {
      nettest::NamespacePair::Inside inside(star.server());
      while (!stop) {
        registrytest::ask(Peer(kServer), YVSRV_WAKE_UP,
                          registrytest::fields({1u + t % 2, 2u, "wrong", 0u, "10.78.1.1", 0u}));
        ++wakeUps;
      }
    });
  }
  load.emplace_back([&] {
    std::deque<std::unique_ptr<HostileNode>> open;
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !stop; ++n) {
      const std::string at = "10.78.1.1:" + std::to_string(7000 + n % 1000) + ":tcp";
      open.push_back(attacker(userAt(n % 2 == 0 ? "YV-lab/1" : "YV-lab/2", at.c_str())));
      ++hellos;
      while (open.size() > 40) open.pop_front();
      next += std::chrono::milliseconds(25);
      std::this_thread::sleep_until(next);
    }
  });
  // The storm under way first: a second of joins.
  for (int i = 0; i < 2000 && hellos.load() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Honest traffic throughout: a chat and a public-category request a round.
  std::vector<double> ms;
  int mostThreads = 0;
  const auto timed = [&](const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(done());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  for (int round = 0; round < 25; ++round) {
    const std::string text = "storm-" + std::to_string(round);
    timed([&] {
      beta->command("chat 1 alpha " + text);
      return alpha->waitFor("main CHAT_RECEIVED from 2 beta [" + text + "]", 1, 20);
    });
    timed([&] {
      const std::string line = "reply PUBLIC_CATEGORIES from 1 [Racine:0,Jazz:1]";
      const int answers = beta->count(line);
      beta->command("publicci reply 1");
      return beta->waitFor(line, answers + 1, 20);
    });
    mostThreads = std::max(mostThreads, threadsOf(server.pid()));
  }
  stop = true;
  for (std::thread& thread : load) thread.join();
  std::sort(ms.begin(), ms.end());
  const double p99 = ms[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(ms.size()))) - 1];
  EXPECT_LT(p99, 1000.0) << "slowest " << ms.back() << " ms";
  // Each thread had its answers (a busy server answers at once too).
  EXPECT_GE(wakeUps.load(), 4);
  EXPECT_GE(hellos.load(), 40);
  EXPECT_GT(mostThreads, 0);
  EXPECT_LT(mostThreads, 150) << server.log().substr(0, 4000);
  EXPECT_GE(server.count("its login is registered and the join presents no proof"), 1);
  victimsStillAnswer(nullptr);
}

TEST_F(HostilePeers, ANodeWhoseAddressChangesIsBackOnTheServerWithinOneRetryPeriod) {
  // Beta's machine moves from 10.78.2.2 to 10.78.2.3 (another network, a
  // new lease): its connection to the server is lost where it was.
  const std::string ip = nettest::ServerProcess::find("ip");
  const std::string dev = star.far() + "s";
  // The old address goes first: its secondaries would go with it.
  ASSERT_TRUE(nettest::runQuietly({ip, "-n", star.far(), "addr", "del", "10.78.2.2/24", "dev", dev}));
  ASSERT_TRUE(nettest::runQuietly({ip, "-n", star.far(), "addr", "add", "10.78.2.3/24", "dev", dev}));
  ASSERT_TRUE(nettest::runQuietly({ip, "-n", star.far(), "route", "replace", "10.78.1.1/32", "via", "10.78.2.1"}));
  const std::string lost = "main LOG_TEXT Connexion au serveur P2P perdue : nouvelle tentative dans 10 s";
  ASSERT_TRUE(beta->waitFor(lost, 1, 120)) << beta->log();
  // Back within one retry period of the loss, its password proven anew
  // where the proof it holds no longer serves.
  const int connected = beta->count("main P2P_CONNECTED ");
  EXPECT_TRUE(beta->waitFor("main P2P_CONNECTED ", connected + 1,
                            xnf::framework::Reconnection::kRetryPeriodMs / 1000 + 5))
      << beta->log() << server.log();
  // Beta learns alpha anew through the server, and talks to it.
  EXPECT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/1", 2)) << beta->log();
  const std::string text = "moved";
  beta->command("chat 1 alpha " + text);
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [" + text + "]")) << alpha->log() << beta->log();
}

TEST_F(HostilePeers, AfterAServerRestartTheNodesAreBackWithinOneRetryPeriod) {
  server.stop();
  ASSERT_TRUE(alpha->waitFor("main LOG_TEXT Connexion au serveur P2P perdue : nouvelle tentative dans 10 s"))
      << alpha->log();
  Process again(folder, "server-again", serverArguments(), star.server());
  ASSERT_TRUE(again.waitFor("user YVServer")) << again.log();
  // The new server knows no proof: each join is refused, says why, and the
  // node wakes its user up again and joins.
  for (CoreHost* host : {alpha.get(), beta.get()}) {
    EXPECT_TRUE(host->waitFor("main P2P_CONNECTED ", 2, xnf::framework::Reconnection::kRetryPeriodMs / 1000 + 5))
        << host->log() << again.log();
  }
  EXPECT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/1", 2)) << beta->log();
  EXPECT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2", 2)) << alpha->log();
  beta->command("chat 1 alpha after-restart");
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [after-restart]"))
      << alpha->log() << beta->log() << again.log();
  EXPECT_EQ(again.count("Closed the pipe"), 0);
}

/// Counts the lines of the log that begin with the text.
int linesBeginning(const std::string& log, const std::string& text) {
  int n = 0;
  for (std::size_t at = log.find("\n" + text); at != std::string::npos; at = log.find("\n" + text, at + 1)) ++n;
  return n;
}

TEST_F(HostilePeers, AFloodCostsItsSenderAndNoOtherUserLosesTheServer) {
  auto mallory = attacker(userAt("YV-lab/66", "10.78.1.1:6066:tcp"));
  ASSERT_TRUE(mallory->joined()) << server.log();
  // To everyone, as fast as the connection takes them, until the honest
  // rounds are over: chats, each a line of each victim's window; chats too
  // long to read, which the checks drop; and requests each victim answers.
  const String texts[] = {chatText(66, "mallory", 1, std::string(100, 'f').c_str()),
                          chatText(66, "mallory", 1, std::string(16 * 1024, 'f').c_str()), itemRequestText(66, 4),
                          itemRequestText(66, 999)};
  // A bound for the test's own sake only: the rounds end long before.
  constexpr int kMostFlood = 2000000;
  std::atomic<bool> stop{false};
  std::thread flooding([&] {
    for (int i = 0; !stop && i < kMostFlood; ++i) {
      while (!stop && !mallory->send(peertest::asBroadcast(
                          peertest::componentMessage("CYVComponent", texts[i % 4]), mallory->claimed(),
                          mallory->nextStamp()))) {
        // Its own queue is full: the flood waits for its own room.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  const std::string flood = "main CHAT_RECEIVED from 66 mallory [";
  bool arriving = false;
  for (int i = 0; i < 200 && !arriving; ++i) {
    arriving = linesBeginning(alpha->log(), flood) > 0;
    if (!arriving) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(arriving);
  // Honest requests answered within a few seconds while the flood goes on:
  // it still reaches alpha after each.
  constexpr int kHonestSeconds = 10;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    victimsStillAnswer(mallory.get(), kHonestSeconds);
    const int before = linesBeginning(alpha->log(), flood);
    bool more = false;
    for (int i = 0; i < 100 && !more; ++i) {
      more = linesBeginning(alpha->log(), flood) > before;
      if (!more) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(more) << "the flood had ended";
  }
  stop = true;
  flooding.join();
  // And after it.
  victimsStillAnswer(mallory.get(), kHonestSeconds);
  EXPECT_EQ(server.count("Slow consumer"), 0) << server.log();
}

}  // namespace

/// @brief Hostile peers: an attacker node built on the framework's packet code against two victims, each the real
/// plug-in in a process of its own, around the stand-in server in a star of network namespaces.
//
// The victims: alpha on the local network (10.78.1.2, uid 1) and beta on
// the far one (10.78.2.2, uid 2), registered with their passwords. The
// attacker joins from the server's own namespace (10.78.1.1): an address
// neither victim has. Each case ends as every case must: the victims still
// answer each other, and nothing alpha holds for beta alone, or for nobody,
// has reached the attacker (their addresses hold "marker").
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Peer.h"
#include "net/base/User.h"
#include "net/services/Reconnection.h"
#include "net/services/Route.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/PeerMessageKinds.h"
#include "peerseek/PeerPersonBodies.h"
#include "pluginapi/CPeerChatMessage.h"
#include "tests/central/NodesSupport.h"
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

  /// The attacker, joined from the server's namespace under the user given.
  std::unique_ptr<HostileNode> attacker(const User& claimed) {
    return std::make_unique<HostileNode>(star.server(), Peer(kServer), claimed);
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
  Process server{folder, "server", {YV_CENTRAL, "--listen", kServer, "--community", "lab"}, star.server()};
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

TEST_F(HostilePeers, AJoinUnderAVictimsLoginIsRefusedAndTheVictimKeepsItsPlace) {
  User exact;
  auto observer = joinedAttacker(exact);
  ASSERT_EQ(exact.getLogin(), String("YV-lab/1"));
  struct Case {
    const char* what;
    User claimed;
  };
  const Case cases[] = {{"alpha's login at another address", userAt("YV-lab/1", "10.78.1.1:6001:tcp")},
                        {"alpha's exact user", exact}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int refusals = server.count("\tRouter\tadmit\tRefused the pipe of YV-lab/1 ");
    auto mallory = attacker(c.claimed);
    EXPECT_FALSE(mallory->joined(xnf::framework::Reconnection::kProofWaitMs / 1000 + 10));
    EXPECT_TRUE(mallory->closed());
    EXPECT_TRUE(server.waitFor("\tRouter\tadmit\tRefused the pipe of YV-lab/1 ", refusals + 1)) << server.log();
    victimsStillAnswer(mallory.get());
    // The chats meant for alpha went to alpha alone.
    EXPECT_EQ(mallory->received().find("honest-"), std::string::npos);
  }
  victimsStillAnswer(observer.get());
}

TEST_F(HostilePeers, TheNewerJoinProvenByThePasswordTakesTheLoginAndClosesTheOlder) {
  // Alpha's own password, from another machine: the server's namespace.
  auto second = start("alpha", 1, kAlpha, star.server(), "10.78.1.1", "alpha-elsewhere");
  ASSERT_TRUE(second);
  EXPECT_TRUE(server.waitFor("\tRouter\tadmit\tClosed the pipe of YV-lab/1 (10.78.1.2:")) << server.log();
  EXPECT_TRUE(alpha->waitFor("main P2P_DISCONNECTED ")) << alpha->log();
  // The older one comes back only to be refused: its proof moved.
  EXPECT_TRUE(server.waitFor("\tRouter\tadmit\tRefused the pipe of YV-lab/1 (10.78.1.2:", 1, 30)) << server.log();
  beta->command("chat 1 alpha to-the-newer");
  EXPECT_TRUE(second->waitFor("main CHAT_RECEIVED from 2 beta [to-the-newer]")) << second->log();
  EXPECT_EQ(alpha->count("main CHAT_RECEIVED from 2 beta [to-the-newer]"), 0) << alpha->log() << server.log();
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

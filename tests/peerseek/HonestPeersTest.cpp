/// @brief Honest peers on roads the defences must leave open: a node nobody can dial, two nodes that dial each other,
/// a slow reader that others flood, a request that goes through a third node; each node the real plug-in in a process
/// of its own, around the stand-in server in a star of network namespaces.
//
// The star (tests/central/NodesSupport.h): the server's namespace
// (10.78.1.1, 10.78.2.1) between the local network (10.78.1.2) and the far
// one (10.78.2.2), which reaches the server's namespace and nothing else.
// A node in the server's namespace at a further address of its own on the
// local network (kLarge) is the larger of any pair; a filter there that
// swallows every connection attempt but those to the server's port makes it
// a node nobody can dial (behind a NAT or a stateful firewall), which still
// dials out. A filter on the local network holds back the dials to its
// nodes for as long as a test wants them on their way.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/base/Peer.h"
#include "net/base/User.h"
#include "tests/central/NodesSupport.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/peerseek/CoreHostSupport.h"
#include "tests/peerseek/HostileNode.h"

namespace {

using nettest::TempFolder;
using nodetest::Process;
using peertest::CoreHost;
using xnf::base::Peer;
using xnf::base::String;
using xnf::base::User;
using Clock = std::chrono::steady_clock;

constexpr const char* kServer = "10.78.1.1:5466:tcp";
constexpr const char* kServerPort = "5466";

constexpr const char* kAlpha =
    "root Racine\n"
    "category 1 0 words=jazz:5 name=Jazz\n";
constexpr const char* kBeta =
    "root Racine\n"
    "category 11 0 words=jazz:3 name=Jazz\n";
constexpr const char* kGamma =
    "root Racine\n"
    "category 21 0 words=jazz:3 name=Jazz\n";

/// Runs nft with the arguments inside the namespace; false when it failed
/// (or is not installed).
bool nftIn(const std::string& netns, const std::vector<std::string>& arguments) {
  const std::string nft = nettest::ServerProcess::find("nft");
  if (nft.empty()) return false;
  nettest::NamespacePair::Inside inside(netns);
  if (!inside.ok()) return false;
  std::vector<std::string> argv{nft};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return nettest::runQuietly(argv);
}

/// Every connection attempt that reaches the namespace is swallowed (no
/// answer, no reset: a dial to it waits for its time-out), but those to
/// the server's port. Connections made from there are not touched.
bool swallowConnections(const std::string& netns) {
  return nftIn(netns, {"add", "table", "inet", "yvhonest"}) &&
         nftIn(netns, {"add", "chain", "inet", "yvhonest", "input", "{", "type", "filter", "hook", "input",
                       "priority", "0", ";", "}"}) &&
         nftIn(netns, {"add", "rule", "inet", "yvhonest", "input", "tcp", "dport", "!=", kServerPort, "tcp", "flags",
                       "&", "(syn|ack)", "==", "syn", "drop"});
}
bool letConnectionsIn(const std::string& netns) { return nftIn(netns, {"delete", "table", "inet", "yvhonest"}); }

/// An address of the server's namespace on the local network above every
/// other node's: the larger of any two nodes, whichever the ports (a node's
/// address orders the users). Its connections to the local network leave
/// from it, as a node's must for the address it claims.
constexpr const char* kLarge = "10.78.1.200";
bool addLargeAddress(const nodetest::NamespaceStar& star) {
  const std::string ip = nettest::ServerProcess::find("ip");
  const std::string device = star.server() + "l";
  return !ip.empty() &&
         nettest::runQuietly({ip, "-n", star.server(), "addr", "add", std::string(kLarge) + "/24", "dev", device}) &&
         nettest::runQuietly({ip, "-n", star.server(), "route", "replace", "10.78.1.0/24", "dev", device, "src", kLarge});
}

/// The sockets made in the namespace from now on hold a few kilobytes each
/// way: what a reader there does not read waits in its sender's queue, not
/// in the system's buffers.
bool smallBuffers(const std::string& netns) {
  const std::string ip = nettest::ServerProcess::find("ip");
  const std::string sysctl = nettest::ServerProcess::find("sysctl");
  return !ip.empty() && !sysctl.empty() &&
         nettest::runQuietly({ip, "netns", "exec", netns, sysctl, "-w", "net.ipv4.tcp_rmem=4096 8192 8192",
                              "net.ipv4.tcp_wmem=4096 8192 8192"});
}

/// Milliseconds since the moment.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HonestPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!star.ok()) GTEST_SKIP() << "no network namespaces: " << star.reason();
    ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
  }

  void TearDown() override {
    for (auto& host : hosts) {
      if (host != nullptr) {
        host->signal(SIGCONT);
        EXPECT_EQ(host->quit(), 0) << host->log();
      }
    }
  }

  /// A host of the plug-in, connected (registered under the uid, the
  /// order of the starts) and on line; its log is <login>.log.
  CoreHost* start(const std::string& login, int uid, const std::string& base, const std::string& netns,
                  const std::string& ip) {
    auto host = peertest::connected(
        std::make_unique<CoreHost>(folder, login,
                                   peertest::userArguments(login, folder.write(login + ".base", base), kServer), netns,
                                   ip),
        uid);
    if (host == nullptr) return nullptr;
    EXPECT_TRUE(host->waitFor("main P2P_CONNECTED ")) << host->log();
    hosts.push_back(std::move(host));
    return hosts.back().get();
  }

  /// The nodes stayed on line and saw none of the others go.
  void nobodyWentOff() {
    for (auto& host : hosts) {
      EXPECT_EQ(host->count("main P2P_DISCONNECTED "), 0) << host->log();
      EXPECT_EQ(host->log().find("main CONTACT_OFFLINE "), std::string::npos) << host->log();
    }
  }

  nodetest::NamespaceStar star;
  TempFolder folder;
  nettest::ProcessScope process;
  Process server{folder, "server", {YV_CENTRAL, "--listen", kServer, "--community", "lab"}, star.server()};
  std::vector<std::unique_ptr<CoreHost>> hosts;
};

/// Requests sent one after the other, each waited for by the count of its
/// answer's line: when each went, when its answer came.
class Rounds {
 public:
  Rounds(CoreHost& asker, std::string command, std::string answer)
      : m_asker(asker), m_command(std::move(command)), m_answer(std::move(answer)) {}
  void send() {
    m_asker.command(m_command);
    m_sent.push_back(Clock::now());
  }
  /// Notes the answers that came since the last look.
  void look() {
    const int answers = m_asker.count(m_answer);
    while (static_cast<int>(m_answered.size()) < answers) m_answered.push_back(Clock::now());
  }
  bool done() const { return m_answered.size() >= m_sent.size(); }
  /// The longest wait of a request for its answer, in milliseconds (of
  /// those answered), and how many were answered.
  long long longestMs() const {
    long long most = 0;
    for (std::size_t i = 0; i < m_answered.size() && i < m_sent.size(); ++i) {
      most = std::max<long long>(
          most, std::chrono::duration_cast<std::chrono::milliseconds>(m_answered[i] - m_sent[i]).count());
    }
    return most;
  }
  std::size_t answered() const { return m_answered.size(); }
  std::size_t sent() const { return m_sent.size(); }
  Clock::time_point first() const { return m_answered.empty() ? Clock::time_point() : m_answered.front(); }
  const std::string& answer() const { return m_answer; }

 private:
  CoreHost& m_asker;
  const std::string m_command;
  const std::string m_answer;
  std::vector<Clock::time_point> m_sent;
  std::vector<Clock::time_point> m_answered;
};

TEST_F(HonestPeers, ANodeNobodyCanDialAnswersTheSmallerNodesStillDiallingItAtOnce) {
  CoreHost* alpha = start("alpha", 1, kAlpha, star.lan(), "10.78.1.2");
  CoreHost* beta = start("beta", 2, kBeta, star.lan(), "10.78.1.2");
  ASSERT_TRUE(alpha && beta);
  ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2")) << alpha->log();
  // Gamma, the largest, goes on line last from behind the filter: the two
  // others hear of it and dial it, in vain until their dials time out (15
  // s). Its own dials to them connect, a moment later: the filter of their
  // network holds them back until the two are dialling it.
  ASSERT_TRUE(addLargeAddress(star));
  for (const std::string& netns : {star.server(), star.lan()}) {
    ASSERT_TRUE(swallowConnections(netns)) << "nft (nftables) cannot filter here";
  }
  const Clock::time_point online = Clock::now();
  CoreHost* gamma = start("gamma", 3, kGamma, star.server(), kLarge);
  ASSERT_TRUE(gamma);
  const long long joinedMs = msSince(online);
  std::vector<Rounds> rounds;
  for (CoreHost* asker : {alpha, beta}) {
    ASSERT_TRUE(asker->waitFor("main CONTACT_ONLINE YV-lab/3")) << asker->log();
    rounds.emplace_back(*asker, "online reply", "reply ONLINE_USER gamma (3)");
    rounds.emplace_back(*asker, "publicci reply 3", "reply PUBLIC_CATEGORIES from 3 [Racine:0,Jazz:21]");
  }
  ASSERT_TRUE(letConnectionsIn(star.lan()));
  // A request of each kind from each every quarter of a second while
  // gamma's pipes to them connect, then until every answer is in.
  constexpr int kRequests = 24;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
  Clock::time_point next = Clock::now();
  for (int sent = 0; Clock::now() < end;) {
    if (sent < kRequests && Clock::now() >= next) {
      for (Rounds& r : rounds) r.send();
      ++sent;
      next += std::chrono::milliseconds(250);
    }
    bool done = sent == kRequests;
    for (Rounds& r : rounds) {
      r.look();
      done = done && r.done();
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Each answered long before a dial gives up: within a second of going on
  // line and of its request on a quiet machine; the bound leaves room for a
  // loaded one.
  constexpr long long kBoundMs = 5000;
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const Rounds& r = rounds[i];
    const char* who = i < 2 ? "alpha" : "beta";
    EXPECT_EQ(r.answered(), r.sent()) << who << ": " << r.answer() << "\n" << (i < 2 ? alpha : beta)->log();
    const long long firstMs =
        r.answered() > 0 ? std::chrono::duration_cast<std::chrono::milliseconds>(r.first() - online).count() : -1;
    // The figures themselves, for whoever reads the run.
    std::printf("%s: [%s] first %lld ms after going on line (its join took %lld ms), each within %lld ms\n", who,
                r.answer().c_str(), firstMs, joinedMs, r.longestMs());
    EXPECT_LT(firstMs, kBoundMs) << who << ": " << r.answer();
    EXPECT_LT(r.longestMs(), kBoundMs) << who << ": " << r.answer();
  }
  // And the other way: gamma's own requests to each of them.
  gamma->command("publicci reply 1");
  gamma->command("publicci reply 2");
  EXPECT_TRUE(gamma->waitFor("reply PUBLIC_CATEGORIES from 1 [Racine:0,Jazz:1]", 1, 5)) << gamma->log();
  EXPECT_TRUE(gamma->waitFor("reply PUBLIC_CATEGORIES from 2 [Racine:0,Jazz:11]", 1, 5)) << gamma->log();
  nobodyWentOff();
}

TEST_F(HonestPeers, WhatTheLargerNodeSendsOnItsPipeWhileTheSmallersDialIsOnItsWayArrives) {
  CoreHost* alpha = start("alpha", 1, kAlpha, star.lan(), "10.78.1.2");
  ASSERT_TRUE(alpha);
  // Beta, the larger, goes on line with both networks filtered: each hears
  // of the other and dials it in vain. Alpha's network lets connections in
  // first, so that beta's dial connects at its next attempt while alpha's
  // still waits; beta's chats go on beta's pipe. Then beta's lets them in:
  // alpha's dial connects too, and one of the two pipes is given up.
  ASSERT_TRUE(addLargeAddress(star));
  for (const std::string& netns : {star.server(), star.lan()}) {
    ASSERT_TRUE(swallowConnections(netns)) << "nft (nftables) cannot filter here";
  }
  CoreHost* beta = start("beta", 2, kBeta, star.server(), kLarge);
  ASSERT_TRUE(beta);
  ASSERT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/1")) << beta->log();
  ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2")) << alpha->log();
  ASSERT_TRUE(letConnectionsIn(star.lan()));
  // A chat every tenth of a second, through both changes and beyond.
  constexpr int kChats = 80;
  constexpr int kBetaLetsInAt = 40;
  for (int i = 0; i < kChats; ++i) {
    if (i == kBetaLetsInAt) {
      ASSERT_TRUE(letConnectionsIn(star.server()));
    }
    beta->command("chat 1 alpha chat-" + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [chat-" + std::to_string(kChats - 1) + "]", 1, 30))
      << alpha->log();
  // Every one, once, whichever pipe carried it.
  for (int i = 0; i < kChats; ++i) {
    const std::string line = "main CHAT_RECEIVED from 2 beta [chat-" + std::to_string(i) + "]";
    EXPECT_TRUE(alpha->waitFor(line, 1, 5)) << line;
    EXPECT_LE(alpha->count(line), 1) << line;
  }
  // And the two keep each other once the dials are over.
  alpha->command("chat 2 beta back");
  EXPECT_TRUE(beta->waitFor("main CHAT_RECEIVED from 1 alpha [back]")) << beta->log();
  alpha->command("publicci reply 2");
  EXPECT_TRUE(alpha->waitFor("reply PUBLIC_CATEGORIES from 2 [Racine:0,Jazz:11]")) << alpha->log();
  nobodyWentOff();
}

TEST_F(HonestPeers, AThirdSendersMessageReachesASlowReaderThatTwoOthersFlood) {
  // Alpha reads, its network's sockets taking little each: what it does
  // not read waits at the server. Beta, on the far network, reaches it only
  // through the server, as do the two flooders, nodes of the test's own
  // joined from the server's namespace.
  ASSERT_TRUE(smallBuffers(star.lan()) && smallBuffers(star.server()));
  CoreHost* alpha = start("alpha", 1, kAlpha, star.lan(), "10.78.1.2");
  CoreHost* beta = start("beta", 2, kBeta, star.far(), "10.78.2.2");
  ASSERT_TRUE(alpha && beta);
  ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2")) << alpha->log();
  std::vector<std::unique_ptr<peertest::HostileNode>> flooders;
  for (const int uid : {66, 67}) {
    User claimed;
    claimed.setLogin(String(("YV-lab/" + std::to_string(uid)).c_str()));
    claimed.setPeer(Peer(("10.78.1.1:60" + std::to_string(uid) + ":tcp").c_str()));
    flooders.push_back(std::make_unique<peertest::HostileNode>(star.server(), Peer(kServer), claimed));
    ASSERT_TRUE(flooders.back()->joined()) << server.log();
  }
  // Alpha's exact user, as its traffic names it: a chat of its to a flooder
  // that has said a word to everybody.
  flooders[0]->send(peertest::asBroadcast(peertest::componentMessage("Nobody", String("hello")),
                                          flooders[0]->claimed(), flooders[0]->nextStamp()));
  alpha->command("chat 66 flooder bonjour");
  const User reader = flooders[0]->senderOfLogin("YV-lab/1");
  ASSERT_EQ(reader.getLogin(), String("YV-lab/1"));

  // Each flooder sends small messages for alpha alone, to a component it
  // does not have, as fast as its connection takes them, while it floods.
  struct Flood {
    std::atomic<bool> on{false};
    std::atomic<bool> over{false};
    std::thread thread;
  };
  Flood floods[2];
  for (int i = 0; i < 2; ++i) {
    floods[i].thread = std::thread([&flood = floods[i], &reader, node = flooders[static_cast<std::size_t>(i)].get()] {
      while (!flood.over) {
        if (!flood.on || !node->send(peertest::toTargets(peertest::componentMessage("Nobody", String("f")), {reader},
                                                         node->claimed(), node->nextStamp()))) {
          // Not flooding, or its own queue is full.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    });
  }
  struct Ending {
    Flood* floods;
    CoreHost& reader;
    ~Ending() {
      for (int i = 0; i < 2; ++i) {
        floods[i].over = true;
        floods[i].thread.join();
      }
      reader.signal(SIGCONT);
    }
  } ending{floods, *alpha};

  // Alpha stops reading. The first flooder fills what the server keeps for
  // alpha until its messages are dropped there, and rests; the second
  // floods until its own are: the room is full, the two hold all of it.
  // Alpha must be back before the server's write to it times out (10 s).
  ASSERT_TRUE(alpha->signal(SIGSTOP));
  // True once the server says it dropped what it passed on from the login.
  const auto waitDrops = [&](const std::string& login) {
    const std::string drop = "\tRouter\tpassOn\tDropped ";
    const std::string from = " passed on from " + login + " (";
    for (int i = 0; i < 400; ++i) {
      std::istringstream log(server.log());
      for (std::string line; std::getline(log, line);) {
        if (line.find(drop) != std::string::npos && line.find(from) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  floods[0].on = true;
  ASSERT_TRUE(waitDrops("YV-lab/66")) << server.log();
  floods[0].on = false;
  floods[1].on = true;
  ASSERT_TRUE(waitDrops("YV-lab/67")) << server.log();
  // Beta's chat comes while the second still floods; a chat of beta's to a
  // flooder behind it says the server has passed it on (or dropped it).
  beta->command("chat 1 alpha from-the-third-sender");
  beta->command("chat 66 flooder behind-the-third-sender");
  bool passed = false;
  for (int i = 0; i < 300 && !passed; ++i) {
    passed = flooders[0]->received().find("behind-the-third-sender") != std::string::npos;
    if (!passed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(passed);
  floods[0].on = true;
  ASSERT_TRUE(alpha->signal(SIGCONT));
  // The two flood on while alpha reads what waited for it: beta's chat is
  // among it.
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [from-the-third-sender]", 1, 30))
      << alpha->log() << server.log();
  for (Flood& flood : floods) flood.on = false;
  // Nobody was given up for it.
  EXPECT_EQ(server.count("Slow consumer"), 0) << server.log();
  beta->command("chat 1 alpha after-the-flood");
  EXPECT_TRUE(alpha->waitFor("main CHAT_RECEIVED from 2 beta [after-the-flood]", 1, 30)) << alpha->log();
  nobodyWentOff();
}

TEST_F(HonestPeers, RequestsBetweenNodesWithoutADirectPipeGoThroughTheOthersAndAreAnswered) {
  // Alpha, on the local network, and gamma, on the far one, can never
  // dial each other; beta, in the server's namespace, reaches both and may
  // carry what they send each other, as the server does.
  CoreHost* alpha = start("alpha", 1, kAlpha, star.lan(), "10.78.1.2");
  CoreHost* beta = start("beta", 2, kBeta, star.server(), "10.78.1.1");
  ASSERT_TRUE(alpha && beta);
  ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/2")) << alpha->log();
  CoreHost* gamma = start("gamma", 3, kGamma, star.far(), "10.78.2.2");
  ASSERT_TRUE(gamma);
  ASSERT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/3")) << alpha->log();
  ASSERT_TRUE(gamma->waitFor("main CONTACT_ONLINE YV-lab/1")) << gamma->log();
  // Each asks the other every quarter of a second while the pipes between
  // the three are set up and after, until every answer is in.
  std::vector<Rounds> rounds;
  rounds.emplace_back(*alpha, "publicci reply 3", "reply PUBLIC_CATEGORIES from 3 [Racine:0,Jazz:21]");
  rounds.emplace_back(*gamma, "publicci reply 1", "reply PUBLIC_CATEGORIES from 1 [Racine:0,Jazz:1]");
  constexpr int kRequests = 24;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
  Clock::time_point next = Clock::now();
  for (int sent = 0; Clock::now() < end;) {
    if (sent < kRequests && Clock::now() >= next) {
      for (Rounds& r : rounds) r.send();
      ++sent;
      next += std::chrono::milliseconds(250);
    }
    bool done = sent == kRequests;
    for (Rounds& r : rounds) {
      r.look();
      done = done && r.done();
    }
    if (done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  constexpr long long kBoundMs = 5000;
  for (const Rounds& r : rounds) {
    EXPECT_EQ(r.answered(), r.sent()) << r.answer() << "\n" << alpha->log() << beta->log() << gamma->log();
    std::printf("[%s] each within %lld ms\n", r.answer().c_str(), r.longestMs());
    EXPECT_LT(r.longestMs(), kBoundMs) << r.answer();
  }
  nobodyWentOff();
}

}  // namespace

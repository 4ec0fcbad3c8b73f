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

}  // namespace

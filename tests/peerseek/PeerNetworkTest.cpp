/// @brief The peer network end to end: three nodes, each the real plug-in in a process of its own, around the stand-in
/// server in a star of network namespaces; a query routed and answered, the requests of the entry points, the server
/// lost and back, a node going to sleep; and the start of three nodes on one host, repeated.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/central/NodesSupport.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/peerseek/CoreHostSupport.h"

namespace {

using nettest::TempFolder;
using nodetest::Process;
using peertest::CoreHost;

constexpr const char* kServer = "10.78.1.1:5466:tcp";

/// True once the log holds the text anywhere, within the seconds.
bool waitForText(const CoreHost& host, const std::string& text, int seconds = 20) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (host.log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
/// Presence checks come every 30 s and remove a silent user at the third:
/// at most 90 s, and a margin.
constexpr int kPresenceSeconds = 110;

/// Alpha's base: a category Jazz, its query JazzQ ("jazz", minimum score
/// 20, HTML, peer search with documents and contacts), and contacts for
/// beta's category 11 and gamma's category 21 about jazz.
constexpr const char* kAlpha =
    "root Racine\n"
    "category 1 0 words=jazz:5 name=Jazz\n"
    "query 2 1 text=jazz min=20 htm=1 peer=110 words=jazz:1 name=JazzQ\n"
    "contact 3 0 uid=2 ciid=11 label=Jazz pseudo=beta email=beta@example.org words=jazz:1 name=beta:Jazz\n"
    "contact 4 0 uid=3 ciid=21 label=Jazz pseudo=gamma email=gamma@example.org words=jazz:1 name=gamma:Jazz\n";
/// Beta's category 11 holds a public page about jazz and a private one.
constexpr const char* kBeta =
    "root Racine\n"
    "category 11 0 words=jazz:3 name=Jazz\n"
    "document 12 11 url=beta.example/jazz words=jazz:4 name=Beta jazz\n"
    "document 13 11 url=beta.example/secret sharing=1 words=jazz:4 name=Beta secret\n";
/// Gamma's category 21 holds a public page.
constexpr const char* kGamma =
    "root Racine\n"
    "category 21 0 words=jazz:3 name=Jazz\n"
    "document 22 21 url=gamma.example/jazz words=jazz:4 name=Gamma jazz\n";

class PeerNetwork : public ::testing::Test {
 protected:
  PeerNetwork(const char* alphaBase = kAlpha, const char* betaBase = kBeta, const char* gammaBase = kGamma)
      : bases{alphaBase, betaBase, gammaBase} {}

  void SetUp() override {
    if (!star.ok()) GTEST_SKIP() << "no network namespaces: " << star.reason();
    startServer();
    alpha = start("alpha", 1, bases[0], star.lan(), "10.78.1.2");
    beta = start("beta", 2, bases[1], star.lan(), "10.78.1.2");
    gamma = start("gamma", 3, bases[2], star.far(), "10.78.2.2");
    ASSERT_TRUE(alpha && beta && gamma);
  }

  /// The server keeps its users in a file, so that the one started again
  /// knows them.
  void startServer() {
    server = std::make_unique<Process>(
        folder, "server" + std::to_string(++servers),
        std::vector<std::string>{YV_CENTRAL, "--listen", kServer, "--community", "lab", "--registry",
                                 folder.path("registry")},
        star.server());
    ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
  }

  std::unique_ptr<CoreHost> start(const std::string& login, int uid, const std::string& base, const std::string& netns,
                                  const std::string& ip) {
    // Registered by this first connection, in the order of the starts.
    return peertest::connected(
        std::make_unique<CoreHost>(folder, login,
                                   peertest::userArguments(login, folder.write(login + ".base", base), kServer), netns,
                                   ip),
        uid);
  }

  std::vector<CoreHost*> hosts() { return {alpha.get(), beta.get(), gamma.get()}; }

  void TearDown() override {
    for (CoreHost* host : hosts()) {
      if (host != nullptr) {
        EXPECT_EQ(host->quit(), 0) << host->log();
      }
    }
  }

  const char* const bases[3];
  nodetest::NamespaceStar star;
  TempFolder folder;
  int servers = 0;
  std::unique_ptr<Process> server;
  std::unique_ptr<CoreHost> alpha;
  std::unique_ptr<CoreHost> beta;
  std::unique_ptr<CoreHost> gamma;
};

TEST_F(PeerNetwork, AQueryReachesTheContactsAndTheirAnswersTheAskerAsTheServerComesAndGoes) {
  // On line once, and told of the two others, never of the server's user.
  const std::vector<std::string> names{"YV-lab/1", "YV-lab/2", "YV-lab/3"};
  for (std::size_t i = 0; i < 3; ++i) {
    CoreHost* host = hosts()[i];
    EXPECT_TRUE(host->waitFor("main P2P_CONNECTED ")) << host->log();
    for (std::size_t j = 0; j < 3; ++j) {
      if (j != i) {
        EXPECT_TRUE(host->waitFor("main CONTACT_ONLINE " + names[j])) << host->log();
      }
    }
    EXPECT_EQ(host->count("main P2P_CONNECTED "), 1) << host->log();
    EXPECT_EQ(host->count("main CONTACT_ONLINE YVServer"), 0) << host->log();
  }

  // The query: the two contacts are as like it, so each copy carries half
  // of the force less one, the later contact's sent first.
  alpha->command("query 2");
  ASSERT_TRUE(alpha->waitFor("query 2 1")) << alpha->log();
  EXPECT_TRUE(alpha->waitFor("main LOG_TEXT Lancement : Recherche P2P")) << alpha->log();
  const std::string toGamma = "main LOG_TEXT Requete [JazzQ] transmise \xE0 gamma:Jazz(3) avec une force de (49)";
  const std::string toBeta = "main LOG_TEXT Requete [JazzQ] transmise \xE0 beta:Jazz(2) avec une force de (49)";
  ASSERT_TRUE(alpha->waitFor(toBeta)) << alpha->log();
  EXPECT_LT(alpha->log().find(toGamma), alpha->log().find(toBeta));
  for (CoreHost* answering : {beta.get(), gamma.get()}) {
    EXPECT_TRUE(answering->waitFor("main LOG_TEXT Nouvelle requ\xEAte de [alpha(1)]")) << answering->log();
    EXPECT_TRUE(answering->waitFor("main LOG_TEXT Envoi de 1 documents \xE0 [alpha(1)]")) << answering->log();
  }
  // Gamma reaches alpha only through the server: its answer came that way.
  for (const auto& [name, uid, page] : {std::tuple{"beta", 2, "Beta jazz"}, std::tuple{"gamma", 3, "Gamma jazz"}}) {
    const std::string url = std::string(name) + ".example/jazz";
    EXPECT_TRUE(alpha->waitFor("main DOCUMENT_INSERTED [JazzQ] [" + std::string(page) + "] " + url)) << alpha->log();
    EXPECT_TRUE(alpha->waitFor("main LOG_TEXT R\xE9" "ception d'une r\xE9ponse de requ\xEAte de [" + std::string(name) +
                               "(" + std::to_string(uid) + ")] : " + page))
        << alpha->log();
  }
  // The cards of the answering categories name contacts alpha has.
  EXPECT_TRUE(alpha->waitFor("main LOG_TEXT R\xE9" "cup\xE9ration d'un contact d\xE9j\xE0 connu...", 2)) << alpha->log();
  // Both under the query, new, with their origin.
  alpha->command("dump");
  EXPECT_TRUE(waitForText(*alpha, "type 1 [Beta jazz] url beta.example/jazz from [beta(2)] new 1 sent [] under [JazzQ]"))
      << alpha->log();
  EXPECT_TRUE(
      waitForText(*alpha, "type 1 [Gamma jazz] url gamma.example/jazz from [gamma(3)] new 1 sent [] under [JazzQ]"))
      << alpha->log();
  EXPECT_EQ(alpha->log().find("Beta secret"), std::string::npos) << "the private page left beta";

  // Launched again: the answering nodes sent those pages already.
  alpha->command("query 2");
  EXPECT_TRUE(beta->waitFor("main LOG_TEXT Nouvelle requ\xEAte de [alpha(1)]", 2)) << beta->log();
  EXPECT_TRUE(gamma->waitFor("main LOG_TEXT Nouvelle requ\xEAte de [alpha(1)]", 2)) << gamma->log();
  EXPECT_EQ(beta->count("main LOG_TEXT Envoi de 1 documents \xE0 [alpha(1)]"), 1);
  EXPECT_EQ(alpha->count("main DOCUMENT_INSERTED [JazzQ] [Beta jazz] beta.example/jazz"), 1);

  // The requests of the entry points, each to its window.
  alpha->command("chat 3 gamma salut tout le monde");
  EXPECT_TRUE(gamma->waitFor("main CHAT_RECEIVED from 1 alpha [salut__tout__le__monde]")) << gamma->log();
  alpha->command("getcontact 11 2");
  EXPECT_TRUE(beta->waitFor("main LOG_TEXT [1] a pris l'element (Jazz) comme contact")) << beta->log();
  EXPECT_TRUE(alpha->waitFor("main LOG_TEXT R\xE9" "cup\xE9ration d'un contact d\xE9j\xE0 connu...", 3)) << alpha->log();
  alpha->command("getitem reply 77 12 2");
  EXPECT_TRUE(waitForText(*alpha, "reply ITEM_DETAILS_EX ref 0000004D type 1 from 2 [Beta jazz]")) << alpha->log();
  alpha->command("publicci reply 3");
  EXPECT_TRUE(alpha->waitFor("reply PUBLIC_CATEGORIES from 3 [Racine:0,Jazz:21]")) << alpha->log();
  alpha->command("publicciex reply 3 21 15");
  EXPECT_TRUE(alpha->waitFor("reply CATEGORY_DETAILS from 3 category 21 passing 0/0 last 1 [Gamma jazz:22:1:0]"))
      << alpha->log();
  alpha->command("push 1 2");
  EXPECT_TRUE(beta->waitFor("main ITEMS_PUSHED from 1 alpha [Jazz:2:1:0,JazzQ:4:2:1]")) << beta->log();
  alpha->command("online reply");
  EXPECT_TRUE(alpha->waitFor("reply ONLINE_USER beta (2)")) << alpha->log();
  EXPECT_TRUE(alpha->waitFor("reply ONLINE_USER gamma (3)")) << alpha->log();
  alpha->command("stats");
  EXPECT_TRUE(alpha->waitFor("statistics 3 3 3")) << alpha->log();

  // The server lost: gamma, which reached the others only through it, is
  // off line; alpha and beta keep each other and see gamma go within their
  // presence checks; a launch cannot reach it.
  server->stop();
  EXPECT_TRUE(gamma->waitFor("main P2P_DISCONNECTED ", 1, 70)) << gamma->log();
  for (CoreHost* host : {alpha.get(), beta.get()}) {
    EXPECT_TRUE(host->waitFor("main CONTACT_OFFLINE YV-lab/3", 1, kPresenceSeconds)) << host->log();
    EXPECT_EQ(host->count("main P2P_DISCONNECTED "), 0) << host->log();
  }
  alpha->command("query 2");
  EXPECT_TRUE(alpha->waitFor("main LOG_TEXT Requ\xEAte [JazzQ] non envoy\xE9" "e \xE0 gamma:Jazz(3) qui est offline..."))
      << alpha->log();

  // Back: one retry period and a margin, and everyone on line again.
  startServer();
  EXPECT_TRUE(gamma->waitFor("main P2P_CONNECTED ", 2, 20)) << gamma->log();
  EXPECT_TRUE(alpha->waitFor("main CONTACT_ONLINE YV-lab/3", 2, 30)) << alpha->log();
  EXPECT_TRUE(beta->waitFor("main CONTACT_ONLINE YV-lab/3", 2, 30)) << beta->log();
  EXPECT_TRUE(gamma->waitFor("main CONTACT_ONLINE YV-lab/1", 2, 30)) << gamma->log();

  // Gamma goes to sleep: its node is dropped, and the others hear of it.
  gamma->command("asleep");
  EXPECT_TRUE(gamma->waitFor("asleep 1 uid 3")) << gamma->log();
  EXPECT_TRUE(gamma->waitFor("main P2P_DISCONNECTED ", 2)) << gamma->log();
  for (CoreHost* host : {alpha.get(), beta.get()}) {
    EXPECT_TRUE(host->waitFor("main CONTACT_OFFLINE YV-lab/3", 2, kPresenceSeconds)) << host->log();
  }
}

/// Alpha asks through contacts for beta's Jazz 11, which holds a page and,
/// below the public Voile 19, the private Prive 14 with a page; for beta's
/// private Journal 17, named by identifier; and for gamma's Jazz 21, taken as
/// a contact and made private afterwards.
class PeerNetworkPrivacy : public PeerNetwork {
 protected:
  PeerNetworkPrivacy()
      : PeerNetwork(
            "root Racine\n"
            "category 1 0 words=jazz:5 name=Jazz\n"
            "query 2 1 text=jazz min=20 htm=1 peer=110 words=jazz:1 name=JazzQ\n"
            "contact 3 0 uid=2 ciid=11 label=Jazz pseudo=beta email=beta@example.org words=jazz:1 name=beta:Jazz\n"
            "contact 4 0 uid=2 ciid=17 label=Journal pseudo=beta email=beta@example.org words=jazz:1 "
            "name=beta:Journal\n",
            "root Racine\n"
            "category 11 0 words=jazz:3 name=Jazz\n"
            "document 12 11 url=beta.example/jazz words=jazz:4 name=Beta jazz\n"
            "category 19 11 words=jazz:3 name=Voile\n"
            "category 14 19 private=1 words=jazz:3 name=Prive\n"
            "document 15 14 url=beta.example/below-private words=jazz:4 name=Beta below private\n"
            "category 17 0 private=1 words=jazz:3 name=Journal\n"
            "document 18 17 url=beta.example/journal words=jazz:4 name=Beta journal\n",
            kGamma) {}
};

TEST_F(PeerNetworkPrivacy, NothingPrivateForTheAskerLeavesThroughAQueryOrTheSonsOfACategory) {
  // Requests go only to users present.
  for (const char* peer : {"YV-lab/2", "YV-lab/3"}) {
    ASSERT_TRUE(alpha->waitFor(std::string("main CONTACT_ONLINE ") + peer)) << alpha->log();
  }
  alpha->command("getcontact 21 3");
  ASSERT_TRUE(gamma->waitFor("main LOG_TEXT [1] a pris l'element (Jazz) comme contact")) << gamma->log();
  ASSERT_TRUE(waitForText(*alpha, "main LOG_TEXT Le nouveau contact [gamma(3):Jazz]")) << alpha->log();
  gamma->command("private 21 1");

  alpha->command("query 2");
  ASSERT_TRUE(alpha->waitFor("query 2 1")) << alpha->log();
  // Every copy is answered, then found no contact to go on to.
  const std::string done = "main LOG_TEXT Pas de contact pertinent pour forwarder la requ\xEAte";
  EXPECT_TRUE(beta->waitFor(done, 2)) << beta->log();
  EXPECT_TRUE(gamma->waitFor(done)) << gamma->log();
  EXPECT_TRUE(alpha->waitFor("main DOCUMENT_INSERTED [JazzQ] [Beta jazz] beta.example/jazz")) << alpha->log();
  EXPECT_EQ(beta->count("main LOG_TEXT Envoi de 1 documents \xE0 [alpha(1)]"), 1) << beta->log();
  EXPECT_EQ(gamma->log().find("main LOG_TEXT Envoi de"), std::string::npos) << gamma->log();
  alpha->command("dump");
  EXPECT_TRUE(waitForText(*alpha, "\nusers")) << alpha->log();
  for (const char* page : {"below-private", "journal", "gamma.example/jazz"}) {
    EXPECT_EQ(alpha->log().find(page), std::string::npos) << page << " left its node";
  }

  // Voile opens on nothing but a private category: no expander.
  alpha->command("publicciex reply 2 11 15");
  EXPECT_TRUE(alpha->waitFor("reply CATEGORY_DETAILS from 2 category 11 passing 0/0 last 2 [Beta jazz:12:1:0,Voile:19:2:0]"))
      << alpha->log();
}

/// Three nodes on one host, each started as soon as the one before is
/// registered: every two of them hear of each other at once and dial each
/// other, and keep one of the two pipes. Started again and again, since the
/// order in which the pipes connect and greet changes from start to start.
TEST(PeerNetworkStart, EveryPeerIsAnnouncedOnLineOnceAndNeverOffLineWhileAllStay) {
  constexpr int kStarts = 20;
  constexpr const char* kLoopbackServer = "127.0.0.1:5466:tcp";
  for (int round = 0; round < kStarts; ++round) {
    SCOPED_TRACE("start " + std::to_string(round + 1));
    nettest::PrivateNetwork network;
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
    TempFolder folder;
    Process server(folder, "server",
                   std::vector<std::string>{YV_CENTRAL, "--listen", kLoopbackServer, "--community", "lab"});
    ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();
    std::vector<std::unique_ptr<CoreHost>> hosts;
    for (const std::string login : {"alpha", "beta", "gamma"}) {
      const std::string base = folder.write(login + ".base", "root Racine\n");
      hosts.push_back(peertest::connected(
          std::make_unique<CoreHost>(folder, login, peertest::userArguments(login, base, kLoopbackServer)),
          static_cast<int>(hosts.size()) + 1));
      ASSERT_NE(hosts.back(), nullptr);
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      for (std::size_t j = 0; j < hosts.size(); ++j) {
        if (j != i) {
          EXPECT_TRUE(hosts[i]->waitFor("main CONTACT_ONLINE YV-lab/" + std::to_string(j + 1))) << hosts[i]->log();
        }
      }
    }
    // The pipes between them settle within moments of the announces.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      for (std::size_t j = 0; j < hosts.size(); ++j) {
        if (j == i) continue;
        const std::string peer = "YV-lab/" + std::to_string(j + 1);
        EXPECT_EQ(hosts[i]->count("main CONTACT_ONLINE " + peer), 1) << hosts[i]->log();
        EXPECT_EQ(hosts[i]->count("main CONTACT_OFFLINE " + peer), 0) << hosts[i]->log();
      }
    }
    for (auto& host : hosts) EXPECT_EQ(host->quit(), 0) << host->log();
    if (HasFailure()) break;
  }
}

}  // namespace

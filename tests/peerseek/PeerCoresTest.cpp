/// @brief Cores as nodes of their own around the stand-in server: contacts taken, item details, public categories and sons, chats, pushes and online announcements between them.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/central/NodesSupport.h"
#include "tests/peerseek/CoreHostSupport.h"

namespace {

using nettest::TempFolder;
using nodetest::Process;
using peertest::CoreHost;

constexpr const char* kServer = "127.0.0.1:5466:tcp";

/// The server of the community "lab", then alpha, beta and gamma, each
/// connected in turn (uids 1, 2, 3). Beta hides its address and holds a
/// contact for gamma's Jazz (its item 6).
class PeerCores : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
    server = std::make_unique<Process>(folder, "server",
                                       std::vector<std::string>{YV_CENTRAL, "--listen", kServer, "--community", "lab"});
    ASSERT_TRUE(server->waitFor("user YVServer")) << server->log();
    alpha = start("alpha", 1, {}, alphasExtra());
    beta = start("beta", 2, {"hide=address"}, {"contact 6 0 uid=3 ciid=1 label=Jazz pseudo=peer3 name=peer3:Jazz"});
    gamma = start("gamma", 3, {});
    ASSERT_TRUE(alpha && beta && gamma);
    // Everyone knows everyone before a request goes out.
    for (CoreHost* host : {alpha.get(), beta.get(), gamma.get()}) {
      for (int uid = 1; uid <= 3; ++uid) {
        if (host != hosts()[static_cast<std::size_t>(uid - 1)]) {
          ASSERT_TRUE(host->waitFor("main CONTACT_ONLINE YV-lab/" + std::to_string(uid))) << host->log();
        }
      }
    }
  }

  std::vector<CoreHost*> hosts() { return {alpha.get(), beta.get(), gamma.get()}; }
  /// Further lines of alpha's base.
  virtual std::vector<std::string> alphasExtra() { return {}; }

  /// The base of every host: 0 Racine; 1 Jazz, a public category; under
  /// it 2 "Jazz page", a public document, 3 "Secret page", a private one,
  /// and 5 "JazzQ", a query; 4 Journal, a private category; then the
  /// contacts given, under the root.
  std::string baseOf(const std::string& login, const std::vector<std::string>& contacts) {
    std::string text =
        "root Racine\n"
        "category 1 0 words=jazz:7,swing:3,blues:1 name=Jazz\n"
        "document 2 1 url=jazz.example/" + login + " words=jazz:1,swing:2 name=Jazz page\n"
        "document 3 1 url=jazz.example/" + login + "/secret sharing=1 name=Secret page\n"
        "category 4 0 private=1 name=Journal\n"
        "query 5 1 name=JazzQ\n";
    for (const std::string& contact : contacts) text += contact + "\n";
    return folder.write(login + ".base", text);
  }

  std::unique_ptr<CoreHost> start(const std::string& login, int uid, const std::vector<std::string>& extra,
                                  const std::vector<std::string>& contacts = {}) {
    std::vector<std::string> others{"info=un amateur", "first=Jean",   "last=Dupont", "company=Swing SA",
                                    "address=1 rue",   "zip=75001",    "city=Paris",  "country=France",
                                    "phone=0102",      "web=" + login + ".example.org"};
    others.insert(others.end(), extra.begin(), extra.end());
    auto host = peertest::connected(
        std::make_unique<CoreHost>(folder, login, peertest::userArguments(login, baseOf(login, contacts), kServer, others)),
        uid);
    if (host != nullptr) {
      EXPECT_TRUE(host->waitFor("main P2P_CONNECTED ")) << host->log();
    }
    return host;
  }

  /// Each host ends as the plug-in's unload ends it, with every record
  /// freed (the sanitizers' leak check makes a leak a failure), and was
  /// told it was on line once and never of the server's user.
  void TearDown() override {
    for (CoreHost* host : hosts()) {
      if (host == nullptr) continue;
      EXPECT_EQ(host->count("main P2P_CONNECTED "), 1) << host->log();
      EXPECT_EQ(host->count("main CONTACT_ONLINE YVServer"), 0) << host->log();
      EXPECT_EQ(host->quit(), 0) << host->log();
    }
  }

  nettest::PrivateNetwork network;
  TempFolder folder;
  std::unique_ptr<Process> server;
  std::unique_ptr<CoreHost> alpha;
  std::unique_ptr<CoreHost> beta;
  std::unique_ptr<CoreHost> gamma;
};

TEST_F(PeerCores, ContactsItemDetailsPublicCategoriesAndSonsCrossBetweenNodes) {
  // Alpha takes beta's Jazz: the card with beta's texts (the address
  // hidden) is filed under alpha's selected category, the root.
  alpha->command("getcontact 1 2");
  EXPECT_TRUE(beta->waitFor("main LOG_TEXT [1] a pris l'element (Jazz) comme contact")) << beta->log();
  ASSERT_TRUE(alpha->waitFor("main LOG_TEXT Le nouveau contact [beta(2):Jazz] a \xE9t\xE9 ajout\xE9 \xE0 [Racine]"))
      << alpha->log();
  alpha->command("dump");
  EXPECT_TRUE(alpha->waitFor("item 6 type 8 [beta:Jazz] uid 2 category 1 online 1 [beta@example.org] [beta] "
                             "[Jean|Dupont|Swing SA|priv\xE9|priv\xE9|priv\xE9|priv\xE9|0102|beta.example.org|lab] "
                             "under [Racine]"))
      << alpha->log();

  // The details of that category, to the window that asked, with the
  // reference it gave.
  alpha->command("getitem reply 77 1 2");
  EXPECT_TRUE(alpha->waitFor("reply ITEM_DETAILS_EX ref 0000004D type 8 from 2 [Jazz] [beta@example.org] [beta] "
                             "[un amateur] owner 2 [Jean|Dupont|Swing SA|Priv\xE9|Priv\xE9|Priv\xE9|Priv\xE9|0102|"
                             "beta.example.org] words [jazz:7,swing:3,blues:1]"))
      << alpha->log();
  EXPECT_TRUE(beta->waitFor("main LOG_TEXT Sent Info about (Jazz) to Contact (1)")) << beta->log();

  // Beta's public categories, the sons of its Jazz (the private page
  // left out), and the sons of its contact for gamma's Jazz, which gamma
  // answers with the passing pair.
  alpha->command("publicci reply 2");
  EXPECT_TRUE(alpha->waitFor("reply PUBLIC_CATEGORIES from 2 [Racine:0,Jazz:1]")) << alpha->log();
  alpha->command("publicciex reply 2 1 15");
  EXPECT_TRUE(alpha->waitFor("reply CATEGORY_DETAILS from 2 category 1 passing 0/0 last 4 "
                             "[Jazz page:2:1:0,JazzQ:5:4:0]"))
      << alpha->log();
  alpha->command("publicciex reply 2 6 15");
  EXPECT_TRUE(alpha->waitFor("reply CATEGORY_DETAILS from 3 category 1 passing 2/6 last 4 "
                             "[Jazz page:2:1:0,JazzQ:5:4:0]"))
      << alpha->log() << beta->log() << gamma->log();
}

TEST_F(PeerCores, AChatAPushAndAnOnlineAnnouncementReachTheirWindows) {
  alpha->command("chat 2 beta bonjour tout le monde");
  EXPECT_TRUE(beta->waitFor("main CHAT_RECEIVED from 1 alpha [bonjour__tout__le__monde]")) << beta->log();
  // The private page stays home, and alpha's console says so.
  alpha->command("push 1 2");
  EXPECT_TRUE(beta->waitFor("main ITEMS_PUSHED from 1 alpha [Jazz:2:1:0,Jazz page:1:2:1,JazzQ:4:5:1]")) << beta->log();
  EXPECT_TRUE(alpha->waitFor("main LOG_TEXT \xC9l\xE9ments priv\xE9s pour ce contact, non envoy\xE9s \xE0 peer2 (1)"))
      << alpha->log();
  alpha->command("online reply");
  EXPECT_TRUE(alpha->waitFor("reply ONLINE_USER beta (2)")) << alpha->log();
  EXPECT_TRUE(alpha->waitFor("reply ONLINE_USER gamma (3)")) << alpha->log();
  EXPECT_EQ(gamma->count("main CHAT_RECEIVED from 1 alpha [bonjour__tout__le__monde]"), 0);
}

/// Alpha's Large 100 holds 3,000 pages of short names (1000 to 3999); its
/// Long 101 3,000 of long names (5000 to 7999), more than one message
/// holds.
class PeerCoresLargeCategories : public PeerCores {
 protected:
  std::vector<std::string> alphasExtra() override {
    std::vector<std::string> lines{"category 100 0 name=Large", "category 101 0 name=Long"};
    for (int i = 0; i < kPages; ++i) {
      lines.push_back("document " + std::to_string(1000 + i) + " 100 url=large.example/" + std::to_string(i) +
                      " name=" + shortName(i));
      lines.push_back("document " + std::to_string(5000 + i) + " 101 url=long.example/" + std::to_string(i) +
                      " name=" + longName(i));
    }
    return lines;
  }
  static std::string shortName(int i) { return "Page " + std::to_string(1000 + i); }
  static std::string longName(int i) { return std::string(120, 'l') + std::to_string(i); }
  static constexpr int kPages = 3000;
};

TEST_F(PeerCoresLargeCategories, ACategoryOfThousandsIsPushedAndBrowsedWholeAndOneTooLargeIsCutAndSaidSo) {
  std::string pushed = "main ITEMS_PUSHED from 1 alpha [Large:2:100:0";
  std::string sons = "reply CATEGORY_DETAILS from 1 category 100 passing 0/0 last 1 [";
  for (int i = 0; i < kPages; ++i) {
    const std::string id = std::to_string(1000 + i);
    pushed += "," + shortName(i) + ":1:" + id + ":100";
    sons += (i > 0 ? "," : "") + shortName(i) + ":" + id + ":1:0";
  }
  alpha->command("push 100 2");
  EXPECT_TRUE(beta->waitFor(pushed + "]")) << beta->log().substr(0, 4000);
  beta->command("publicciex reply 1 100 15");
  EXPECT_TRUE(beta->waitFor(sons + "]")) << beta->log().substr(0, 4000);

  // Too many bytes for one message: cut, and both consoles say how far.
  alpha->command("push 101 2");
  beta->command("publicciex reply 1 101 15");
  const std::string cut = "coup\xE9";
  for (CoreHost* host : {alpha.get(), beta.get()}) {
    bool said = false;
    for (int i = 0; i < 200 && !said; ++i) {
      const std::string log = host->log();
      said = log.find("main LOG_TEXT Envoi " + cut) != std::string::npos &&
             log.find("main LOG_TEXT Liste des fils " + cut) != std::string::npos;
      if (!said) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(said) << host->log().substr(0, 4000);
  }
  const std::string betaLog = beta->log();
  const std::size_t received = betaLog.find("main ITEMS_PUSHED from 1 alpha [Long:2:101:0");
  ASSERT_NE(received, std::string::npos);
  const std::string line = betaLog.substr(received, betaLog.find('\n', received) - received);
  // The first pages, in order, up to where the message was full.
  EXPECT_NE(line.find("," + longName(0) + ":1:5000:101," + longName(1) + ":1:5001:101"), std::string::npos);
  EXPECT_EQ(line.find(longName(kPages - 1)), std::string::npos);
}

}  // namespace

/// @brief The plug-in core in this process: the online state, users coming and going, the server's answers, and the
/// handlers of received messages, with its sends recorded.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CYVContact.h"
#include "net/base/Version.h"
#include "peerseek/CNetworkNode.h"
#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/PeerExchangeBodies.h"
#include "peerseek/PeerPersonBodies.h"
#include "pluginapi/CInfosClient.h"
#include "tests/core/BaseFixture.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/peerseek/CoreSupport.h"
#include "tests/peerseek/NotificationText.h"
#include "tests/peerseek/PeerMessageSupport.h"
#include "tests/support/ThreadReceiver.h"

namespace {

using peertest::as;
using peertest::bodyOf;
using peertest::notificationText;
using peertest::onCallback;
using peertest::recordOf;
using peertest::Sent;
using peertest::settle;
using peertest::textOf;

/// The base of the builders' tests (a public Jazz with a page and a
/// query under it, a private Journal), the local user beta (uid 2) of
/// "lab", a core over them with its sends recorded, the main window and a
/// reply window that write each notification as a line. The records the
/// program is handed are freed by the windows, or by the unhandled-message
/// handlers when no window takes them, as the program does.
class Core : public yvtest::BaseFixture {
 protected:
  Core() {
    yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED,
                                   [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerChatMessage*>(w); });
    yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED,
                                   [](WPARAM w, LPARAM) { delete reinterpret_cast<CPeerPushMessage*>(w); });
    jazz = Category("Jazz");
    Fill(jazz->m_pProfile, {{"jazz", 7}});
    page = Document("jazz swing", "jazz.example/page", jazz);
    page->m_strName = "Jazz page";
    journal = Category("Journal");
    journal->m_bPrivate = 1;
    me.m_nUID = 2;
    me.m_strLogin = "beta";
    me.m_strEmail = "beta@example.org";
    me.m_strGroup = "lab";
    m_receiver.OnMessage([this](UINT msg, WPARAM w, LPARAM l) { return note("main", msg, w, l); });
    reply.OnMessage([this](UINT msg, WPARAM w, LPARAM l) { return note("reply", msg, w, l); });
    m_receiver.Clear();
  }
  ~Core() override {
    core.reset();
    yv::SetUnhandledMessageHandler(WM_YV_CHAT_RECEIVED, {});
    yv::SetUnhandledMessageHandler(WM_YV_ITEMS_PUSHED, {});
  }

  void SetUp() override {
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  }

  LRESULT note(const char* window, UINT msg, WPARAM w, LPARAM l) {
    if (msg != WM_YV_ITEM_ADDED && msg != WM_YV_SON_ATTACHED) {
      std::lock_guard lock(linesLock);
      lines.push_back(std::string(window) + " " + peertest::notificationName(msg) + " " + notificationText(msg, w, l));
    }
    if (msg == WM_YV_CHAT_RECEIVED) delete reinterpret_cast<CPeerChatMessage*>(w);
    if (msg == WM_YV_ITEMS_PUSHED) delete reinterpret_cast<CPeerPushMessage*>(w);
    return 0;
  }
  std::vector<std::string> notes() {
    std::lock_guard lock(linesLock);
    return lines;
  }
  void clear() {
    std::lock_guard lock(linesLock);
    lines.clear();
    core->clearSent();
  }

  /// The message as the peer component hands it over from that sender.
  void receive(std::int32_t sender, CPeerMessage& record) {
    const std::string body = bodyOf(record);
    onCallback([&] { core->handleText(sender, textOf(record.m_nKind, body, static_cast<short>(record.m_nMode))); });
  }
  /// The sends of that kind.
  std::vector<Sent> sent(int kind) {
    std::vector<Sent> out;
    for (const Sent& s : core->sent()) {
      if (s.kind == kind) out.push_back(s);
    }
    return out;
  }

  nettest::PrivateNetwork network;
  nettest::ProcessScope process;
  CInfosClient me;
  yvtest::RecordingReceiver reply;
  std::unique_ptr<peertest::RecordingCore> core = std::make_unique<peertest::RecordingCore>(&m_base, &me);
  std::mutex linesLock;
  std::vector<std::string> lines;
  CYVCenterOfInterest* jazz = nullptr;
  CYVDocument* page = nullptr;
  CYVCenterOfInterest* journal = nullptr;
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- the node's notices

TEST_F(Core, TheOnlineStateFollowsTheUserCountsAndIsToldOnlyToAMainWindow) {
  CYVComponent* component = core->getNode()->getComponent();
  for (int count : {3, 5, 0}) core->onUserCount(component, count);
  settle();
  EXPECT_EQ(notes(), (Lines{"main P2P_CONNECTED ", "main P2P_DISCONNECTED "}));
  EXPECT_FALSE(m_base.m_bOnline);

  // Without a main window the flag still follows.
  clear();
  m_base.m_hWnd = 0;
  core->onUserCount(component, 2);
  settle();
  EXPECT_TRUE(m_base.m_bOnline);
  core->onUserCount(component, 0);
  settle();
  EXPECT_FALSE(m_base.m_bOnline);
  EXPECT_TRUE(notes().empty());

  // A component that is not the node's (one of a node dropped) is not heard.
  m_base.m_hWnd = m_receiver.Handle();
  CYVComponent other(nullptr);
  core->onUserCount(&other, 4);
  settle();
  EXPECT_FALSE(m_base.m_bOnline);
  EXPECT_TRUE(notes().empty());
}

TEST_F(Core, OnlyUsersOfTheLocalCommunityAreReportedComingAndGoing) {
  CYVComponent* component = core->getNode()->getComponent();
  for (const char* login : {"YV-lab/3", "YV-other/3", "YV-labs/3", "XYV-lab/3", "YV-other/YV-lab/3", "YVServer"}) {
    xnf::base::User user;
    user.setLogin(login);
    core->onUserArrived(component, user);
    core->onUserLeft(component, user);
  }
  settle();
  EXPECT_EQ(notes(), (Lines{"main CONTACT_ONLINE YV-lab/3", "main CONTACT_OFFLINE YV-lab/3"}));
}

TEST_F(Core, TheGoingToSleepAnswerEitherWayDropsTheNodeAndTellsTheDisconnectionOnce) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "ERROR");
    clear();
    core->onUserCount(core->getNode()->getComponent(), 3);
    settle();
    // A statistics answer changes nothing.
    core->onOk(nullptr, 2);
    settle();
    EXPECT_TRUE(core->hasNode());
    EXPECT_TRUE(m_base.m_bOnline);
    if (ok) {
      core->onOk(nullptr, 1);
    } else {
      core->onError(nullptr, 1);
    }
    core->onOk(nullptr, 1);
    settle();
    EXPECT_FALSE(core->hasNode());
    EXPECT_FALSE(m_base.m_bOnline);
    EXPECT_EQ(notes(), (Lines{"main P2P_CONNECTED ", "main P2P_DISCONNECTED "}));
  }
}

TEST_F(Core, APresenceTestBeforeAnyConnectionMakesANodeThatKnowsOnlyTheLocalUser) {
  EXPECT_TRUE(core->isPresent(2));
  EXPECT_FALSE(core->isPresent(3));
  ASSERT_TRUE(core->hasNode());
  EXPECT_EQ(core->getNode()->getDomainInfo().getUser().getLogin(), xnf::base::String("YV-lab/2"));
  // The connection that follows makes the node again, with its server.
  core->connect("127.0.0.1:1:tcp", 2, xnf::base::Version("2.0.0.0"));
  settle();
  EXPECT_FALSE(core->hasNode());
}

TEST_F(Core, APresenceQuestionIsAnsweredAtOnceByTheWindowThatCallbackIsWaitingFor) {
  // The main window on a thread of its own, as the program's: a line sent
  // from "callback" makes it ask of three users, while "callback" waits
  // for it to return.
  yvtest::ThreadReceiver window;
  std::mutex answersLock;
  std::vector<std::string> answers;
  window.SetHandler([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_YV_LOG_TEXT) return 0;
    for (std::int32_t uid : {2, 3, 4}) {
      const bool present = core->isPresent(uid);
      std::lock_guard lock(answersLock);
      answers.push_back(present ? "yes" : "no");
    }
    return 0;
  });
  m_base.m_hWnd = window.Handle();
  // Gamma (3) as the Router reports it.
  CYVComponent* component = core->getNode()->getComponent();
  xnf::base::User gamma;
  gamma.setLogin("YV-lab/3");
  onCallback([&] { component->onNewUser(gamma); });
  settle();

  xnf::base::callbackThread().get()->post(new nettest::FunctionTask([&] { core->log("une ligne"); }));
  // A question that waited for "callback" would be answered only after
  // its 30 s time-out, each.
  ASSERT_TRUE(nettest::eventually([&] {
    std::lock_guard lock(answersLock);
    return answers.size() == 3;
  }));
  EXPECT_EQ(answers, (Lines{"yes", "yes", "no"}));

  // Gone as the Router reports it.
  onCallback([&] { component->onRemoveUser(gamma); });
  EXPECT_TRUE(core->isPresent(2));
  EXPECT_FALSE(core->isPresent(3));
  settle();
  m_base.m_hWnd = m_receiver.Handle();
}

// ---------------------------------------------------------------- requests

TEST_F(Core, RequestsGoOutWithModeOneAndTheRecordsHandedOverAreFreed) {
  core->sendHello();
  core->sendOnline(reply.Handle(), 2, "beta");
  auto chat = std::make_unique<CPeerChatMessage>();
  chat->m_nRecipientUID = 3;
  chat->m_strRecipientName = "gamma";
  chat->m_nSenderUID = 2;
  chat->m_strSenderName = "beta";
  chat->m_strText = "salut toi";
  core->sendChat(chat.release());
  CYVContact* gamma = Contact(3, 21);
  CYVContact* delta = Contact(4, 31);
  core->pushCI(new std::vector<CYVItem*>{jazz, page}, new std::vector<CYVContact*>{gamma, delta}, 2, "beta");
  core->pushCI(nullptr, new std::vector<CYVContact*>{gamma}, 2, "beta");
  core->getPublicCI(reply.Handle(), 3, 2);
  core->getPublicCIEx(reply.Handle(), 3, 2, 21, 15);
  // Asked only of users present: gamma is not.
  core->getContact(21, 2, 3);
  core->getItem(reply.Handle(), 0x4D, 21, 2, 3);
  settle();

  std::vector<std::string> seen;
  for (const Sent& s : core->sent()) {
    seen.push_back(std::to_string(s.kind) + " to " + std::to_string(s.recipient) + " mode " + std::to_string(s.mode));
  }
  EXPECT_EQ(seen, (Lines{"0 to -1 mode 1", "63 to -1 mode 1", "62 to 3 mode 1", "22 to 3 mode 1", "22 to 4 mode 1",
                         "50 to 3 mode 1", "52 to 3 mode 1"}));
  EXPECT_TRUE(core->sent()[0].body.empty());
  const auto online = core->sent()[1].read();
  ASSERT_NE(recordOf<CPeerOnlineWire>(online), nullptr);
  EXPECT_EQ(recordOf<CPeerOnlineWire>(online)->m_hReplyWnd, reply.Handle());
  const auto text = core->sent()[2].read();
  ASSERT_NE(recordOf<CPeerChatWire>(text), nullptr);
  EXPECT_EQ(recordOf<CPeerChatWire>(text)->m_strText, "salut__toi");
  const auto push = core->sent()[3].read();
  ASSERT_NE(recordOf<CPeerPushWire>(push), nullptr);
  EXPECT_EQ(recordOf<CPeerPushWire>(push)->m_lstNames, (Lines{"Jazz", "Jazz page"}));
  const auto sons = core->sent()[6].read();
  ASSERT_NE(as<CPeerGetPublicMessage2>(sons), nullptr);
  EXPECT_EQ(as<CPeerGetPublicMessage2>(sons)->m_nTypeMask, 15u);
  EXPECT_EQ(as<CPeerGetPublicMessage2>(sons)->m_nPassingUID, 0u);
}

TEST_F(Core, APushSendsOnlyTheItemsAndToTheContactsStillInTheBaseWhenItRuns) {
  CYVCenterOfInterest* blues = Category("Blues");
  CYVContact* gamma = Contact(3, 21);
  CYVContact* delta = Contact(4, 31);
  // Posted while "callback" is busy; the category (its page with it) and
  // one contact are deleted and freed before it runs.
  nettest::Gate busy;
  busy.close(*xnf::base::callbackThread().get());
  core->pushCI(new std::vector<CYVItem*>{blues, jazz, page}, new std::vector<CYVContact*>{gamma, delta}, 2, "beta");
  m_base.DeleteItem(jazz, 1);
  m_base.CleanThisDeletedItems(jazz, false);
  m_base.DeleteItem(gamma, 0);
  m_base.CleanThisDeletedItems(gamma, false);
  busy.open();
  settle();
  ASSERT_EQ(core->sent().size(), 1u);
  EXPECT_EQ(core->sent()[0].recipient, 4);
  const auto push = core->sent()[0].read();
  ASSERT_NE(recordOf<CPeerPushWire>(push), nullptr);
  EXPECT_EQ(recordOf<CPeerPushWire>(push)->m_lstNames, (Lines{"Blues"}));
}

// ---------------------------------------------------------------- contacts

TEST_F(Core, ATakeContactRequestIsAnsweredToItsRoutedSenderWhoJoinsTheCategorysUsers) {
  CPeerTakeContactMessage request(YVMSG_TAKE_CONTACT2);
  request.m_nRequesterUID = 1;  // the route says 7: 7 is believed
  request.m_nRecipientUID = 2;
  request.m_nElementID = static_cast<std::uint32_t>(jazz->m_nIdent);
  receive(7, request);
  ASSERT_EQ(sent(YVMSG_CONTACT_INFO2).size(), 1u);
  const Sent answer = sent(YVMSG_CONTACT_INFO2)[0];
  EXPECT_EQ(answer.recipient, 7);
  EXPECT_EQ(answer.mode, YVMODE_DEFAULT);
  const auto card = answer.read();
  ASSERT_NE(as<CPeerContactMessage2>(card), nullptr);
  EXPECT_EQ(as<CPeerContactMessage2>(card)->m_strCategoryName, "Jazz");
  EXPECT_EQ(as<CPeerContactMessage2>(card)->m_strInfo[9], "lab");
  EXPECT_EQ(jazz->m_lstUIDBack, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(notes(), (Lines{"main LOG_TEXT [7] a pris l'element (Jazz) comme contact"}));

  // A private category: no card, no line.
  clear();
  request.m_nElementID = static_cast<std::uint32_t>(journal->m_nIdent);
  receive(7, request);
  EXPECT_TRUE(core->sent().empty());
  EXPECT_TRUE(notes().empty());
}

/// A card from gamma (uid 3) for its category 21.
std::unique_ptr<CPeerContactMessage2> gammasCard(std::uint32_t owner = 3, std::uint32_t query = 0) {
  auto card = std::make_unique<CPeerContactMessage2>();
  card->m_nQueryID = query;
  card->m_nCategoryID = 21;
  card->m_nOwnerUID = owner;
  card->m_nSenderUID = owner;
  card->m_strCategoryName = "Blues";
  card->m_strPseudo = "gamma";
  card->m_strEmail = "gamma@example.org";
  card->m_lstWords = {"blues"};
  card->m_arWeights = {1};
  return card;
}

TEST_F(Core, ACardIsFiledOnlyAsTheAnswerToARequestOfThisNodeOrForARunningQueryItSent) {
  // Unsolicited, or from another sender than its owner: nothing.
  receive(3, *gammasCard());
  receive(5, *gammasCard());
  EXPECT_TRUE(m_base.m_arContacts.empty());
  EXPECT_TRUE(notes().empty());

  // Asked for (of the local user, the one user present here): filed, once.
  core->getContact(21, 2, 2);
  settle();
  ASSERT_EQ(sent(YVMSG_TAKE_CONTACT2).size(), 1u);
  receive(2, *gammasCard(2));
  receive(2, *gammasCard(2));
  ASSERT_EQ(m_base.m_arContacts.size(), 1u);
  EXPECT_EQ(m_base.m_arContacts[0]->m_nUID, 2u);
  core->getContact(21, 2, 2);
  settle();
  receive(2, *gammasCard(2));
  EXPECT_EQ(m_base.m_arContacts.size(), 1u);
  EXPECT_EQ(notes(), (Lines{"main LOG_TEXT Le nouveau contact [gamma(2):Blues] a \xE9t\xE9 ajout\xE9 \xE0 [Racine]",
                            "main LOG_TEXT R\xE9"
                            "cup\xE9ration d'un contact d\xE9j\xE0 connu..."}));

  // A card for a query: taken from anyone while the query runs, once this
  // node sent it (to a contact of user 4); for one it launched and sent
  // nowhere, nothing is filed and nothing said.
  CYVQuery* unsent = Query("Unsent", m_root);
  unsent->m_nStatus = YVQUERY_RUNNING;
  m_base.m_nEnergyQry = 0;
  core->newQuery(unsent, &me, true, true, false);
  settle();
  clear();
  receive(3, *gammasCard(3, static_cast<std::uint32_t>(unsent->m_nIdent)));
  EXPECT_EQ(m_base.m_arContacts.size(), 1u);
  EXPECT_TRUE(notes().empty());
  CYVQuery* query = Query("BluesQ", m_root);
  query->m_nStatus = YVQUERY_RUNNING;
  m_base.m_nEnergyQry = 100;
  m_base.m_nNbCtcByQry = 3;
  m_root->SonAttach(Contact(4, 31), true);
  core->newQuery(query, &me, true, true, false);
  settle();
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  clear();
  receive(3, *gammasCard(3, static_cast<std::uint32_t>(query->m_nIdent)));
  ASSERT_EQ(m_base.m_arContacts.size(), 3u);
  EXPECT_EQ(m_base.m_arContacts[2]->GetParent(0), query);
  EXPECT_EQ(notes(), (Lines{"main LOG_TEXT Le nouveau contact [gamma(3):Blues] a \xE9t\xE9 ajout\xE9 \xE0 [BluesQ]"}));
}

// ---------------------------------------------------------------- item details

TEST_F(Core, ItemDetailsAreAnsweredToTheRoutedSenderUnlessTheItemIsWithheldFromIt) {
  CPeerGetItemMessage request(YVMSG_GET_ITEM2);
  request.m_nRequesterUID = 1;
  request.m_nElementID = static_cast<std::uint32_t>(page->m_nIdent);
  request.m_nItemRef = 0x4D;
  request.m_hReplyWnd = 4711;
  receive(7, request);
  ASSERT_EQ(sent(YVMSG_ITEM_INFO2).size(), 1u);
  EXPECT_EQ(sent(YVMSG_ITEM_INFO2)[0].recipient, 7);
  const auto answer = sent(YVMSG_ITEM_INFO2)[0].read();
  ASSERT_NE(recordOf<CPeerItemWire>(answer), nullptr);
  EXPECT_EQ(recordOf<CPeerItemWire>(answer)->m_strURL, "jazz.example/page");
  EXPECT_EQ(recordOf<CPeerItemWire>(answer)->m_nItemRef, 0x4Du);
  EXPECT_EQ(notes(), (Lines{"main LOG_TEXT Sent Info about (Jazz page) to Contact (7)"}));

  // Shared with user 1 only: the body says 1, the route says 7.
  clear();
  page->m_nSharing = YVSHARE_LISTED;
  page->m_lstShared = {1};
  receive(7, request);
  request.m_nElementID = 999;
  receive(7, request);
  EXPECT_TRUE(core->sent().empty());
  EXPECT_TRUE(notes().empty());
}

TEST_F(Core, ItemDetailsReachTheProgramOnlyOnceForAReferenceItGaveWithAWindowThatStillExists) {
  auto gone = std::make_unique<yvtest::RecordingReceiver>();
  const yv::WindowId goneWindow = gone->Handle();
  // Asked of the local user, the one present here.
  core->getItem(reply.Handle(), 0x4D, 21, 2, 2);
  core->getItem(goneWindow, 0x4E, 21, 2, 2);
  core->getItem(reply.Handle(), 0x50, 21, 2, 2);
  settle();
  ASSERT_EQ(sent(YVMSG_GET_ITEM2).size(), 3u);
  gone.reset();

  auto details = [](std::uint32_t ref, yv::WindowId window, std::uint32_t sender) {
    auto wire = std::make_unique<CPeerItemWire>(YVMSG_ITEM_INFO2);
    wire->record()->m_nType = YVITEM_QUERY;
    wire->record()->m_strName = "JazzQ";
    wire->record()->m_nItemRef = ref;
    wire->record()->m_hReplyWnd = window;
    wire->record()->m_nSenderUID = sender;
    return wire;
  };
  receive(2, *details(0x4D, reply.Handle(), 2));       // the answer
  receive(2, *details(0x4D, reply.Handle(), 2));       // again
  receive(2, *details(0x4F, reply.Handle(), 2));       // a reference never given
  receive(2, *details(0x4E, goneWindow, 2));           // to a window that is gone
  receive(2, *details(0x50, m_receiver.Handle(), 2));  // to another window than the request's
  receive(5, *details(0x50, reply.Handle(), 5));       // from another user than the one asked
  EXPECT_EQ(notes(),
            (Lines{"reply ITEM_DETAILS_EX ref 0000004D type 4 from 2 [JazzQ] [] [] [] owner 0 [||||||||] words []"}));
}

// ---------------------------------------------------------------- public categories

TEST_F(Core, PublicCategoriesAndSonsAreAnsweredAndAnOnLineContactPassesTheRequestOnOnce) {
  CPeerGetPublicMessage list;
  list.m_nRequesterUID = 1;
  receive(7, list);
  ASSERT_EQ(sent(YVMSG_PUBLIC_CI).size(), 1u);
  EXPECT_EQ(sent(YVMSG_PUBLIC_CI)[0].recipient, 7);
  EXPECT_EQ(as<CPeerPublicMessage>(sent(YVMSG_PUBLIC_CI)[0].read())->m_lstNames, (Lines{"Racine", "Jazz"}));

  // gamma's category 21, on line here.
  CYVContact* gamma = Contact(3, 21);
  m_root->SonAttach(gamma, true);
  gamma->m_bOnline = 1;
  auto sons = [&](std::int32_t category, std::uint32_t requester, std::uint32_t passing) {
    auto request = std::make_unique<CPeerGetPublicMessage2>();
    request->m_nRecipientUID = 2;
    request->m_nRequesterUID = requester;
    request->m_nCategoryID = static_cast<std::uint32_t>(category);
    request->m_nTypeMask = 15;
    request->m_nPassingUID = passing;
    request->m_hReplyWnd = 4711;
    return request;
  };
  struct Case {
    const char* name;
    std::int32_t sender;
    std::int32_t category;
    std::uint32_t requester;
    std::uint32_t passing;
    std::string expected;  // kind, recipient and the fields that tell
  };
  const std::string passedOn = "52 to 3 asked by 7 category 21 passing 2/" + std::to_string(gamma->m_nIdent);
  const Case cases[] = {
      // Asked by the routed sender itself, whatever the body says.
      {"a category", 7, jazz->m_nIdent, 1, 0, "53 to 7 sons 1"},
      {"an on-line contact", 7, gamma->m_nIdent, 1, 0, passedOn},
      // Passed on already, or asked by the contact's own owner: answered
      // here, with the contact's own sons (none).
      {"a request passed on", 5, gamma->m_nIdent, 1, 5, "53 to 1 sons 0"},
      {"its owner asking", 3, gamma->m_nIdent, 1, 0, "53 to 3 sons 0"},
      {"a private category", 7, journal->m_nIdent, 1, 0, ""},
      {"an unknown item", 7, 999, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    receive(c.sender, *sons(c.category, c.requester, c.passing));
    std::string seen;
    for (const Sent& s : core->sent()) {
      const auto record = s.read();
      seen = std::to_string(s.kind) + " to " + std::to_string(s.recipient);
      if (auto* passed = as<CPeerGetPublicMessage2>(record)) {
        EXPECT_EQ(s.mode, YVMODE_DEFAULT);
        seen += " asked by " + std::to_string(passed->m_nRequesterUID) + " category " +
                std::to_string(passed->m_nCategoryID) + " passing " + std::to_string(passed->m_nPassingUID) + "/" +
                std::to_string(passed->m_nPassingItemID);
      } else if (auto* answer = recordOf<CPeerPublicWire2>(record)) {
        seen += " sons " + std::to_string(answer->m_nSons);
      }
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(Core, AnswersGoOnlyToReplyWindowsThisNodesRequestsNamed) {
  core->getPublicCI(reply.Handle(), 3, 2);
  settle();
  CPeerPublicMessage list;
  list.m_nSenderUID = 3;
  list.m_lstNames = {"Blues"};
  list.m_arIdents = {21};
  list.m_hReplyWnd = reply.Handle();
  receive(3, list);
  list.m_hReplyWnd = m_receiver.Handle();  // never named
  receive(3, list);
  CPeerPublicWire2 sons(YVMSG_PUBLIC_CI2);
  sons.record()->m_nSenderUID = 3;
  sons.record()->m_nCategoryID = 21;
  sons.record()->m_hReplyWnd = reply.Handle();
  receive(3, sons);
  receive(4, sons);  // the body names another sender
  EXPECT_EQ(notes(), (Lines{"reply PUBLIC_CATEGORIES from 3 [Blues:21]",
                            "reply CATEGORY_DETAILS from 3 category 21 passing 0/0 last 0 []"}));
}

// ---------------------------------------------------------------- person to person

TEST_F(Core, AnAnnouncementIsAnsweredToItsRoutedSenderAndAnAnswerGoesToTheWindowThatAsked) {
  CPeerOnlineWire announcement(YVMSG_ONLINE, YVMODE_REQUEST);
  announcement.record()->m_nSenderUID = 7;
  announcement.record()->m_strName = "eta";
  announcement.record()->m_hReplyWnd = 4711;
  receive(7, announcement);
  // The body names 7, the route 8: forged, not answered.
  receive(8, announcement);
  ASSERT_EQ(sent(YVMSG_ONLINE).size(), 1u);
  const Sent answer = sent(YVMSG_ONLINE)[0];
  EXPECT_EQ(answer.recipient, 7);
  EXPECT_EQ(answer.mode, YVMODE_REQUEST);
  const CPeerOnlineMessage expected{2, 7, "beta", 4711};
  EXPECT_EQ(*recordOf<CPeerOnlineWire>(answer.read()), expected);

  core->sendOnline(reply.Handle(), 2, "beta");
  settle();
  CPeerOnlineWire back(YVMSG_ONLINE, YVMODE_REQUEST);
  *back.record() = {7, 2, "eta", reply.Handle()};
  receive(7, back);
  back.record()->m_hReplyWnd = 4711;  // a window this node never named
  receive(7, back);
  EXPECT_EQ(notes(), (Lines{"reply ONLINE_USER eta (7)"}));
}

TEST_F(Core, ChatsAndPushesFromTheirSenderReachTheMainWindowAndAreFreedWithoutOne) {
  CPeerChatWire chat(YVMSG_CHAT, YVMODE_REQUEST);
  chat.record()->m_nRecipientUID = 2;
  chat.record()->m_strRecipientName = "beta";
  chat.record()->m_nSenderUID = 7;
  chat.record()->m_strSenderName = "eta";
  chat.record()->m_strText = "salut";
  CPeerPushWire push(YVMSG_PUSH_CI, YVMODE_REQUEST);
  push.record()->m_nSenderUID = 7;
  push.record()->m_strSenderName = "eta";
  const std::vector<CYVItem*> items{jazz};
  push.setItems(&items);
  for (std::int32_t sender : {7, 8}) {  // 8: the body names another sender
    receive(sender, chat);
    receive(sender, push);
  }
  m_receiver.Pump();
  EXPECT_EQ(notes(), (Lines{"main CHAT_RECEIVED from 7 eta [salut]", "main ITEMS_PUSHED from 7 eta [Jazz:2:1:0]"}));

  // Without a main window the records are freed here (the leak check
  // tells).
  clear();
  m_base.m_hWnd = 0;
  receive(7, chat);
  receive(7, push);
  EXPECT_TRUE(notes().empty());
}

TEST_F(Core, WhatTheHandlerWouldDropIsRefusedBeforeItIsQueued) {
  CPeerChatWire chat(YVMSG_CHAT, YVMODE_REQUEST);
  chat.record()->m_nSenderUID = 7;
  chat.record()->m_strSenderName = "eta";
  chat.record()->m_strRecipientName = "beta";
  chat.record()->m_strText = "salut";
  const std::string good = bodyOf(chat);
  chat.record()->m_strText = std::string(2000, 'f');  // longer than a reader holds
  const std::string tooLong = bodyOf(chat);
  const std::string answered = bodyOf(*peertest::anAnswer(40, 7, "eta", "jazz.example/answer", "Answer", {"unheard"}));
  struct Case {
    const char* what;
    const char* sender;
    xnf::base::String text;
    bool accepted;
  };
  const Case cases[] = {
      {"a chat", "YV-lab/7", textOf(YVMSG_CHAT, good), true},
      {"a query answer, read without the base", "YV-lab/7", textOf(YVMSG_QUERY_ANSWER, answered), true},
      {"another community", "YV-other/7", textOf(YVMSG_CHAT, good), false},
      {"a text too long for a field", "YV-lab/7", textOf(YVMSG_CHAT, tooLong), false},
      {"a kind without a record", "YV-lab/7", textOf(30, good), false},
      {"a body shorter than its header says", "YV-lab/7", xnf::base::String("00000001>\x01" "00000100abc"), false},
      {"no mode", "YV-lab/7", textOf(YVMSG_CHAT, good, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(core->acceptsText(nullptr, nettest::makeUser(c.sender), c.text), c.accepted);
  }
  EXPECT_EQ(m_base.m_trie.FindWord("unheard"), nullptr);
}

// ---------------------------------------------------------------- one privacy rule on every road

/// Every request a peer can make, asked by user 7 of every item of a base
/// that holds, beside the fixture's public Jazz and private Journal: Open,
/// public, with a page of its own kept private, a page shared with user 5
/// only, and the private Closed below it; below Closed, the public Inner
/// with a page, a query and an on-line contact, and a page that lies below
/// Closed and below Open both. Everything withheld from 7 is named
/// "marker"; nothing so named may leave, on any road, and the page below
/// both still does.
TEST_F(Core, NothingPrivateForTheAskerOrOnlyBelowWhatIsLeavesByAnyRequest) {
  CYVContact* eta = Contact(7, 71);
  eta->m_strName = "eta";
  m_root->SonAttach(eta, true);
  CYVCenterOfInterest* open = Category("Open");
  Fill(open->m_pProfile, {{"jazz", 3}});
  CYVDocument* own = Document("jazz swing", "own.example/marker", open);
  own->m_strName = "Own marker";
  own->m_nSharing = YVSHARE_PRIVATE;
  CYVDocument* shared = Document("jazz swing", "shared.example/marker", open);
  shared->m_strName = "Shared marker";
  shared->m_nSharing = YVSHARE_LISTED;
  shared->m_lstShared = {5};
  CYVCenterOfInterest* closed = Category("Closed marker", open);
  closed->m_bPrivate = 1;
  CYVCenterOfInterest* inner = Category("Inner marker", closed);
  Fill(inner->m_pProfile, {{"jazz", 3}});
  Document("jazz swing", "deep.example/marker", inner)->m_strName = "Deep marker";
  Query("Query marker", inner);
  CYVContact* hidden = Contact(9, 91);
  hidden->m_strName = "Hidden marker";
  hidden->m_strLabel = "Label marker";
  hidden->m_strPseudo = "marker";
  hidden->m_strEmail = "marker@example.org";
  hidden->m_bOnline = 1;
  Fill(hidden->m_pProfile, {{"jazz", 2}});
  inner->SonAttach(hidden, true);
  Document("jazz swing", "journal.example/marker", journal)->m_strName = "Journal marker";
  CYVDocument* both = Document("jazz swing", "both.example/public", closed);
  both->m_strName = "Both";
  open->SonAttach(both, true);
  m_base.m_nEnergyQry = 100;
  m_base.m_nNbCtcByQry = 3;

  std::vector<std::uint32_t> idents;
  std::vector<CYVItem*> everything;
  for (CYVItem* item : m_base.m_arItems) {
    idents.push_back(static_cast<std::uint32_t>(item->m_nIdent));
    everything.push_back(item);
  }
  CPeerGetPublicMessage list;
  receive(7, list);
  for (const std::uint32_t id : idents) {
    for (const int kind : {YVMSG_TAKE_CONTACT, YVMSG_TAKE_CONTACT2}) {
      CPeerTakeContactMessage take(kind);
      take.m_nElementID = id;
      receive(7, take);
    }
    for (const int kind : {YVMSG_GET_ITEM, YVMSG_GET_ITEM2}) {
      CPeerGetItemMessage details(kind);
      details.m_nElementID = id;
      receive(7, details);
    }
    CPeerGetPublicMessage2 sons;
    sons.m_nCategoryID = id;
    sons.m_nTypeMask = 15;
    receive(7, sons);
    for (const int kind : {YVMSG_QUERY, YVMSG_QUERY2}) receive(7, *peertest::jazzQuery(kind, 7, "eta", id));
  }
  core->pushCI(new std::vector<CYVItem*>(everything), new std::vector<CYVContact*>{eta}, 2, "beta");
  settle();

  std::string toEta;
  for (const Sent& s : core->sent()) {
    if (s.recipient == 7) toEta += s.body;
  }
  EXPECT_EQ(toEta.find("marker"), std::string::npos);
  // What 7 may be shown did leave, by every road that shows it.
  for (const int kind : {YVMSG_ITEM_INFO, YVMSG_ITEM_INFO2, YVMSG_PUBLIC_CI2, YVMSG_QUERY_ANSWER, YVMSG_PUSH_CI}) {
    bool shown = false;
    for (const Sent& s : sent(kind)) shown = shown || s.body.find("Both") != std::string::npos;
    EXPECT_TRUE(shown) << kind;
  }
  ASSERT_EQ(sent(YVMSG_PUBLIC_CI).size(), 1u);
  EXPECT_EQ(as<CPeerPublicMessage>(sent(YVMSG_PUBLIC_CI)[0].read())->m_lstNames, (Lines{"Racine", "Jazz", "Open"}));
  ASSERT_EQ(sent(YVMSG_PUSH_CI).size(), 1u);
}

// ---------------------------------------------------------------- lists longer than a message

TEST_F(Core, AListCutToWhatOneMessageHoldsIsSaidOnTheConsoleOfBothUsers) {
  CYVContact* eta = Contact(7, 71);
  eta->m_strName = "eta";
  m_root->SonAttach(eta, true);
  CYVCenterOfInterest* open = Category("Open");
  const std::string longName(120, 'n');
  std::vector<CYVItem*> pushed{open};
  for (int i = 0; i < 3000; ++i) {
    CYVDocument* page = Document("jazz", "open.example/" + std::to_string(i), open);
    page->m_strName = longName + std::to_string(i);
    pushed.push_back(page);
  }
  auto logLines = [this] {
    Lines out;
    for (const std::string& line : notes()) {
      if (line.rfind("main LOG_TEXT ", 0) == 0) out.push_back(line.substr(14));
    }
    return out;
  };

  // The sending side: the push and the sons go out cut, and say so.
  core->pushCI(new std::vector<CYVItem*>(pushed), new std::vector<CYVContact*>{eta}, 2, "beta");
  settle();
  CPeerGetPublicMessage2 sons;
  sons.m_nCategoryID = static_cast<std::uint32_t>(open->m_nIdent);
  sons.m_nTypeMask = 15;
  receive(7, sons);
  ASSERT_EQ(sent(YVMSG_PUSH_CI).size(), 1u);
  ASSERT_EQ(sent(YVMSG_PUBLIC_CI2).size(), 1u);
  const auto push = sent(YVMSG_PUSH_CI)[0].read();
  const auto list = sent(YVMSG_PUBLIC_CI2)[0].read();
  ASSERT_NE(recordOf<CPeerPushWire>(push), nullptr);
  ASSERT_NE(recordOf<CPeerPublicWire2>(list), nullptr);
  const std::size_t pushedNow = recordOf<CPeerPushWire>(push)->m_lstNames.size();
  const std::size_t listedNow = recordOf<CPeerPublicWire2>(list)->m_lstSonNames.size();
  EXPECT_LT(pushedNow, 3001u);
  EXPECT_LT(listedNow, 3000u);
  EXPECT_EQ(logLines(), (Lines{"Envoi coup\xE9 \xE0 ce que tient un message, \xE9l\xE9ments envoy\xE9s \xE0 eta (" +
                                   std::to_string(pushedNow) + "/3001)",
                               "Liste des fils coup\xE9" "e \xE0 ce que tient un message, envoy\xE9" "e \xE0 [7] (" +
                                   std::to_string(listedNow) + "/3000)"}));

  // The receiving side, for what it asked (the sons) and what it was sent.
  clear();
  core->getPublicCIEx(reply.Handle(), 7, 2, 11, 15);
  settle();
  CPeerPublicWire2 answer(YVMSG_PUBLIC_CI2, YVMODE_DEFAULT);
  *answer.record() = *recordOf<CPeerPublicWire2>(list);
  answer.record()->m_nSenderUID = 7;
  answer.record()->m_hReplyWnd = reply.Handle();
  receive(7, answer);
  CPeerPushWire received(YVMSG_PUSH_CI, YVMODE_REQUEST);
  *received.record() = *recordOf<CPeerPushWire>(push);
  received.record()->m_nSenderUID = 7;
  received.record()->m_strSenderName = "eta";
  receive(7, received);
  m_receiver.Pump();
  EXPECT_EQ(logLines(), (Lines{"Liste des fils coup\xE9" "e \xE0 ce que tient un message, re\xE7u" "e de [7] (" +
                                   std::to_string(listedNow) + "/3000)",
                               "Envoi coup\xE9 \xE0 ce que tient un message, \xE9l\xE9ments re\xE7us de eta(7) (" +
                                   std::to_string(pushedNow) + "/3001)"}));
  std::size_t delivered = 0;
  for (const std::string& line : notes()) {
    if (line.rfind("reply CATEGORY_DETAILS from 7", 0) == 0 || line.rfind("main ITEMS_PUSHED from 7 eta", 0) == 0) {
      ++delivered;
    }
  }
  EXPECT_EQ(delivered, 2u);
}

}  // namespace

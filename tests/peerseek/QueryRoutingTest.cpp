/// @brief The routing of queries in this process: the contact choice, the launch, the evaluation and its filters, the
/// answers and their insertion, with the core's sends recorded.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerQueryAnswerMessage.h"
#include "peerseek/CPeerQueryMessage.h"
#include "pluginapi/CInfosClient.h"
#include "tests/core/BaseFixture.h"
#include "tests/net/NetworkNamespace.h"
#include "tests/net/PipeTestSupport.h"
#include "tests/peerseek/CoreSupport.h"
#include "tests/peerseek/NotificationText.h"
#include "tests/peerseek/PeerMessageSupport.h"
#include "tests/support/ThreadReceiver.h"

namespace {

using peertest::as;
using peertest::bodyOf;
using peertest::onCallback;
using peertest::Sent;
using peertest::settle;
using peertest::textOf;
using Lines = std::vector<std::string>;

/// A base of the local user beta (uid 2 of "lab") with a core over it whose
/// sends are recorded, and a main window that writes each notification as
/// a line.
class Routing : public yvtest::BaseFixture {
 protected:
  Routing() {
    me.m_nUID = 2;
    me.m_strLogin = "beta";
    me.m_strEmail = "beta@example.org";
    me.m_strGroup = "lab";
    // This is the force a launched query has to share out. Two contacts of equal similarity get
    // 100 / 2 - 1 = 49 each.
    m_base.m_nEnergyQry = 100;
    // At most this many contacts get a copy of one query.
    m_base.m_nNbCtcByQry = 3;
    m_receiver.OnMessage([this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      // Leaves out the notices about the base's structure, which the fixture's own building
      // causes, so the lists compared below hold only what the routing tells.
      if (msg == WM_YV_ITEM_ADDED || msg == WM_YV_SON_ATTACHED || msg == WM_YV_SON_DETACHED) return 0;
      std::lock_guard lock(linesLock);
      lines.push_back(std::string(peertest::notificationName(msg)) + " " + peertest::notificationText(msg, w, l));
      return 0;
    });
  }
  // The list of lines and its lock are declared after the core and would be destroyed before it.
  // Ending the core here keeps them alive for notices that still come.
  ~Routing() override { core.reset(); }

  void SetUp() override {
    if (!network.ok()) GTEST_SKIP() << "no network namespace: " << network.reason();
  }

  Lines notes() {
    std::lock_guard lock(linesLock);
    return lines;
  }
  // Empties both records between two steps of a test. The inner block lets go of the lock before
  // the core is asked, so the two are never held together by this thread.
  void clear() {
    {
      std::lock_guard lock(linesLock);
      lines.clear();
    }
    core->clearSent();
  }
  // Filters by kind and keeps the order of sending, which several tests compare.
  std::vector<Sent> sent(int kind) {
    std::vector<Sent> out;
    for (const Sent& s : core->sent()) {
      if (s.kind == kind) out.push_back(s);
    }
    return out;
  }
  /// The text as the peer component hands it over from that sender.
  void receive(std::int32_t sender, CPeerMessage& record) {
    // The body is made before the hand-over, so the record is read on the test's thread and only
    // the text goes through onCallback. A test calls settle() before it looks at what came of it.
    const std::string body = bodyOf(record);
    onCallback([&] { core->handleText(sender, textOf(record.m_nKind, body, static_cast<short>(record.m_nMode))); });
  }

  /// A contact of uid with the profile {jazz: x, swing: y}: with a query
  /// of the one word jazz its similarity is 100 x / int(sqrt(x² + y²)).
  CYVContact* Contact(std::uint32_t uid, int x, int y, std::uint32_t category = 0) {
    CYVContact* contact = BaseFixture::Contact(uid, category);
    contact->m_strName = "c" + std::to_string(uid);
    contact->m_strEmail = contact->m_strName + "@example.org";  // a card with an empty one reads nowhere
    yvtest::Weights words;
    // A zero is left out instead of being stored, so Contact(uid, 0, 0) gives a contact with an
    // empty profile. With x = 3 and y = 4 the similarity to jazz is 300 / 5 = 60.
    if (x > 0) words["jazz"] = x;
    if (y > 0) words["swing"] = y;
    Fill(contact->m_pProfile, words);
    // Filed under the root by default; a test that needs the contact elsewhere has to detach it
    // first.
    m_root->SonAttach(contact, true);
    return contact;
  }
  /// A query from alice (uid 1) with the one word jazz.
  static std::unique_ptr<CPeerQueryMessage> Received(std::int32_t force, std::int32_t kind = YVMSG_QUERY,
                                                     std::int32_t mode = YVMODE_DEFAULT) {
    // Comes from the asker with uid 1, which the tests of sharing and of earlier sending look for.
    // A force of 0 is enough where only the answers matter, as nothing is passed on then.
    auto query = peertest::jazzQuery(kind, 1, "alice", 0, force, mode);
    query->m_nMinScore = 20;
    query->m_bQueries = 0;
    query->m_strText = "jazz";
    return query;
  }
  /// A public page about jazz under the parent.
  CYVDocument* Page(const std::string& url, CYVItem* parent, const std::string& text = "jazz jazz") {
    CYVDocument* page = Document(text, url, parent);
    page->m_strName = "page " + url;
    return page;
  }

  nettest::PrivateNetwork network;
  nettest::ProcessScope process;
  CInfosClient me;
  // Built from the addresses of the base and of the user above, so it has to be declared after the
  // user.
  std::unique_ptr<peertest::RecordingCore> core = std::make_unique<peertest::RecordingCore>(&m_base, &me);
  std::mutex linesLock;
  Lines lines;
};

/// (recipient, force) of each copy, in order.
using Copies = std::vector<std::pair<std::uint32_t, std::int32_t>>;
Copies copiesOf(const std::vector<std::unique_ptr<CPeerQueryMessage>>& copies) {
  Copies out;
  for (const auto& copy : copies) out.emplace_back(copy->m_nRecipient, copy->m_nForce);
  return out;
}

// ---------------------------------------------------------------- the contact choice

TEST_F(Routing, TheForceIsSharedByTheContactsSimilaritiesAndTheStrongestCopiesAreKept) {
  // The similarities set the shares: force times similarity over the sum, less 1 for the step.
  // With 60, 30 and 10 and a force of 100 this gives 59, 29 and 9. Only the three strongest copies
  // remain, listed from the weakest to the strongest. A visited contact still counts in the sum:
  // two at 60 leave the other one 100 * 60 / 120 - 1 = 49 and not 99. With a force of 1 between
  // two, the division gives 0 and no copy is made.
  struct Case {
    const char* what;
    std::int32_t force;
    std::vector<std::pair<int, int>> contacts;  // the profile {jazz: x, swing: y} of uids 11, 12...
    std::vector<std::uint32_t> visited;
    Copies expected;
  };
  const Case cases[] = {
      {"similarities 60, 30, 10", 100, {{3, 4}, {3, 10}, {1, 10}}, {}, {{13, 9}, {12, 29}, {11, 59}}},
      {"four at similarity 0 share evenly, three kept", 100, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, {},
       {{13, 24}, {12, 24}, {11, 24}}},
      {"forces 9, 39, 39, 19, 4 keep the three strongest", 115, {{1, 10}, {4, 10}, {4, 10}, {2, 10}, {1, 20}}, {},
       {{14, 19}, {13, 39}, {12, 39}}},
      {"a share of 0 and a contact without a profile get nothing", 100, {{3, 4}, {0, 0}, {0, 5}}, {}, {{11, 99}}},
      {"a visited contact is skipped", 100, {{3, 4}, {3, 4}}, {11}, {{12, 49}}},
      {"force 0", 0, {{3, 4}}, {}, {}},
      {"force 1 between two", 1, {{3, 4}, {3, 4}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes over a copy of the list, since deleting an item changes the list of the base itself.
    for (CYVContact* old : std::vector<CYVContact*>(m_base.m_arContacts)) {
      m_base.DeleteItem(old, 0);
    }
    m_base.UpdateItemProfiles();
    ASSERT_TRUE(m_base.m_arContacts.empty());
    // Numbers run on over every contact of a case, including one without a profile, so the third
    // is always uid 13.
    std::uint32_t uid = 11;
    for (const auto& [x, y] : c.contacts) Contact(uid++, x, y);
    auto query = Received(c.force);
    query->m_arVisited = c.visited;
    std::vector<std::unique_ptr<CPeerQueryMessage>> copies;
    // Called on the record itself, without the core, so the copies can be read with their forces
    // before anything is sent.
    query->chooseContacts(&m_base, &me, copies);
    EXPECT_EQ(copiesOf(copies), c.expected);
    for (const auto& copy : copies) {
      EXPECT_EQ(copy->m_nKind, YVMSG_QUERY);
      ASSERT_FALSE(copy->m_arVisited.empty());
      // The local uid is added after those already visited. This is how the next node knows not to
      // send the query back here.
      EXPECT_EQ(copy->m_arVisited.back(), 2u) << "the sender ends every copy's visited list";
      EXPECT_EQ(copy->m_strRecipientName, "c" + std::to_string(copy->m_nRecipient));
    }
  }
}

// 9999 is cut to the base's maximum of 100, and the only contact takes the whole of it: 100 - 1 =
// 99. Without the limit a sender could make a query travel as far as it likes.
TEST_F(Routing, AReceivedForceAboveTheLaunchMaximumIsTakenAsIt) {
  Contact(11, 3, 4);
  receive(1, *Received(9999));
  settle();
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  auto copy = sent(YVMSG_QUERY)[0].read();
  EXPECT_EQ(as<CPeerQueryMessage>(copy)->m_nForce, 99);
  EXPECT_EQ(as<CPeerQueryMessage>(copy)->m_arVisited, (std::vector<std::uint32_t>{2}));
}

// ---------------------------------------------------------------- the launch

TEST_F(Routing, ALaunchSendsTheQuerysWordsOrItsCategorysToTheChosenContactsAndLogsEach) {
  // The words are put on the category and the query's own profile is left empty, so the first
  // launch has to take them from its parent.
  CYVCenterOfInterest* jazz = Category("Jazz");
  Fill(jazz->m_pProfile, {{"jazz", 5}, {"swing", 2}});
  CYVQuery* query = Query("JazzQ", jazz);
  query->m_strEquation = "jazz swing";
  // Travels as the minimum score of the copy.
  query->m_nMinCommon = 20;
  query->m_bHTM = true;
  query->m_bPDF = true;
  Contact(11, 3, 4)->m_strName = "bob:Jazz";
  Contact(12, 3, 4)->m_strName = "carol:Jazz";
  // Both contacts get a share of 49, but the one marked absent must only be logged and not sent
  // to.
  core->setAbsent(12);
  me.m_nUID = 1;
  me.m_strLogin = "alice";
  // The three flags are documents, contacts and queries, in the order in which the copy is
  // compared below.
  onCallback([&] { core->newQuery(query, &me, true, false, true); });
  settle();
  const std::vector<Sent> queries = sent(YVMSG_QUERY);
  ASSERT_EQ(queries.size(), 1u);
  const Sent& s = queries[0];
  EXPECT_EQ(s.recipient, 11);
  EXPECT_EQ(s.mode, YVMODE_DEFAULT);
  auto read = s.read();
  auto* copy = as<CPeerQueryMessage>(read);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_nQueryID, static_cast<std::uint32_t>(query->m_nIdent));
  EXPECT_EQ(copy->m_nAskerUID, 1u);
  EXPECT_EQ(copy->m_strAskerName, "alice");
  EXPECT_EQ(copy->m_nForce, 49);
  EXPECT_EQ(copy->m_nMinScore, 20);
  // The ticked file types are added into one number; the types left unticked add nothing.
  EXPECT_EQ(copy->m_nDocTypes, YVDOC_HTML + YVDOC_PDF);
  EXPECT_EQ((std::vector<std::int32_t>{copy->m_bDocuments, copy->m_bContacts, copy->m_bQueries}),
            (std::vector<std::int32_t>{1, 0, 1}));
  // The query's own profile is empty: its category's words.
  EXPECT_EQ(copy->m_lstWords, (std::vector<std::string>{"jazz", "swing"}));
  EXPECT_EQ(copy->m_arWeights, (std::vector<float>{5.0f, 2.0f}));
  // The spaces of the equation travel as two underscores.
  EXPECT_EQ(copy->m_strText, "jazz__swing");
  // The log follows the order of the copies, in which the contact made last comes first, so the
  // absent one is reported before the other.
  EXPECT_EQ(notes(), (Lines{"LOG_TEXT Requ\xEAte [JazzQ] non envoy\xE9" "e \xE0 carol:Jazz(12) qui est offline...",
                            "LOG_TEXT Requete [JazzQ] transmise \xE0 bob:Jazz(11) avec une force de (49)"}));

  // Its own words once it has some.
  clear();
  // Own words replace those of the category and are not mixed with them: the second copy holds
  // blues alone. No contact knows that word, but at equal similarities of 0 the force is shared
  // evenly and a copy still goes out.
  Fill(query->m_pProfile, {{"blues", 4}});
  onCallback([&] { core->newQuery(query, &me, true, true, false); });
  settle();
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  auto again = sent(YVMSG_QUERY)[0].read();
  EXPECT_EQ(as<CPeerQueryMessage>(again)->m_lstWords, (std::vector<std::string>{"blues"}));
}

// The query has words and there is a matching contact, so the missing parent is the only thing
// left that can hold it back.
TEST_F(Routing, AQueryWithoutAParentIsNotSentNorLogged) {
  Contact(11, 3, 4);
  CYVQuery* orphan = Query("Orphan", nullptr);
  Fill(orphan->m_pProfile, {{"jazz", 1}});
  onCallback([&] { core->newQuery(orphan, &me, true, true, false); });
  settle();
  EXPECT_TRUE(core->sent().empty());
  EXPECT_TRUE(notes().empty());
}

// ---------------------------------------------------------------- the evaluation

TEST_F(Routing, TheEvaluationAnswersOnlyTheDocumentsTheAskerMayHave) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVQuery* filed = Query("Filed", jazz);
  struct Case {
    const char* url;
    std::int32_t sharing;
    std::vector<std::int32_t> shared;
    std::vector<std::int32_t> sentTo;
    bool underQuery;
    bool answered;           // without "Search into queries"
    bool answeredIntoQueries;  // with it
  };
  const Case cases[] = {
      {"public", YVSHARE_PUBLIC, {}, {}, false, true, true},
      {"private", YVSHARE_PRIVATE, {}, {}, false, false, false},
      {"listed-with-asker", YVSHARE_LISTED, {7, 1}, {}, false, true, true},
      {"listed-without-asker", YVSHARE_LISTED, {7}, {}, false, false, false},
      {"under-a-query", YVSHARE_PUBLIC, {}, {}, true, false, true},
      {"sent-already", YVSHARE_PUBLIC, {}, {3, 1}, false, false, false},
      {"sent-to-another", YVSHARE_PUBLIC, {}, {3}, false, true, true},
  };
  for (const Case& c : cases) {
    // The flagged page is filed under a query and not under the category, so it may be answered
    // only when searching into queries is on.
    CYVDocument* page = Page(c.url, c.underQuery ? static_cast<CYVItem*>(filed) : jazz);
    page->m_nSharing = c.sharing;
    page->m_lstShared = c.shared;
    page->m_lstSentTo = c.sentTo;
  }
  // This page and the next are in neither expectation: the first matches by word but is a Word
  // document, the second is of another subject.
  Page("a-word-document", jazz)->m_nDocType = YVDOC_WORD;
  Page("about-blues", jazz, "blues blues");
  for (bool queries : {false, true}) {
    // Calls the evaluation directly, so nothing is sent and the pages' lists stay as the table set
    // them. The second round of the loop can use the same pages for that reason.
    CPeerQueryMessage::Answers answers = Received(0)->evaluate(&m_base, &me, queries);
    std::vector<std::string> urls;
    for (const auto& answer : answers.documents) urls.push_back(answer->m_strURL);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
      if (queries ? c.answeredIntoQueries : c.answered) expected.push_back(c.url);
    }
    // Both sides are sorted because the order of the documents is not part of what this test
    // promises.
    std::sort(urls.begin(), urls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(urls, expected) << (queries ? "with" : "without") << " \"Search into queries\"";
  }
}

TEST_F(Routing, TheEvaluationAnswersNothingThatLiesOnlyBelowACategoryPrivateForTheAsker) {
  // Jazz, public, holds a page, a contact and the private Secret, which
  // holds a page, a page also filed under Jazz itself, a contact and the
  // public Inner with a page; Journal, private, holds a page.
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVCenterOfInterest* secret = Category("Secret", jazz);
  secret->m_bPrivate = 1;
  CYVCenterOfInterest* inner = Category("Inner", secret);
  CYVCenterOfInterest* journal = Category("Journal");
  journal->m_bPrivate = 1;
  Page("jazz/open", jazz);
  Page("jazz/secret", secret);
  // The page hangs under the private category and under the public one. It counts as open since
  // one road to it is free.
  jazz->SonAttach(Page("jazz/also-open", secret), true);
  Page("jazz/inner", inner);
  Page("journal/page", journal);
  CYVContact* outside = Contact(8, 3, 0, 81);
  // The helper files contacts under the root, so this one is moved; left there it could also be
  // found from outside the category.
  m_root->SonDetach(outside, true);
  jazz->SonAttach(outside, true);
  CYVContact* inside = Contact(9, 3, 0, 91);
  m_root->SonDetach(inside, true);
  // Reachable now only through the private category, so its card must not appear for any start,
  // not even for one inside that category.
  secret->SonAttach(inside, true);

  // The expected card of the local user, uid 2, for the public category that holds the answered
  // pages.
  const std::string jazzCard = "2:" + std::to_string(jazz->m_nIdent);
  struct Case {
    const char* start;
    std::int32_t ident;
    std::vector<std::string> urls;   // sorted
    std::vector<std::string> cards;  // owner:category, in order
  };
  const Case cases[] = {
      {"the public category", jazz->m_nIdent, {"jazz/also-open", "jazz/open"}, {"8:81", jazzCard}},
      {"an unknown item: the root", 999, {"jazz/also-open", "jazz/open"}, {"8:81", jazzCard}},
      {"the private category", secret->m_nIdent, {}, {}},
      {"a public category only below it", inner->m_nIdent, {}, {}},
      {"another private category", journal->m_nIdent, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto query = Received(0);
    // The start item comes from the asker, so it may name anything. An unknown number means the
    // whole base, but naming a private category, or a public one that lies only below it, opens
    // nothing.
    query->m_nStartItem = static_cast<std::uint32_t>(c.ident);
    const CPeerQueryMessage::Answers answers = query->evaluate(&m_base, &me, false);
    std::vector<std::string> urls;
    for (const auto& answer : answers.documents) urls.push_back(answer->m_strURL);
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, c.urls);
    std::vector<std::string> cards;
    for (const auto& card : answers.contacts) {
      cards.push_back(std::to_string(card->m_nOwnerUID) + ":" + std::to_string(card->m_nCategoryID));
    }
    EXPECT_EQ(cards, c.cards);
  }
  // A category notes in this list the askers who were given its card, as the next test shows for a
  // public one. The private branch must stay without such a note.
  EXPECT_TRUE(secret->m_lstUIDBack.empty());
  EXPECT_TRUE(inner->m_lstUIDBack.empty());
}

TEST_F(Routing, AReceivedQueryIsAnsweredWithDocumentsAndCardsAndPassedOnToTheContactsNotVisited) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVCenterOfInterest* hidden = Category("Hidden");
  hidden->m_bPrivate = 1;
  CYVDocument* page = Page("jazz.example/a", jazz);
  // The page also hangs under a private category. It is answered through the public one, and only
  // that one gives its card.
  hidden->SonAttach(page, true);
  // Both contacts match with a similarity of 60, so each has a half of the force although the
  // asker is skipped when the copies are made: 60 / 2 - 1 = 29 for uid 13.
  Contact(1, 3, 4, 5);   // the asker's own category: visited
  Contact(13, 3, 4, 9);  // carol's, passed on
  // With this flag off the answer names its sender as Anonymous, even though the login is set; the
  // uid is sent all the same.
  me.m_bPseudo = 0;
  auto query = Received(60);
  query->m_arVisited = {1};
  receive(1, *query);
  settle();

  ASSERT_EQ(sent(YVMSG_QUERY_ANSWER).size(), 1u);
  auto answer = sent(YVMSG_QUERY_ANSWER)[0].read();
  const auto* document = as<CPeerQueryAnswerMessage>(answer);
  EXPECT_EQ(sent(YVMSG_QUERY_ANSWER)[0].recipient, 1);
  EXPECT_EQ(document->m_nSenderUID, 2u);
  EXPECT_EQ(document->m_strSenderName, "Anonymous");
  EXPECT_EQ(document->m_nQueryID, 40u);
  EXPECT_EQ(document->m_strURL, "jazz.example/a");
  EXPECT_EQ(document->m_strTitle, "page jazz.example/a");
  EXPECT_EQ(document->m_lstWords, (std::vector<std::string>{"jazz"}));
  // The page remembers to whom it was sent. That note is what stops the second answer at the end
  // of this test.
  EXPECT_EQ(page->m_lstSentTo, (std::vector<std::int32_t>{1}));

  // The matching contacts with their own words, then the card of the
  // document's public category (not of the private one).
  std::vector<std::string> cards;
  // Collects the cards in their order of sending as owner:category:query and the words. Cards of
  // matching contacts come before the card of the document's category.
  for (const Sent& s : sent(YVMSG_CONTACT_INFO)) {
    auto read = s.read();
    const auto* card = as<CPeerContactMessage>(read);
    ASSERT_NE(card, nullptr);
    cards.push_back(std::to_string(card->m_nOwnerUID) + ":" + std::to_string(card->m_nCategoryID) + ":" +
                    std::to_string(card->m_nQueryID) + " " + peertest::wordsText(card->m_lstWords, card->m_arWeights));
  }
  // Words come by falling weight. The category's own card has none after its numbers, since its
  // profile was never filled.
  EXPECT_EQ(cards, (std::vector<std::string>{"1:5:40 swing:4,jazz:3", "13:9:40 swing:4,jazz:3",
                                             "2:" + std::to_string(jazz->m_nIdent) + ":40 "}));
  EXPECT_EQ(jazz->m_lstUIDBack, (std::vector<std::int32_t>{1}));
  EXPECT_TRUE(hidden->m_lstUIDBack.empty());

  // The asker matches as well, but it is in the visited list, so one copy goes out and not two.
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  EXPECT_EQ(sent(YVMSG_QUERY)[0].recipient, 13);
  EXPECT_EQ(notes(), (Lines{"LOG_TEXT Nouvelle requ\xEAte de [alice(1)]",
                            "LOG_TEXT Envoi de 1 documents \xE0 [alice(1)]",
                            "LOG_TEXT Requete de [alice] transmise \xE0 c13(13) avec une force de (29)"}));

  // Answered once: asked again, the document is not sent again.
  clear();
  // The same query once more. The page's note of uid 1 now keeps it from being answered again.
  receive(1, *query);
  settle();
  EXPECT_TRUE(sent(YVMSG_QUERY_ANSWER).empty());
}

TEST_F(Routing, AnAnswerThatCouldNotBeSentIsOfferedAgainNextTime) {
  CYVDocument* page = Page("jazz.example/a", Category("Jazz"));
  // The asker is unreachable while the answer is made, so the page must not note it as served. Had
  // it been noted before the sending succeeded, the second query would find nothing to offer.
  core->setAbsent(1);
  auto query = Received(0);
  receive(1, *query);
  settle();
  EXPECT_TRUE(page->m_lstSentTo.empty());
  core->setAbsent(1, false);
  receive(1, *query);
  settle();
  EXPECT_EQ(sent(YVMSG_QUERY_ANSWER).size(), 1u);
  EXPECT_EQ(page->m_lstSentTo, (std::vector<std::int32_t>{1}));
}

TEST_F(Routing, ATextOfTwoWordsMatchesAndWithoutContactsWantedNoCardIsMade) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  Page("jazz.example/a", jazz);
  auto query = Received(0);
  query->m_strText = "blues jazz";  // travels as "blues__jazz"; either word is enough
  // With contacts unwanted, the category's card is left out too, not just those of matching
  // contacts, and so the category notes no asker.
  query->m_bContacts = 0;
  receive(1, *query);
  settle();
  EXPECT_EQ(sent(YVMSG_QUERY_ANSWER).size(), 1u);
  EXPECT_TRUE(sent(YVMSG_CONTACT_INFO).empty());
  EXPECT_TRUE(jazz->m_lstUIDBack.empty());
}

// There is a matching contact and enough force, so only the mode can keep the query from going
// further; the answer is not affected by it.
TEST_F(Routing, AQueryOfModeOneIsAnsweredButNotPassedOn) {
  Page("jazz.example/a", Category("Jazz"));
  Contact(13, 3, 4);
  receive(1, *Received(60, YVMSG_QUERY, YVMODE_REQUEST));
  settle();
  EXPECT_EQ(sent(YVMSG_QUERY_ANSWER).size(), 1u);
  EXPECT_TRUE(sent(YVMSG_QUERY).empty());

  // Nobody to pass it on to: said whatever the mode.
  for (std::int32_t mode : {YVMODE_REQUEST, YVMODE_DEFAULT}) {
    // Emptied for each mode, so that the last line found belongs to this round.
    clear();
    auto visited = Received(60, YVMSG_QUERY, mode);
    // The only contact has been visited already, which leaves nobody to choose.
    visited->m_arVisited = {13};
    receive(1, *visited);
    settle();
    EXPECT_EQ(notes().back(), "LOG_TEXT Pas de contact pertinent pour forwarder la requ\xEAte") << mode;
  }
}

// The kind of the query decides the kind of everything that follows: cards of the second form,
// which carry the info fields, and a copy passed on under the same kind. None of the first form
// may appear beside them.
TEST_F(Routing, TheSecondFormIsAnsweredWithFullCardsAndPassedOnAsItself) {
  Page("jazz.example/a", Category("Jazz"));
  CYVContact* carol = Contact(13, 3, 4, 9);
  carol->m_strInfo[9] = "lab";
  me.m_strGroup = "lab";
  receive(1, *Received(60, YVMSG_QUERY2));
  settle();
  EXPECT_TRUE(sent(YVMSG_CONTACT_INFO).empty());
  // One card is of the matching contact, the other of the category that holds the page.
  ASSERT_EQ(sent(YVMSG_CONTACT_INFO2).size(), 2u);
  auto first = sent(YVMSG_CONTACT_INFO2)[0].read();
  EXPECT_EQ(as<CPeerContactMessage2>(first)->m_strInfo[9], "lab");
  ASSERT_EQ(sent(YVMSG_QUERY2).size(), 1u);
  EXPECT_TRUE(sent(YVMSG_QUERY).empty());
}

// ---------------------------------------------------------------- the answers

TEST_F(Routing, AnAnswerIsFiledOnceUnderARunningQueryThisNodeSentAndEveryOtherIsToldAndLoggedOnly) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVQuery* query = Query("JazzQ", jazz);
  query->m_nStatus = YVQUERY_RUNNING;
  // Sent to the network: a contact gets its copy.
  Contact(4, 1, 0);
  core->newQuery(query, &me, true, false, false);
  settle();
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  // Running too, but launched without a force: sent nowhere.
  CYVQuery* unsent = Query("Unsent", jazz);
  unsent->m_nStatus = YVQUERY_RUNNING;
  // With nothing to share no copy is made, so the query is running and yet was sent nowhere. The
  // value is put back once settle() has returned.
  m_base.m_nEnergyQry = 0;
  core->newQuery(unsent, &me, true, false, false);
  settle();
  m_base.m_nEnergyQry = 100;
  ASSERT_EQ(sent(YVMSG_QUERY).size(), 1u);
  // Running since before this plug-in started: its copies went out then.
  CYVQuery* earlier = Query("Earlier", jazz);
  // This core never launches the query. Its answers are accepted all the same, which sets it apart
  // from the unsent one, where the core knows that nothing went out.
  earlier->m_nStatus = YVQUERY_RUNNING;
  clear();
  auto answer = [&](const std::string& url, std::uint32_t queryId, std::int32_t route = 3,
                    const std::string& word = "swing") {
    // The route defaults to 3, the uid the body names as its sender. One call below gives route 5
    // instead to make the two disagree.
    receive(route, *peertest::anAnswer(queryId, 3, "bob", url, "Jazz page", {"jazz", word}));
  };
  const std::uint32_t id = static_cast<std::uint32_t>(query->m_nIdent);
  // The scheme is dropped on filing, so this and the next address are one page and the second
  // finds it already known.
  answer("http://jazz.example/a", id);
  answer("jazz.example/a", id);        // known by now
  answer("jazz.example/\x01", id);     // refused by the document
  answer("jazz.example/e", static_cast<std::uint32_t>(earlier->m_nIdent));
  // Filed nowhere, but told and logged: no such query, one this node sent
  // nowhere, an answer that comes too late.
  answer("jazz.example/b", id + 100, 3, "unheard");
  answer("jazz.example/b", static_cast<std::uint32_t>(unsent->m_nIdent), 3, "unheard");
  // A body that names another sender than its route is not believed at all.
  answer("jazz.example/c", id, 5, "unheard");
  // Stopped only after the earlier answers, so the one that follows is the late one.
  query->m_nStatus = YVQUERY_STOPPED;
  answer("jazz.example/d", id, 3, "unheard");
  settle();

  // Of the answers for this query only the first is filed: the second is a repeat, the third is
  // refused and the last comes too late.
  ASSERT_EQ(query->m_lstSons.size(), 1u);
  auto* inserted = dynamic_cast<CYVDocument*>(query->m_lstSons[0]);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->m_strURL, "jazz.example/a");
  EXPECT_EQ(inserted->m_strName, "Jazz page");
  EXPECT_EQ(inserted->m_strFrom, "bob(3)");
  EXPECT_EQ(inserted->m_nDocType, YVDOC_HTML);
  EXPECT_EQ(inserted->m_nLength, 12);
  EXPECT_TRUE(inserted->m_bNew);
  // The words of the answer become the profile of the new document, so it can be matched without
  // its text being here.
  EXPECT_EQ(Read(inserted->m_pProfile), (yvtest::Weights{{"jazz", 3}, {"swing", 1}}));
  ASSERT_EQ(earlier->m_lstSons.size(), 1u);
  // The two are the first answer's page and the one under the earlier query.
  EXPECT_EQ(m_base.m_arDocuments.size(), 2u);
  EXPECT_TRUE(unsent->m_lstSons.empty());
  const std::string log = "LOG_TEXT R\xE9" "ception d'une r\xE9ponse de requ\xEAte de [bob(3)] : Jazz page";
  // Eight answers came in but seven pairs of lines are expected, as the one with the wrong route
  // leaves no trace. The refused address shows up empty, and the number that fits no query has an
  // empty query name.
  EXPECT_EQ(notes(), (Lines{"DOCUMENT_INSERTED [JazzQ] [Jazz page] jazz.example/a", log,
                            "DOCUMENT_INSERTED [JazzQ] [Jazz page] jazz.example/a", log,
                            "DOCUMENT_INSERTED [JazzQ] [Jazz page] ", log,
                            "DOCUMENT_INSERTED [Earlier] [Jazz page] jazz.example/e", log,
                            "DOCUMENT_INSERTED [] [Jazz page] jazz.example/b", log,
                            "DOCUMENT_INSERTED [Unsent] [Jazz page] jazz.example/b", log,
                            "DOCUMENT_INSERTED [JazzQ] [Jazz page] jazz.example/d", log}));
  // Nothing of what was filed nowhere entered the vocabulary.
  EXPECT_EQ(m_base.m_trie.FindWord("unheard"), nullptr);
}

/// A notice of the answers' road as a line: what its parameters name, read
/// while the window handles it.
std::string answerNotice(UINT msg, WPARAM w, LPARAM l) {
  // A null pointer becomes "-", since an answer may have no query and the name must not be read
  // through it.
  auto name = [](std::uintptr_t item) { return item != 0 ? reinterpret_cast<const CYVItem*>(item)->m_strName : "-"; };
  switch (msg) {
    case WM_YV_ITEM_ADDED: return "added " + name(w);
    case WM_YV_SON_ATTACHED: return "attached " + name(w) + " < " + name(static_cast<std::uintptr_t>(l));
    case WM_YV_DOCUMENT_INSERTED: return "inserted " + name(w) + " " + name(static_cast<std::uintptr_t>(l));
    default: return std::string(peertest::notificationName(msg)) + " " + peertest::notificationText(msg, w, l);
  }
}

// Gives the same three answers to a window that is told directly and to one that has a queue, and
// wants the same notices in the same order. In the second run the window is blocked, which shows
// whether handling the answers depends on it.
TEST_F(Routing, AQueuedWindowIsToldOfTheAnswersAsASentOneIsWithoutCallbackWaiting) {
  CYVCenterOfInterest* jazz = Category("Jazz");
  CYVQuery* query = Query("JazzQ", jazz);
  query->m_nStatus = YVQUERY_RUNNING;
  Contact(4, 1, 0);
  core->newQuery(query, &me, true, false, false);
  settle();
  const std::uint32_t id = static_cast<std::uint32_t>(query->m_nIdent);
  // Two new pages and one the base knows by then, from a site of each run's
  // own; with holdWindow the window's thread is held in its first notice
  // until "callback" has handled every answer.
  auto answered = [&](yvtest::ThreadReceiver& window, const std::string& site, bool holdWindow, bool& handled) {
    std::mutex mutex;
    std::condition_variable changed;
    // Without holding, this is true from the start and the handler below returns at once.
    bool released = !holdWindow;
    window.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
      std::unique_lock lock(mutex);
      // The limit ends the wait even if the release never comes, so a failure cannot hang the
      // test.
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
      return 0;
    });
    // From here on the base's notices go to the window of this run and not to the fixture's
    // receiver.
    m_base.m_hWnd = window.Handle();
    // The answers are given from another thread, so this one is free to time them and then to
    // release the window.
    auto answers = std::async(std::launch::async, [&] {
      for (const char* page : {"a", "b", "a"})
        receive(3, *peertest::anAnswer(id, 3, "bob", site + "/" + page, std::string("Jazz ") + page, {"jazz"}));
      settle();
    });
    // The window is held for up to 60 seconds but only 10 are allowed here. If handling an answer
    // waited for the window, this would run out and report false. The run without holding has no
    // such trap and gets the full 60.
    handled = answers.wait_for(std::chrono::seconds(holdWindow ? 10 : 60)) == std::future_status::ready;
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    // The task uses locals of this lambda by reference, so it has to be over before they go, also
    // when the wait above timed out.
    answers.wait();
    // A delivery that ran out of its slice leaves the rest to one of its own.
    for (int i = 0; i < 10000 && (window.Drain(), m_base.NoticesWaiting()); ++i) std::this_thread::yield();
    window.Drain();  // the one it may be handing over
    EXPECT_FALSE(m_base.NoticesWaiting());
    m_base.m_hWnd = m_receiver.Handle();
    // The handler refers to the mutex, the condition and the flag of this call, which end with it,
    // so it must not stay in the window.
    window.SetHandler({});
    Lines lines;
    for (const yvtest::RecordedMessage& m : window.Messages()) lines.push_back(m.text);
    return lines;
  };
  bool handled = false;
  yvtest::ThreadReceiver sent(&answerNotice);
  // The run with direct notices sets the standard that the queued run is measured by.
  const Lines expected = answered(sent, "one.example", false, handled);
  const std::string log = "LOG_TEXT R\xE9" "ception d'une r\xE9ponse de requ\xEAte de [bob(3)] : Jazz ";
  // The third answer repeats page a, so it brings no added or attached line, only the notice and
  // the log text.
  EXPECT_EQ(expected, (Lines{"added Jazz a", "attached Jazz a < JazzQ", "inserted JazzQ Jazz a", log + "a",
                             "added Jazz b", "attached Jazz b < JazzQ", "inserted JazzQ Jazz b", log + "b",
                             "inserted JazzQ Jazz a", log + "a"}));

  // The site differs from the first run's, so pages a and b are new again and the same lines can
  // be expected. The names are the same because the lines show titles and not addresses.
  yvtest::ThreadReceiver queued(&answerNotice, true);
  EXPECT_EQ(answered(queued, "two.example", true, handled), expected);
  EXPECT_TRUE(handled) << "\"callback\" waited for the window";
  // Two new pages from each run; the repeats have added nothing.
  EXPECT_EQ(query->m_lstSons.size(), 4u);
}

}  // namespace

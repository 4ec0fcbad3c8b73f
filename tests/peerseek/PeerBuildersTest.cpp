/// @brief The answers built from the local base: contact cards, item details, public categories and sons, and the
/// contacts filed from cards.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "pluginapi/CInfosClient.h"
#include "pluginapi/CPeerPublicMessage2.h"
#include "tests/core/BaseFixture.h"

namespace {

// Checks what request records answer from a small base, and what a received card adds to one. The
// fixture fills the base and the local user "beta"; its helpers make requests addressed to that
// user, and the tests pass both to the build methods and compare the answer's fields. The last two
// tests go the other way, with a card from another user turned into a contact in the base.
// GoogleTest makes a new fixture for each test, so a test may change flags, sharing or selection
// freely, but cases looped over inside one test share that state and must set what they depend on.
const std::string kPrive = "priv\xE9";
// Second cards hide a text with the lower-case form, second item details with the capitalised one.
// The accent is the single byte E9, so comparisons hold byte for byte and this source's encoding
// plays no part.
const std::string kPriveItem = "Priv\xE9";

/// A base with a public category (Jazz, under it a document and a query)
/// and a private one, and the local user "beta" (uid 2) of "lab".
class Builders : public yvtest::BaseFixture {
 protected:
  // Creation order matters: the tests of the public list and of the sons expect items in the order
  // they were made.
  Builders() {
    jazz = Category("Jazz");
    // Unequal weights let a test tell the real ones from the unit weights that cards carry.
    Fill(jazz->m_pProfile, {{"jazz", 7}, {"swing", 3}});
    // "swing" stands twice in the text, which is where the weights swing 2 and jazz 1 expected of
    // this page come from.
    page = Document("jazz swing swing", "jazz.example/page", jazz);
    page->m_strName = "Jazz page";
    page->m_nLength = 120;
    query = Query("JazzQ", jazz);
    journal = Category("Journal");
    journal->m_bPrivate = 1;

    // The texts below all differ, so one that lands in the wrong slot of an answer makes a
    // comparison fail.
    me.m_nUID = 2;
    me.m_strLogin = "beta";
    me.m_strEmail = "beta@example.org";
    me.m_strUserInfo = "un amateur";
    me.m_strFirstName = "Jean";
    me.m_strLastName = "Dupont";
    me.m_strCompany = "Swing SA";
    me.m_strAddress = "1 rue";
    me.m_strZip = "75001";
    me.m_strCity = "Paris";
    me.m_strCountry = "France";
    me.m_strPhone = "0102";
    me.m_strWeb = "beta.example.org";
    me.m_strGroup = "lab";
    showAll(1);
  }

  // Sets eight flags that cover twelve texts in the answers: the address flag alone governs
  // street, postcode, city and country. The group has no flag here, and "lab" is expected even
  // when all are off.
  void showAll(int flag) {
    me.m_bPseudo = me.m_bEmail = me.m_bResume = me.m_bName = me.m_bCompany = me.m_bAddress = me.m_bPhone = me.m_bWeb =
        flag;
  }

  // The request is addressed to uid 2, the local user, and serves both buildCard and buildCard2.
  // The base's idents are signed and the request's field is not, hence the cast.
  static std::unique_ptr<CPeerTakeContactMessage> takeContact(std::int32_t element, std::uint32_t requester = 1) {
    auto request = std::make_unique<CPeerTakeContactMessage>(YVMSG_TAKE_CONTACT);
    request->m_nRequesterUID = requester;
    request->m_nRecipientUID = 2;
    request->m_nElementID = static_cast<std::uint32_t>(element);
    return request;
  }
  // The item reference and reply window are arbitrary values that the answer must hand back
  // unchanged.
  static std::unique_ptr<CPeerGetItemMessage> getItem(std::int32_t element, std::uint32_t requester = 1) {
    auto request = std::make_unique<CPeerGetItemMessage>(YVMSG_GET_ITEM2);
    request->m_nRequesterUID = requester;
    request->m_nRecipientUID = 2;
    request->m_nElementID = static_cast<std::uint32_t>(element);
    request->m_nItemRef = 0x4D;
    request->m_hReplyWnd = 4711;
    return request;
  }
  // The mask combines YVITEM_ bits and selects the types of son to list. The two passing values
  // mean nothing to these tests beyond having to come back in the answer.
  static std::unique_ptr<CPeerGetPublicMessage2> getSons(std::int32_t category, std::uint32_t mask) {
    auto request = std::make_unique<CPeerGetPublicMessage2>();
    request->m_nRecipientUID = 2;
    request->m_nRequesterUID = 1;
    request->m_nCategoryID = static_cast<std::uint32_t>(category);
    request->m_nTypeMask = mask;
    request->m_nPassingUID = 3;
    request->m_nPassingItemID = 6;
    request->m_hReplyWnd = 4711;
    return request;
  }

  CInfosClient me;
  // Raw pointers to items created through the fixture's base; nothing here deletes them.
  CYVCenterOfInterest* jazz = nullptr;
  CYVDocument* page = nullptr;
  CYVQuery* query = nullptr;
  CYVCenterOfInterest* journal = nullptr;
};

using Texts = std::vector<std::string>;

/// What the four answers that describe the local user show of them, under
/// every flag off, one flag off, and every flag on.
TEST_F(Builders, CardsAndCategoryDetailsHideWhatTheFlagsHide) {
  struct Case {
    const char* name;
    int kind;        // 41, 44: the cards; 42, 46: a category asked as an item
    int allFlags;    // every flag, before the one below
    // Points into the fixture's own user record, so clearing it changes what the next build call
    // sees.
    int* oneFlag;    // then this one cleared, when given
    Texts expected;  // pseudonym, e-mail, summary, then the profile texts
  };
  const Texts allShown = {"Jean",  "Dupont", "Swing SA", "1 rue",           "75001",
                          "Paris", "France", "0102",     "beta.example.org"};
  // The head is taken by value and extended as a copy, so calls can be nested: three texts, then
  // nine, then the group make the thirteen of a second card.
  auto with = [](Texts head, const Texts& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Kinds 41 and 42 compare three texts, kind 46 twelve and kind 44 thirteen. When hidden, the
  // first forms use the words "anonymous" and "private", the second forms one placeholder
  // throughout. Clearing just the address flag must replace four neighbouring texts and leave
  // those around them alone.
  const Case cases[] = {
      {"first card, all shown", 41, 1, nullptr, {"beta", "beta@example.org", "un amateur"}},
      {"first card, all hidden", 41, 0, nullptr, {"anonymous", "private", "private"}},
      {"second card, all shown", 44, 1, nullptr,
       with(with({"beta", "beta@example.org", "un amateur"}, allShown), {"lab"})},
      {"second card, all hidden", 44, 0, nullptr, with(with({kPrive, kPrive, kPrive}, Texts(9, kPrive)), {"lab"})},
      {"second card, no address",
       44,
       1,
       &me.m_bAddress,
       {"beta", "beta@example.org", "un amateur", "Jean", "Dupont", "Swing SA", kPrive, kPrive, kPrive, kPrive, "0102",
        "beta.example.org", "lab"}},
      {"first details, all hidden", 42, 0, nullptr, {"anonymous", "private", "private"}},
      {"second details, all shown", 46, 1, nullptr, with({"beta", "beta@example.org", "un amateur"}, allShown)},
      {"second details, all hidden", 46, 0, nullptr, with({kPriveItem, kPriveItem, kPriveItem}, Texts(9, kPriveItem))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets all flags first, because the cases share one user record and a flag cleared by an
    // earlier case would otherwise stay cleared.
    showAll(c.allFlags);
    if (c.oneFlag != nullptr) *c.oneFlag = 0;
    Texts shown;
    if (c.kind == 41 || c.kind == 44) {
      const auto request = takeContact(jazz->m_nIdent);
      std::unique_ptr<CPeerContactMessage> card;
      if (c.kind == 41) {
        card = request->buildCard(&me, &m_base);
      } else {
        auto second = request->buildCard2(&me, &m_base);
        ASSERT_NE(second, nullptr);
        // The profile texts are copied while the card is still held by its derived type; the next
        // line moves it into a pointer to the base type and leaves this one null.
        shown.assign(second->m_strInfo.begin(), second->m_strInfo.end());
        card = std::move(second);
      }
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(card->m_nKind, c.kind);
      EXPECT_EQ(card->m_strCategoryName, "Jazz");
      EXPECT_EQ(card->m_nOwnerUID, 2u);
      EXPECT_EQ(card->m_nSenderUID, 2u);
      // Put in front of the profile texts copied above, to give the order the expected lists use.
      // For kind 41 the list was empty, so these three are all there is.
      shown.insert(shown.begin(), {card->m_strPseudo, card->m_strEmail, card->m_strResume});
    } else {
      const auto request = getItem(jazz->m_nIdent);
      auto answer = c.kind == 42 ? request->buildItemInfo(&me, &m_base) : request->buildItemInfo2(&me, &m_base);
      ASSERT_NE(answer, nullptr);
      const CPeerItemMessage& details = *answer->record();
      EXPECT_EQ(answer->m_nKind, c.kind);
      // A category is answered as its owner.
      EXPECT_EQ(details.m_nType, YVITEM_CONTACT);
      EXPECT_EQ(details.m_strName, "Jazz");
      EXPECT_EQ(details.m_nOwnerUID, 2u);
      shown = {details.m_strPseudo, details.m_strEmail, details.m_strComment};
      // Kind 42 skips the profile texts, so this test says nothing about what a first details
      // answer holds there.
      if (c.kind == 46) shown.insert(shown.end(), details.m_strInfo.begin(), details.m_strInfo.end());
    }
    // Comparing whole lists checks number and order as well as the texts.
    EXPECT_EQ(shown, c.expected);
  }
}

// The same category is asked for twice. Its profile weighs jazz 7 and swing 3; the card must list
// both words with weight 1, while the item details keep 7 and 3. The heavier word is expected
// first in either answer.
TEST_F(Builders, CardsCarryUnitWeightsAndItemDetailsTheRealOnes) {
  const auto card = takeContact(jazz->m_nIdent)->buildCard(&me, &m_base);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->m_lstWords, (Texts{"jazz", "swing"}));
  EXPECT_EQ(card->m_arWeights, (std::vector<float>{1, 1}));

  const auto category = getItem(jazz->m_nIdent)->buildItemInfo2(&me, &m_base);
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->record()->m_lstWords, (Texts{"jazz", "swing"}));
  EXPECT_EQ(category->record()->m_arWeights, (std::vector<float>{7, 3}));
}

TEST_F(Builders, ItemDetailsDescribeEachKindOfItemAndNothingPrivate) {
  // The contact belongs to uid 3 and that user's category 21; the details further down must name 3
  // as owner, not the local user.
  CYVContact* gamma = Contact(3, 21);
  m_root->SonAttach(gamma, true);
  gamma->m_strLabel = "Blues";
  gamma->m_strEmail = "gamma@example.org";
  gamma->m_strPseudo = "gamma";
  gamma->m_strResume = "bluesman";
  // Ten texts, of which the group is the last, at index 9. The details are checked at index 8, the
  // last text before it.
  gamma->m_strInfo = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "lab"};

  const auto document = getItem(page->m_nIdent)->buildItemInfo(&me, &m_base);
  ASSERT_NE(document, nullptr);
  const CPeerItemMessage& d = *document->record();
  EXPECT_EQ(d.m_nType, YVITEM_DOCUMENT);
  EXPECT_EQ(d.m_strName, "Jazz page");
  EXPECT_EQ(d.m_strURL, "jazz.example/page");
  // The origin is made of the local user's login and uid.
  EXPECT_EQ(d.m_strFrom, "beta(2)");
  EXPECT_EQ(d.m_nDocType, YVDOC_HTML);
  EXPECT_EQ(d.m_nLength, 120);
  // Reference and window come from the request, the sender's uid from the local user.
  EXPECT_EQ(d.m_nItemRef, 0x4Du);
  EXPECT_EQ(d.m_hReplyWnd, 4711u);
  EXPECT_EQ(d.m_nSenderUID, 2u);
  // Heaviest word first: the page says "swing" twice and "jazz" once, so the text's own order is
  // not kept.
  EXPECT_EQ(d.m_lstWords, (Texts{"swing", "jazz"}));
  EXPECT_EQ(d.m_arWeights, (std::vector<float>{2, 1}));

  const auto named = getItem(query->m_nIdent)->buildItemInfo(&me, &m_base);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->record()->m_nType, YVITEM_QUERY);
  EXPECT_EQ(named->record()->m_strName, "JazzQ");

  const auto contact = getItem(gamma->m_nIdent)->buildItemInfo2(&me, &m_base);
  ASSERT_NE(contact, nullptr);
  const CPeerItemMessage& c = *contact->record();
  EXPECT_EQ(c.m_nType, YVITEM_CONTACT);
  EXPECT_EQ(c.m_strName, "Blues");
  EXPECT_EQ(c.m_strEmail, "gamma@example.org");
  EXPECT_EQ(c.m_strPseudo, "gamma");
  EXPECT_EQ(c.m_strComment, "bluesman");
  EXPECT_EQ(c.m_nOwnerUID, 3u);
  EXPECT_EQ(c.m_strInfo[8], "i");

  // Nothing for an unknown item, a private category or document, or a
  // document shared with other users only.
  EXPECT_EQ(getItem(999)->buildItemInfo(&me, &m_base), nullptr);
  EXPECT_EQ(getItem(journal->m_nIdent)->buildItemInfo(&me, &m_base), nullptr);
  page->m_nSharing = YVSHARE_PRIVATE;
  EXPECT_EQ(getItem(page->m_nIdent)->buildItemInfo(&me, &m_base), nullptr);
  // A listed document is answered only to the uids in its list: requester 1, the helper's default,
  // gets nothing, while requester 5 gets the details of the same page.
  page->m_nSharing = YVSHARE_LISTED;
  page->m_lstShared = {5};
  EXPECT_EQ(getItem(page->m_nIdent)->buildItemInfo(&me, &m_base), nullptr);
  EXPECT_NE(getItem(page->m_nIdent, 5)->buildItemInfo(&me, &m_base), nullptr);
}

// Refused requests come first, so that the list of users can be seen to stay empty after them.
// Then requester 1 asks for Jazz three times, by both kinds of card and by item details, and
// requester 3 once. The list must end as 1, 3: both ways of asking feed it, and a repeat adds
// nothing.
TEST_F(Builders, APrivateOrUnknownCategoryGetsNoCardAndEachRequesterJoinsTheUsersOnce) {
  EXPECT_EQ(takeContact(journal->m_nIdent)->buildCard(&me, &m_base), nullptr);
  EXPECT_EQ(takeContact(999)->buildCard2(&me, &m_base), nullptr);
  EXPECT_TRUE(journal->m_lstUIDBack.empty());

  EXPECT_NE(takeContact(jazz->m_nIdent, 1)->buildCard(&me, &m_base), nullptr);
  EXPECT_NE(takeContact(jazz->m_nIdent, 1)->buildCard2(&me, &m_base), nullptr);
  EXPECT_NE(getItem(jazz->m_nIdent, 1)->buildItemInfo(&me, &m_base), nullptr);
  EXPECT_NE(getItem(jazz->m_nIdent, 3)->buildItemInfo2(&me, &m_base), nullptr);
  EXPECT_EQ(jazz->m_lstUIDBack, (std::vector<std::int32_t>{1, 3}));
}

TEST_F(Builders, ThePublicListHoldsEveryCategoryNotPrivateRootIncludedInTheBasesOrder) {
  // Nested under Jazz and made after Journal: the answer must list it flat beside its parent, and
  // must skip the private Journal between them.
  CYVCenterOfInterest* blues = Category("Blues", jazz);
  CPeerGetPublicMessage request;
  request.m_nRequesterUID = 1;
  request.m_hReplyWnd = 4711;
  CPeerPublicMessage answer;
  request.buildPublicList(&me, answer, &m_base);
  EXPECT_EQ(answer.m_lstNames, (Texts{"Racine", "Jazz", "Blues"}));
  // The root takes part under ident 0; idents and names correspond by position.
  EXPECT_EQ(answer.m_arIdents, (std::vector<std::uint32_t>{0, static_cast<std::uint32_t>(jazz->m_nIdent),
                                                           static_cast<std::uint32_t>(blues->m_nIdent)}));
  // The requester becomes the recipient of the answer, and the sender is the local user's uid.
  EXPECT_EQ(answer.m_nRecipientUID, 1u);
  EXPECT_EQ(answer.m_nSenderUID, 2u);
  EXPECT_EQ(answer.m_hReplyWnd, 4711u);
}

TEST_F(Builders, SonsAreFilteredByPrivacyAndMaskAndSayWhetherTheyHaveSonsOfTheMasksTypes) {
  // Under Jazz: the page, the query, then a private document, an empty
  // category, a category holding one document, and one whose only son is a
  // private category holding one: its list would show nothing.
  Document("secret", "jazz.example/secret", jazz)->m_nSharing = YVSHARE_PRIVATE;
  CYVCenterOfInterest* empty = Category("Vide", jazz);
  CYVCenterOfInterest* full = Category("Bebop", jazz);
  Document("bebop", "jazz.example/bebop", full);
  CYVCenterOfInterest* veiled = Category("Voil\xE9", jazz);
  // Being private, it must not count as a son of the category above it, although it holds a public
  // document itself.
  CYVCenterOfInterest* hidden = Category("Cach\xE9", veiled);
  hidden->m_bPrivate = 1;
  Document("cool", "jazz.example/cool", hidden);
  // Builds the expected ids from the items, since their idents are given out by the base.
  auto ids = [](std::initializer_list<CYVItem*> items) {
    std::vector<std::uint32_t> out;
    for (CYVItem* item : items) out.push_back(static_cast<std::uint32_t>(item->m_nIdent));
    return out;
  };
  struct Case {
    std::uint32_t mask;
    std::vector<std::uint32_t> sons;
    // One flag for each entry of sons, in the same order.
    std::vector<std::int32_t> hasSons;
    std::uint32_t lastType;
  };
  // The flag depends on the mask as well as on the son. Bebop holds one document: under mask 15
  // its flag is 1, but under the category mask alone it is 0, because a list made with that mask
  // would be empty. The last type is that of the final son listed, and 0 when there is none.
  const Case cases[] = {
      {15, ids({page, query, empty, full, veiled}), {0, 0, 0, 1, 0}, YVITEM_CATEGORY},
      {YVITEM_CATEGORY, ids({empty, full, veiled}), {0, 0, 0}, YVITEM_CATEGORY},
      {YVITEM_DOCUMENT | YVITEM_QUERY, ids({page, query}), {0, 0}, YVITEM_QUERY},
      {YVITEM_CONTACT, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    CPeerPublicMessage2 answer;
    // An empty list is still an answer: the contact mask matches no son of Jazz, yet the call must
    // return true. False is kept for the refusals tested below.
    ASSERT_TRUE(getSons(jazz->m_nIdent, c.mask)->buildSons(&me, answer, &m_base));
    EXPECT_EQ(answer.m_arSonIDs, c.sons);
    EXPECT_EQ(answer.m_arSonHasSons, c.hasSons);
    EXPECT_EQ(answer.m_nLastType, c.lastType);
    EXPECT_EQ(answer.m_nSons, static_cast<std::int32_t>(c.sons.size()));
    EXPECT_EQ(answer.m_nPassingUID, 3u);
    EXPECT_EQ(answer.m_nPassingItemID, 6u);
  }
  // The sons of a private item, or of an unknown one: no answer.
  CPeerPublicMessage2 answer;
  // Gives the private category a public son, so the refusal comes from the parent's privacy and
  // not from a lack of sons.
  Category("Intime", journal);
  EXPECT_FALSE(getSons(journal->m_nIdent, 15)->buildSons(&me, answer, &m_base));
  EXPECT_FALSE(getSons(999, 15)->buildSons(&me, answer, &m_base));
}

/// A card from gamma (uid 3) for its category 21.
std::unique_ptr<CPeerContactMessage2> gammasCard(std::uint32_t query = 0) {
  // Each call makes a new card owned by the caller. With query 0 the card belongs to no query, and
  // the selection or automatic filing decides where the contact goes.
  auto card = std::make_unique<CPeerContactMessage2>();
  card->m_nQueryID = query;
  card->m_nCategoryID = 21;
  card->m_nOwnerUID = 3;
  card->m_nSenderUID = 3;
  card->m_strCategoryName = "Blues";
  card->m_strPseudo = "gamma";
  card->m_strEmail = "gamma@example.org";
  card->m_strResume = "bluesman";
  card->m_strInfo = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "lab"};
  card->m_lstWords = {"blues", "jazz"};
  // Unit weights, the same as in the cards this program builds.
  card->m_arWeights = {1, 1};
  return card;
}

TEST_F(Builders, ACardIsFiledOnceUnderTheSelectedCategoryWithItsTexts) {
  // Set before the card is filed, because createContact takes the parent from the base's selection
  // when the card names no query.
  m_base.m_pSelected = jazz;
  CYVContact* contact = gammasCard()->createContact(&m_base);
  ASSERT_NE(contact, nullptr);
  // Pseudonym and category name joined by a colon; the label keeps the category name alone.
  EXPECT_EQ(contact->m_strName, "gamma:Blues");
  EXPECT_EQ(contact->m_strLabel, "Blues");
  EXPECT_EQ(contact->m_nUID, 3u);
  // The category's ident on the owner's side. Together with the owner's uid it identifies the
  // contact, which is what the second card below runs into.
  EXPECT_EQ(contact->m_nCIID, 21u);
  EXPECT_EQ(contact->m_strEmail, "gamma@example.org");
  EXPECT_EQ(contact->m_strResume, "bluesman");
  EXPECT_EQ(contact->m_strInfo[9], "lab");
  EXPECT_TRUE(contact->m_bNew);
  EXPECT_EQ(contact->m_bOnline, 1);
  EXPECT_EQ(Read(contact->m_pProfile), (yvtest::Weights{{"blues", 1}, {"jazz", 1}}));
  EXPECT_EQ(contact->GetParent(0), jazz);
  EXPECT_TRUE(Holds(m_base.m_arContacts, contact));

  // A second card for the owner and category adds nothing.
  EXPECT_EQ(gammasCard()->createContact(&m_base), nullptr);
  // The null result alone would not show that the base was left unchanged.
  EXPECT_EQ(m_base.m_arContacts.size(), 1u);
}

// Runs one card through the possible parents. A query named by the card outranks the selection:
// while it runs the contact goes under it, and if it is stopped or unknown nothing is filed, with
// no fallback to the selected category. Without a query, automatic filing picks the best category,
// and a selected document, which is no category, leads to the root.
TEST_F(Builders, ACardGoesUnderTheRootTheBestCategoryOrItsRunningQueryAndNowhereForAStoppedOne) {
  struct Case {
    const char* name;
    CYVItem* selected;
    bool autoInsert;
    std::uint32_t query;
    int status;
    CYVItem* parent;  // null: nothing filed
  };
  CYVCenterOfInterest* blues = Category("Blues");
  // The card's words are blues and jazz, so this profile and that of Jazz each share one with it.
  // Blues must win although Jazz is selected in that case.
  Fill(blues->m_pProfile, {{"blues", 9}});
  const Case cases[] = {
      {"a document selected", page, false, 0, 0, m_root},
      {"filed automatically", jazz, true, 0, 0, blues},
      {"for a running query", jazz, false, static_cast<std::uint32_t>(query->m_nIdent), YVQUERY_RUNNING, query},
      {"for a stopped query", jazz, false, static_cast<std::uint32_t>(query->m_nIdent), YVQUERY_STOPPED, nullptr},
      {"for no query", jazz, false, 999, YVQUERY_RUNNING, nullptr},
  };
  // Raised before each card, giving 31 to 35. With a repeated number the card would be refused as
  // a duplicate, and a null result would no longer tell anything about the parent.
  std::uint32_t category = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_base.m_pSelected = c.selected;
    m_base.m_bAutoInsert = c.autoInsert;
    query->m_nStatus = c.status;
    // Contacts from earlier cases stay in the base, so the check is against this count and not
    // against zero.
    const std::size_t before = m_base.m_arContacts.size();
    auto card = gammasCard(c.query);
    card->m_nCategoryID = ++category;
    CYVContact* contact = card->createContact(&m_base);
    if (c.parent == nullptr) {
      EXPECT_EQ(contact, nullptr);
      EXPECT_EQ(m_base.m_arContacts.size(), before);
    } else {
      ASSERT_NE(contact, nullptr);
      // Compares the very item, not its name, so a contact filed under another category fails
      // here.
      EXPECT_EQ(contact->GetParent(0), c.parent);
    }
  }
}

}  // namespace

/// @brief The records of contacts, item details and public categories on the wire: their bytes, and what a receiver reads back.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "peerseek/CPeerContactMessage2.h"
#include "peerseek/CPeerGetItemMessage.h"
#include "peerseek/CPeerGetPublicMessage.h"
#include "peerseek/CPeerGetPublicMessage2.h"
#include "peerseek/CPeerItemWire.h"
#include "peerseek/CPeerPublicMessage.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerTakeContactMessage.h"
#include "peerseek/PeerExchangeBodies.h"
#include "platform/Text.h"
#include "tests/peerseek/PeerMessageSupport.h"

namespace {

using peertest::as;
using peertest::bodyOf;
using peertest::bytes;
using peertest::received;
using peertest::recordOf;

// Sets what the first and the second form of a card have in common. It takes the base class so
// that aCard() and the "first card" case share one content; the ten texts stay with the caller.
// Words and weights run in parallel, so both lists need the same length.
void fillCard(CPeerContactMessage& card) {
  card.m_nQueryID = 0;
  card.m_nCategoryID = 11;
  card.m_nOwnerUID = 2;
  card.m_strCategoryName = "Jazz";
  card.m_nSenderUID = 2;
  card.m_strPseudo = "beta";
  card.m_strEmail = "beta@example.org";
  card.m_strResume = "un amateur";
  card.m_lstWords = {"jazz", "swing"};
  card.m_arWeights = {1, 1};
}

std::unique_ptr<CPeerContactMessage2> aCard() {
  auto card = std::make_unique<CPeerContactMessage2>();
  fillCard(*card);
  // Ten texts, each different and none empty, so a text that is lost or swapped changes the body.
  // "\xE9" is a single byte above 127 and has to cross the wire unchanged.
  card->m_strInfo = {"Jean", "Dupont", "priv\xE9", "1 rue", "75001", "Paris", "France", "0102", "web", "lab"};
  return card;
}

// Serves both as the record that is sent and as the expected value after reading, so each call
// builds a fresh one. The nine texts leave six empty ones in the middle, which must keep their
// places for "web" to come back as the last.
CPeerItemMessage aCategoryAnswer() {
  CPeerItemMessage details;
  details.m_nType = 8;
  details.m_nOwnerCIID = 11;
  details.m_nItemRef = 0x4D;
  details.m_nSenderUID = 2;
  details.m_strName = "Jazz";
  details.m_strEmail = "Priv\xE9";
  details.m_strPseudo = "beta";
  details.m_strComment = "un amateur";
  details.m_nOwnerUID = 2;
  details.m_strInfo = {"Jean", "Dupont", "", "", "", "", "", "", "web"};
  details.m_lstWords = {"jazz"};
  details.m_arWeights = {7};
  details.m_hReplyWnd = 4711;
  return details;
}

/// Each record reads back into one that writes the same bytes: every
/// field came back, in its place.
TEST(PeerExchangeRecords, EveryRecordReadsBackToTheSameBody) {
  struct Case {
    const char* name;
    // A builder and not a finished record: each record is made inside the loop, under its own
    // trace, and stays changeable, which bodyOf() needs.
    std::function<std::unique_ptr<CPeerMessage>()> make;
    std::size_t size;  ///< the fixed size of a request's body, 0 for a variable one
  };
  const Case cases[] = {
      {"take contact", [] {
         // The four numbers set here take eight digits and a NUL each, 4 x 9 = 36 bytes.
         auto r = std::make_unique<CPeerTakeContactMessage>(YVMSG_TAKE_CONTACT2, YVMODE_REQUEST);
         r->m_nQueryID = 5;
         r->m_nRequesterUID = 1;
         r->m_nRecipientUID = 2;
         r->m_nElementID = 11;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 36},
      {"get item", [] {
         auto r = std::make_unique<CPeerGetItemMessage>(YVMSG_GET_ITEM, YVMODE_REQUEST);
         r->m_nRequesterUID = 1;
         r->m_nRecipientUID = 2;
         r->m_nElementID = 11;
         // The largest reference fills all eight hex digits. Its slot is ten bytes wide, the
         // digits and two NULs, so with four numbers of nine bytes the body has 4 x 9 + 10 = 46.
         r->m_nItemRef = 0xFFFFFFFF;
         r->m_hReplyWnd = 4711;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 46},
      {"get public", [] {
         auto r = std::make_unique<CPeerGetPublicMessage>();
         r->m_nRecipientUID = 2;
         r->m_nRequesterUID = 1;
         r->m_hReplyWnd = 4711;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 27},
      {"get sons", [] {
         // Seven numbers of nine bytes make the 63 expected below.
         auto r = std::make_unique<CPeerGetPublicMessage2>();
         r->m_nRecipientUID = 2;
         r->m_nRequesterUID = 1;
         r->m_nCategoryID = 11;
         r->m_nTypeMask = 15;
         r->m_nPassingUID = 3;
         r->m_nPassingItemID = 6;
         r->m_hReplyWnd = 4711;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 63},
      {"first card", [] {
         auto r = std::make_unique<CPeerContactMessage>();
         fillCard(*r);
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 0},
      {"second card", [] { return std::unique_ptr<CPeerMessage>(aCard()); }, 0},
      {"public list", [] {
         auto r = std::make_unique<CPeerPublicMessage>();
         r->m_nRecipientUID = 1;
         r->m_nSenderUID = 2;
         // The last name is empty on purpose: the names must travel in a field that may be empty,
         // or the whole list would be dropped on reading.
         r->m_lstNames = {"Racine", "Jazz", ""};
         r->m_arIdents = {0, 11, 12};
         r->m_hReplyWnd = 4711;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 0},
      {"sons", [] {
         auto r = std::make_unique<CPeerPublicWire2>(YVMSG_PUBLIC_CI2);
         // The wire object is the message that is framed and read, while the fields live in the
         // record it holds. The reference must not outlive r, and it is not used after r is moved
         // into the result.
         CPeerPublicMessage2& sons = *r->record();
         sons.m_nRecipientUID = 1;
         sons.m_nSenderUID = 3;
         sons.m_nCategoryID = 21;
         sons.m_nLastType = 4;
         sons.m_nPassingUID = 2;
         sons.m_nPassingItemID = 6;
         sons.m_lstSonNames = {"Jazz page", "JazzQ"};
         sons.m_arSonIDs = {22, 23};
         sons.m_arSonTypes = {1, 4};
         sons.m_arSonHasSons = {0, 1};
         // Has to agree with the four parallel lists above, which hold one entry per son.
         sons.m_nSons = 2;
         sons.m_hReplyWnd = 4711;
         return std::unique_ptr<CPeerMessage>(std::move(r));
       }, 0},
  };
  // Writing, reading and writing again compares bodies and not fields, so one loop serves classes
  // that share only their base. A field lost on reading would be written back with its default,
  // which shows wherever the case gave it another value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = c.make();
    const std::string body = bodyOf(*out);
    // bodyOf() gives an empty string for a record that cannot be written, so this stops before an
    // empty body is framed and blamed on the reader.
    ASSERT_FALSE(body.empty());
    if (c.size != 0) {
      EXPECT_EQ(body.size(), c.size);
    }
    const auto in = received(out->m_nKind, body);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->m_nKind, out->m_nKind);
    EXPECT_EQ(bodyOf(*in), body);
  }
}

TEST(PeerExchangeRecords, AGetItemRequestCarriesTheProgramsReferenceInEightHexDigits) {
  CPeerGetItemMessage request(YVMSG_GET_ITEM2, YVMODE_REQUEST);
  request.m_nRequesterUID = 1;
  request.m_nRecipientUID = 2;
  request.m_nElementID = 17;
  request.m_nItemRef = 0x4D;
  request.m_hReplyWnd = 4711;
  // The element 17 goes out in decimal, the reference 0x4D in hex with a second NUL. The literals
  // are split after each NUL because "\0" followed by digits would be read as one longer octal
  // escape.
  EXPECT_EQ(bodyOf(request), bytes("00000001\0" "00000002\0" "00000017\0" "0000004D\0\0" "00004711\0"));
}

TEST(PeerExchangeRecords, ItemDetailsCarryTheFieldsOfTheirTypeAndTheSecondFormTheNineTexts) {
  // A category answered as its owner, in both forms: the second adds the
  // nine texts after the empty one.
  CPeerItemWire first(YVMSG_ITEM_INFO);
  *first.record() = aCategoryAnswer();
  // The first form has no place for the nine texts, as its expected body of head and tail shows.
  first.record()->m_strInfo = {};
  CPeerItemWire second(YVMSG_ITEM_INFO2);
  *second.record() = aCategoryAnswer();
  // The parts both forms share: head runs from the type to the empty text, tail from the word
  // count to the reply window. The second form differs only by what stands between them.
  const std::string head = bytes("0008\0" "00000011\0" "0000004D\0\0" "00000002\0" "Jazz\0") +
                           bytes("Priv\xE9\0" "beta\0" "un amateur\0" "00000002\0" "\0");
  const std::string tail = bytes("0001\0" "jazz\0" "7.000000\0" "00004711\0");
  EXPECT_EQ(bodyOf(first), head + tail);
  // Each empty text still costs its NUL: the seven after "Dupont" are its own end and the six
  // empty texts.
  EXPECT_EQ(bodyOf(second), head + bytes("Jean\0Dupont\0\0\0\0\0\0\0web\0") + tail);
  const auto in = received(YVMSG_ITEM_INFO2, bodyOf(second));
  ASSERT_NE(recordOf<CPeerItemWire>(in), nullptr);
  EXPECT_EQ(*recordOf<CPeerItemWire>(in), aCategoryAnswer());
  // A body of one form does not read as the other.
  EXPECT_EQ(received(YVMSG_ITEM_INFO, bodyOf(second)), nullptr);

  // A document: address, origin, type and length; a query: one text.
  CPeerItemWire document(YVMSG_ITEM_INFO2);
  // A reference into the message, so the comparison below is with the record as it stands after
  // writing, not with a copy taken before.
  CPeerItemMessage& d = *document.record();
  d.m_nType = 1;
  d.m_strName = "Jazz page";
  d.m_strURL = "jazz.example/page";
  d.m_strFrom = "beta(2)";
  d.m_nDocType = 1;
  d.m_nLength = 120;
  const auto readDocument = received(YVMSG_ITEM_INFO2, bodyOf(document));
  ASSERT_NE(recordOf<CPeerItemWire>(readDocument), nullptr);
  EXPECT_EQ(*recordOf<CPeerItemWire>(readDocument), d);
  EXPECT_NE(bodyOf(document).find(bytes("jazz.example/page\0beta(2)\0" "0001\0" "00000120\0")), std::string::npos);
  CPeerItemWire query(YVMSG_ITEM_INFO);
  query.record()->m_nType = 4;
  query.record()->m_strName = "JazzQ";
  // Type 4 carries far less than type 8: after the name come just the empty text, a word count of
  // zero and the reply window. Numbers left unset are still written at full width.
  EXPECT_EQ(bodyOf(query), bytes("0004\0" "00000000\0" "00000000\0\0" "00000000\0" "JazzQ\0" "\0" "0000\0" "00000000\0"));
}

TEST(PeerExchangeRecords, ASecondCardHoldsItsTenTextsBetweenTheSummaryAndTheWords) {
  const auto card = aCard();
  const std::string body = bodyOf(*card);
  // Searching for one unbroken run proves the order: summary, the ten texts, then the word count
  // "0002" and the first word, with nothing in between.
  EXPECT_NE(body.find(bytes("un amateur\0Jean\0Dupont\0priv\xE9\0" "1 rue\0" "75001\0Paris\0France\0" "0102\0web\0lab\0"
                            "0002\0jazz\0")),
            std::string::npos);
  const auto in = received(YVMSG_CONTACT_INFO2, body);
  ASSERT_NE(as<CPeerContactMessage2>(in), nullptr);
  EXPECT_EQ(as<CPeerContactMessage2>(in)->m_strInfo, card->m_strInfo);
  EXPECT_EQ(as<CPeerContactMessage2>(in)->m_lstWords, card->m_lstWords);
}

TEST(PeerExchangeRecords, BodiesAReceiverDrops) {
  // The e-mail is a WORD: a card that shows an empty one reads nowhere
  // (the format's own rule), and so does one with a blank in it.
  for (const char* email : {"", "a b@example.org"}) {
    const auto card = aCard();
    card->m_strEmail = email;
    EXPECT_EQ(received(YVMSG_CONTACT_INFO2, bodyOf(*card)), nullptr) << "[" << email << "]";
  }
  // More words than a card carries.
  CPeerContactMessage card;
  card.m_strEmail = "x@example.org";
  // 100 words is the most a card may carry. This body must read first, so that the rejection
  // further down can be put down to the extra word alone.
  card.m_lstWords.assign(100, "w");
  card.m_arWeights.assign(100, 1);
  std::string body = bodyOf(card);
  ASSERT_NE(received(YVMSG_CONTACT_INFO, body), nullptr);
  // Replaces the first "0100" in the body, so nothing ahead of the word count may contain these
  // digits. The word and weight appended next make the 101st entry complete: the body is well
  // formed and breaks only the limit.
  body.replace(body.find("0100"), 4, "0101");
  body += bytes("w\0" "1.000000\0");
  EXPECT_EQ(received(YVMSG_CONTACT_INFO, body), nullptr);
  // A son count past the sons there.
  CPeerPublicWire2 sons(YVMSG_PUBLIC_CI2);
  sons.record()->m_lstSonNames = {"a"};
  sons.record()->m_arSonIDs = {1};
  sons.record()->m_arSonTypes = {1};
  sons.record()->m_arSonHasSons = {0};
  std::string counted = bodyOf(sons);
  // The fields ahead of the son count take 54 bytes, as six numbers of nine bytes do. Only the
  // four digits change and their NUL stays, so the reader looks for a second son and meets the end
  // of the body.
  counted.replace(54, 4, "0002");
  EXPECT_EQ(received(YVMSG_PUBLIC_CI2, counted), nullptr);
}

/// A list of n entries named "<stem><i>" as a pushed-items or a sons body.
std::unique_ptr<CPeerMessage> aLongList(int kind, std::size_t n, const std::string& stem) {
  if (kind == YVMSG_PUSH_CI) {
    auto push = std::make_unique<CPeerPushWire>(YVMSG_PUSH_CI, YVMODE_REQUEST);
    push->record()->m_nSenderUID = 1;
    push->record()->m_strSenderName = "alpha";
    for (std::size_t i = 0; i < n; ++i) {
      push->record()->m_lstNames.push_back(stem + std::to_string(i));
      push->record()->m_lstTypes.push_back(i % 2 == 0 ? 1 : 2);
      push->record()->m_lstIdents.push_back(static_cast<std::uint32_t>(i + 1));
      push->record()->m_lstParents.push_back(0);
    }
    return push;
  }
  auto sons = std::make_unique<CPeerPublicWire2>(YVMSG_PUBLIC_CI2);
  CPeerPublicMessage2& record = *sons->record();
  for (std::size_t i = 0; i < n; ++i) {
    record.m_lstSonNames.push_back(stem + std::to_string(i));
    record.m_arSonTypes.push_back(i % 2 == 0 ? 1 : 2);
    record.m_arSonIDs.push_back(static_cast<std::uint32_t>(i + 1));
    record.m_arSonHasSons.push_back(0);
  }
  record.m_nSons = static_cast<std::int32_t>(n);
  // The last type of the full list, which a cut makes stale: of 10500 sons the last has type 2,
  // but once 9999 are kept the last is at position 9998 and has type 1. Writing must therefore set
  // it anew.
  record.m_nLastType = record.m_arSonTypes.back();
  return sons;
}

/// The names a pushed-items or sons record lists, its whole count, and
/// for sons the last type.
struct Listed {
  std::vector<std::string> names;
  // Stays 0 when the list was sent whole.
  std::uint32_t uncut = 0;
  std::uint32_t lastType = 0;
};
// A null message, or one of another class, gives an empty result, so a dropped body shows up as a
// list without names. The names are copied and do not depend on the message afterwards.
Listed listedBy(const std::unique_ptr<CPeerMessage>& message) {
  if (auto* push = recordOf<CPeerPushWire>(message)) return {push->m_lstNames, push->m_nUncutCount, 0};
  if (auto* sons = recordOf<CPeerPublicWire2>(message)) return {sons->m_lstSonNames, sons->m_nUncutCount, sons->m_nLastType};
  return {};
}

TEST(PeerExchangeRecords, AListLongerThanOneMessageHoldsIsCutToWhatFitsAndEndsWithItsWholeCount) {
  struct Case {
    const char* what;
    int kind;
    std::size_t entries;
    std::string stem;
    std::size_t kept;  // 0: as many as the buffer holds
  };
  const Case cases[] = {
      {"pushed items beyond the buffer", YVMSG_PUSH_CI, 20000, "an item of the base ", 0},
      {"sons beyond the buffer", YVMSG_PUBLIC_CI2, 20000, "a son of the category ", 0},
      {"sons beyond what their N4 count holds", YVMSG_PUBLIC_CI2, 10500, "s", 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a variable because writing changes the record: bodyOf() cuts the lists and sets the
    // whole count, and listedBy(list) may look at them only after that.
    const std::unique_ptr<CPeerMessage> list = aLongList(c.kind, c.entries, c.stem);
    const std::string body = bodyOf(*list);
    ASSERT_FALSE(body.empty());
    // With the next check this brackets the size for the buffer cases: no larger than the buffer,
    // yet less than 64 bytes short of it, so a cut made far too early fails as well.
    EXPECT_LE(body.size(), CPeerMessage::kBodyBufferSize);
    // Cut where the next entry would not have fitted.
    if (c.kept == 0) EXPECT_GT(body.size() + 64, CPeerMessage::kBodyBufferSize);
    // The record sent is what the body holds.
    const Listed sent = listedBy(list);
    const auto in = received(c.kind, body);
    const Listed read = listedBy(in);
    // Must stop the test here, since back() on an empty list and the use of in below would be
    // undefined.
    ASSERT_FALSE(read.names.empty());
    EXPECT_LT(read.names.size(), c.entries);
    if (c.kept != 0) EXPECT_EQ(read.names.size(), c.kept);
    EXPECT_EQ(read.names, sent.names);
    // Entries are dropped from the end only: with 9999 kept, the last name is "s9998".
    EXPECT_EQ(read.names.back(), c.stem + std::to_string(read.names.size() - 1));
    EXPECT_EQ(read.uncut, c.entries);
    EXPECT_EQ(sent.uncut, c.entries);
    // An odd number of names ends at an even position, so its last type is 1; 9999 names give 1.
    if (c.kind == YVMSG_PUBLIC_CI2) EXPECT_EQ(read.lastType, read.names.size() % 2 == 1 ? 1u : 2u);
    // What a reader takes writes back to the same body.
    EXPECT_EQ(bodyOf(*in), body);
    // The whole count must say more than the list holds.
    std::string understated = body;
    // The whole count is the last nine bytes, eight digits and a NUL, and only the digits are
    // replaced. A count equal to the names kept would mean nothing was cut, so the body is
    // dropped.
    understated.replace(understated.size() - 9, 8, yv::FormatC("%8.8u", static_cast<unsigned>(read.names.size())));
    EXPECT_EQ(received(c.kind, understated), nullptr);
    // A whole list ends with its last field, as the older form does.
    const std::unique_ptr<CPeerMessage> whole = aLongList(c.kind, 3, c.stem);
    const auto small = received(c.kind, bodyOf(*whole));
    EXPECT_EQ(listedBy(small).names.size(), 3u);
    EXPECT_EQ(listedBy(small).uncut, 0u);
    // A whole count after a body that had room for more is not believed.
    const std::string overstated = bodyOf(*whole) + yv::FormatC("%8.8u", 99999999u) + std::string(1, '\0');
    EXPECT_EQ(received(c.kind, overstated), nullptr);
  }
}

}  // namespace

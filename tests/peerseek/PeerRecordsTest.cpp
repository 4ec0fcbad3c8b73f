/// @brief The person-to-person records (pushed items, chat, online) on the wire: written, framed, checked and read back.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVDocument.h"
#include "core/CYVWorkSpace.h"
#include "net/base/String.h"
#include "peerseek/CPeerPushWire.h"
#include "peerseek/CPeerSearchCore.h"
#include "peerseek/PeerPersonBodies.h"
#include "tests/peerseek/PeerMessageSupport.h"

namespace {

using xnf::base::String;

using peertest::bodyOf;
using peertest::received;
using peertest::recordOf;

// A chat with every field set. The two participant lists run in parallel, one name for each uid,
// and conversation 17 can be found in the body as "00000017".
CPeerChatMessage aChat() {
  CPeerChatMessage chat;
  chat.m_nRecipientUID = 2;
  chat.m_strRecipientName = "bob";
  chat.m_nSenderUID = 1;
  chat.m_strSenderName = "alice";
  chat.m_strText = "salut";
  chat.m_nConversation = 17;
  chat.m_lstParticipantUIDs = {1, 2, 3};
  chat.m_lstParticipantNames = {"alice", "bob", "carol"};
  return chat;
}

TEST(PeerRecords, AnOnlineAnswerIsItsFourFieldsAndReadsBack) {
  CPeerOnlineWire out(YVMSG_ONLINE, YVMODE_REQUEST);
  out.record()->m_nSenderUID = 12;
  out.record()->m_nAddresseeUID = 3;
  out.record()->m_strName = "alice";
  out.record()->m_hReplyWnd = 4711;
  const std::string body = bodyOf(out);
  // Numbers are eight decimal digits, and each field ends in a zero byte: 9 + 9 + 6 + 9 = 33. The
  // length must be given, since a string built from the bare literal would stop at the first zero.
  // The literal is cut into pieces because "\0" directly followed by digits would be read as one
  // octal escape.
  EXPECT_EQ(body, std::string("00000012\0" "00000003\0" "alice\0" "00004711\0", 33));
  const auto in = received(YVMSG_ONLINE, body);
  ASSERT_NE(recordOf<CPeerOnlineWire>(in), nullptr);
  EXPECT_EQ(*recordOf<CPeerOnlineWire>(in), *out.record());
  // The body's four fields hold neither kind nor mode, so these two checks cover what the message
  // gets from outside the body.
  EXPECT_EQ(in->m_nKind, YVMSG_ONLINE);
  EXPECT_EQ(in->m_nMode, YVMODE_REQUEST);
}

TEST(PeerRecords, AChatTravelsWithItsBlanksAsUnderscoresAndReadsBack) {
  CPeerChatWire out(std::make_unique<CPeerChatMessage>(aChat()), YVMSG_CHAT, YVMODE_REQUEST);
  out.record()->m_strText = "on se voit";
  // Writing changes the record, so the comparisons further down are with the text already
  // replaced. Each blank becomes two underscores: "on se voit" grows from 10 characters to 12.
  const std::string body = bodyOf(out);
  // The replacement is made in the record itself, and nothing undoes it.
  EXPECT_EQ(out.record()->m_strText, "on__se__voit");
  // The text follows the sender's name directly: 6 bytes for "alice" and 13 for the text, zero
  // bytes included, make 19.
  EXPECT_NE(body.find(std::string("alice\0on__se__voit\0", 19)), std::string::npos);
  const auto in = received(YVMSG_CHAT, body);
  ASSERT_NE(recordOf<CPeerChatWire>(in), nullptr);
  EXPECT_EQ(*recordOf<CPeerChatWire>(in), *out.record());
  EXPECT_EQ(recordOf<CPeerChatWire>(in)->m_strText, "on__se__voit");
}

TEST(PeerRecords, ChatBodiesTheReadersTellApart) {
  CPeerChatWire full(std::make_unique<CPeerChatMessage>(aChat()), YVMSG_CHAT);
  const std::string body = bodyOf(full);
  // The offset of the conversation field, used twice below: as the point where the older form
  // ends, and as the base for finding the list count.
  const std::size_t conversation = body.find("00000017");
  ASSERT_NE(conversation, std::string::npos);

  // The older form ends after the text: accepted, every open chat, nobody listed.
  const auto older = received(YVMSG_CHAT, body.substr(0, conversation));
  ASSERT_NE(recordOf<CPeerChatWire>(older), nullptr);
  // A conversation field that is absent reads as 0.
  EXPECT_EQ(recordOf<CPeerChatWire>(older)->m_nConversation, 0);
  EXPECT_TRUE(recordOf<CPeerChatWire>(older)->m_lstParticipantUIDs.empty());
  EXPECT_EQ(recordOf<CPeerChatWire>(older)->m_strText, "salut");

  // A participant cut off, a sender name with a blank (every later field
  // shifts), a list count past the fields: dropped.
  EXPECT_EQ(received(YVMSG_CHAT, body.substr(0, body.size() - 3)), nullptr);
  // A fresh record, so that the blank in the name is the one difference from the accepted body.
  // Names, unlike the text, do not get their blanks replaced.
  CPeerChatWire blank(std::make_unique<CPeerChatMessage>(aChat()), YVMSG_CHAT);
  blank.record()->m_strSenderName = "Jean Paul";
  EXPECT_EQ(received(YVMSG_CHAT, bodyOf(blank)), nullptr);
  std::string counted = body;
  // The count follows the conversation, whose eight digits and zero byte take 9 bytes. Eight
  // digits replace eight, so no other field moves and only the count is wrong.
  counted.replace(conversation + 9, 8, "99999999");
  EXPECT_EQ(received(YVMSG_CHAT, counted), nullptr);
}

/// A small tree: a category, its son, a document under the son, and an
/// unrelated category, with identifiers of their own.
class PushFixture : public ::testing::Test {
 protected:
  // Identifiers 10, 11 and 12 form one line of descent, and 13 stands apart. The document is thus
  // two levels below the category, which lets a test tell the nearest parent from a farther one.
  PushFixture() {
    category = Add(new CYVCenterOfInterest(&base), "Voile", 10);
    son = Add(new CYVCenterOfInterest(&base), "Regates", 11);
    document = Add(new CYVDocument(&base), "Le Vendee Globe", 12);
    unrelated = Add(new CYVCenterOfInterest(&base), "Cuisine", 13);
    category->SonAttach(son, false);
    son->SonAttach(document, false);
  }

  // Names the item and enters it in the base's list of all items and in the one for its type. The
  // type is chosen at compile time, so the push into the other list is not compiled for this T.
  template <class T>
  T* Add(T* item, const char* name, std::int32_t ident) {
    item->m_strName = name;
    item->m_nIdent = ident;
    base.m_arItems.push_back(item);
    if constexpr (std::is_same_v<T, CYVDocument>) {
      base.m_arDocuments.push_back(item);
    } else {
      base.m_arCategories.push_back(item);
    }
    return item;
  }

  CYVWorkSpace base;
  CYVCenterOfInterest* category = nullptr;
  CYVCenterOfInterest* son = nullptr;
  CYVDocument* document = nullptr;
  CYVCenterOfInterest* unrelated = nullptr;
};

TEST_F(PushFixture, PushedItemsNameTheirNearestEarlierParentInTheList) {
  CPeerPushWire out(YVMSG_PUSH_CI, YVMODE_REQUEST);
  out.record()->m_nSenderUID = 1;
  out.record()->m_strSenderName = "alice";
  // An entry without an item takes no place in the count.
  const std::vector<CYVItem*> items{category, son, nullptr, document, unrelated};
  out.setItems(&items);
  // The document gets 11, its direct parent, and not 10, though both stand before it in the list.
  // The first category and the unrelated one have no parent there and get 0. The lists run in
  // parallel, one place for each item that is not null.
  EXPECT_EQ(out.record()->m_lstParents, (std::vector<std::uint32_t>{0, 10, 11, 0}));
  EXPECT_EQ(out.record()->m_lstIdents, (std::vector<std::uint32_t>{10, 11, 12, 13}));
  EXPECT_EQ(out.record()->m_lstTypes, (std::vector<std::int32_t>{YVITEM_CATEGORY, YVITEM_CATEGORY, YVITEM_DOCUMENT,
                                                                  YVITEM_CATEGORY}));

  const std::string body = bodyOf(out);
  // The count written is 4 for a vector of five entries, the null one being left out. The leading
  // zero field is one this test never sets.
  EXPECT_EQ(body.substr(0, 33), std::string("00000000\0" "00000001\0" "alice\0" "00000004\0", 33));
  // The first item starts right after those 33 bytes: parent 0, type in four digits only,
  // identifier 10, then the name, so 9 + 5 + 9 + 6 = 29.
  EXPECT_EQ(body.substr(33, 29), std::string("00000000\0" "0002\0" "00000010\0" "Voile\0", 29));
  const auto in = received(YVMSG_PUSH_CI, body);
  ASSERT_NE(recordOf<CPeerPushWire>(in), nullptr);
  EXPECT_EQ(*recordOf<CPeerPushWire>(in), *out.record());
  // Index 2 is the document, since the null entry before it took no place. Its name keeps its
  // blanks, unlike a chat's text.
  EXPECT_EQ(recordOf<CPeerPushWire>(in)->m_lstNames[2], "Le Vendee Globe");
}

TEST_F(PushFixture, APushWithoutListIsEmptyAndOneWithAnEmptyNameIsDropped) {
  CPeerPushWire none(YVMSG_PUSH_CI, YVMODE_REQUEST);
  none.setItems(nullptr);
  EXPECT_EQ(bodyOf(none), "");

  son->m_strName.clear();
  CPeerPushWire out(YVMSG_PUSH_CI, YVMODE_REQUEST);
  // Set so that the son's name is the only empty one in the push.
  out.record()->m_strSenderName = "alice";
  const std::vector<CYVItem*> items{category, son};
  out.setItems(&items);
  const std::string body = bodyOf(out);
  // The writer does not refuse the empty name; it is the receiving side that drops the push, and
  // the whole of it, the valid category included.
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(received(YVMSG_PUSH_CI, body), nullptr);
}

TEST(PeerRecords, KindsWithoutARecordPassTheChecksAndReadAsNothing) {
  CPeerFrame frame;
  String text;
  ASSERT_TRUE(CPeerSearchCore::buildFrame(30, 3, "x", 1, text));
  // This call fills the frame that readRecord then takes, so it has to come first. A null record
  // after kAccepted is thus a normal outcome that a caller must expect, not the sign of a refused
  // message.
  EXPECT_EQ(CPeerSearchCore::checkReceived(7, text, frame), PeerCheck::kAccepted);
  EXPECT_EQ(CPeerSearchCore::readRecord(frame), nullptr);
}

}  // namespace

/// @brief The request header: its binary layout in a packet and the keys of its text form.
#include <gtest/gtest.h>

#include "net/base/Packet.h"
#include "peerseek/CYVHeader.h"
#include "peerseek/ServerKinds.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/TextTree.h"
#include "tests/peerseek/Answers.h"

namespace {

TEST(CYVHeader, TheKindTravelsAsAOneByteFieldAfterTheNumberAndReadsBack) {
  CYVHeader sent(YVSRV_UPDATE_MY_INFOS, xnf::base::Version(xnf::base::String("2.0.0.0")), nettest::makeUser("YV-lab/3"));
  xnf::base::Packet packet;
  packet.writeObject(sent);
  // Pins the sequence of field writes itself: a field added or moved in both the writing and the
  // reading would still pass the round trip below, but not this.
  EXPECT_EQ(packet.getSignature(), "WWWWSDWWDS");
  CYVHeader read;
  packet.readObject(read);
  EXPECT_EQ(read.getFct(), YVSRV_UPDATE_MY_INFOS);
  EXPECT_EQ(read.getMsg(), sent.getMsg());
  EXPECT_EQ(read.getId(), sent.getId());
  EXPECT_EQ(read.getVersion().toString(), "2.0.0.0");
  // Each new header to send takes the next number.
  CYVHeader next(YVSRV_ASLEEP, read.getVersion(), read.getId());
  // The difference is exactly one although `read` was constructed in between, so a
  // default-constructed header that is filled from a packet uses up no number: if `sent` had 5,
  // `next` has 6.
  EXPECT_EQ(next.getMsg(), sent.getMsg() + 1);
}

TEST(CYVHeader, TheTextFormHasTheKeysVersionIdMsgFctInThatOrder) {
  CYVHeader header(YVSRV_OK, xnf::base::Version(xnf::base::String("2.0.0.0")), nettest::makeUser("YVServer"));
  nettest::TextNode root;
  nettest::TreeWriter writer(root);
  header.writeText(writer);
  // Stops the test here on a wrong count, since the lines below index four children without a
  // check. They compare the keys by position, not the values.
  ASSERT_EQ(root.children.size(), 4u);
  EXPECT_EQ(root.children[0].first, "version");
  EXPECT_EQ(root.children[1].first, "id");
  EXPECT_EQ(root.children[2].first, "msg");
  EXPECT_EQ(root.children[3].first, "fct");
}

}  // namespace

/// @brief Tests of node identifiers, the domain's records, the duplicate cache and the paths of the component tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/base/Exception.h"
#include "net/base/Packet.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/Component.h"
#include "net/services/DomainComponent.h"
#include "net/services/DomainLogin.h"
#include "net/services/DuplicateCache.h"
#include "net/services/GroupData.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/NodeID.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/TextTree.h"

namespace {

using namespace xnf::framework;
using nettest::binary;
using nettest::hex;
using nettest::makeUser;
using nettest::Node;
using nettest::ProcessScope;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

// ---------------------------------------------------------------- NodeID

TEST(NodeID, DefaultIsTheTerminatorCrLf) {
  EXPECT_EQ(NodeID(), NodeID::terminator);
  EXPECT_EQ(hex(NodeID::terminator.getText()), "0D 0A");
  EXPECT_NE(NodeID("Domain"), NodeID("domain"));
  EXPECT_EQ(hex(binary(NodeID("ab"))), "02 00 00 00 61 62");
}

TEST(NodeID, OrdersBytesAsSignedWithAPrefixFirst) {
  struct Case {
    NodeID less;
    NodeID more;
  };
  const Case cases[] = {
      {NodeID("Graph"), NodeID("GraphAH")},
      {NodeID(String("\x80", 1)), NodeID("A")},
      {NodeID(String("\xFF", 1)), NodeID(String("\x01", 1))},
      {NodeID("Domain"), NodeID("Reconnection")},
      {NodeID(""), NodeID::terminator},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.less < c.more) << c.less.getText().toCString();
    EXPECT_FALSE(c.more < c.less) << c.less.getText().toCString();
  }
  EXPECT_FALSE(NodeID("same") < NodeID("same"));
}

// ---------------------------------------------------------------- records

TEST(DomainRecords, LoginAndGroupDataKeepTheirFieldsInBothForms) {
  DomainLogin login;
  login.setDomain("d");
  login.setPassword("pw");
  login.setVersion(xnf::base::Version("2.0.0.0"));
  login.setUser(makeUser("YV-c/7", Peer(String("10.0.0.9:5467:tcp"))));
  // Domain, version, user, password.
  EXPECT_EQ(hex(binary(login)),
            "01 00 00 00 64 02 00 00 00 00 00 00 00 06 00 00 00 59 56 2D 63 2F 37 09 00 00 0A 5B 15 01 00 02 00 00 00 70 "
            "77");
  DomainLogin back;
  String bytes = binary(login);
  bytes.readObject(back);
  EXPECT_EQ(back.getDomain(), login.getDomain());
  EXPECT_EQ(back.getPassword(), login.getPassword());
  EXPECT_EQ(back.getVersion(), login.getVersion());
  EXPECT_EQ(back.getUser(), login.getUser());
  DomainLogin fromText;
  EXPECT_EQ(nettest::textRoundTrip(login, fromText),
            "domain=d my-version{version=2.0.0.0} user-id{login=YV-c/7 peer{peer=10.0.0.9:5467:tcp}} password=pw");
  EXPECT_EQ(fromText.getUser(), login.getUser());

  GroupData group;
  group.name = "n";
  group.creator = "c";
  group.date = "2002";
  group.state = 0xFFFFFFFF;
  GroupData groupBack;
  String groupBytes = binary(group);
  groupBytes.readObject(groupBack);
  EXPECT_EQ(groupBack.state, 0xFFFFFFFFu);
  EXPECT_EQ(groupBack.date, String("2002"));
  GroupData groupText;
  EXPECT_EQ(nettest::textRoundTrip(group, groupText), "name=n creator=c date=2002 state=4294967295");
  EXPECT_EQ(GroupData::empty.state, 0u);
}

// ---------------------------------------------------------------- duplicate cache

TEST(DuplicateCache, HandlesEachMessageOnceWhateverOrderStampsComeIn) {
  DuplicateCache cache;
  const User alice = makeUser("alice");
  const User bob = makeUser("bob");
  EXPECT_TRUE(cache.isNew(alice, 10));   // new sender
  EXPECT_FALSE(cache.isNew(alice, 10));  // the newest again
  EXPECT_TRUE(cache.isNew(alice, 12));   // newer
  EXPECT_TRUE(cache.isNew(alice, 11));   // older, not among the recorded messages
  EXPECT_FALSE(cache.isNew(alice, 11));  // now it is
  EXPECT_FALSE(cache.isNew(alice, 10));  // older and recorded
  EXPECT_TRUE(cache.isNew(bob, 10));     // the same stamp from someone else
  // Compared as unsigned 64-bit numbers: the top bit set is the newest.
  EXPECT_TRUE(cache.isNew(alice, 0x8000000000000000ull));
  EXPECT_FALSE(cache.isNew(alice, 0x8000000000000000ull));
}

TEST(DuplicateCache, ForgetsOldMessagesAfterAThousandOthers) {
  DuplicateCache cache;
  const User alice = makeUser("alice");
  const User bob = makeUser("bob");
  ASSERT_TRUE(cache.isNew(alice, 5));
  ASSERT_TRUE(cache.isNew(alice, 100));
  ASSERT_TRUE(cache.isNew(alice, 50));  // recorded as an older message
  for (std::uint64_t i = 1; i <= 999; ++i) ASSERT_TRUE(cache.isNew(bob, i));
  EXPECT_FALSE(cache.isNew(alice, 50));  // 999 later messages: still recorded
  ASSERT_TRUE(cache.isNew(bob, 1000));
  EXPECT_TRUE(cache.isNew(alice, 50));  // pushed out of the ring: handled again
  EXPECT_FALSE(cache.isNew(alice, 100));  // the newest per sender is kept apart
}

TEST(DuplicateCache, ForgetsSendersAfterTwoHundredOthers) {
  DuplicateCache cache(1000, 200);
  ASSERT_TRUE(cache.isNew(makeUser("first"), 7));
  for (int i = 0; i < 199; ++i) ASSERT_TRUE(cache.isNew(makeUser(("u" + std::to_string(i)).c_str()), 1));
  EXPECT_FALSE(cache.isNew(makeUser("first"), 7));
  // Its stamp is still among the recorded messages after its sender entry
  // went: the message stays a duplicate.
  ASSERT_TRUE(cache.isNew(makeUser("u200"), 1));
  EXPECT_FALSE(cache.isNew(makeUser("first"), 7));
}

// ---------------------------------------------------------------- the tree

/// A component that records what reaches it and how it is used.
class Recording : public DomainComponent {
 public:
  explicit Recording(const char* id) : DomainComponent(id) {}
  void open() override { opened = true; }
  void onMissingChild(const NodeID& id) override {
    missing.push_back(id.getText().toCString());
    DomainComponent::onMissingChild(id);
  }
  void sendTo(MessageWriter* message, const User& user) override {
    calls.push_back("sendTo " + std::string(user.getLogin().toCString()));
    delete message;
  }
  void route(MessageWriter* message, const UserList& users) override {
    if (forwardRoutes) {
      DomainComponent::route(message, users);
      return;
    }
    calls.push_back("route " + std::to_string(users.size()));
    delete message;
  }

  bool opened = false;
  bool forwardRoutes = false;
  std::vector<std::string> missing;
  std::vector<std::string> calls;
};

/// Dispatches by popping, releasing, then failing.
class Failing : public Component {
 public:
  Failing() : Component("Failing") {}
  void dispatch() override {
    if (MessageReader* message = popMessage()) releaseMessage(message);
    throw xnf::base::EPacket();
  }
};

TEST(ComponentTree, LookupsThatFindNothingThrow) {
  Component root("Root");
  Component child("Child");
  EXPECT_THROW(root.getParent(), ENoParentFound);
  EXPECT_THROW(root.getChild("Child"), ENoComponentFound);
  EXPECT_FALSE(root.hasChild("Child"));
  EXPECT_THROW(root.getRouter(), ENoRouter);
  EXPECT_THROW(root.getServer(), ENoServer);
  EXPECT_THROW(Recording("R").getDomainInfo(), EDomainComponent);

  // Without a Router the child is entered and given its parent, then the
  // addition fails before the child is opened.
  Recording orphan("Orphan");
  EXPECT_THROW(root.addChild(&orphan), ENoRouter);
  EXPECT_TRUE(root.hasChild("Orphan"));
  EXPECT_EQ(&orphan.getParent(), &root);
  EXPECT_FALSE(orphan.opened);
  EXPECT_THROW(orphan.findAncestor("Nobody"), ENoParentFound);
  EXPECT_EQ(&orphan.findAncestor("Root"), &root);
}

class ComponentPaths : public ::testing::Test {
 protected:
  ComponentPaths() : node("local", xnf::base::Protocol::tcp) {
    node.domain.addDomainComponent(&parent);
    parent.addChild(&leaf);
    parent.addChild(&failing);
  }
  ~ComponentPaths() override {
    parent.removeChild(&failing);
    parent.removeChild(&leaf);
    node.domain.removeDomainComponent(&parent);
  }

  /// A message positioned where the parent reads its child's name.
  MessageReader* message(std::initializer_list<const char*> path, bool withPayload = true) {
    auto* packet = new Packet;
    for (const char* id : path) packet->writeObject(NodeID(id));
    if (withPayload) packet->writeString("payload");
    auto* reader = new MessageReader(packet, makeUser("sender"), makeUser("neighbour"));
    packet->release();
    return reader;
  }

  ProcessScope process;
  Node node;
  Recording parent{"Parent"};
  nettest::Probe leaf{"Leaf"};
  Failing failing;
};

TEST_F(ComponentPaths, AMessageEndsAtTheComponentItsPathNames) {
  parent.receive(message({"Leaf", "\r\n"}));
  ASSERT_EQ(leaf.arrivals().size(), 1u);
  EXPECT_EQ(leaf.arrivals()[0].text, "payload");
  EXPECT_EQ(leaf.arrivals()[0].sender.getLogin(), String("sender"));

  // A component that handles no message releases it unprocessed.
  parent.receive(message({"\r\n"}));
  EXPECT_EQ(parent.getMessageCount(), 0);
  EXPECT_TRUE(parent.missing.empty());
}

TEST_F(ComponentPaths, APathNamingAnUnknownChildIsDroppedWhereTheLookupFails) {
  parent.receive(message({"Nobody", "\r\n"}));
  parent.receive(message({"Leaf", "Grandchild", "\r\n"}));
  EXPECT_EQ(parent.missing, std::vector<std::string>{"Nobody"});
  EXPECT_TRUE(leaf.arrivals().empty());
  EXPECT_EQ(parent.getMessageCount(), 0);
  EXPECT_EQ(leaf.getMessageCount(), 0);

  // The path runs out before a terminator: the child cannot read its part
  // and the parent drops the message.
  parent.receive(message({"Leaf"}, false));
  EXPECT_EQ(parent.missing, (std::vector<std::string>{"Nobody", "Leaf"}));
}

TEST_F(ComponentPaths, AFailingDispatchDoesNotReleaseItsMessageAgain) {
  // The failing component has released the message itself: queuing and
  // releasing it once more would free it twice.
  parent.receive(message({"Failing", "\r\n"}));
  EXPECT_TRUE(parent.missing.empty());
  EXPECT_EQ(failing.getMessageCount(), 0);
}

TEST_F(ComponentPaths, RouteGoesThroughSendToForOneUserAndUpwardsOtherwise) {
  Recording inner("Inner");
  inner.forwardRoutes = true;
  parent.addChild(&inner);
  const auto writer = [this] { return new MessageWriter(&node.router(), &parent); };
  inner.route(writer(), UserList{makeUser("a")});
  inner.route(writer(), UserList{});
  inner.route(writer(), UserList{makeUser("a"), makeUser("b")});
  EXPECT_EQ(inner.calls, std::vector<std::string>{"sendTo a"});
  EXPECT_EQ(parent.calls, (std::vector<std::string>{"route 0", "route 2"}));
  parent.removeChild(&inner);
}

TEST_F(ComponentPaths, AChildOfTheSameNameReplacesTheEarlierOne) {
  nettest::Probe second("Leaf");
  parent.addChild(&second);
  EXPECT_EQ(&parent.getChild("Leaf"), &second);
  EXPECT_EQ(parent.getChildCount(), 2);
  parent.receive(message({"Leaf", "\r\n"}));
  EXPECT_EQ(second.arrivals().size(), 1u);
  EXPECT_TRUE(leaf.arrivals().empty());
  parent.removeChild(&second);
}

}  // namespace

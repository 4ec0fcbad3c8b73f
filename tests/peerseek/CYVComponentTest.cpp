/// @brief The peer component in one process: its record, presence of the own login, texts on pipes of their own, an empty queue.
#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/services/Domain.h"
#include "net/services/MessageReader.h"
#include "net/services/NodeID.h"
#include "peerseek/CComponentRecord.h"
#include "peerseek/CYVComponent.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/EventTestSupport.h"
#include "tests/net/TextTree.h"
#include "tests/peerseek/ComponentSupport.h"

namespace {

using nettest::eventually;
using nettest::makeUser;
using nettest::ProcessScope;
using nettest::Recorder;
using xnf::base::Pipe;
using xnf::base::String;

/// Takes the pipes whose first String is "Other".
class OtherAnalyzer : public xnf::framework::DomainComponent {
 public:
  OtherAnalyzer() : DomainComponent("Other") {}
  bool analyze(Pipe* pipe) override {
    String type;
    pipe->readString(type);
    if (type != "Other") return false;
    ++taken;
    xnf::base::recycle(pipe);
    return true;
  }
  std::atomic<int> taken{0};
};

/// A Domain on loopback logged in as YV-lab/1, with the component and the
/// other analyzer.
class ComponentNode {
 public:
  ComponentNode(CYVComponentListener* listener, bool acceptRawPipes) : component(listener, acceptRawPipes) {
    xnf::framework::DomainInfo& info = domain.getDomainInfo();
    info.getLogin().getUser().setLogin("YV-lab/1");
    info.setLocalAddress(nettest::loopbackPeer(0));
    domain.open();
    domain.addDomainComponent(&component);
    domain.addDomainComponent(&other);
  }
  ~ComponentNode() {
    domain.removeDomainComponent(&other);
    domain.removeDomainComponent(&component);
    domain.close();
  }

  /// A pipe of its own to the node, its first message the String and,
  /// unless the record is null, the record; true once the node has closed
  /// it.
  bool deliver(const char* type, const CComponentRecord* record) {
    Recorder recorder;
    auto* pipe = new Pipe(domain.getDomainInfo().getLocalAddress(), &recorder, 30, 5);
    pipe->writeString(type);
    if (record != nullptr) {
      pipe->writeObject(*record);
    } else {
      pipe->writeDword(7);
    }
    pipe->send();
    const bool closed = recorder.waitFor(Recorder::kClosed);
    delete pipe;
    return closed;
  }

  xnf::framework::Domain domain;
  CYVComponent component;
  OtherAnalyzer other;
};

TEST(CComponentRecord, TravelsAsItsSenderThenItsTextAndHasTheKeysUserAndStr) {
  const CComponentRecord sent(makeUser("YV-lab/3", xnf::base::Peer("10.0.0.3:5467:tcp")), "bonjour");
  String bytes;
  bytes.writeObject(sent);
  String expected;
  expected.writeObject(sent.getSender());
  expected.writeString("bonjour");
  EXPECT_EQ(bytes.toCString(), expected.toCString());
  EXPECT_EQ(bytes.length(), expected.length());
  CComponentRecord read;
  bytes.readObject(read);
  EXPECT_EQ(read.getSender(), sent.getSender());
  EXPECT_EQ(read.getText().toCString(), "bonjour");

  nettest::TextNode root;
  nettest::TreeWriter writer(root);
  sent.writeText(writer);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].first, "user");
  EXPECT_EQ(root.children[1].first, "str");
  EXPECT_EQ(root.children[1].second->text, "bonjour");
}

TEST(CYVComponent, PeerNamesAndThePresenceOfTheOwnLogin) {
  EXPECT_EQ(CYVComponent::getPeerName("12", "lab").toCString(), "YV-lab/12");
  ProcessScope process;
  peertest::RecordingComponentListener listener;
  CYVComponent outside(&listener);
  EXPECT_FALSE(outside.isPresent(1, "lab"));  // in no tree: nobody is known
  ComponentNode node(&listener, false);
  EXPECT_TRUE(node.component.isPresent(1, "lab"));
  EXPECT_FALSE(node.component.isPresent(1, "other"));
  EXPECT_FALSE(node.component.isPresent(2, "lab"));
}

TEST(CYVComponent, ATextOnAPipeOfItsOwnIsConsumedAndQueuedOnlyWhenAccepted) {
  ProcessScope process;
  peertest::RecordingComponentListener listener;
  const CComponentRecord record(makeUser("YV-lab/12"), "hello");
  {
    ComponentNode node(&listener, true);
    EXPECT_TRUE(node.deliver("CYVComponent", &record));
    EXPECT_TRUE(listener.waitFor("received 12 [hello]"));
    // Another first String is left to the other analyzers.
    EXPECT_TRUE(node.deliver("Other", &record));
    EXPECT_EQ(node.other.taken.load(), 1);
    // A record that does not read: refused, nothing half read is queued.
    EXPECT_TRUE(node.deliver("CYVComponent", nullptr));
    EXPECT_EQ(node.component.getRecordCount(), 0);
  }
  EXPECT_EQ(listener.lines().size(), 1u);

  nettest::TraceTap trace;
  ComponentNode closed(&listener, false);
  EXPECT_TRUE(closed.deliver("CYVComponent", &record));
  EXPECT_TRUE(eventually([&] { return trace.count("CYVComponent\tanalyze\ttext on a pipe of its own dropped") == 1; }));
  EXPECT_EQ(closed.component.getRecordCount(), 0);
  EXPECT_EQ(listener.lines().size(), 1u);
}

TEST(CYVComponent, TakingFromAnEmptyQueueGivesNoSenderAndNoText) {
  peertest::RecordingComponentListener listener;
  CYVComponent component(&listener);
  String text("left over");
  EXPECT_EQ(component.receive(text, "lab"), 0);
  EXPECT_EQ(text.length(), 0);
}

/// Counts the texts announced and takes none; refuses those that begin
/// with "bad".
class HoldingListener : public CYVComponentListener {
 public:
  void onUserArrived(CYVComponent*, const xnf::base::User&) override {}
  void onUserLeft(CYVComponent*, const xnf::base::User&) override {}
  void onReceived(CYVComponent*) override { ++announced; }
  void onUserCount(CYVComponent*, std::int32_t) override {}
  bool acceptsText(CYVComponent*, const xnf::base::User&, const String& text) override {
    return text.toCString().rfind("bad", 0) != 0;
  }
  int announced = 0;
};

/// The text as the Router delivers it to the component, from that sender.
void arrive(CYVComponent& component, const char* sender, const String& text) {
  auto* packet = new xnf::base::Packet;
  packet->writeObject(xnf::framework::NodeID::terminator);
  packet->writeString(text);
  component.receive(new xnf::framework::MessageReader(packet, makeUser(sender), makeUser("YVServer")));
  packet->release();
}

TEST(CYVComponent, ASendersFloodIsBoundedAndEverySenderIsTakenInTurn) {
  nettest::TraceTap trace;
  HoldingListener listener;
  CYVComponent component(&listener);
  constexpr std::size_t kFlood = CYVComponent::kMaxQueuedTexts + 10;
  for (std::size_t i = 0; i < kFlood; ++i) arrive(component, "YV-lab/66", String(("m" + std::to_string(i)).c_str()));
  arrive(component, "YV-lab/2", "bad: dropped before it is queued");
  arrive(component, "YV-lab/2", "b0");
  arrive(component, "YV-lab/2", "b1");
  const auto queued = static_cast<int>(CYVComponent::kMaxQueuedTexts) + 2;
  EXPECT_EQ(component.getRecordCount(), queued);
  EXPECT_EQ(listener.announced, queued);
  EXPECT_EQ(trace.count("CYVComponent\tqueue\tDropped 1 text, the last from YV-lab/66"), 1);

  // Each sender's oldest in turn: the flood does not hold the other back.
  std::vector<std::string> taken;
  for (int i = 0; i < 6; ++i) {
    String text;
    const std::int32_t uid = component.receive(text, "lab");
    taken.push_back(std::to_string(uid) + ":" + text.toCString());
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"66:m0", "2:b0", "66:m1", "2:b1", "66:m2", "66:m3"}));

  // Bytes count too: a text of almost all they may be passes alone, and
  // the next from its sender waits for room.
  const std::string large(CYVComponent::kMaxQueuedBytes - 8, 'x');
  arrive(component, "YV-lab/3", String(large.c_str()));
  arrive(component, "YV-lab/3", "one byte too many");
  EXPECT_EQ(component.getRecordCount(), queued - 6 + 1);
}

TEST(CYVComponent, OnlyTheOneSpellingOfAUsersLoginIsQueuedAndReadAsItsId) {
  nettest::TraceTap trace;
  HoldingListener listener;
  CYVComponent component(&listener);
  // Each would read as uid 2 to a lenient reader; none is user 2's login.
  for (const char* login :
       {"YV-lab/02", "YV-lab/+2", "YV-lab/2x", "YV-lab/2 ", "2", "YV-lab/4294967298", "YV-lab/2/x", "YV-/2", "YV-lab/0"}) {
    arrive(component, login, String((std::string("from ") + login).c_str()));
  }
  EXPECT_EQ(component.getRecordCount(), 0);
  EXPECT_GE(trace.count("that login is no user's"), 1);
  arrive(component, "YV-lab/2", "from two");
  arrive(component, "YV-other/7", "from another community");
  std::vector<std::string> taken;
  for (int i = 0; i < 2; ++i) {
    String text;
    const std::int32_t uid = component.receive(text, "lab");
    taken.push_back(std::to_string(uid) + ":" + text.toCString());
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"2:from two", "7:"}));
}

TEST(CYVComponent, WhatAllSendersQueueIsBoundedAndRoomIsMadeFromTheSendersHoldingMost) {
  nettest::TraceTap trace;
  HoldingListener listener;
  CYVComponent component(&listener);
  // Four senders fill the total, each to its own cap.
  const std::size_t heavy = CYVComponent::kMaxTotalTexts / CYVComponent::kMaxQueuedTexts;
  ASSERT_GE(heavy, 2u);
  for (std::size_t h = 0; h < heavy; ++h) {
    for (std::size_t i = 0; i < CYVComponent::kMaxQueuedTexts; ++i) {
      arrive(component, ("YV-lab/" + std::to_string(60 + h)).c_str(), "h");
    }
  }
  ASSERT_EQ(component.getRecordCount(), static_cast<int>(CYVComponent::kMaxTotalTexts));
  // Fresh names and an honest sender still get in, at the heavy ones' cost.
  constexpr int kFresh = 100;
  for (int i = 0; i < kFresh; ++i) arrive(component, ("YV-lab/" + std::to_string(1000 + i)).c_str(), "f");
  arrive(component, "YV-lab/2", "honest");
  EXPECT_EQ(component.getRecordCount(), static_cast<int>(CYVComponent::kMaxTotalTexts));
  EXPECT_GE(trace.count("the node's queues are full and that sender holds most"), 1);
  // A sender that would itself hold most is the one whose text goes.
  arrive(component, "YV-lab/60", "one more");
  EXPECT_EQ(component.getRecordCount(), static_cast<int>(CYVComponent::kMaxTotalTexts));
  int fresh = 0;
  bool honest = false;
  for (int i = component.getRecordCount(); i > 0; --i) {
    String text;
    const std::int32_t uid = component.receive(text, "lab");
    if (uid >= 1000) ++fresh;
    if (uid == 2 && text == String("honest")) honest = true;
    EXPECT_NE(text, String("one more"));
  }
  EXPECT_EQ(fresh, kFresh);
  EXPECT_TRUE(honest);
}

TEST(CYVComponent, TextsStillQueuedAreFreedWithTheComponent) {
  ProcessScope process;
  // No listener takes them: they are still queued when the node goes.
  ComponentNode node(nullptr, true);
  const CComponentRecord record(makeUser("YV-lab/12"), "hello");
  EXPECT_TRUE(node.deliver("CYVComponent", &record));
  EXPECT_TRUE(node.deliver("CYVComponent", &record));
  EXPECT_TRUE(eventually([&] { return node.component.getRecordCount() == 2; }));
}

}  // namespace

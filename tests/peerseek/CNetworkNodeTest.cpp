/// @brief The network node against the stand-in server: its identity, the order of its components, start, teardown, a text to another node.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/CYVWorkSpace.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/Version.h"
#include "net/services/DomainGroup.h"
#include "net/services/Router.h"
#include "peerseek/CNetworkNode.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/EventTestSupport.h"
#include "tests/peerseek/ComponentSupport.h"

namespace {

using nettest::TempFolder;
using nodetest::central;
using nodetest::Process;

constexpr const char* kServer = "127.0.0.1:5466:tcp";
constexpr std::uint16_t kPresencePort = 5467;

/// Whether this process can take the UDP port (it lets it go at once).
bool udpPortFree(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

std::string idOf(xnf::framework::DomainListener* listener) {
  auto* component = dynamic_cast<xnf::framework::DomainComponent*>(listener);
  return component == nullptr ? "?" : component->getID().getText().toCString();
}

/// A group that notes, each time it is locked, which members it still has
/// and whether the node still has its Router: a Domain locks every group
/// as it takes a component out of it.
class RemovalSpy : public xnf::framework::DomainGroup {
 public:
  struct Snapshot {
    std::vector<std::string> members;
    bool router;
  };
  RemovalSpy(xnf::framework::Domain* node, std::vector<Snapshot>* out) : m_node(node), m_out(out) {}
  void lock() override {
    Snapshot s;
    for (xnf::framework::DomainComponent* member : getMembers()) {
      s.members.push_back(member->getID().getText().toCString());
    }
    try {
      m_node->getRouter();
      s.router = true;
    } catch (const xnf::base::Exception&) {
      s.router = false;
    }
    m_out->push_back(s);
    DomainGroup::lock();
  }

 private:
  xnf::framework::Domain* const m_node;
  std::vector<Snapshot>* const m_out;
};

/// The order in which the members left, from the snapshots.
std::vector<std::string> removalOrder(const std::vector<RemovalSpy::Snapshot>& snapshots) {
  std::vector<std::string> order;
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    for (const std::string& member : snapshots[i].members) {
      const bool stays = i + 1 < snapshots.size() &&
                         std::find(snapshots[i + 1].members.begin(), snapshots[i + 1].members.end(), member) !=
                             snapshots[i + 1].members.end();
      if (!stays) order.push_back(member);
    }
  }
  return order;
}

TEST(CNetworkNode, AssemblesStartsDeliversAndComesApartInItsOrder) {
  PRIVATE_NETWORK();
  nettest::ProcessScope process;
  TempFolder folder;
  Process server(folder, "server", central(kServer));
  ASSERT_TRUE(server.waitFor("user YVServer")) << server.log();

  peertest::QuietClientListener clientListener;
  peertest::RecordingComponentListener listener;
  CYVWorkSpace base;
  xnf::base::User own;
  own.setLogin("YV-lab/1");
  auto trace = std::make_unique<nettest::TraceTap>("try to connect to the server");
  auto node = std::make_unique<CNetworkNode>(&clientListener, &listener, &base, kServer,
                                             xnf::base::Version(xnf::base::String("2.0.0.0")), own);

  // The identity it was given; the domain name and password as the Domain
  // made them.
  xnf::framework::DomainInfo& info = node->getDomainInfo();
  {
    xnf::base::SharedLockGuard guard(info.getMutex());
    EXPECT_EQ(info.getLogin().getUser().getLogin().toCString(), "YV-lab/1");
    EXPECT_EQ(info.getLogin().getVersion().toString().toCString(), "2.0.0.0");
    EXPECT_EQ(info.getPeerList().getCurrent().toString().toCString(), "127.0.0.1:5466:tcp");
    EXPECT_EQ(info.getLogin().getDomain().length(), 0);
    EXPECT_EQ(info.getLogin().getPassword().length(), 0);
  }

  // Attached in the order a working peer needs them.
  std::vector<std::string> attached;
  for (xnf::framework::DomainListener* l : node->getRegistry().getListeners()) attached.push_back(idOf(l));
  EXPECT_EQ(attached, (std::vector<std::string>{"ServerConnection", "PipeFactory", "PipeShuntFactory", "GraphAH",
                                                "CYVComponent", "CYVClient"}));

  // Nothing connects before start.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(trace->count("try to connect to the server"), 0);
  EXPECT_EQ(node->getRouter().getUserCount(), 0);
  EXPECT_TRUE(udpPortFree(kPresencePort));

  // Start: the server first; the presence service opens its port after.
  node->start();
  ASSERT_TRUE(trace->waitHeld());
  EXPECT_TRUE(udpPortFree(kPresencePort));
  trace.reset();
  EXPECT_TRUE(listener.waitFor("arrived YVServer"));
  EXPECT_TRUE(nettest::eventually([] { return !udpPortFree(kPresencePort); }));

  // A text to another node by its user id, and one back.
  peertest::PeerHost other(folder, "b", kServer, 2);
  ASSERT_TRUE(listener.waitFor("arrived YV-lab/2"));
  node->getComponent()->sendText("hello", 2, "lab");
  EXPECT_TRUE(other.waitFor("received 1 [hello]")) << other.log();
  other.command("send 1 lab back");
  EXPECT_TRUE(listener.waitFor("received 2 [back]"));

  // Taken apart: every component out, last attached first, then the Domain
  // closed.
  std::vector<RemovalSpy::Snapshot> snapshots;
  auto* spy = new RemovalSpy(node.get(), &snapshots);
  node->getRegistry().addGroup(spy);
  for (xnf::framework::DomainListener* l : node->getRegistry().getListeners()) {
    spy->addMember(dynamic_cast<xnf::framework::DomainComponent*>(l));
  }
  node.reset();
  EXPECT_EQ(removalOrder(snapshots), (std::vector<std::string>{"CYVClient", "CYVComponent", "GraphAH",
                                                               "PipeShuntFactory", "PipeFactory", "ServerConnection"}));
  ASSERT_EQ(snapshots.size(), 6u);
  for (const auto& s : snapshots) EXPECT_TRUE(s.router);
}

}  // namespace

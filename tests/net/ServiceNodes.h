/// @brief Nodes of the server connection and presence tests: a Domain with both services on loopback, and a test clock for their timers.
#pragma once

#include <memory>
#include <string>

#include "central/CentralNode.h"
#include "net/base/LockGuard.h"
#include "net/base/MultiTimer.h"
#include "net/base/Packet.h"
#include "net/base/Protocol.h"
#include "net/base/String.h"
#include "net/base/Version.h"
#include "net/services/Domain.h"
#include "net/services/GraphAH.h"
#include "net/services/NodeID.h"
#include "net/services/ServerConnection.h"
#include "tests/net/DomainTestSupport.h"
#include "tests/net/EventTestSupport.h"

namespace nettest {

/// The services' timers on a clock that moves only when the test says so.
struct TestClock {
  ManualClock clock;
  xnf::base::MultiTimer timers{clock};

  void advance(std::uint64_t ms) {
    clock.advance(ms);
    timers.wake();
  }
};

/// A node as the plug-in assembles one, on loopback: its Domain, the server
/// connection and the presence service (not started unless the test says
/// so), and a Probe that records users coming and going.
class ServiceNode {
 public:
  /// A claimed address (not null) is the one the user carries instead of
  /// the listening one.
  ServiceNode(const char* login, TestClock& clock, const xnf::base::Peer& server = xnf::base::Peer(),
              const xnf::base::Protocol& protocol = xnf::base::Protocol::tcp,
              const xnf::base::Peer& claimed = xnf::base::Peer())
      : connection(&clock.timers), graph(xnf::service::nullGraphAHErrorHandler(), &clock.timers) {
    xnf::framework::DomainInfo& info = domain.getDomainInfo();
    {
      xnf::base::LockGuard guard(info.getMutex());
      info.getLogin().getUser().setLogin(login);
      info.getLogin().setVersion(xnf::base::Version(xnf::base::String("2.0.0.0")));
      info.setLocalAddress(loopbackPeer(0, protocol));
      if (!claimed.isNull()) info.getLogin().getUser().setPeer(claimed);
      if (!server.isNull()) info.getPeerList().setFromText(server.toString());
    }
    domain.open();
    domain.addDomainComponent(&connection);
    domain.addDomainComponent(&graph);
    domain.addDomainComponent(&probe);
    domain.addDomainComponent(&linker);
  }
  ~ServiceNode() { shutDown(); }
  ServiceNode(const ServiceNode&) = delete;
  ServiceNode& operator=(const ServiceNode&) = delete;

  void shutDown() {
    if (m_down) return;
    m_down = true;
    domain.removeDomainComponent(&linker);
    domain.removeDomainComponent(&probe);
    domain.removeDomainComponent(&graph);
    domain.removeDomainComponent(&connection);
    domain.close();
  }

  xnf::base::User user() { return domain.getDomainInfo().getUser(); }
  xnf::framework::Router& router() { return domain.getRouter(); }
  xnf::base::Peer address() { return domain.getDomainInfo().getLocalAddress(); }
  bool hasPipeTo(ServiceNode& other) { return router().hasPipeTo(other.user()); }
  /// A pipe from this node to the other's listening address, whatever
  /// address the other's user claims.
  void link(ServiceNode& other) { linker.connect(other.address(), other.user()); }

  xnf::framework::Domain domain;
  xnf::framework::ServerConnection connection;
  xnf::service::GraphAH graph;
  Probe probe;
  Linker linker;

 private:
  bool m_down = false;
};

/// The bytes of a node's join on its login pipe: the greeting, then the
/// hello claiming the login, for a bare socket to write.
inline std::string joinBytes(const std::string& login) {
  xnf::base::Packet greeting;
  greeting.writeWord(0x0304);
  greeting.writeObject(xnf::framework::NodeID("ServerConnection"));
  xnf::base::Packet hello;
  hello.writeObject(xnf::framework::NodeID("Reconnection"));
  hello.writeObject(makeUser(login.c_str(), loopbackPeer(9)));
  return wireBytes(greeting) + wireBytes(hello);
}

/// The stand-in central server in this process, on a loopback port.
inline std::unique_ptr<yvcentral::CentralNode> makeCentral(const xnf::base::Protocol& protocol = xnf::base::Protocol::tcp,
                                                          std::uint16_t port = 0) {
  yvcentral::CentralOptions options;
  options.listen = loopbackPeer(port, protocol);
  return std::make_unique<yvcentral::CentralNode>(options);
}

}  // namespace nettest

/// @brief The stand-in central server's node: a Domain with its Router, the accepting side of the join, the presence service, the relay host and the request registry.
#include "central/CentralNode.h"

#include <sys/socket.h>

#include "net/base/LockGuard.h"
#include "net/base/Server.h"
#include "net/services/Router.h"

namespace yvcentral {

CentralNode::CentralNode(const CentralOptions& options)
    : m_relay(options.relayCapacity), m_users(options.community, options.registryFile) {
  m_users.load();
  xnf::framework::DomainInfo& info = m_domain.getDomainInfo();
  {
    xnf::base::LockGuard guard(info.getMutex());
    info.getLogin().getUser().setLogin(options.login);
    info.setLocalAddress(options.listen);
  }
  // Every node of the network dials this server: a burst of them must not
  // overflow a node's small queue of connections waiting to be accepted,
  // each refused one costing its node a retry.
  m_domain.setBacklog(SOMAXCONN);
  m_domain.open();
  // Before any node can join: every pipe the Router takes is asked about.
  m_domain.getRouter().setJoinCheck(&m_registry);
  if (options.advertised) {
    // Set after the opening, which writes the listening address into a
    // user whose address is left to it.
    xnf::base::LockGuard guard(info.getMutex());
    info.getLogin().getUser().setPeer(options.advertise);
  }
  m_domain.addDomainComponent(&m_connection);
  // Every node joins here, so here is where a node's word for itself is
  // known: the presence service gives the tickets of the direct pipes.
  m_presence.setTicketDesk();
  m_domain.addDomainComponent(&m_presence);
  m_domain.addDomainComponent(&m_relay);
  m_domain.addDomainComponent(&m_registry);
}

CentralNode::~CentralNode() {
  m_domain.removeDomainComponent(&m_registry);
  m_domain.removeDomainComponent(&m_relay);
  m_domain.removeDomainComponent(&m_presence);
  m_domain.removeDomainComponent(&m_connection);
  m_domain.close();
}

}  // namespace yvcentral

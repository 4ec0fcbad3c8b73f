/// @brief CNetworkNode: the plug-in's node of the peer network, a Domain holding the six components of a working peer.
#include "peerseek/CNetworkNode.h"

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"

CNetworkNode::CNetworkNode(CYVClientListener* clientListener, CYVComponentListener* componentListener,
                           CYVWorkSpace* workspace, const xnf::base::String& servers,
                           const xnf::base::Version& version, const xnf::base::User& user)
    : m_component(componentListener),
      m_client(clientListener, workspace),
      m_pipeFactory(kBrokerKeepAliveSeconds, kBrokerConnectSeconds),
      m_shuntFactory(xnf::service::PipeShuntFactory::kDefaultCapacity),
      m_graph(xnf::service::nullGraphAHErrorHandler()) {
  xnf::framework::DomainInfo& info = getDomainInfo();
  {
    // The domain name and the password stay as the Domain made them.
    xnf::base::LockGuard guard(info.getMutex());
    info.getPeerList().setFromText(servers);
    info.getLogin().setVersion(version);
    info.getLogin().setUser(user);
  }
  try {
    open();
    addDomainComponent(&m_serverConnection);
    addDomainComponent(&m_pipeFactory);
    addDomainComponent(&m_shuntFactory);
    addDomainComponent(&m_graph);
    addDomainComponent(&m_component);
    addDomainComponent(&m_client);
    m_serverConnection.addServerStateListener(&m_client);
  } catch (const xnf::base::Exception&) {
    // The members are destroyed on the way out: none may stay in the tree.
    detachAll();
    throw;
  }
}

CNetworkNode::~CNetworkNode() { detachAll(); }

void CNetworkNode::detachAll() {
  m_serverConnection.removeServerStateListener(&m_client);
  // Each is closed and leaves the groups; one never attached is skipped.
  removeDomainComponent(&m_client);
  removeDomainComponent(&m_component);
  removeDomainComponent(&m_graph);
  removeDomainComponent(&m_shuntFactory);
  removeDomainComponent(&m_pipeFactory);
  removeDomainComponent(&m_serverConnection);
  close();
}

void CNetworkNode::start() {
  m_serverConnection.connect();
  m_graph.start();
}

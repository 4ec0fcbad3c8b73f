/// @brief CNetworkNode: the plug-in's node of the peer network, a Domain holding the six components of a working peer.
#pragma once

#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"
#include "net/services/Domain.h"
#include "net/services/GraphAH.h"
#include "net/services/PipeFactory.h"
#include "net/services/PipeShuntFactory.h"
#include "net/services/ServerConnection.h"
#include "peerseek/CYVClient.h"
#include "peerseek/CYVComponent.h"

class CYVClientListener;
class CYVComponentListener;
class CYVWorkSpace;

/// One per process, made by the plug-in core on first use. Construction
/// fills the node's identity, opens the Domain (its Router and listening
/// acceptor) and attaches the components, in the order ServerConnection,
/// PipeFactory, PipeShuntFactory, GraphAH, CYVComponent, CYVClient; nothing
/// connects until start. Destruction detaches them in the order
/// CYVClient, CYVComponent, GraphAH, PipeShuntFactory, PipeFactory,
/// ServerConnection, closes the Domain, then destroys the members in the
/// reverse of their construction (each service first waits up to 5000 ms
/// for the calls posted to it).
class CNetworkNode : public xnf::framework::Domain {
 public:
  /// Pipes of the connection broker: keep-alive and connect time-outs, in
  /// seconds.
  static constexpr std::int32_t kBrokerKeepAliveSeconds = 30;
  static constexpr std::int32_t kBrokerConnectSeconds = 15;

  /// servers: the user record's server address text ("ip:port:proto",
  /// several joined by ","); user: the core's own user, whose login is the
  /// local peer name. The listeners and the workspace are not owned.
  CNetworkNode(CYVClientListener* clientListener, CYVComponentListener* componentListener, CYVWorkSpace* workspace,
               const xnf::base::String& servers, const xnf::base::Version& version, const xnf::base::User& user);
  ~CNetworkNode() override;

  /// Joins the server (the first attempt at once, then its retries), then
  /// starts the presence service.
  void start();

  CYVComponent* getComponent() { return &m_component; }
  CYVClient* getClient() { return &m_client; }

 private:
  /// Detaches the components attached so far, last first, and closes.
  void detachAll();

  // In the order of their construction.
  CYVComponent m_component;
  CYVClient m_client;
  xnf::service::PipeFactory m_pipeFactory;
  xnf::service::PipeShuntFactory m_shuntFactory;
  xnf::framework::ServerConnection m_serverConnection;
  xnf::service::GraphAH m_graph;
};

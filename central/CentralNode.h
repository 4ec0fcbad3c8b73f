/// @brief The stand-in central server's node: a Domain with its Router, the accepting side of the join, the presence service, the relay host and the request registry.
#pragma once

#include <cstdint>
#include <string>

#include "central/CentralRegistry.h"
#include "central/UserRegistry.h"
#include "net/base/Peer.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/Domain.h"
#include "net/services/GraphAH.h"
#include "net/services/PipeShuntFactory.h"
#include "net/services/ServerConnection.h"

namespace yvcentral {

/// What the command line decides.
struct CentralOptions {
  /// Where the acceptor listens (an explicit address: nodes dial it).
  xnf::base::Peer listen;
  /// The address the server's user carries, when given; otherwise the
  /// listening address. 0.0.0.0 makes a user that no node tries to reach
  /// directly.
  bool advertised = false;
  xnf::base::Peer advertise;
  xnf::base::String login = "YVServer";
  /// How many relayed connections the server holds at once: it is the
  /// relay of last resort of every node, so it takes more than a node's 10.
  std::int32_t relayCapacity = 100;
  /// The community of the users the registry makes.
  std::string community = "public";
  /// The registry's file; empty keeps the registry in memory.
  std::string registryFile;
};

/// Nodes join it through its ServerConnection (whose connect is never
/// called: it only accepts), its Router then passes their messages on as
/// any node's does, and its presence service, attached but never started
/// (no UDP, no timers), answers their pings so that they keep it among
/// the live users. Its relay host joins the pipes of two users that
/// cannot reach each other. Its request registry answers the plug-ins'
/// requests about their users.
class CentralNode {
 public:
  /// Reads the registry's file, opens the Domain and attaches the
  /// services; RegistryError for a damaged file, ESocket when the
  /// listening address cannot be had.
  explicit CentralNode(const CentralOptions& options);
  ~CentralNode();
  CentralNode(const CentralNode&) = delete;
  CentralNode& operator=(const CentralNode&) = delete;

  xnf::base::User user() { return m_domain.getDomainInfo().getUser(); }
  xnf::framework::Domain& domain() { return m_domain; }
  CentralRegistry& registry() { return m_registry; }

 private:
  xnf::framework::Domain m_domain;
  xnf::framework::ServerConnection m_connection;
  xnf::service::GraphAH m_presence{xnf::service::nullGraphAHErrorHandler()};
  xnf::service::PipeShuntFactory m_relay;
  UserRegistry m_users;
  CentralRegistry m_registry{m_users};
};

}  // namespace yvcentral

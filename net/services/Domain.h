/// @brief The root of a node's component tree: its identity, its acceptor and Router, and the end of every path.
#pragma once

#include <cstdint>

#include "net/services/Component.h"
#include "net/services/DomainInfo.h"
#include "net/services/DomainListenerRegistry.h"
#include "net/services/MessageReceiver.h"

namespace xnf::framework {

class DomainComponent;

/// The Domain turns a component's request for a message into a writer,
/// sends what its components send, deletes what they release, and checks
/// and dispatches the messages and incoming pipes that arrive for its
/// tree. The owner fills the DomainInfo, opens the Domain, then adds its
/// components; it removes them and closes the Domain before destroying it.
class Domain : public Component {
 public:
  /// The acceptor's listen backlog and the keep-alive of the pipes it
  /// accepts, in seconds. A node's own acceptor takes the few peers that
  /// dial it; a server that every node joins sets a larger one (setBacklog).
  static constexpr std::int32_t kBacklog = 15;
  static constexpr std::int32_t kAcceptedKeepAliveSeconds = 30;
  /// The pipes of openPipe: keep-alive and connect time-outs in seconds,
  /// and how long a caller that asks to wait waits for the pipe to open.
  static constexpr std::int32_t kPipeKeepAliveSeconds = 30;
  static constexpr std::int32_t kPipeConnectSeconds = 15;
  static constexpr std::uint32_t kOpenWaitMs = 15000;

  /// NodeID "Domain", an empty DomainInfo.
  Domain();
  /// Closes a Domain still open: its acceptor and Router must not outlive it.
  ~Domain() override;

  /// Under the DomainInfo's exclusive lock: the acceptor on the listening
  /// address (the DomainInfo's, else the user's Peer, else 0.0.0.0:0:http),
  /// the address it got written back into the record, then the Router.
  /// ESocket when a port was asked for and not obtained.
  void open() override;
  /// Deletes the Router, then the acceptor; either may be missing.
  void close() override;
  /// The listen backlog of the acceptor made by the next open.
  void setBacklog(std::int32_t backlog) { m_backlog = backlog; }

  void addDomainComponent(DomainComponent* component);
  /// Nothing unless a child bears the component's identifier.
  void removeDomainComponent(DomainComponent* component);

  DomainInfo& getDomainInfo() { return m_info; }
  DomainListenerRegistry& getRegistry() { return m_registry; }

  void sendTo(MessageWriter* message, const xnf::base::User& user) override;
  void broadcast(MessageWriter* message) override;
  /// To the users in order; an empty list stays a broadcast.
  void route(MessageWriter* message, const xnf::base::UserList& users) override;
  MessageWriter* newMessage(Component* requester, ActivityListener* owner) override;
  /// Recycles the pipe.
  void releasePipe(xnf::base::Pipe* pipe) override;
  /// Deletes the reader.
  void releaseMessage(MessageReader* message) override;
  /// A new pipe whose first message carries the local login and the
  /// requester's identifier; with wait, EComponent (the pipe recycled) when
  /// it is not open within kOpenWaitMs.
  xnf::base::Pipe* openPipe(Component* requester, const xnf::base::Peer& peer, bool wait) override;
  xnf::base::Pipe* openPipe(Component* requester, const xnf::base::User& user, bool wait) override;

  /// An incoming pipe: its login must name this domain and a child, and
  /// must not claim to be this node or its server.
  bool analyze(xnf::base::Pipe* pipe) override;

  using Component::newMessage;

 private:
  /// The Domain as the Router's receiver of the messages meant for this node.
  class Receiver final : public MessageReceiver {
   public:
    explicit Receiver(Domain& domain) : m_domain(domain) {}
    bool receive(MessageReader* message) override { return m_domain.receiveMessage(message); }

   private:
    Domain& m_domain;
  };

  /// False when the message is for another domain; a message naming no
  /// child is taken and dropped.
  bool receiveMessage(MessageReader* message);
  /// The domain name of the login, read under the shared lock.
  xnf::base::String localDomain();

  Receiver m_receiver{*this};
  std::int32_t m_backlog = kBacklog;
  DomainInfo m_info;
  DomainListenerRegistry m_registry{&m_info};
};

}  // namespace xnf::framework

/// @brief The root of a node's component tree: its identity, its acceptor and Router, and the end of every path.
#include "net/services/Domain.h"

#include <memory>

#include "net/base/Exception.h"
#include "net/base/Host.h"
#include "net/base/IpAddress.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Port.h"
#include "net/base/Protocol.h"
#include "net/base/Recycle.h"
#include "net/base/Server.h"
#include "net/base/SharedLockGuard.h"
#include "net/services/DomainComponent.h"
#include "net/services/DomainGroup.h"
#include "net/services/IncomingClaim.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/Router.h"

namespace xnf::framework {

using xnf::base::Exception;
using xnf::base::LockGuard;
using xnf::base::Peer;
using xnf::base::Pipe;
using xnf::base::SharedLockGuard;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

namespace {

// Ties the component tree to the network. Opening makes an acceptor and a Router from the shared
// login record, and closing deletes both. Outgoing messages and pipes start with the domain name
// or login, then the requester's identifier; the receiving side reads them back in that order,
// refuses a foreign domain and hands the rest to the child with that identifier. Components get
// the record and the registry when added, before they can be reached as children.
constexpr const char* kTraceClass = "Domain";

/// The acceptor's actual address replaces a requested one that left the
/// address, or the port, to the system.
bool leftToTheSystem(const Peer& peer) { return peer.getIp().isAny() || peer.getPort().isNull(); }

}  // namespace

Domain::Domain() : Component("Domain") {}

// The Router holds pointers to m_info and m_receiver, so it has to go while those members still
// exist, that is, in the destructor's body. After an explicit close this second one finds nothing
// to delete.
Domain::~Domain() { Domain::close(); }

// Takes the record's shared lock itself, so open, which holds that lock exclusively, reads the
// login directly instead of calling this.
String Domain::localDomain() {
  SharedLockGuard guard(m_info.getMutex());
  return m_info.getLogin().getDomain();
}

// ---------------------------------------------------------------- opening and closing

void Domain::open() {
  LockGuard guard(m_info.getMutex());
  User& user = m_info.getLogin().getUser();
  Peer requested;
  bool asked = true;
  if (!m_info.getLocalAddress().isNull()) {
    requested = m_info.getLocalAddress();
  } else if (!user.getPeer().isNull()) {
    requested = user.getPeer();
  } else {
    requested = Peer(xnf::base::Host(xnf::base::anyIp, xnf::base::Port()), xnf::base::Protocol::http);
    asked = false;
  }
  auto* const server = new xnf::base::Server(requested, m_backlog, kAcceptedKeepAliveSeconds, true);
  // Registered before the port check below, so that close can still find and delete the acceptor
  // when the check throws.
  setServer(server);
  // With port 4000 requested and 4001 obtained, the check below throws; with port 0 requested,
  // 4001 is accepted and may be written into the record.
  const Peer actual = server->getLocalAddress();
  // A requested port of 0 asks the system for any free port: there is
  // nothing to compare the port it gave with.
  if (asked && !requested.getPort().isNull() && actual.getPort() != requested.getPort()) throw xnf::base::ESocket();
  // A user's Peer that names both address and port is kept, even when the acceptor listens on the
  // DomainInfo's different address.
  if (leftToTheSystem(user.getPeer())) user.setPeer(actual);
  if (!m_info.getLocalAddress().isNull() && leftToTheSystem(m_info.getLocalAddress())) m_info.setLocalAddress(actual);
  xnf::base::Log::trace(kTraceClass, "open", String("Local server: ") + actual.toString());
  auto* const router = new Router(&m_info);
  setRouter(router);
  router->addReceiver(&m_receiver);
}

void Domain::close() {
  // Router and acceptor have a try block each, so that a missing Router does not keep the acceptor
  // from being deleted.
  try {
    Router& router = getRouter();
    router.removeReceiver(&m_receiver);
    clearRouter();
    delete &router;
  } catch (const Exception&) {
  }
  try {
    xnf::base::Server& server = getServer();
    server.removeAnalyzer(this);
    clearServer();
    delete &server;
  } catch (const Exception&) {
  }
}

void Domain::addDomainComponent(DomainComponent* component) {
  // Record and registry come first, because a group notice can arrive as soon as the component is
  // a listener, and its handler may ask for them.
  component->setDomainInfo(&m_info);
  component->setRegistry(&m_registry);
  // Listening starts before the walk over the existing groups, so that no group falls between the
  // two. A group met both ways does no harm, as addMember ignores a component already in the list.
  m_registry.addListener(component);
  {
    SharedLockGuard guard(m_registry.getGroupsMutex());
    for (DomainGroup* group : m_registry.getGroups()) {
      // This is the lock of the group as a whole; addMember takes the separate lock of the member
      // list.
      LockGuard groupGuard(*group);
      group->addMember(component);
    }
  }
  addChild(component);
}

void Domain::removeDomainComponent(DomainComponent* component) {
  if (!hasChild(component->getID())) return;
  // Taken out of the tree first, so that getChild no longer finds it for new messages and pipes,
  // then out of the listeners, so that later group notices do not make it a member again.
  removeChild(component);
  m_registry.removeListener(component);
  {
    SharedLockGuard guard(m_registry.getGroupsMutex());
    for (DomainGroup* group : m_registry.getGroups()) {
      LockGuard groupGuard(*group);
      group->removeMember(component);
    }
  }
  component->clearDomainInfo();
  component->clearRegistry();
}

// ---------------------------------------------------------------- sending

MessageWriter* Domain::newMessage(Component* requester, ActivityListener* owner) {
  // Held by a unique_ptr until both fields are written, so that a failing write frees the writer.
  // Afterwards the caller owns it, until broadcast, sendTo or route takes it over.
  std::unique_ptr<MessageWriter> message(getRouter().newWriter(owner));
  message->writeString(localDomain());
  message->writeObject(requester->getID());
  return message.release();
}

void Domain::broadcast(MessageWriter* message) {
  // Takes ownership at once: the writer is deleted after sending, also when send throws, and the
  // caller must not use it again.
  const std::unique_ptr<MessageWriter> sent(message);
  sent->send();
}

void Domain::sendTo(MessageWriter* message, const User& user) {
  const std::unique_ptr<MessageWriter> sent(message);
  sent->addTarget(user);
  sent->send();
}

void Domain::route(MessageWriter* message, const UserList& users) {
  const std::unique_ptr<MessageWriter> sent(message);
  for (const User& user : users) sent->addTarget(user);
  sent->send();
}

void Domain::releaseMessage(MessageReader* message) { delete message; }

void Domain::releasePipe(Pipe* pipe) { xnf::base::recycle(pipe); }

// ---------------------------------------------------------------- receiving

bool Domain::receiveMessage(MessageReader* message) {
  String domain;
  // Unreadable: not taken, as the Router counts a receiver that throws.
  message->readString(domain);
  if (domain != localDomain()) return false;
  MessageReader* copy = nullptr;
  try {
    NodeID id;
    message->readObject(id);
    // Looked up before the copy is made, so that an unknown identifier leaves copy null and the
    // delete below does nothing.
    Component& child = getChild(id);
    // The child gets a reader of its own, which goes back through releaseMessage; the one passed
    // in is not deleted here.
    copy = new MessageReader(*message);
    child.receive(copy);
  } catch (const Exception&) {
    // An unknown child, or a path its tree could not read: the copy never
    // left the Domain. The message counts as taken all the same.
    delete copy;
  }
  return true;
}

// The size caps come first, before any other use of the login, and the pipe gets its user only
// once the claim is accepted. A login that cannot be read throws to the caller, while an
// unreadable identifier or unknown child gives false.
bool Domain::analyze(Pipe* pipe) {
  DomainLogin login;
  pipe->readObject(login);
  if (!IncomingClaim::withinCaps(login, kTraceClass, "analyze")) return false;
  if (login.getDomain() != localDomain()) return false;
  if (!IncomingClaim::accept(m_info, *pipe, login.getUser(), kTraceClass, "analyze")) return false;
  pipe->setUser(login.getUser());
  try {
    NodeID id;
    pipe->readObject(id);
    getChild(id).receivePipe(pipe);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- pipes

Pipe* Domain::openPipe(Component* requester, const Peer& peer, bool wait) {
  auto* const pipe = new Pipe(peer, kPipeKeepAliveSeconds, kPipeConnectSeconds);
  // Without wait the pipe is used at once, whether or not the connection stands yet.
  if (wait && !pipe->waitOpen(kOpenWaitMs)) {
    xnf::base::recycle(pipe);
    throw EComponent();
  }
  try {
    {
      // Held just while the login is written, since getLogin gives a reference into the shared
      // record.
      SharedLockGuard guard(m_info.getMutex());
      pipe->writeObject(m_info.getLogin());
    }
    pipe->writeObject(requester->getID());
  } catch (const Exception&) {
    xnf::base::recycle(pipe);
    throw EComponent();
  }
  return pipe;
}

Pipe* Domain::openPipe(Component* requester, const User& user, bool wait) {
  return openPipe(requester, user.getPeer(), wait);
}

}  // namespace xnf::framework

/// @brief A node of the component tree: routes messages and incoming pipes down its path to the component they name.
#include "net/services/Component.h"

#include <vector>

#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Server.h"
#include "net/base/SharedLockGuard.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/Router.h"

namespace xnf::framework {

using xnf::base::Exception;
using xnf::base::LockGuard;
using xnf::base::Peer;
using xnf::base::Pipe;
using xnf::base::Server;
using xnf::base::SharedLockGuard;
using xnf::base::String;
using xnf::base::User;
using xnf::base::UserList;

Component::Component(const NodeID& id) : m_id(id) {}

// Once removeChild has cleared the parent, what is still queued is deleted or recycled right here
// instead of travelling up the tree.
Component::~Component() {
  // Only this class's own releases can run here; with a parent they reach
  // the Domain, which deletes and recycles.
  while (MessageReader* message = m_messages.pop()) Component::releaseMessage(message);
  while (Pipe* pipe = m_pipes.pop()) Component::releasePipe(pipe);
}

void Component::open() {}

void Component::close() {}

Component::Children& Component::getChildren() { return m_children; }

const Component::Children& Component::getChildren() const { return m_children; }

// The search starts at the parent, so a component never finds itself. It climbs one level per
// call, and the root ends it, where getParent throws.
Component& Component::findAncestor(const NodeID& id) {
  Component& parent = getParent();
  if (parent.getID() == id) return parent;
  return parent.findAncestor(id);
}

Component& Component::getParent() {
  if (m_parent == nullptr) throw ENoParentFound();
  return *m_parent;
}

const Component& Component::getParent() const {
  if (m_parent == nullptr) throw ENoParentFound();
  return *m_parent;
}

bool Component::hasChild(const NodeID& id) {
  SharedLockGuard guard(m_childrenLock);
  return m_children.count(id) != 0;
}

Component& Component::getChild(const NodeID& id) {
  // The lock covers the lookup only; the returned reference is used after it is released. Whoever
  // owns the child must therefore keep it alive for as long as callers work with it.
  SharedLockGuard guard(m_childrenLock);
  const auto child = m_children.find(id);
  if (child == m_children.end()) throw ENoComponentFound();
  return *child->second;
}

const Component& Component::getChild(const NodeID& id) const {
  SharedLockGuard guard(m_childrenLock);
  const auto child = m_children.find(id);
  if (child == m_children.end()) throw ENoComponentFound();
  return *child->second;
}

std::int32_t Component::getChildCount() {
  SharedLockGuard guard(m_childrenLock);
  return static_cast<std::int32_t>(m_children.size());
}

const NodeID& Component::getID() const { return m_id; }

// ---------------------------------------------------------------- sending

Component& Component::parentFor(MessageWriter* message) {
  // The send operations own the writer from the call on, so it has to be deleted before the
  // exception leaves; the caller will not do it.
  if (m_parent == nullptr) {
    delete message;
    throw ENoParentFound();
  }
  return *m_parent;
}

void Component::send(MessageWriter* message, const String& login) {
  UserList users;
  // Only the lookup is inside the try. Once route is called the writer belongs to that call, which
  // deletes it even when it throws, so a handler around route would delete it twice.
  try {
    getRouter().getUsersOfLogin(login, users);
  } catch (...) {
    delete message;
    throw;
  }
  route(message, users);
}

void Component::sendTo(MessageWriter* message, const User& user) { parentFor(message).sendTo(message, user); }

void Component::broadcast(MessageWriter* message) { parentFor(message).broadcast(message); }

void Component::sendToLogins(MessageWriter* message, const xnf::base::StringList& logins) {
  UserList users;
  try {
    Router& router = getRouter();
    // The users of all logins are gathered in one list and routed once. Two logins with two users
    // and one user give a single route call with three entries.
    for (const String& login : logins) router.getUsersOfLogin(login, users);
  } catch (...) {
    delete message;
    throw;
  }
  route(message, users);
}

void Component::route(MessageWriter* message, const UserList& users) {
  // A single user goes through this component's own virtual sendTo, so an override sees it. A list
  // of none, or of two or more, climbs unchanged to the parent's route.
  if (users.size() == 1) {
    sendTo(message, users.front());
    return;
  }
  parentFor(message).route(message, users);
}

MessageWriter* Component::newMessage(Component* requester, ActivityListener* owner) {
  // The call climbs to the root before anything is written here, so identifiers are appended on
  // the way back, outermost first. When B, a child of A, starts a message, A first gets the writer
  // from its own parent, then appends B, and B appends the terminator last.
  MessageWriter* const message = getParent().newMessage(this, owner);
  try {
    message->writeObject(requester->getID());
  } catch (...) {
    delete message;
    throw;
  }
  return message;
}

MessageWriter* Component::newMessage() {
  // Passes itself twice: as the requester, whose identifier the parent writes, and as the owner,
  // the listener that every level hands on unchanged.
  MessageWriter* const message = getParent().newMessage(this, this);
  try {
    message->writeObject(NodeID::terminator);
  } catch (...) {
    delete message;
    throw;
  }
  return message;
}

// ---------------------------------------------------------------- Router and Server

Router& Component::getRouter() {
  if (m_router == nullptr) throw ENoRouter();
  return *m_router;
}

const Router& Component::getRouter() const {
  if (m_router == nullptr) throw ENoRouter();
  return *m_router;
}

Server& Component::getServer() {
  if (m_server == nullptr) throw ENoServer();
  return *m_server;
}

void Component::setRouter(Router* router) {
  m_router = router;
  {
    // The children are set under this component's lock, and each takes its own below it, which
    // keeps the order from the root down. The lock is released before the Router is called to
    // register this component.
    SharedLockGuard guard(m_childrenLock);
    for (const auto& [id, child] : m_children) child->setRouter(router);
  }
  // A null Router is still stored in the whole subtree, but nothing is registered or unregistered;
  // removing the listeners is the work of clearRouter.
  if (router != nullptr) {
    router->addActivityListener(this);
    router->addUserListener(this);
  }
}

void Component::setServer(Server* server) {
  m_server = server;
  {
    SharedLockGuard guard(m_childrenLock);
    for (const auto& [id, child] : m_children) child->setServer(server);
  }
  if (server != nullptr) server->addAnalyzer(this);
}

void Component::clearRouter() {
  // Without a Router here the walk stops, and the subtree is not visited. Otherwise m_router is
  // reset last, since both removals go through it.
  if (m_router == nullptr) return;
  m_router->removeActivityListener(this);
  m_router->removeUserListener(this);
  {
    SharedLockGuard guard(m_childrenLock);
    for (const auto& [id, child] : m_children) child->clearRouter();
  }
  m_router = nullptr;
}

void Component::clearServer() {
  if (m_server == nullptr) return;
  m_server->removeAnalyzer(this);
  {
    SharedLockGuard guard(m_childrenLock);
    for (const auto& [id, child] : m_children) child->clearServer();
  }
  m_server = nullptr;
}

void Component::clearParent() { m_parent = nullptr; }

void Component::setParent(Component* parent) { m_parent = parent; }

void Component::addChild(Component* child) {
  {
    LockGuard guard(m_childrenLock);
    m_children[child->getID()] = child;
  }
  // The exclusive lock is already released, because setRouter and setServer call into the Router
  // and the Server. open comes last so that the child can already use its parent, Router and
  // Server.
  child->setParent(this);
  child->setRouter(&getRouter());
  child->setServer(&getServer());
  child->open();
}

void Component::removeChild(Component* child) {
  // The reverse of addChild: close runs while the child still has its Router, Server and parent.
  // The child stays in the map, and can be found by getChild, until the final erase.
  child->close();
  child->clearServer();
  child->clearRouter();
  child->clearParent();
  LockGuard guard(m_childrenLock);
  m_children.erase(child->getID());
}

// ---------------------------------------------------------------- receiving

void Component::dispatch() {
  // Takes the oldest entry, which need not be the message whose arrival led to this call. With an
  // empty queue nothing happens.
  if (MessageReader* message = popMessage()) releaseMessage(message);
}

void Component::receive(MessageReader* message) {
  // Each level consumes one identifier. For a path of B and the terminator, this component reads B
  // and passes the message on; B then reads the terminator and queues it.
  NodeID id;
  // A path that cannot be read leaves with its message: the caller drops it.
  message->readObject(id);
  if (id == NodeID::terminator) {
    m_messages.push(message);
    try {
      dispatch();
    } catch (const Exception&) {
      // The message is this component's from the push on, whatever its
      // dispatch did with it before failing: queuing and releasing it again
      // here could release it twice.
    }
    return;
  }
  // A child handles failures further down itself and returns normally, so the message is dropped
  // by the last component that could read its part of the path.
  try {
    getChild(id).receive(message);
  } catch (const Exception&) {
    // The child is missing, or could not read its part of the path: the
    // message never left this component.
    m_messages.push(message);
    // The identifier tells an override which child was named; the message itself has to be fetched
    // from the queue with popMessage.
    onMissingChild(id);
  }
}

void Component::releasePipe(Pipe* pipe) {
  if (m_parent != nullptr) {
    m_parent->releasePipe(pipe);
  } else {
    xnf::base::recycle(pipe);
  }
}

void Component::releaseMessage(MessageReader* message) {
  if (m_parent != nullptr) {
    m_parent->releaseMessage(message);
  } else {
    delete message;
  }
}

Pipe* Component::extendPipePath(Pipe* pipe, const NodeID& id) {
  try {
    pipe->writeObject(id);
  } catch (const Exception&) {
    // The listener is taken off before the pipe is recycled, so the component is no longer
    // registered on a pipe it never received.
    pipe->removeListener();
    xnf::base::recycle(pipe);
    throw EComponent();
  }
  return pipe;
}

Pipe* Component::openPipe(Component* requester, const Peer& peer, bool wait) {
  return extendPipePath(getParent().openPipe(this, peer, wait), requester->getID());
}

Pipe* Component::openPipe(Component* requester, const User& user, bool wait) {
  return extendPipePath(getParent().openPipe(this, user, wait), requester->getID());
}

Pipe* Component::newPipe(const Peer& peer, bool wait) {
  // Asks the parent directly, not its own openPipe, which would write this component's identifier
  // a second time, after the one the parent adds.
  return extendPipePath(getParent().openPipe(this, peer, wait), NodeID::terminator);
}

Pipe* Component::newPipe(const User& user, bool wait) {
  return extendPipePath(getParent().openPipe(this, user, wait), NodeID::terminator);
}

void Component::dispatchPipe() {
  if (Pipe* pipe = popPipe()) releasePipe(pipe);
}

void Component::receivePipe(Pipe* pipe) {
  NodeID id;
  // A failure here leaves before the pipe is queued, so it still belongs to the caller. From the
  // push on, exceptions of the dispatch are held back, or the caller would release the pipe as
  // well.
  pipe->readObject(id);
  if (id == NodeID::terminator) {
    m_pipes.push(pipe);
    try {
      dispatchPipe();
    } catch (const Exception&) {
      // As for messages: the pipe is this component's from the push on.
    }
    return;
  }
  try {
    getChild(id).receivePipe(pipe);
  } catch (const Exception&) {
    m_pipes.push(pipe);
    onMissingPipeChild(id);
  }
}

void Component::onMissingChild(const NodeID&) {
  if (MessageReader* message = popMessage()) releaseMessage(message);
}

void Component::onMissingPipeChild(const NodeID&) {
  if (Pipe* pipe = popPipe()) releasePipe(pipe);
}

void Component::onNewUser(const User&) {}

void Component::onRemoveUser(const User&) {}

MessageReader* Component::popMessage() { return m_messages.pop(); }

Pipe* Component::popPipe() { return m_pipes.pop(); }

const User& Component::getSender(const MessageReader* message) { return message->getSender(); }

// ---------------------------------------------------------------- listener interfaces

void Component::onCantConnect(Pipe*) {}
void Component::onConnect(Pipe*) {}
void Component::onClose(Pipe*) {}
void Component::onReceived(Pipe*) {}
void Component::onActivity(Pipe*) {}

void Component::userActive(Router*, const User&) {}
void Component::targetMissing(Router*, const User&) {}

bool Component::analyze(Pipe*) { return false; }

// Drops the Router argument, so derived components need only override onNewUser and onRemoveUser.
void Component::newUser(Router*, const User& user) { onNewUser(user); }
void Component::removeUser(Router*, const User& user) { onRemoveUser(user); }

}  // namespace xnf::framework

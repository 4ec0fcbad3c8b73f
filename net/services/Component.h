/// @brief A node of the component tree: routes messages and incoming pipes down its path to the component they name.
#pragma once

#include <cstdint>
#include <map>

#include "net/base/Mutex.h"
#include "net/base/PipeAnalyzer.h"
#include "net/base/PipeListener.h"
#include "net/base/StringList.h"
#include "net/base/User.h"
#include "net/base/UserList.h"
#include "net/services/ActivityListener.h"
#include "net/services/NodeID.h"
#include "net/services/SyncQueue.h"
#include "net/services/UserListener.h"

namespace xnf::base {
class Peer;
class Pipe;
class Server;
}  // namespace xnf::base

namespace xnf::framework {

class MessageReader;
class MessageWriter;
class Router;

/// A node of the peer network is a tree of components with a Domain at its
/// root. A message a component sends carries the NodeIDs of its path from
/// the Domain's child down, then the terminator; since every node's tree
/// has the same shape, the path also names the component that receives it
/// on the other node. The same holds for the first message of a pipe.
///
/// The children are not owned: each is a member of whoever built the tree.
/// Locks of the tree are taken from the root downwards only.
///
/// Ownership: a message writer belongs to the send operation it is handed
/// to; a received message belongs to the component whose queue holds it
/// until released with releaseMessage, a pipe likewise with releasePipe.
/// receive and receivePipe either take the message or pipe, or throw
/// having left it with the caller.
class Component : public xnf::base::PipeListener,
                  public ActivityListener,
                  public xnf::base::PipeAnalyzer,
                  public UserListener {
 public:
  using Children = std::map<NodeID, Component*>;

  /// No parent, no children, no Router, no Server.
  explicit Component(const NodeID& id);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  /// Releases what is still queued, oldest first.
  virtual ~Component();

  /// Start and stop the component's work; empty here.
  virtual void open();
  virtual void close();

  virtual Children& getChildren();
  virtual const Children& getChildren() const;
  /// The nearest ancestor with the identifier; ENoParentFound when none.
  virtual Component& findAncestor(const NodeID& id);
  /// ENoParentFound at the root.
  virtual Component& getParent();
  virtual const Component& getParent() const;
  virtual bool hasChild(const NodeID& id);
  /// ENoComponentFound when absent.
  virtual Component& getChild(const NodeID& id);
  virtual const Component& getChild(const NodeID& id) const;
  virtual std::int32_t getChildCount();
  virtual const NodeID& getID() const;

  // Sending: each takes the writer and deletes it, also when it throws.
  /// To every user with the login (the local user first when it is its own).
  virtual void send(MessageWriter* message, const xnf::base::String& login);
  virtual void sendTo(MessageWriter* message, const xnf::base::User& user);
  virtual void broadcast(MessageWriter* message);
  /// To the users of every login, in list order, duplicates kept.
  virtual void sendToLogins(MessageWriter* message, const xnf::base::StringList& logins);
  /// One user: this component's sendTo; otherwise the parent's route (an
  /// empty list stays a broadcast).
  virtual void route(MessageWriter* message, const xnf::base::UserList& users);

  /// ENoRouter, ENoServer when there is none.
  virtual Router& getRouter();
  virtual const Router& getRouter() const;
  virtual xnf::base::Server& getServer();
  /// Also on the whole subtree, and registers the listeners.
  virtual void setRouter(Router* router);
  virtual void setServer(xnf::base::Server* server);
  virtual void clearRouter();
  virtual void clearServer();
  virtual void clearParent();
  virtual void setParent(Component* parent);
  /// Enters the child (replacing one of the same identifier), gives it
  /// this component's parent, Router and Server, and opens it. Without a
  /// Router or Server here that throws, the child entered but not opened.
  virtual void addChild(Component* child);
  /// Closes the child, takes Server, Router and parent from it, and erases it.
  virtual void removeChild(Component* child);

  /// The writer for a message of the requesting child: the parent's, with
  /// the child's identifier written into it.
  virtual MessageWriter* newMessage(Component* requester, ActivityListener* owner);
  /// Takes the oldest queued message; this one releases it unprocessed.
  virtual void dispatch();
  /// Reads the next identifier of the path: the terminator queues the
  /// message here and dispatches it, another name passes it to that child.
  /// A child that is missing or cannot read its part drops it here.
  virtual void receive(MessageReader* message);
  virtual void releasePipe(xnf::base::Pipe* pipe);
  virtual void releaseMessage(MessageReader* message);
  /// The parent's pipe, with the requester's identifier written into its
  /// first message; the caller owns the pipe.
  virtual xnf::base::Pipe* openPipe(Component* requester, const xnf::base::Peer& peer, bool wait);
  virtual xnf::base::Pipe* openPipe(Component* requester, const xnf::base::User& user, bool wait);
  /// Takes the oldest queued pipe; this one releases it.
  virtual void dispatchPipe();
  /// The path of a pipe's first message, as receive does for messages.
  virtual void receivePipe(xnf::base::Pipe* pipe);
  /// A message or pipe named a child that is not there: the oldest queued
  /// one is released.
  virtual void onMissingChild(const NodeID& id);
  virtual void onMissingPipeChild(const NodeID& id);
  /// A user became known to the Router, or stopped being known.
  virtual void onNewUser(const xnf::base::User& user);
  virtual void onRemoveUser(const xnf::base::User& user);

  /// A message from this component: the tree writes the path and the
  /// terminator, the caller its payload, then hands it to one send.
  MessageWriter* newMessage();
  /// A pipe for this component: the tree writes the login and the path
  /// and the terminator; the caller ends the first message (send).
  xnf::base::Pipe* newPipe(const xnf::base::Peer& peer, bool wait);
  xnf::base::Pipe* newPipe(const xnf::base::User& user, bool wait);
  /// The oldest entry of each queue; null when it is empty.
  MessageReader* popMessage();
  xnf::base::Pipe* popPipe();
  std::int32_t getMessageCount() { return m_messages.size(); }
  std::int32_t getPipeCount() { return m_pipes.size(); }
  /// Who started a received message.
  static const xnf::base::User& getSender(const MessageReader* message);

  // PipeListener: empty here, for the components that listen to pipes.
  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onReceived(xnf::base::Pipe* pipe) override;
  void onActivity(xnf::base::Pipe* pipe) override;

  // ActivityListener: empty here.
  void userActive(Router* router, const xnf::base::User& user) override;
  void targetMissing(Router* router, const xnf::base::User& user) override;

  // PipeAnalyzer: takes no pipe here.
  bool analyze(xnf::base::Pipe* pipe) override;

  // UserListener: onNewUser, onRemoveUser.
  void newUser(Router* router, const xnf::base::User& user) override;
  void removeUser(Router* router, const xnf::base::User& user) override;

 private:
  /// The parent, for a send operation: without one the writer is deleted
  /// before ENoParentFound leaves.
  Component& parentFor(MessageWriter* message);
  /// Writes the identifier into the pipe's first message; a pipe that
  /// cannot take it is recycled and EComponent leaves.
  static xnf::base::Pipe* extendPipePath(xnf::base::Pipe* pipe, const NodeID& id);

  Component* m_parent = nullptr;
  Children m_children;
  mutable xnf::base::Mutex m_childrenLock;
  const NodeID m_id;
  Router* m_router = nullptr;
  xnf::base::Server* m_server = nullptr;
  SyncQueue<MessageReader> m_messages;
  SyncQueue<xnf::base::Pipe> m_pipes;
};

}  // namespace xnf::framework

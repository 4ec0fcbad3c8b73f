/// @brief The service that keeps a node joined to the central server and hands out login pipes to it.
#include "net/services/ServerConnection.h"

#include <algorithm>

#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Server.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/SocketClient.h"
#include "net/services/DomainInfo.h"
#include "net/services/LoginPipe.h"
#include "net/services/NodeID.h"
#include "net/services/ServerStateListener.h"

namespace xnf::framework {

using xnf::base::Exception;
using xnf::base::LockGuard;
using xnf::base::Pipe;
using xnf::base::SharedLockGuard;
using xnf::base::String;

namespace {

// Builds login pipes from the domain's current server address and login data, and passes login
// results and server state on to registered listeners. A pipe made here gets the shared callbacks
// object, which leads its login events and its greeting back to this connection. On the node that
// accepts such a pipe, analyze reads the greeting in the order greet wrote it and attaches the
// pipe to that node's server. The two listener lists have a lock each, so login results and state
// changes do not wait for one another.
constexpr const char* kTraceClass = "ServerConnection";

}  // namespace

// Passes this twice because one object fills both roles of the callbacks, login-error handler and
// greeting hook.
ServerConnection::ServerConnection(xnf::base::MultiTimer* timers)
    : DomainComponent("ServerConnection"),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_callbacks(std::make_shared<LoginPipeCallbacks>(this, this)),
      m_reconnection(timers) {}

ServerConnection::~ServerConnection() {
  // First: a login pipe still connecting (the join's own, recycled on its
  // way out, is deleted later) must not greet through a connection in
  // pieces.
  m_callbacks->cut();
  // Stopped while every member still exists. After this body the members go in reverse order of
  // declaration, m_reconnection first.
  m_receiver.stop();
}

void ServerConnection::connect() { m_reconnection.startRetry(); }

LoginPipe* ServerConnection::getNewPipe(xnf::base::PipeObserver* observer) {
  return getNewPipe(observer, LoginPipe::kKeepAliveSeconds, LoginPipe::kConnectSeconds);
}

LoginPipe* ServerConnection::getNewPipe(xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds,
                                        std::int32_t connectSeconds) {
  DomainInfo& info = getDomainInfo();
  // Held until the new pipe is constructed: login below is a reference into the info, not a copy,
  // and address and login data must belong together.
  SharedLockGuard guard(info.getMutex());
  // Always the current address: the list is never advanced here.
  const xnf::base::Peer server = info.getPeerList().getCurrent();
  xnf::base::Log::trace(kTraceClass, "getNewPipe", server.toString());
  const DomainLogin& login = info.getLogin();
  return new LoginPipe(server, login.getUser(), login.getPassword(), login.getVersion(), m_callbacks, observer,
                       keepAliveSeconds, connectSeconds);
}

// ---------------------------------------------------------------- listeners

void ServerConnection::addLoginErrorListener(LoginErrorHandler* listener) {
  LockGuard guard(m_loginErrorLock);
  m_loginErrorListeners.push_back(listener);
}

void ServerConnection::removeLoginErrorListener(LoginErrorHandler* listener) {
  LockGuard guard(m_loginErrorLock);
  // Removes every entry equal to the pointer: a listener added twice is called twice per event,
  // yet one removal drops both entries. An unknown listener changes nothing.
  std::erase(m_loginErrorListeners, listener);
}

void ServerConnection::addServerStateListener(ServerStateListener* listener) {
  LockGuard guard(m_serverStateLock);
  m_serverStateListeners.push_back(listener);
}

void ServerConnection::removeServerStateListener(ServerStateListener* listener) {
  LockGuard guard(m_serverStateLock);
  std::erase(m_serverStateListeners, listener);
}

template <class Call>
void ServerConnection::eachLoginErrorListener(Call call) {
  // The lock stays held through all the calls, so a removal from another thread waits for the
  // round to finish.
  SharedLockGuard guard(m_loginErrorLock);
  for (LoginErrorHandler* listener : m_loginErrorListeners) {
    try {
      call(*listener);
    } catch (const Exception&) {
    }
  }
}

template <class Call>
void ServerConnection::eachServerStateListener(Call call) {
  SharedLockGuard guard(m_serverStateLock);
  for (ServerStateListener* listener : m_serverStateListeners) {
    try {
      call(*listener);
    } catch (const Exception&) {
    }
  }
}

void ServerConnection::fireServerLost() {
  eachServerStateListener([this](ServerStateListener& listener) { listener.serverLost(this); });
}

void ServerConnection::fireServerFound() {
  eachServerStateListener([this](ServerStateListener& listener) { listener.serverFound(this); });
}

void ServerConnection::fireJoinRefused(const String& why) {
  // Capturing why by reference is enough, since the calls are made before this method returns.
  eachServerStateListener([&](ServerStateListener& listener) { listener.joinRefused(this, why); });
}

void ServerConnection::badVersion(Pipe* pipe, const String& ours, const String& theirs) {
  eachLoginErrorListener([&](LoginErrorHandler& listener) { listener.badVersion(pipe, ours, theirs); });
}

void ServerConnection::badPassword(Pipe* pipe) {
  eachLoginErrorListener([pipe](LoginErrorHandler& listener) { listener.badPassword(pipe); });
}

void ServerConnection::badLogin(Pipe* pipe) {
  eachLoginErrorListener([pipe](LoginErrorHandler& listener) { listener.badLogin(pipe); });
}

// A successful login goes to the same list as the failures, so its listeners hear either outcome.
void ServerConnection::connected(Pipe* pipe) {
  eachLoginErrorListener([pipe](LoginErrorHandler& listener) { listener.connected(pipe); });
}

// Uses only the pipe: login data goes unread and both output strings stay as they came.
void ServerConnection::greet(Pipe* pipe, const xnf::base::User&, const String&, const xnf::base::Version&, String&,
                             String&) {
  xnf::base::Packet greeting;
  greeting.writeWord(m_code);
  greeting.writeObject(NodeID("ServerConnection"));
  // On the socket itself: it must precede every message already queued on
  // the pipe, which go out once the pipe opens.
  static_cast<xnf::base::SocketClient*>(pipe)->send(&greeting);
}

// ---------------------------------------------------------------- component

void ServerConnection::open() { addChild(&m_reconnection); }

void ServerConnection::close() { removeChild(&m_reconnection); }

// False means the greeting is not for this component: a first word of 0x0305 is turned down before
// any NodeID is read. An exception while reading passes to the caller, as only the attaching is
// guarded.
bool ServerConnection::analyze(Pipe* pipe) {
  std::uint16_t code = 0;
  pipe->readWord(code);
  if (code != m_code) return false;
  NodeID id;
  pipe->readObject(id);
  if (id != getID()) return false;
  try {
    getServer().attachPipe(pipe);
  } catch (const Exception&) {
    // The greeting matched, so the pipe is disposed of here and the answer is still true.
    xnf::base::recycle(pipe);
  }
  return true;
}

}  // namespace xnf::framework

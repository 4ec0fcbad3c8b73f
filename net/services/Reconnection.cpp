/// @brief The server connection's child: joins the node to the central server and joins it again when it is lost.
#include "net/services/Reconnection.h"

#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Socket.h"
#include "net/base/UserList.h"
#include "net/services/DomainInfo.h"
#include "net/services/GraphAH.h"
#include "net/services/IncomingClaim.h"
#include "net/services/LoginPipe.h"
#include "net/services/NodeID.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"

namespace xnf::framework {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::Log;
using xnf::base::Pipe;
using xnf::base::User;

namespace {

constexpr const char* kTraceClass = "Reconnection";
/// How often the refused joins still held are looked at.
constexpr std::uint32_t kRefusedCheckMs = 1000;

}  // namespace

Reconnection::Reconnection(xnf::base::MultiTimer* timers)
    : Component("Reconnection"),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_timer(this, &Reconnection::tick, timers),
      m_refusedTimer(this, &Reconnection::refusedTick, timers) {}

Reconnection::~Reconnection() {
  m_timer.stop();
  m_refusedTimer.stop();
  m_receiver.stop();
  if (LoginPipe* pipe = m_pending.exchange(nullptr)) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
}

void Reconnection::startRetry() {
  BoundEvent::post(m_receiver, &Reconnection::threadRetry);
  m_timer.start(kRetryPeriodMs);
}

void Reconnection::retryNow() { BoundEvent::post(m_receiver, &Reconnection::threadRetryNow); }

void Reconnection::threadRetryNow() {
  xnf::base::User server;
  if (m_connection == nullptr || connection().getDomainInfo().getServerUser(server)) return;
  abandonPending();
  m_timer.start(kRetryPeriodMs);
  threadRetry();
}

void Reconnection::open() { m_connection = dynamic_cast<ServerConnection*>(&getParent()); }

void Reconnection::close() { BoundEvent::post(m_receiver, &Reconnection::threadDropPipe); }

void Reconnection::onNewUser(const User& user) { BoundEvent::post(m_receiver, &Reconnection::threadOnNewUser, user); }

void Reconnection::onRemoveUser(const User& user) {
  BoundEvent::post(m_receiver, &Reconnection::threadOnRemoveUser, user);
}

User Reconnection::getServerUser() {
  User user;
  BoundEvent::send(m_receiver, &Reconnection::threadGetServerUser, &user);
  return user;
}

void Reconnection::threadGetServerUser(User* user) { *user = m_serverUser; }

ServerConnection& Reconnection::connection() {
  if (m_connection == nullptr) throw ENoParentFound();
  return *m_connection;
}

bool Reconnection::isPendingPipe(Pipe* pipe) {
  std::lock_guard<std::mutex> guard(m_pendingLock);
  return pipe != nullptr && pipe == m_pending.load();
}

void Reconnection::abandonPending() {
  if (LoginPipe* pipe = m_pending.exchange(nullptr)) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
}

// ---------------------------------------------------------------- pipe events

void Reconnection::onConnect(Pipe* pipe) {
  if (isPendingPipe(pipe)) BoundEvent::post(m_receiver, &Reconnection::threadOnConnect, pipe);
}

void Reconnection::onReceived(Pipe* pipe) {
  if (isPendingPipe(pipe)) BoundEvent::post(m_receiver, &Reconnection::threadOnReceived, pipe);
}

void Reconnection::onClose(Pipe* pipe) {
  if (isPendingPipe(pipe)) BoundEvent::post(m_receiver, &Reconnection::threadOnClose, pipe);
}

void Reconnection::onCantConnect(Pipe* pipe) {
  if (isPendingPipe(pipe)) BoundEvent::post(m_receiver, &Reconnection::threadOnCantConnect, pipe);
}

// ---------------------------------------------------------------- joining

void Reconnection::tick() { BoundEvent::tryPost(m_receiver, &Reconnection::threadTick); }

void Reconnection::threadTick() {
  // An attempt still pending after a whole period is given up.
  abandonPending();
  BoundEvent::post(m_receiver, &Reconnection::threadRetry);
}

void Reconnection::threadRetry() {
  if (m_pending.load() != nullptr) return;
  if (connection().getDomainInfo().isProofAwaited()) {
    Log::trace(kTraceClass, "threadRetry", "waiting for the wake-up's answer");
    return;
  }
  Log::trace(kTraceClass, "threadRetry", "try to connect to the server");
  std::lock_guard<std::mutex> guard(m_pendingLock);
  m_pending = connection().getNewPipe(this);
}

void Reconnection::threadOnConnect(Pipe* pipe) {
  if (!isPendingPipe(pipe)) return;
  DomainInfo& info = connection().getDomainInfo();
  pipe->writeObject(getID());
  pipe->writeObject(info.getUser());
  // To the server alone: no hello to a peer carries it.
  pipe->writeString(info.getJoinProof());
  pipe->send();
}

void Reconnection::threadOnReceived(Pipe* pipe) {
  if (!isPendingPipe(pipe)) return;
  // An answer without a user throws here: the attempt stays pending and
  // the next tick replaces it.
  pipe->receive();
  User server;
  try {
    pipe->readObject(server);
  } catch (const Exception&) {
    pipe->rewindMessage();
    std::uint16_t code = 0;
    pipe->readWord(code);
    if (code != kJoinRefused) throw;
    xnf::base::String why;
    pipe->readString(why);
    pipe->dropMessage();
    Log::trace(kTraceClass, "threadOnReceived", xnf::base::String("join refused: ") + why);
    // The timer runs on: the next tick tries again, with whatever a fresh
    // wake-up proves by then.
    abandonPending();
    connection().fireJoinRefused(why);
    return;
  }
  pipe->dropMessage();
  m_serverUser = server;
  pipe->setUser(server);
  pipe->removeListener();
  m_pending = nullptr;
  connection().getDomainInfo().setServerUser(server);
  // The Router may know the server already, through another node or
  // through a pipe the presence service opened to it meanwhile: then no new
  // user is reported, so the join says so itself, and the join's pipe takes
  // the place of the other (the server keeps the join's pipe likewise).
  const bool known = getRouter().isUserKnown(server);
  getRouter().swapPipe(pipe);
  if (known) threadOnNewUser(server);
  m_timer.stop();
  try {
    Component& presence = connection().getParent().getChild("GraphAH");
    if (auto* graph = dynamic_cast<xnf::service::GraphAH*>(&presence)) graph->pingAll();
  } catch (const EComponent&) {
    // A node without the presence service.
  }
}

void Reconnection::threadOnNewUser(User user) {
  if (user != m_serverUser) return;
  Log::trace(kTraceClass, "threadOnNewUser", "server found");
  connection().fireServerFound();
  m_timer.stop();
}

void Reconnection::threadOnRemoveUser(User user) {
  if (user != m_serverUser) return;
  Log::trace(kTraceClass, "threadOnRemoveUser", "server lost");
  connection().getDomainInfo().clearServerUser();
  connection().fireServerLost();
  // The next attempt comes with the next tick, one period from now.
  m_timer.start(kRetryPeriodMs);
}

void Reconnection::threadOnClose(Pipe* pipe) {
  Log::trace(kTraceClass, "threadOnClose", "connection close");
  if (!isPendingPipe(pipe)) return;
  Log::trace("ServerConnection", "threadOnClose", "connection close");
  abandonPending();
}

void Reconnection::threadOnCantConnect(Pipe* pipe) {
  Log::trace(kTraceClass, "threadOnCantConnect", "cant connect");
  if (!isPendingPipe(pipe)) return;
  Log::trace(kTraceClass, "threadOnCantConnect", "cant connect");
  abandonPending();
}

void Reconnection::threadDropPipe() {
  // The attempt reports to nobody any more: it is ended rather than left
  // connecting, and no further attempt starts once the component is out
  // of the tree.
  m_timer.stop();
  abandonPending();
}

// ---------------------------------------------------------------- accepting

bool Reconnection::analyze(Pipe* pipe) {
  NodeID id;
  pipe->readObject(id);
  if (id != getID()) return false;
  // A hello without a user is no join: the acceptor recycles the pipe.
  User peer;
  pipe->readObject(peer);
  JoinCheck::Claim claim;
  try {
    pipe->readString(claim.token);
  } catch (const Exception&) {
    // A node of the older form presents nothing.
    claim.token.clear();
  }
  pipe->dropMessage();
  if (claim.token.length() > kMaxProofBytes) claim.token.clear();
  JoinCheck* const check = getRouter().getJoinCheck();
  if (check != nullptr) {
    // Judged here, on the joining pipe's own thread, so that the Router's
    // thread never does; the check never waits.
    claim.given = true;
    claim.proof = check->prove(peer, claim.token, claim.why);
  }
  BoundEvent::post(m_receiver, &Reconnection::threadAcceptPipe, pipe, peer, claim);
  return true;
}

void Reconnection::refuse(Pipe* pipe, const xnf::base::String& why) {
  try {
    pipe->writeWord(kJoinRefused);
    pipe->writeString(why);
    pipe->send();
  } catch (const Exception&) {
    xnf::base::recycle(pipe);
    return;
  }
  m_refused.hold(pipe);
  if (!m_refusedTimer.isRunning()) m_refusedTimer.start(kRefusedCheckMs);
}

void Reconnection::refusedTick() { BoundEvent::tryPost(m_receiver, &Reconnection::threadExpireRefused); }

void Reconnection::threadExpireRefused() {
  if (m_refused.expire() == 0) m_refusedTimer.stop();
}

void Reconnection::threadAcceptPipe(Pipe* pipe, User peer, JoinCheck::Claim claim) {
  try {
    DomainInfo& info = connection().getDomainInfo();
    if (!IncomingClaim::accept(info, *pipe, peer, kTraceClass, "threadAcceptPipe")) {
      xnf::base::recycle(pipe);
      return;
    }
    pipe->setUser(peer);
    // A join the Router would refuse is told why, and the node does not
    // take itself for joined.
    xnf::base::String why;
    if (!getRouter().admits(pipe, claim, &why)) {
      refuse(pipe, why);
      return;
    }
    pipe->writeObject(info.getUser());
    pipe->send();
    // In place of a pipe the joining node's presence service may have
    // opened to this node meanwhile: both ends keep the join's pipe.
    getRouter().swapPipe(pipe, claim);
  } catch (const Exception&) {
    // A pipe that failed meanwhile, or a component out of the tree.
    xnf::base::recycle(pipe);
  }
}

}  // namespace xnf::framework

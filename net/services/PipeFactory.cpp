/// @brief The connection broker: opens a pipe to another user directly, by reverse connection or through a relay.
#include "net/services/PipeFactory.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <random>

#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/Log.h"
#include "net/base/Pipe.h"
#include "net/base/Recycle.h"
#include "net/base/Server.h"
#include "net/base/SharedLockGuard.h"
#include "net/services/DomainInfo.h"
#include "net/services/LoginPipe.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/PipeRequestListener.h"
#include "net/services/PipeShuntFactory.h"
#include "net/services/Router.h"
#include "net/services/ServerConnection.h"
#include "net/services/StatusWords.h"
#include "net/services/TestConnect.h"

namespace xnf::service {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::Log;
using xnf::base::Pipe;
using xnf::base::String;
using xnf::base::User;
using xnf::framework::MessageReader;
using xnf::framework::MessageWriter;

namespace {

constexpr const char* kTraceClass = "PipeFactory";

void trace(const char* method, const String& text) { Log::trace(kTraceClass, method, text); }

/// The command names of the traces, "" for a word that is no command.
const char* commandName(std::uint16_t word) {
  // This table is also the filter of threadOnReceived: a word without a name here is traced as an
  // error and not dispatched, so a new command needs a case here as well as one in that switch.
  switch (word) {
    case PipeFactory::CONNECT_ME: return "CONNECT_ME";
    case PipeFactory::BAD_REPLY_CONNECT_ME: return "BAD_REPLY_CONNECT_ME";
    case PipeFactory::CANT_CONNECT_REFEREE: return "CANT_CONNECT_REFEREE";
    case PipeFactory::CREATE_SHUNT: return "CREATE_SHUNT";
    case PipeFactory::GET_CONNECTIVITY: return "GET_CONNECTIVITY";
    case PipeFactory::SEND_CONNECTIVITY: return "SEND_CONNECTIVITY";
    case PipeFactory::UNABLE_CONNECT: return "UNABLE_CONNECT";
    case PipeFactory::CONNECT_SUCCESS: return "CONNECT_SUCCESS";
    case PipeFactory::CONNECTIVITY_UPDATE: return "CONNECTIVITY_UPDATE";
    default: return "";
  }
}

}  // namespace

// The receiver is bound to the callback thread, and the public entries and pipe callbacks pass
// their work to it as events. The request, user and probe tables are therefore used without a
// lock, by handlers that follow one another on that thread.
PipeFactory::PipeFactory(std::int32_t keepAlive, std::int32_t connectTimeout, xnf::base::MultiTimer* timers)
    : DomainComponent("PipeFactory"),
      m_keepAlive(keepAlive),
      m_connectTimeout(connectTimeout),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_waitTimer(this, &PipeFactory::tick, timers) {
  ConnectionId::seedConnectionCounter();
  // The relay candidates are shuffled with the C library's generator.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

PipeFactory::~PipeFactory() {
  // The timer goes first because its tick posts to the receiver. Both are stopped before the
  // tables are touched, since the loops below use them directly from the destroying thread.
  m_waitTimer.stop();
  m_receiver.stop();
  // No handler runs any more: the pipes still pending are let go here, so
  // that none keeps a destroyed broker as its observer. Their requesters
  // heard of it at the close; one destroyed without a close may be gone
  // already and is not called.
  for (auto& [id, request] : m_requests) {
    dispose(request.getPipe());
    request.freeCandidates();
  }
  m_requests.clear();
  for (TestConnect* probe : m_tests) delete probe;
  m_tests.clear();
}

// ---------------------------------------------------------------- entries from other threads

void PipeFactory::requestPipe(const User& user, PipeRequestListener* listener) {
  // The listener is only carried along here. It is checked and answered on the callback thread, so
  // the caller must keep it alive until it has heard onPipeReady or onPipeFailed.
  BoundEvent::post(m_receiver, &PipeFactory::threadRequestPipe, user, listener);
}

void PipeFactory::getReach(const User& user, std::int32_t& incoming, std::int32_t& outgoing) {
  // threadGetReach leaves both values alone for a user without a record, so they must hold
  // REACH_UNKNOWN beforehand. The call relies on send coming back after the handler has run,
  // because the handler writes through these pointers.
  incoming = outgoing = REACH_UNKNOWN;
  BoundEvent::send(m_receiver, &PipeFactory::threadGetReach, user, &incoming, &outgoing);
}

std::int32_t PipeFactory::getRequestCount() {
  std::int32_t count = 0;
  BoundEvent::send(m_receiver, &PipeFactory::threadGetRequestCount, &count);
  return count;
}

void PipeFactory::open() { m_waitTimer.start(kWaitTickMs); }

// The close is posted and not waited for: requests still pending are failed later, on the callback
// thread, by endAllRequests.
void PipeFactory::close() {
  m_waitTimer.stop();
  BoundEvent::post(m_receiver, &PipeFactory::threadClose);
}

void PipeFactory::dispatch() { BoundEvent::post(m_receiver, &PipeFactory::threadOnReceived); }

void PipeFactory::onNewUser(const User& user) { BoundEvent::post(m_receiver, &PipeFactory::threadOnNewUser, user); }

void PipeFactory::onRemoveUser(const User& user) {
  BoundEvent::post(m_receiver, &PipeFactory::threadOnRemoveUser, user);
}

// The listener is removed at once, on the calling thread, so that the pipe does not report to the
// broker again while the event waits. threadDeletePipe then looks the pipe up by address and does
// nothing when no request holds it.
void PipeFactory::deletePipe(Pipe* pipe) {
  pipe->removeListener();
  BoundEvent::post(m_receiver, &PipeFactory::threadDeletePipe, pipe);
}

// Takes over a pipe whose first message is meant for the broker. The two words read here are the
// ones the other side wrote first; the handler reads on from the same message, a ConnectionId or a
// User. False leaves the pipe to the caller, with both words already consumed.
bool PipeFactory::analyze(Pipe* pipe) {
  std::uint16_t service = 0;
  std::uint16_t code = 0;
  pipe->readWord(service);
  pipe->readWord(code);
  if (code == GOOD_REPLY_CONNECT_ME) {
    trace("analyze", "GOOD_REPLY_CONNECT_ME");
    BoundEvent::post(m_receiver, &PipeFactory::threadOnGoodReplyConnectMe, pipe);
    return true;
  }
  if (code == TestConnect::INCOMING_CONNECTIVITY) {
    trace("analyze", "INCOMING CONNECTIVITY");
    BoundEvent::post(m_receiver, &PipeFactory::threadOnIncomingConnectivity, pipe);
    return true;
  }
  return false;
}

void PipeFactory::onConnect(Pipe* pipe) { BoundEvent::send(m_receiver, &PipeFactory::threadOnPipeConnected, pipe); }

void PipeFactory::onCantConnect(Pipe* pipe) { deletePipe(pipe); }

void PipeFactory::onClose(Pipe* pipe) { deletePipe(pipe); }

// Handles the relay's answers on a pipe that has sent SHUNT_REQUEST. Just the leading word is read
// here; the ConnectionId behind it stays in the message for the handler, which reads it and drops
// the message.
void PipeFactory::onReceived(Pipe* pipe) {
  try {
    pipe->receive();
    std::uint16_t word = 0;
    pipe->readWord(word);
    switch (word) {
      case PipeShuntFactory::SHUNT_CREATED:
        // SHUNT_CREATED and SHUNT_FORBIDDEN end the relay's part, so the pipe is detached before
        // the event is queued. SHUNT_RESERVED keeps the listener, because one of these two
        // answers, or a close, is still to come on the same pipe.
        pipe->removeListener();
        BoundEvent::post(m_receiver, &PipeFactory::threadOnShuntCreated, pipe);
        trace("onReceived", "SHUNT_CREATED");
        break;
      case PipeShuntFactory::SHUNT_FORBIDDEN:
        pipe->removeListener();
        BoundEvent::post(m_receiver, &PipeFactory::threadOnShuntForbidden, pipe);
        trace("threadOnPipeReceived", "SHUNT_FORBIDDEN");
        break;
      case PipeShuntFactory::SHUNT_RESERVED:
        BoundEvent::send(m_receiver, &PipeFactory::threadOnShuntReserved, pipe);
        trace("onReceived", "SHUNT_RESERVED");
        break;
      default: {
        String text = "command not found: ";
        text += static_cast<std::uint32_t>(word);
        trace("onReceived", text);
        deletePipe(pipe);
      }
    }
  } catch (const Exception&) {
  }
}

void PipeFactory::onTestSuccess(TestConnect* probe, const User& user) {
  BoundEvent::post(m_receiver, &PipeFactory::threadOnTestSuccess, probe, user);
}

void PipeFactory::onTestFailure(TestConnect* probe, const User& user) {
  BoundEvent::post(m_receiver, &PipeFactory::threadOnTestFailure, probe, user);
}

// Runs for the timer and merely queues the work, so that m_ticks and the waiting table are changed
// by the handler and not by the timer's own call.
void PipeFactory::tick() { BoundEvent::tryPost(m_receiver, &PipeFactory::threadExpire); }

// ---------------------------------------------------------------- helpers

User PipeFactory::localUser() { return getDomainInfo().getUser(); }

// The writer is deleted here only when filling it fails. sendTo stands outside the try because a
// send operation deletes the writer itself, and a second delete must not follow.
void PipeFactory::sendWord(std::uint16_t word, const User& to) {
  MessageWriter* message = newMessage();
  try {
    message->writeWord(word);
  } catch (...) {
    delete message;
    throw;
  }
  sendTo(message, to);
}

// The layout is the word, the id and then, if given, the relay. CREATE_SHUNT and
// CANT_CONNECT_REFEREE must be sent with a relay, as their handlers read one after the id; the
// handlers of the other commands sent this way read the id alone.
void PipeFactory::sendCommand(std::uint16_t word, const ConnectionId& id, const User& to, const User* relay) {
  MessageWriter* message = newMessage();
  try {
    message->writeWord(word);
    message->writeObject(id);
    if (relay != nullptr) message->writeObject(*relay);
  } catch (...) {
    delete message;
    throw;
  }
  sendTo(message, to);
}

// The outcome comes back through onConnect, onCantConnect or onClose, and the handlers recognise
// the pipe by the request that holds it. The caller must therefore store the returned pipe in a
// request before its own handler ends.
Pipe* PipeFactory::openDirectPipe(const xnf::base::Peer& peer) {
  auto* pipe = new Pipe(peer, static_cast<xnf::base::PipeListener*>(this), m_keepAlive, m_connectTimeout);
  pipe->setStatus(STATUS_DIRECT);
  return pipe;
}

Pipe* PipeFactory::openRelayPipe(const User& relay) {
  Pipe* pipe = nullptr;
  // STATUS_SERVER in place of a login marks the server itself, the entry buildRelayCandidates adds
  // with an empty peer. Its address is not taken from the relay then: the sibling ServerConnection
  // makes the pipe, and without one the candidate fails with an exception.
  if (relay.getLogin() == STATUS_SERVER) {
    auto* connection = dynamic_cast<xnf::framework::ServerConnection*>(&getParent().getChild("ServerConnection"));
    if (connection == nullptr) throw xnf::framework::ENoComponentFound();
    pipe = connection->getNewPipe(static_cast<xnf::base::PipeListener*>(this), m_keepAlive, m_connectTimeout);
  } else {
    pipe = new Pipe(relay.getPeer(), static_cast<xnf::base::PipeListener*>(this), m_keepAlive, m_connectTimeout);
  }
  pipe->setStatus(STATUS_THROUGH + relay.getLogin());
  return pipe;
}

// Null is accepted, so callers can pass a request's pipe without asking whether it has one. The
// listener is removed before the recycling so that the pipe's end is not reported back as another
// onClose.
void PipeFactory::dispose(Pipe* pipe) {
  if (pipe == nullptr) return;
  pipe->removeListener();
  xnf::base::recycle(pipe);
}

// Compares addresses without touching the pipe, so it can be asked about a pipe that a request has
// already let go. The end iterator means that no request holds it.
PipeFactory::RequestMap::iterator PipeFactory::findByPipe(Pipe* pipe) {
  for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
    if (it->second.getPipe() == pipe) return it;
  }
  return m_requests.end();
}

// Removes the bookkeeping but neither disposes the pipe nor calls the listener: a caller that
// needs either copies the request or takes the pointer first. The waiting entry is erased before
// the request because its key is read from that request.
void PipeFactory::erase(RequestMap::iterator request) {
  request->second.freeCandidates();
  m_waitingSince.erase(request->first);
  m_requests.erase(request);
}

void PipeFactory::store(const ConnectionId& id, const ConnectionRequest& request) {
  // One id stands for one attempt, so a repeated request replaces the entry instead of adding a
  // second. The candidate list is held by pointer and must be freed before the assignment
  // overwrites that pointer.
  const auto found = m_requests.find(id);
  if (found != m_requests.end()) {
    found->second.freeCandidates();
    // The key keeps the id first stored; the users' addresses are no part
    // of it, so either is the same attempt.
    found->second = request;
    return;
  }
  m_requests.emplace(id, request);
}

// A request without a listener is one the other user started, as stored by threadOnConnectMe or
// threadOnCreateShunt. Nobody on this side waits for it, so its failure is silent.
void PipeFactory::fail(const ConnectionRequest& request) {
  if (request.getListener() != nullptr) request.getListener()->onPipeFailed(this);
}

void PipeFactory::endAllRequests() {
  RequestMap requests;
  // The table is emptied before any listener is called, so the loop walks a map that nothing else
  // can reach, and pipe events still queued find no request and do nothing.
  requests.swap(m_requests);
  m_waitingSince.clear();
  for (auto& [id, request] : requests) {
    dispose(request.getPipe());
    request.freeCandidates();
    fail(request);
  }
}

void PipeFactory::fillConnectivity(ConnectivityList& list) {
  list.clear();
  for (const UserData& user : m_users) {
    // Only users this side has reached itself, and whom the Router still knows, can be offered as
    // relays; a record alone may outlast the user's presence.
    if (user.getOutgoing() == REACH_YES && getRouter().isUserKnown(user)) list.push_back(user);
  }
}

// The relays are the users both ends can reach, shuffled so that attempts do not all start with
// the same one. Both lists are sorted first because set_intersection requires it; they are taken
// by value, so the caller's lists keep their order. With no common user the result is the server
// alone.
ConnectivityList PipeFactory::buildRelayCandidates(ConnectivityList own, ConnectivityList theirs) {
  std::sort(own.begin(), own.end());
  std::sort(theirs.begin(), theirs.end());
  ConnectivityList both;
  std::set_intersection(own.begin(), own.end(), theirs.begin(), theirs.end(), std::back_inserter(both));
  // The generator the constructor seeded with the time.
  for (std::size_t i = both.size(); i > 1; --i) {
    // With three common users, i runs 3, then 2: j is drawn from 0 to 2 and then from 0 to 1, and
    // the entry chosen is swapped to the end of the part still open.
    const std::size_t j = static_cast<std::size_t>(std::rand()) % i;
    std::swap(both[i - 1], both[j]);
  }
  User server;
  server.setPeer(xnf::base::Peer());
  server.setLogin(STATUS_SERVER);
  // threadCreateShunt takes candidates from the back, so the server at the front is the last
  // resort.
  both.insert(both.begin(), server);
  return both;
}

// ---------------------------------------------------------------- component messages

void PipeFactory::threadOnReceived() {
  // The message popped here is released at the bottom on each path: handlers may return early or
  // throw an Exception, but they must not release it. They read on from the same reader, just
  // behind the command word.
  MessageReader* message = popMessage();
  if (message == nullptr) return;
  try {
    std::uint16_t word = 0;
    message->readWord(word);
    const char* name = commandName(word);
    if (*name == '\0') {
      trace("threadOnReceived", "Error 1");
    } else {
      trace("threadOnReceived", String(name) + " from " + getSender(message).getLogin());
      switch (word) {
        case CONNECT_ME: threadOnConnectMe(message); break;
        case BAD_REPLY_CONNECT_ME: threadOnBadReplyConnectMe(message); break;
        case CANT_CONNECT_REFEREE: onCantConnectReferee(message); break;
        case CREATE_SHUNT: threadOnCreateShunt(message); break;
        case GET_CONNECTIVITY: threadOnSendConnectivity(message); break;
        case SEND_CONNECTIVITY: onSendConnectivity(message); break;
        case UNABLE_CONNECT: threadOnUnableReverseConnect(message); break;
        case CONNECT_SUCCESS: threadOnReverseConnectSuccess(message); break;
        case CONNECTIVITY_UPDATE: threadOnConnectivityUpdate(message); break;
        default: break;
      }
    }
  } catch (const Exception&) {
    trace("threadOnReceived", "Error 2");
  }
  releaseMessage(message);
}

// ---------------------------------------------------------------- the entry and the decision

void PipeFactory::threadRequestPipe(User user, PipeRequestListener* listener) {
  xnf::base::checkPointer(listener);
  // A user met neither by the Router nor by a probe would never be
  // decided: the requester hears at once that it failed.
  if (!m_users.contains(user) && !getRouter().isUserKnown(user)) {
    listener->onPipeFailed(this);
    return;
  }
  // The local user is the creator of an attempt started here and the wanted user its target. The
  // handlers check the sender of a message against these two roles before acting on it.
  const ConnectionId id(localUser(), user);
  store(id, ConnectionRequest(listener, nullptr, REQ_WAITING));
  // The stamp starts the wait limit. A user the Router knows but who has no record yet leaves
  // threadDecide without effect, and the request then waits for a probe's result or for this
  // limit.
  m_waitingSince[id] = m_ticks;
  // A user met while the probe queue was full is probed now that a pipe to
  // it is wanted.
  const auto data = m_users.find(user);
  if (data != m_users.end() && data->getOutgoing() == REACH_UNKNOWN && !isProbing(user)) probe(user);
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, user);
}

// Chooses the road from the two reaches. Outgoing yes opens a direct pipe; outgoing no with
// incoming yes asks the target to dial back; no in both directions goes through a relay. While a
// reach it needs is unknown it returns, and the handler that later learns that reach posts it
// again.
void PipeFactory::threadDecide(User user) {
  const auto data = m_users.find(user);
  if (data == m_users.end()) return;
  const std::int32_t out = data->getOutgoing();
  const std::int32_t in = data->getIncoming();
  if (out == REACH_UNKNOWN) return;
  if (out == REACH_NO && in == REACH_UNKNOWN) {
    // Asks the user how its own probe of this side ended. Its CONNECT_SUCCESS or UNABLE_CONNECT
    // settles the incoming reach and posts threadDecide again; until then the requests stay in
    // REQ_WAITING.
    sendWord(CONNECTIVITY_UPDATE, user);
    return;
  }
  for (auto it = m_requests.begin(); it != m_requests.end();) {
    // The iterator moves on before the body runs, because a failed send erases the current entry.
    const auto current = it++;
    const ConnectionId& id = current->first;
    ConnectionRequest& request = current->second;
    // The state test lets this handler run several times for one user: a request that has already
    // taken a road is passed over and gets no second pipe.
    if (!(id.getTarget() == user) || request.getState() != REQ_WAITING) continue;
    if (out == REACH_YES) {
      Pipe* pipe = openDirectPipe(user.getPeer());
      pipe->setUser(user);
      request.setPipe(pipe);
      request.setState(REQ_DIRECT);
      m_waitingSince.erase(id);
      continue;
    }
    // REQ_REVERSE serves here just to tell the two roads apart. The state stored below is
    // REQ_CONNECT_ME, the creator waiting to be dialled; REQ_REVERSE is stored on the other side,
    // by threadOnConnectMe, for the pipe that dials back.
    const std::int32_t next = in == REACH_YES ? REQ_REVERSE : REQ_GET_CONNECTIVITY;
    try {
      sendCommand(next == REQ_REVERSE ? CONNECT_ME : GET_CONNECTIVITY, id, user);
    } catch (const Exception&) {
      const ConnectionRequest failed = request;
      erase(current);
      fail(failed);
      continue;
    }
    request.setState(next == REQ_REVERSE ? REQ_CONNECT_ME : REQ_GET_CONNECTIVITY);
    // Still waiting for the target's answer: the wait limit goes on.
  }
}

void PipeFactory::threadExpire() {
  ++m_ticks;
  for (auto it = m_waitingSince.begin(); it != m_waitingSince.end();) {
    const auto current = it++;
    // The limit is counted in ticks, and an entry goes at the first tick beyond it. Were the
    // quotient 30, a request stamped at tick 5 would still be kept at tick 35 and expire at tick
    // 36.
    if (m_ticks - current->second <= kWaitLimitMs / kWaitTickMs) continue;
    const auto request = m_requests.find(current->first);
    if (request == m_requests.end()) {
      m_waitingSince.erase(current);
      continue;
    }
    const std::int32_t state = request->second.getState();
    if (state != REQ_WAITING && state != REQ_CONNECT_ME && state != REQ_GET_CONNECTIVITY) {
      m_waitingSince.erase(current);
      continue;
    }
    trace("threadExpire", "No answer " + current->first.toString());
    // The copy keeps the listener for fail. The erase that follows also removes the waiting entry
    // that current points to, so neither iterator may be used after it, and the trace that prints
    // the id has to come before.
    const ConnectionRequest expired = request->second;
    erase(request);
    fail(expired);
  }
}

// ---------------------------------------------------------------- the direct and reverse roads

void PipeFactory::threadOnConnectMe(MessageReader* message) {
  // The target's half of the reverse road: it dials the creator's address and holds the pipe
  // without a listener. On connection threadOnPipeConnected sends GOOD_REPLY_CONNECT_ME over it;
  // on failure threadDeletePipe answers with BAD_REPLY_CONNECT_ME.
  ConnectionId id;
  message->readObject(id);
  if (!(getSender(message) == id.getCreator())) return;
  try {
    Pipe* pipe = openDirectPipe(id.getCreator().getPeer());
    store(id, ConnectionRequest(nullptr, pipe, REQ_REVERSE));
  } catch (const Exception&) {
  }
}

void PipeFactory::threadOnBadReplyConnectMe(MessageReader* message) {
  ConnectionId id;
  message->readObject(id);
  if (!(getSender(message) == id.getTarget())) return;
  const auto found = m_requests.find(id);
  if (found == m_requests.end()) return;
  PipeRequestListener* listener = xnf::base::checkPointer(found->second.getListener());
  // A reverse pipe still pending here is only the creator's own direct
  // attempt; the answer concerns CONNECT_ME alone.
  if (found->second.getState() != REQ_CONNECT_ME) return;
  erase(found);
  listener->onPipeFailed(this);
}

void PipeFactory::threadOnSendConnectivity(MessageReader* message) {
  try {
    ConnectionId id;
    message->readObject(id);
    trace("threadOnSendConnectivity", id.toString());
    if (!(getSender(message) == id.getCreator())) return;
    // Answers GET_CONNECTIVITY with the users this side can reach. The order of word, id and list
    // is the one onSendConnectivity reads. No request is stored here: the target's entry is made
    // when CREATE_SHUNT arrives.
    ConnectivityList list;
    fillConnectivity(list);
    MessageWriter* answer = newMessage();
    try {
      answer->writeWord(SEND_CONNECTIVITY);
      answer->writeObject(id);
      answer->writeObject(list);
    } catch (...) {
      delete answer;
      throw;
    }
    sendTo(answer, id.getCreator());
  } catch (const Exception&) {
  }
}

void PipeFactory::threadOnGoodReplyConnectMe(Pipe* pipe) {
  try {
    ConnectionId id;
    pipe->read(id);
    pipe->dropMessage();
    const auto found = m_requests.find(id);
    // Only an attempt that asked for a reverse pipe takes one: any other
    // would be handed a second pipe and leave its own pending one behind.
    if (found == m_requests.end() || found->second.getState() != REQ_CONNECT_ME) {
      dispose(pipe);
      return;
    }
    pipe->removeListener();
    pipe->setStatus(STATUS_DIRECT);
    // The request is copied and erased before the listener is called. The pipe then belongs to the
    // requester alone, and neither threadDeletePipe nor endAllRequests can find it in the table
    // and dispose it.
    const ConnectionRequest request = found->second;
    erase(found);
    xnf::base::checkPointer(request.getListener())->onPipeReady(this, pipe);
  } catch (const Exception&) {
    threadDeletePipe(pipe);
    // A pipe no request holds is left by threadDeletePipe: it ends here.
    if (findByPipe(pipe) == m_requests.end()) dispose(pipe);
  }
}

// ---------------------------------------------------------------- reachability

void PipeFactory::threadOnNewUser(User user) {
  trace("threadOnNewUser", user.getLogin());
  const auto known = m_users.find(user);
  if (known != m_users.end()) {
    // The record may be older than the user's present session, so a result already known is
    // repeated to it. This is how the other side learns its incoming reach without a new probe.
    if (known->getOutgoing() == REACH_YES) sendWord(CONNECT_SUCCESS, user);
    if (known->getOutgoing() == REACH_NO) sendWord(UNABLE_CONNECT, user);
    // A record made by the user's own probe or answer, which came before
    // the Router reported the user, says nothing of reaching it: without a
    // probe now its outgoing reach would stay unknown, and every request
    // for it wait, until it left and joined again.
    if (known->getOutgoing() == REACH_UNKNOWN && !isProbing(user)) probe(user);
    return;
  }
  UserData data(user);
  // Without an address or a port there is nothing to dial, so the outgoing reach is no without a
  // probe. The record is added only once the user has been told; if the send fails, the next
  // report of the user starts from the beginning.
  if (user.getPeer().getIp().isAny() || user.getPeer().getPort().isNull()) {
    data.setOutgoing(REACH_NO);
    try {
      sendWord(UNABLE_CONNECT, user);
    } catch (const Exception&) {
      return;
    }
    m_users.add(data);
    return;
  }
  // The record must exist before the probe starts, because a result for a user without one is
  // ignored.
  m_users.add(data);
  probe(user);
}

void PipeFactory::probe(const User& user) {
  trace("threadOnNewUser", "CONNECTIVITY: " + user.getLogin());
  try {
    // A probe starts at once while a slot is free, otherwise it waits in a bounded queue, and
    // beyond that it is given up. A user given up keeps REACH_UNKNOWN and is tried again by the
    // next request for it or the next time the Router reports it.
    if (m_tests.size() < kMaxRunningProbes) {
      startProbe(user);
    } else if (m_probeQueue.size() < kMaxQueuedProbes) {
      m_probeQueue.push_back(user);
    } else {
      trace("threadOnNewUser", "CONNECTIVITY later, too many waiting: " + user.getLogin());
    }
  } catch (const Exception&) {
  }
}

bool PipeFactory::isProbing(const User& user) const {
  for (const TestConnect* test : m_tests) {
    if (test->getTarget() == user) return true;
  }
  return std::find(m_probeQueue.begin(), m_probeQueue.end(), user) != m_probeQueue.end();
}

void PipeFactory::startProbe(const User& user) {
  m_tests.push_back(new TestConnect(user, localUser(), m_serviceWord, this));
}

void PipeFactory::startQueuedProbes() {
  // A user who has left, or whose probe cannot be started, uses up no slot: the loop goes on to
  // the next in the queue until the slots are full or the queue is empty.
  while (m_tests.size() < kMaxRunningProbes && !m_probeQueue.empty()) {
    const User user = m_probeQueue.front();
    m_probeQueue.pop_front();
    // One that left while it waited is probed when it joins again.
    if (!m_users.contains(user)) continue;
    try {
      startProbe(user);
    } catch (const Exception&) {
    }
  }
}

bool PipeFactory::deleteTest(TestConnect* probe) {
  // The probe is looked up by address before it is deleted, because its result may have been
  // queued before threadDeleteTests destroyed it. The pointer is then no longer in the list and
  // must not be deleted again.
  const auto found = std::find(m_tests.begin(), m_tests.end(), probe);
  if (found == m_tests.end()) return false;
  m_tests.erase(found);
  delete probe;
  return true;
}

void PipeFactory::threadOnTestSuccess(TestConnect* probe, User user) {
  const auto data = m_users.find(user);
  if (data == m_users.end()) return;
  // The reach is recorded before threadDecide is posted, since that handler reads it. Removing the
  // finished probe comes before startQueuedProbes so that its slot counts as free.
  data->setOutgoing(REACH_YES);
  deleteTest(probe);
  startQueuedProbes();
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, user);
}

void PipeFactory::threadOnTestFailure(TestConnect* probe, User user) {
  const auto data = m_users.find(user);
  if (data == m_users.end()) return;
  data->setOutgoing(REACH_NO);
  deleteTest(probe);
  startQueuedProbes();
  try {
    // The user cannot notice a connection that failed to arrive, so it is told. It sets its
    // incoming reach to no with this word, whereas a probe that arrives announces itself through
    // threadOnIncomingConnectivity.
    sendWord(UNABLE_CONNECT, user);
  } catch (const Exception&) {
  }
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, user);
}

void PipeFactory::setIncoming(const User& user, std::int32_t reach) {
  const auto data = m_users.find(user);
  if (data != m_users.end()) {
    data->setIncoming(reach);
    return;
  }
  // The other side's probe or answer may come before the Router reports the user. The record made
  // here holds just the incoming reach; threadOnNewUser later finds it and starts the missing
  // probe.
  UserData fresh(user);
  fresh.setIncoming(reach);
  m_users.add(fresh);
}

void PipeFactory::threadOnIncomingConnectivity(Pipe* pipe) {
  xnf::base::checkPointer(pipe);
  pipe->removeListener();
  User prober;
  try {
    pipe->read(prober);
    pipe->dropMessage();
  } catch (const Exception&) {
    // The connection is closed all the same.
    xnf::base::recycle(pipe);
    throw;
  }
  // The pipe has served its purpose once the prober's identity is read, so it is recycled and not
  // kept for later traffic. That it arrived at all proves the incoming direction.
  xnf::base::recycle(pipe);
  setIncoming(prober, REACH_YES);
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, prober);
  trace("threadOnIncomingConnectivity", "Incoming connection : OK " + prober.getLogin());
}

void PipeFactory::threadOnUnableReverseConnect(MessageReader* message) {
  const User sender = getSender(message);
  // The sender reports that it could not reach this side, which is the incoming direction seen
  // from here. If the outgoing reach is no as well, threadDecide now turns to a relay.
  setIncoming(sender, REACH_NO);
  trace("threadOnUnableReverseConnect", "Incoming Connection : NOK " + sender.getLogin());
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, sender);
}

void PipeFactory::threadOnReverseConnectSuccess(MessageReader* message) {
  const User sender = getSender(message);
  setIncoming(sender, REACH_YES);
  trace("threadOnReverseConnectSuccess", "Incoming Connection : OK " + sender.getLogin());
  BoundEvent::post(m_receiver, &PipeFactory::threadDecide, sender);
}

void PipeFactory::threadOnConnectivityUpdate(MessageReader* message) {
  const User sender = getSender(message);
  const auto data = m_users.find(sender);
  if (data == m_users.end()) return;
  // Nothing is sent while the outgoing reach is unknown. The asking side then learns it from the
  // probe itself when it arrives, or from the UNABLE_CONNECT that follows a failed one.
  if (data->getOutgoing() == REACH_YES) sendWord(CONNECT_SUCCESS, sender);
  if (data->getOutgoing() == REACH_NO) sendWord(UNABLE_CONNECT, sender);
}

// ---------------------------------------------------------------- the relay road

void PipeFactory::onSendConnectivity(MessageReader* message) {
  try {
    ConnectionId id;
    ConnectivityList theirs;
    message->readObject(id);
    message->readObject(theirs);
    if (!(getSender(message) == id.getTarget())) return;
    const auto found = m_requests.find(id);
    if (found == m_requests.end()) return;
    ConnectivityList own;
    fillConnectivity(own);
    // The request keeps this list by pointer until freeCandidates. The wait limit ends with the
    // answer, because from here on each relay attempt ends through its own pipe's events.
    found->second.setCandidates(new ConnectivityList(buildRelayCandidates(own, theirs)));
    m_waitingSince.erase(id);
    // A relay being tried goes on; the new list serves when it fails. A
    // second pipe would leave the first one open, observed and unheld.
    if (found->second.getPipe() != nullptr) return;
    BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
  } catch (const Exception&) {
  }
}

void PipeFactory::threadCreateShunt(ConnectionId id) {
  const auto found = m_requests.find(id);
  // The event names the request by id and not by iterator, because the request may have ended or
  // been replaced while the event was queued.
  if (found == m_requests.end() || found->second.getCandidates() == nullptr) return;
  ConnectionRequest& request = found->second;
  ConnectivityList& candidates = *request.getCandidates();
  if (candidates.empty()) {
    const ConnectionRequest failed = request;
    erase(found);
    dispose(failed.getPipe());
    fail(failed);
    return;
  }
  // Each run uses up one candidate, and each failure posts another run. With the list server, B, A
  // it tries A, then B, then the server; the fourth run finds the list empty and reports the
  // failure.
  const User relay = candidates.back();
  candidates.pop_back();
  request.setRelay(relay);
  trace("threadCreateShunt", "Shunt reservation " + id.toString() + " through " + relay.getLogin());
  try {
    request.setPipe(openRelayPipe(relay));
    request.setState(REQ_RELAY_CANDIDATE);
  } catch (const Exception&) {
    // No pipe to this one (no server connection, for instance): the next.
    request.setPipe(nullptr);
    BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
  }
}

void PipeFactory::threadOnPipeConnected(Pipe* pipe) {
  const auto found = findByPipe(pipe);
  if (found == m_requests.end()) return;
  // The id is copied because several cases erase the request, and a reference to its key would end
  // with it.
  const ConnectionId id = found->first;
  ConnectionRequest& request = found->second;
  switch (request.getState()) {
    case REQ_DIRECT: {
      pipe->removeListener();
      const ConnectionRequest ready = request;
      erase(found);
      xnf::base::checkPointer(ready.getListener())->onPipeReady(this, pipe);
      break;
    }
    case REQ_REVERSE:
      try {
        // The pipe is detached before the reply is written, as it is about to pass to the local
        // server. The two words match what analyze reads on the creator's side, and the id lets
        // the creator find its request.
        pipe->removeListener();
        pipe->writeWord(m_serviceWord);
        pipe->writeWord(GOOD_REPLY_CONNECT_ME);
        pipe->writeObject(id);
        pipe->sendMessage();
        getServer().attachPipe(pipe);
        // The request is searched for again instead of reusing found, so that the erase does not
        // depend on the entry having outlived attachPipe.
        const auto attached = findByPipe(pipe);
        if (attached != m_requests.end()) erase(attached);
      } catch (const Exception&) {
        threadDeletePipe(pipe);
      }
      break;
    case REQ_RELAY_CANDIDATE:
    case REQ_TO_RELAY:
      try {
        // Creator and target send the same request with the same id, each over its own pipe to the
        // relay; the id is what ties the two together. The listener stays, since the relay's
        // answer arrives through onReceived.
        pipe->writeWord(PipeShuntFactory::SHUNT_REQUEST);
        pipe->writeObject(id);
        pipe->sendMessage();
      } catch (const Exception&) {
      }
      break;
    default:
      break;
  }
}

void PipeFactory::threadOnShuntReserved(Pipe* pipe) {
  ConnectionId id;
  pipe->read(id);
  pipe->dropMessage();
  const auto found = m_requests.find(id);
  if (found == m_requests.end()) return;
  ConnectionRequest& request = found->second;
  // Only the creator's pipe to the relay is reserved for: a target's pipe
  // that came first is waited on as it is, without a CREATE_SHUNT to
  // itself; the relay joins it once the creator's pipe arrives.
  if (request.getState() != REQ_RELAY_CANDIDATE || request.getPipe() != pipe) return;
  const User relay = request.getRelay();
  try {
    sendCommand(CREATE_SHUNT, id, id.getTarget(), &relay);
  } catch (const Exception&) {
    // Without CREATE_SHUNT the target never joins: the next candidate.
    request.setPipe(nullptr);
    dispose(pipe);
    BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
    return;
  }
  // From this state on the target knows of the relay. When the pipe is lost now, threadDeletePipe
  // has to tell the target, which it need not do in REQ_RELAY_CANDIDATE.
  request.setState(REQ_CREATE_SHUNT);
}

void PipeFactory::threadOnShuntCreated(Pipe* pipe) {
  try {
    ConnectionId id;
    pipe->read(id);
    pipe->dropMessage();
    const User local = localUser();
    const auto found = m_requests.find(id);
    // The answer may concern a pipe the request has since replaced with one to another relay. Such
    // a pipe is recycled, and the request goes on with the pipe it now holds.
    const bool ours = found != m_requests.end() && found->second.getPipe() == pipe;
    if (local == id.getCreator()) {
      pipe->removeListener();
      if (!ours) {
        xnf::base::recycle(pipe);
        return;
      }
      // At the creator the joined pipe goes to the requester; at the target it is attached to the
      // local server, as on the reverse road. In both cases the request is erased first, so that
      // it no longer lays claim to the pipe.
      const ConnectionRequest ready = found->second;
      erase(found);
      xnf::base::checkPointer(ready.getListener())->onPipeReady(this, pipe);
    } else if (local == id.getTarget()) {
      pipe->removeListener();
      if (!ours) {
        xnf::base::recycle(pipe);
        return;
      }
      erase(found);
      getServer().attachPipe(pipe);
    } else {
      trace("threadOnShuntCreated", "problem");
      // Already detached: nobody else would ever close it.
      xnf::base::recycle(pipe);
    }
  } catch (const Exception&) {
    threadDeletePipe(pipe);
  }
}

void PipeFactory::threadOnShuntForbidden(Pipe* pipe) {
  ConnectionId id;
  try {
    // The id has to be read before the pipe is disposed, since it is part of the pipe's current
    // message. Only the pipe the request still holds moves it on to the next relay.
    pipe->read(id);
    pipe->dropMessage();
  } catch (const Exception&) {
    threadDeletePipe(pipe);
    return;
  }
  const auto found = m_requests.find(id);
  const bool ours = found != m_requests.end() && found->second.getPipe() == pipe;
  dispose(pipe);
  if (!ours) return;
  found->second.setPipe(nullptr);
  BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
}

void PipeFactory::threadOnCreateShunt(MessageReader* message) {
  ConnectionId id;
  User relay;
  message->readObject(id);
  message->readObject(relay);
  if (!(getSender(message) == id.getCreator())) return;
  auto found = m_requests.find(id);
  // The creator sends CREATE_SHUNT anew for each relay it tries, so an entry may remain from the
  // one before. Its pipe is disposed and the entry reused, leaving at most one relay pipe for each
  // id.
  if (found != m_requests.end()) {
    dispose(found->second.getPipe());
    found->second.setPipe(nullptr);
  } else {
    found = m_requests.emplace(id, ConnectionRequest()).first;
  }
  ConnectionRequest& request = found->second;
  request.setRelay(relay);
  request.setState(REQ_TO_RELAY);
  trace("threadOnCreateShunt", id.toString() + " through " + relay.getLogin());
  try {
    request.setPipe(openRelayPipe(relay));
  } catch (const Exception&) {
    // No pipe to that relay from here: the creator tries its next one
    // instead of waiting on a reservation that is never joined.
    erase(found);
    sendCommand(CANT_CONNECT_REFEREE, id, id.getCreator(), &relay);
  }
}

void PipeFactory::onCantConnectReferee(MessageReader* message) {
  ConnectionId id;
  User relay;
  message->readObject(id);
  message->readObject(relay);
  const User local = localUser();
  // Either end may give up a relay, so the sender must be the opposite end of the attempt,
  // whichever end this is.
  const User& other = local == id.getCreator() ? id.getTarget() : id.getCreator();
  if (!(getSender(message) == other)) return;
  const auto found = m_requests.find(id);
  // The relay must be the one now in use. If the creator has moved from A to B, a late refusal of
  // A is ignored and does not end the attempt through B.
  if (found == m_requests.end() || found->second.getRelay() != relay || found->second.getPipe() == nullptr) return;
  ConnectionRequest& request = found->second;
  dispose(request.getPipe());
  request.setPipe(nullptr);
  if (local == id.getCreator()) {
    BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
  } else {
    erase(found);
  }
}

// A failed send is swallowed so that threadDeletePipe goes on to dispose the pipe and to advance
// or erase the request, whether or not the other user could be told.
void PipeFactory::tell(std::uint16_t word, const ConnectionId& id, const User& to, const User* relay) {
  try {
    sendCommand(word, id, to, relay);
    trace("threadDeletePipe", String(commandName(word)) + " send to " + to.getLogin());
  } catch (const Exception&) {
  }
}

void PipeFactory::threadDeletePipe(Pipe* pipe) {
  const auto found = findByPipe(pipe);
  if (found == m_requests.end()) return;
  // The id and the relay are copied before the switch, as its cases erase the request or post its
  // id onwards. The state decides who must hear of the loss: the listener, the other user, or
  // nobody while another relay can be tried.
  const ConnectionId id = found->first;
  ConnectionRequest& request = found->second;
  const User relay = request.getRelay();
  switch (request.getState()) {
    case REQ_DIRECT: {
      const auto data = m_users.find(id.getTarget());
      // The failed connection overrides an earlier successful probe. This request still fails, but
      // the next one for the user takes the reverse or the relay road instead of dialling the same
      // address again.
      if (data != m_users.end()) data->setOutgoing(REACH_NO);
      request.setPipe(nullptr);
      const ConnectionRequest failed = request;
      erase(found);
      dispose(pipe);
      fail(failed);
      break;
    }
    case REQ_REVERSE:
      tell(BAD_REPLY_CONNECT_ME, id, id.getCreator(), nullptr);
      erase(found);
      dispose(pipe);
      break;
    case REQ_RELAY_CANDIDATE:
      dispose(pipe);
      request.setPipe(nullptr);
      BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
      break;
    case REQ_CREATE_SHUNT:
      // The target is told to give the relay up; when it cannot be told,
      // the attempt still moves on rather than wait for ever (the target's
      // own pipe ends with the relay's reservation).
      tell(CANT_CONNECT_REFEREE, id, id.getTarget(), &relay);
      dispose(pipe);
      request.setPipe(nullptr);
      BoundEvent::post(m_receiver, &PipeFactory::threadCreateShunt, id);
      break;
    case REQ_TO_RELAY:
      // When it cannot be told, the creator hears of it from the relay:
      // its pipe closes when the reservation expires.
      tell(CANT_CONNECT_REFEREE, id, id.getCreator(), &relay);
      dispose(pipe);
      erase(found);
      break;
    default:
      erase(found);
      dispose(pipe);
      break;
  }
}

// ---------------------------------------------------------------- users leaving, closing

void PipeFactory::threadOnRemoveUser(User user) {
  trace("threadOnRemoveUser", user.getLogin());
  for (auto it = m_requests.begin(); it != m_requests.end();) {
    const auto current = it++;
    const ConnectionId& id = current->first;
    // An attempt the leaving user created has no requester here and is dropped silently. One aimed
    // at that user has a local listener, which is told after the entry is gone.
    if (id.getCreator() == user) {
      dispose(current->second.getPipe());
      erase(current);
    } else if (id.getTarget() == user) {
      const ConnectionRequest failed = current->second;
      dispose(failed.getPipe());
      erase(current);
      fail(failed);
    }
  }
  const auto data = m_users.find(user);
  if (data != m_users.end()) m_users.erase(data);
  // A user still queued is taken out here, so that joining again does not find it marked as being
  // probed by isProbing.
  std::erase(m_probeQueue, user);
}

void PipeFactory::threadDeleteTests() {
  for (TestConnect* probe : m_tests) delete probe;
  m_tests.clear();
  m_probeQueue.clear();
}

void PipeFactory::threadClose() {
  // The probes and their queue go first, so that a result handled later has no waiting probe to
  // start. The user records stay; only the requests are ended.
  threadDeleteTests();
  endAllRequests();
}

void PipeFactory::threadGetReach(User user, std::int32_t* incoming, std::int32_t* outgoing) {
  const auto data = m_users.find(user);
  if (data == m_users.end()) return;
  *incoming = data->getIncoming();
  *outgoing = data->getOutgoing();
}

void PipeFactory::threadGetRequestCount(std::int32_t* count) { *count = static_cast<std::int32_t>(m_requests.size()); }

}  // namespace xnf::service

/// @brief The presence service: finds the nodes of the domain on the local network and keeps the table of live users.
#include "net/services/GraphAH.h"

#include <sys/random.h>

#include <algorithm>
#include <vector>

#include "net/base/BoundEvent.h"
#include "net/base/CallbackThread.h"
#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/Log.h"
#include "net/base/Packet.h"
#include "net/base/Pipe.h"
#include "net/base/Protocol.h"
#include "net/base/Recycle.h"
#include "net/base/SharedLockGuard.h"
#include "net/base/SocketUDP.h"
#include "net/base/String.h"
#include "net/base/UserList.h"
#include "net/services/DomainInfo.h"
#include "net/services/IncomingClaim.h"
#include "net/services/MessageReader.h"
#include "net/services/MessageWriter.h"
#include "net/services/Router.h"

namespace xnf::service {

using xnf::base::BoundEvent;
using xnf::base::Exception;
using xnf::base::LockGuard;
using xnf::base::Log;
using xnf::base::Packet;
using xnf::base::Peer;
using xnf::base::PeerSet;
using xnf::base::Pipe;
using xnf::base::SocketUDP;
using xnf::base::String;
using xnf::base::User;
using xnf::framework::DomainInfo;
using xnf::framework::DomainLogin;
using xnf::framework::IncomingClaim;
using xnf::framework::MessageReader;
using xnf::framework::MessageWriter;

namespace {

constexpr const char* kTraceClass = "GraphAH";

class NullGraphAHErrorHandler final : public GraphAHErrorHandler {
 public:
  void onError(GraphAH*) override {}
};

}  // namespace

GraphAHErrorHandler* nullGraphAHErrorHandler() {
  static NullGraphAHErrorHandler handler;
  return &handler;
}

GraphAH::GraphAH(GraphAHErrorHandler* errors, xnf::base::MultiTimer* timers)
    : DomainComponent("GraphAH"),
      m_errors(errors != nullptr ? errors : nullGraphAHErrorHandler()),
      m_receiver(this, *xnf::base::checkPointer(xnf::base::callbackThread().get())),
      m_announceTimer(this, &GraphAH::announceTick, timers),
      m_takeOverTimer(this, &GraphAH::takeOverTick, timers),
      m_wantedTimer(this, &GraphAH::wantedTick, timers),
      m_peers{xnf::base::defaultLocalPeer()} {}

GraphAH::~GraphAH() {
  m_announceTimer.stop();
  m_takeOverTimer.stop();
  m_wantedTimer.stop();
  m_receiver.stop();
  std::set<Pipe*> pending;
  {
    LockGuard guard(m_pendingLock);
    pending.swap(m_pending);
  }
  { LockGuard passed(m_passingLock); }
  for (Pipe* pipe : pending) {
    pipe->removeListener();
    xnf::base::recycle(pipe);
  }
  if (m_socket != nullptr) {
    m_socket->clearListener();
    xnf::base::recycle(m_socket);
  }
}

// ---------------------------------------------------------------- operations

void GraphAH::start() { BoundEvent::post(m_receiver, &GraphAH::threadOpen); }

void GraphAH::pingAll() { BoundEvent::post(m_receiver, &GraphAH::threadPingAll); }

SocketUDP& GraphAH::getSocketUDP() {
  if (m_socket == nullptr) throw EGraphAH();
  return *m_socket;
}

void GraphAH::close() { BoundEvent::post(m_receiver, &GraphAH::threadClose); }

void GraphAH::onNewUser(const User& user) { BoundEvent::post(m_receiver, &GraphAH::threadOnNewUser, user); }

void GraphAH::onRemoveUser(const User& user) { BoundEvent::post(m_receiver, &GraphAH::threadOnRemoveUser, user); }

void GraphAH::onUserActivity(const User& user) {
  BoundEvent::post(m_receiver, &GraphAH::threadOnUserActivity, user);
}

std::int32_t GraphAH::getUserState(const User& user) {
  std::int32_t state = -1;
  BoundEvent::send(m_receiver, &GraphAH::threadGetUserState, user, &state);
  return state;
}

PeerSet GraphAH::getPeerSet() {
  PeerSet peers;
  BoundEvent::send(m_receiver, &GraphAH::threadGetPeerSet, &peers);
  return peers;
}

void GraphAH::threadGetUserState(User user, std::int32_t* state) {
  const auto entry = m_users.find(user);
  *state = entry == m_users.end() ? -1 : static_cast<std::int32_t>(entry->second);
}

void GraphAH::threadGetPeerSet(PeerSet* peers) { *peers = m_peers; }

Peer GraphAH::getUdpAddress() {
  Peer address;
  BoundEvent::send(m_receiver, &GraphAH::threadGetUdpAddress, &address);
  return address;
}

void GraphAH::threadGetUdpAddress(Peer* address) {
  if (m_socket != nullptr) *address = m_socket->getLocalAddress();
}

// ---------------------------------------------------------------- threads of others

void GraphAH::received(Packet* packet, Peer) {
  // The sender's address is not used: the pipe goes to the user's own Peer.
  BoundEvent::post(m_receiver, &GraphAH::threadOnReceive, PacketRef::adopt(packet));
}

bool GraphAH::analyze(Pipe* pipe) {
  std::uint16_t word = 0;
  pipe->readWord(word);
  if (word != GRAPHAH_CONNECT) return false;
  BoundEvent::post(m_receiver, &GraphAH::threadOnIncomingPipe, pipe);
  return true;
}

bool GraphAH::takePending(Pipe* pipe) {
  LockGuard guard(m_pendingLock);
  if (m_pending.erase(pipe) == 0) return false;
  pipe->removeListener();
  return true;
}

void GraphAH::passOn(Pipe* pipe, void (GraphAH::*handler)(Pipe*)) {
  // A pipe taken here is no longer one the destructor lets go of, which
  // waits for a call under way: it waits for this hold instead.
  xnf::base::SharedLockGuard passing(m_passingLock);
  if (takePending(pipe)) BoundEvent::post(m_receiver, handler, pipe);
}

void GraphAH::onConnect(Pipe* pipe) { passOn(pipe, &GraphAH::threadOnPipeConnected); }

void GraphAH::onCantConnect(Pipe* pipe) { passOn(pipe, &GraphAH::threadOnPipeFailed); }

void GraphAH::onClose(Pipe* pipe) { passOn(pipe, &GraphAH::threadOnPipeFailed); }

void GraphAH::dispatch() {
  MessageReader* message = popMessage();
  if (message == nullptr) return;
  try {
    std::uint16_t word = 0;
    message->readWord(word);
    const User sender = getSender(message);
    switch (word) {
      case GRAPHAH_PING:
        BoundEvent::post(m_receiver, &GraphAH::threadOnPing, sender);
        break;
      case GRAPHAH_LEAVE:
        BoundEvent::post(m_receiver, &GraphAH::threadOnLeave, sender, message->getNeighbour());
        break;
      case GRAPHAH_TICKET_ASK: {
        User target;
        message->readObject(target);
        BoundEvent::post(m_receiver, &GraphAH::threadOnTicketAsk, sender, message->getNeighbour(), target);
        break;
      }
      case GRAPHAH_TICKET_OFFER:
      case GRAPHAH_TICKET_READY:
      case GRAPHAH_TICKET_GIVEN: {
        User about;
        String ticket;
        message->readObject(about);
        message->readString(ticket);
        if (ticket.length() > kMaxTicketChars) break;
        auto handler = word == GRAPHAH_TICKET_OFFER   ? &GraphAH::threadOnTicketOffer
                       : word == GRAPHAH_TICKET_READY ? &GraphAH::threadOnTicketReady
                                                      : &GraphAH::threadOnTicketGiven;
        BoundEvent::post(m_receiver, handler, sender, message->getNeighbour(), about, ticket);
        break;
      }
      default:
        // PONG: its passage through the Router already counted as activity.
        break;
    }
  } catch (const Exception&) {
  }
  releaseMessage(message);
}

void GraphAH::announceTick() { BoundEvent::tryPost(m_receiver, &GraphAH::threadTick); }

void GraphAH::takeOverTick() { BoundEvent::post(m_receiver, &GraphAH::threadTakeOver); }

void GraphAH::wantedTick() { BoundEvent::tryPost(m_receiver, &GraphAH::threadDialWanted); }

// ---------------------------------------------------------------- opening and closing

void GraphAH::threadOpen() {
  if (m_socket != nullptr) return;
  m_started = true;
  m_socket = new SocketUDP(this, kDatagramSize);
  try {
    m_socket->init(kPortRange);
  } catch (const xnf::base::ESocketUDP&) {
    // No free port: no discovery on the local network; the Router's pipes
    // and the checks still work once there are pipes.
    m_errors->onError(this);
    return;
  }
  m_peers.insert(m_socket->getLocalAddress());
  BoundEvent::post(m_receiver, &GraphAH::threadTick);
  BoundEvent::post(m_receiver, &GraphAH::threadStartAnnounceTimer);
}

void GraphAH::threadStartAnnounceTimer() { m_announceTimer.start(kCheckPeriodMs); }

void GraphAH::threadClose() {
  if (m_socket != nullptr) {
    m_socket->close();
    m_socket->clearListener();
    xnf::base::recycle(m_socket);
    m_socket = nullptr;
  }
  m_wantedTimer.stop();
  m_wanted.clear();
  sendWord(GRAPHAH_LEAVE, nullptr);
}

// ---------------------------------------------------------------- announces

DomainLogin GraphAH::outgoingLogin() {
  DomainInfo& info = getDomainInfo();
  xnf::base::SharedLockGuard guard(info.getMutex());
  DomainLogin login = info.getLogin();
  login.setPassword(String());
  return login;
}

Packet* GraphAH::announcePacket(const PeerSet& peers) {
  auto* packet = new Packet;
  try {
    packet->writeWord(GRAPHAH_ANNOUNCE);
    packet->writeObject(outgoingLogin());
    packet->writeObject(peers);
  } catch (...) {
    packet->release();
    throw;
  }
  return packet;
}

void GraphAH::announce(const Peer& peer) {
  SocketUDP& socket = getSocketUDP();
  PacketRef packet;
  try {
    packet = PacketRef::adopt(announcePacket(m_peers));
    socket.sendTo(packet.get(), peer);
  } catch (const xnf::base::ESocketUDP&) {
    m_errors->onError(this);
  } catch (const xnf::base::EPacket&) {
    m_errors->onError(this);
  }
}

bool GraphAH::addPeer(const Peer& peer) {
  if (peer.getProtocol() != xnf::base::Protocol::udp || m_peers.count(peer) != 0) return false;
  if (m_peers.size() >= kMaxPeers) return false;
  m_peers.insert(peer);
  try {
    PacketRef packet = PacketRef::adopt(announcePacket(m_peers));
    String datagram;
    packet->writeBinary(datagram);
    if (datagram.length() <= kDatagramSize) return true;
  } catch (const Exception&) {
  }
  m_peers.erase(peer);
  return false;
}

void GraphAH::threadTick() {
  if (getRouter().getPipeCount() > 0) {
    threadCheckIdleUsers();
    return;
  }
  // Over a copy: an announce that fails leaves the set as it is, but the
  // walk must not depend on that.
  const PeerSet peers = m_peers;
  for (const Peer& peer : peers) announce(peer);
}

void GraphAH::threadOnReceive(PacketRef packet) {
  std::uint16_t type = 0;
  DomainLogin login;
  PeerSet peers;
  try {
    packet->readWord(type);
    packet->readObject(login);
    packet->readObject(peers);
  } catch (const Exception&) {
    return;
  }
  packet.reset();
  const DomainLogin local = outgoingLogin();
  const User& user = login.getUser();
  if (type != GRAPHAH_ANNOUNCE || login.getDomain() != local.getDomain() || user == local.getUser() ||
      !(login.getVersion() == local.getVersion()) || linked(user)) {
    return;
  }
  Log::trace(kTraceClass, "threadOnReceive", user.toString());
  for (const Peer& peer : peers) addPeer(peer);
  wantPipeTo(user);
}

// ---------------------------------------------------------------- pipes

bool GraphAH::takeDialToken() {
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - m_dialRefilled).count();
  m_dialRefilled = now;
  m_dialTokens = std::min(kDialBurst, m_dialTokens + elapsed * kDialsPerSecond);
  if (m_dialTokens < 1) return false;
  m_dialTokens -= 1;
  return true;
}

bool GraphAH::unreached(const User& user) {
  const Clock::time_point now = Clock::now();
  std::erase_if(m_asks, [&](const auto& ask) { return ask.second <= now; });
  return !user.getPeer().isNull() && !linked(user) && m_asks.count(user) == 0 && m_dialTickets.count(user) == 0;
}

bool GraphAH::mayDial() {
  {
    LockGuard guard(m_pendingLock);
    if (m_pending.size() >= kMaxPendingPipes) return false;
  }
  return takeDialToken();
}

void GraphAH::wantPipeTo(const User& user) {
  if (!unreached(user)) return;
  if (m_wanted.empty() && mayDial()) {
    startPipeTo(user);
    return;
  }
  if (std::find(m_wanted.begin(), m_wanted.end(), user) != m_wanted.end()) return;
  if (m_wanted.size() >= kMaxWanted) {
    std::uint32_t events = 0;
    if (m_noDialTrace.count(events)) {
      String line = String("No dial, too many new users: ") + user.toString();
      if (events > 1) {
        line += " and ";
        line += static_cast<std::int32_t>(events - 1);
        line += " more";
      }
      Log::trace(kTraceClass, "wantPipeTo", line);
    }
    return;
  }
  m_wanted.push_back(user);
  if (!m_wantedTimer.isRunning()) m_wantedTimer.start(kWantedTickMs);
}

void GraphAH::threadDialWanted() {
  while (!m_wanted.empty()) {
    const User user = m_wanted.front();
    if (unreached(user)) {
      if (!mayDial()) return;
      startPipeTo(user);
    }
    m_wanted.pop_front();
  }
  m_wantedTimer.stop();
}

void GraphAH::startPipeTo(const User& user) {
  User server;
  if (!getDomainInfo().getServerUser(server)) {
    if (!needsTicket()) openPipeTo(user, String());
    // Off its server, a node that joined one dials nobody: the far end
    // would want a ticket, which only the server gives.
    return;
  }
  // Asks die with the server they went to: a restarted one answers none.
  if (server != m_askedOf) m_asks.clear();
  m_askedOf = server;
  if (m_asks.size() >= kMaxAsks) {
    m_asks.erase(std::min_element(m_asks.begin(), m_asks.end(),
                                  [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  m_asks[user] = Clock::now() + std::chrono::milliseconds(kAskLifeMs);
  Log::trace(kTraceClass, "startPipeTo", String("Asked the server for a ticket to ") + user.toString());
  MessageWriter* message = newMessage();
  message->writeWord(GRAPHAH_TICKET_ASK);
  message->writeObject(user);
  sendTo(message, server);
}

void GraphAH::openPipeTo(const User& user, const String& ticket) {
  if (user.getPeer().isNull()) return;
  LockGuard guard(m_pendingLock);
  if (m_pending.size() >= kMaxPendingPipes) return;
  for (Pipe* pipe : m_pending) {
    if (pipe->getUser() == user) return;
  }
  // Under the lock: the pipe's first event waits until the pipe is
  // entered and knows its user.
  auto* pipe = new Pipe(user.getPeer(), this, kPipeKeepAliveSeconds, kPipeConnectSeconds);
  pipe->setUser(user);
  m_pending.insert(pipe);
  m_dialled.insert(user);
  m_dialTickets[user] = ticket;
}

bool GraphAH::linked(const User& user) { return m_handed.count(user) != 0 || getRouter().hasPipeTo(user); }

void GraphAH::handOver(Pipe* pipe, bool swap) {
  const User user = pipe->getUser();
  ++m_handed[user];
  if (swap) {
    getRouter().swapPipe(pipe);
  } else {
    getRouter().addPipe(pipe, xnf::base::UserList());
  }
  // Runs after the Router's call: both are on this thread, in order.
  BoundEvent::post(m_receiver, &GraphAH::threadHandedOver, user);
}

void GraphAH::threadHandedOver(User user) {
  const auto entry = m_handed.find(user);
  if (entry != m_handed.end() && --entry->second == 0) m_handed.erase(entry);
}

void GraphAH::threadOnPipeConnected(Pipe* pipe) {
  const User user = pipe->getUser();
  String ticket;
  if (const auto held = m_dialTickets.find(user); held != m_dialTickets.end()) {
    ticket = held->second;
    m_dialTickets.erase(held);
  }
  // Linked meanwhile (the other node dialled this one and its pipe was
  // taken): this one goes before its hello, so the other side never took
  // it for a pipe of its own.
  if (linked(user)) {
    xnf::base::recycle(pipe);
    return;
  }
  try {
    pipe->writeWord(GRAPHAH_CONNECT);
    pipe->writeObject(outgoingLogin());
    pipe->writeObject(m_peers);
    // After the fields a node of the older form reads: it ignores it.
    pipe->writeString(ticket);
    pipe->send();
  } catch (const Exception&) {
    xnf::base::recycle(pipe);
    return;
  }
  handOver(pipe, false);
}

void GraphAH::threadOnPipeFailed(Pipe* pipe) {
  const User user = pipe->getUser();
  xnf::base::recycle(pipe);
  m_dialled.erase(user);
  m_dialTickets.erase(user);
  const auto entry = m_users.find(user);
  if (entry == m_users.end()) return;
  // A user the Router still reaches through other nodes stays in the
  // table, so that the checks ping it through them and remove it once it
  // falls silent; erased, it would stay present for as long as the nodes
  // between lived.
  if (getRouter().isUserKnown(user)) return;
  m_users.erase(entry);
}

void GraphAH::threadOnIncomingPipe(Pipe* pipe) {
  DomainLogin login;
  PeerSet peers;
  String ticket;
  try {
    pipe->readObject(login);
    pipe->readObject(peers);
    try {
      pipe->readString(ticket);
    } catch (const Exception&) {
      // A hello of the older form, or of a node that never joined a server.
      ticket.clear();
    }
    pipe->dropMessage();
  } catch (const Exception&) {
    xnf::base::recycle(pipe);
    return;
  }
  if (!IncomingClaim::withinCaps(login, kTraceClass, "threadOnIncomingPipe") ||
      login.getDomain() != outgoingLogin().getDomain()) {
    xnf::base::recycle(pipe);
    return;
  }
  DomainInfo& info = getDomainInfo();
  const User user = login.getUser();
  const User local = info.getUser();
  // Two nodes that dialled each other at once keep the pipe the smaller
  // one dialled, and neither closes the pipe the other holds: the larger
  // swaps the smaller's in for its own, silently, which closes its own;
  // the smaller, whose own pipe is in its Router already, has the larger's
  // read as a second pipe until that end comes (and kept, should its own be
  // lost first). Closed by the smaller, the larger's pipe could end there
  // before the smaller's hello arrived, and the larger's Router would lose
  // it, and every user only it carried, for the moment before the swap;
  // left unread, what the larger sent on it meanwhile would be lost. A pipe
  // that comes while the smaller's own dial is still on its way (the larger
  // may be a node nobody can dial) is used at once: that dial, should it
  // connect, is dropped before its hello.
  const bool dialled = m_dialled.count(user) != 0;
  const bool keepIncoming = local > user && dialled;
  const bool second = local < user && dialled && linked(user);
  if ((!keepIncoming && !second && linked(user)) ||
      !IncomingClaim::accept(info, *pipe, user, kTraceClass, "threadOnIncomingPipe")) {
    xnf::base::recycle(pipe);
    return;
  }
  if (needsTicket() && !useTicket(user, ticket)) {
    std::uint32_t events = 0;
    if (m_noTicketTrace.count(events)) {
      String line = String("Refused a pipe claiming ") + user.toString() + " without the server's ticket for it";
      if (events > 1) {
        line += " (";
        line += static_cast<std::int32_t>(events);
        line += " refused)";
      }
      Log::trace(kTraceClass, "threadOnIncomingPipe", line);
    }
    xnf::base::recycle(pipe);
    return;
  }
  pipe->setUser(user);
  if (keepIncoming) m_dialled.erase(user);
  if (second) {
    getRouter().addSecondPipe(pipe);
  } else {
    handOver(pipe, keepIncoming);
  }
  m_users.try_emplace(user, ZZ);
  std::vector<Peer> added;
  for (const Peer& peer : peers) {
    if (addPeer(peer)) added.push_back(peer);
  }
  for (const Peer& peer : added) {
    try {
      announce(peer);
    } catch (const EGraphAH&) {
      // Not started: nothing to announce with.
    }
  }
}

// ---------------------------------------------------------------- users

void GraphAH::threadOnNewUser(User user) {
  m_users.try_emplace(user, ZZ);
  // Only a started service dials: the stand-in server keeps its service
  // unstarted to answer pings, and its pipes to the nodes are their joins.
  // Nor is the server dialled: its road is the join, and a second pipe
  // racing the join would cost one of the two.
  User server;
  if (!m_started || (getDomainInfo().getServerUser(server) && server == user)) return;
  wantPipeTo(user);
}

void GraphAH::threadOnUserActivity(User user) {
  const auto entry = m_users.find(user);
  if (entry == m_users.end()) return;
  if (entry->second == OZ) {
    entry->second = OO;
  } else if (entry->second == ZZ) {
    entry->second = ZO;
    Log::trace(kTraceClass, "threadOnUserActivity", user.toString() + " : ZO");
  }
}

void GraphAH::threadCheckIdleUsers() {
  for (auto entry = m_users.begin(); entry != m_users.end();) {
    const auto current = entry++;
    const User& user = current->first;
    switch (current->second) {
      case ZZ:
        Log::trace(kTraceClass, "threadCheckIdleUsers", String(" - ZZ , ") + user.toString() + " : PING sent");
        sendWord(GRAPHAH_PING, &user);
        current->second = OZ;
        break;
      case ZO:
        Log::trace(kTraceClass, "threadCheckIdleUsers", String(" - ZO , ") + user.toString() + " : change state to ZZ");
        current->second = ZZ;
        break;
      case OZ:
        Log::trace(kTraceClass, "threadCheckIdleUsers", String(" - OZ , ") + user.toString() + " : user being removed");
        getRouter().removeUser(user);
        m_users.erase(current);
        break;
      default:
        Log::trace(kTraceClass, "threadCheckIdleUsers", String(" - OO , ") + user.toString() + " : change state to ZZ");
        current->second = ZZ;
        break;
    }
  }
}

void GraphAH::threadOnRemoveUser(User user) {
  m_dialled.erase(user);
  m_asks.erase(user);
  std::erase(m_wanted, user);
  if (user == m_askedOf) m_asks.clear();
  try {
    if (getSocketUDP().getLocalAddress() == xnf::base::defaultLocalPeer()) return;
  } catch (const EGraphAH&) {
    return;
  }
  // A node of this host left: it may have held the default port, which
  // this node then takes over.
  if (user.getPeer().getIp() == getDomainInfo().getUser().getPeer().getIp()) {
    m_takeOverTries = 0;
    m_takeOverTimer.start(kTakeOverDelayMs);
  }
}

void GraphAH::threadTakeOver() {
  if (m_socket == nullptr) {
    m_takeOverTimer.stop();
    return;
  }
  auto* socket = new SocketUDP(this, kDatagramSize);
  try {
    socket->init(1);
  } catch (const xnf::base::ESocketUDP&) {
    socket->clearListener();
    xnf::base::recycle(socket);
    // The leaver's socket may not be closed yet: the next ticks try again,
    // a few times, before the port is left to whoever holds it.
    if (++m_takeOverTries >= kTakeOverTries) m_takeOverTimer.stop();
    return;
  }
  m_takeOverTimer.stop();
  m_socket->clearListener();
  xnf::base::recycle(m_socket);
  m_socket = socket;
}

// ---------------------------------------------------------------- messages

void GraphAH::sendWord(std::uint16_t word, const User* to) {
  MessageWriter* message = newMessage();
  message->writeWord(word);
  if (to != nullptr) {
    sendTo(message, *to);
  } else {
    broadcast(message);
  }
}

void GraphAH::threadPingAll() { sendWord(GRAPHAH_PING, nullptr); }

void GraphAH::threadOnPing(User) {
  // To every user, not only to the pinger: one answer serves every node
  // that checks this one.
  sendWord(GRAPHAH_PONG, nullptr);
}

void GraphAH::threadOnLeave(User sender, User neighbour) {
  const auto entry = m_users.find(sender);
  if (entry == m_users.end()) return;
  // Only the leaver's own pipe proves the leave: through other nodes any
  // node could claim it for anyone (the server included) and cut it off.
  // Then the user is only checked at once: pinged now, removed at the next
  // check unless it answers.
  if (sender == neighbour) {
    m_users.erase(entry);
    getRouter().removeUser(sender);
    return;
  }
  sendWord(GRAPHAH_PING, &sender);
  entry->second = OZ;
}

// ---------------------------------------------------------------- tickets

bool GraphAH::fromServer(const User& sender, const User& neighbour) {
  User server;
  return getDomainInfo().getServerUser(server) && sender == server && neighbour == server;
}

bool GraphAH::needsTicket() { return getDomainInfo().hasJoined(); }

bool GraphAH::useTicket(const User& dialler, const String& ticket) {
  const Clock::time_point now = Clock::now();
  while (!m_tickets.empty() && m_tickets.front().until <= now) m_tickets.pop_front();
  if (ticket.length() == 0) return false;
  const auto held = std::find_if(m_tickets.begin(), m_tickets.end(), [&](const HeldTicket& entry) {
    return entry.dialler == dialler && entry.ticket == ticket;
  });
  if (held == m_tickets.end()) return false;
  m_tickets.erase(held);
  return true;
}

String GraphAH::makeTicket() {
  unsigned char bytes[kTicketBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
    if (count <= 0) return String();
    got += static_cast<std::size_t>(count);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return String(text.c_str());
}

void GraphAH::sendTicket(std::uint16_t word, const User& about, const String& ticket, const User& to) {
  MessageWriter* message = newMessage();
  message->writeWord(word);
  message->writeObject(about);
  message->writeString(ticket);
  sendTo(message, to);
}

void GraphAH::threadOnTicketAsk(User sender, User neighbour, User target) {
  // Every node joins the server itself: an ask comes from its asker's own
  // pipe, and the target must hold one too.
  if (!m_desk || sender != neighbour) return;
  const User local = getDomainInfo().getUser();
  String ticket;
  if (target != sender && target != local && getRouter().hasPipeTo(target)) ticket = makeTicket();
  if (ticket.length() == 0) {
    // The dialler learns at once that this server vouches for nobody there.
    sendTicket(GRAPHAH_TICKET_GIVEN, target, String(), sender);
    return;
  }
  sendTicket(GRAPHAH_TICKET_OFFER, sender, ticket, target);
}

void GraphAH::threadOnTicketReady(User sender, User neighbour, User dialler, String ticket) {
  // The ticket goes to the dialler only once its target holds it: the hello
  // can never come before.
  if (!m_desk || sender != neighbour || ticket.length() == 0 || !getRouter().hasPipeTo(dialler)) return;
  sendTicket(GRAPHAH_TICKET_GIVEN, sender, ticket, dialler);
}

void GraphAH::threadOnTicketOffer(User sender, User neighbour, User dialler, String ticket) {
  if (m_desk || ticket.length() == 0 || !fromServer(sender, neighbour)) return;
  while (m_tickets.size() >= kMaxTickets) m_tickets.pop_front();
  m_tickets.push_back(HeldTicket{dialler, ticket, Clock::now() + std::chrono::milliseconds(kTicketLifeMs)});
  sendTicket(GRAPHAH_TICKET_READY, dialler, ticket, sender);
}

void GraphAH::threadOnTicketGiven(User sender, User neighbour, User target, String ticket) {
  if (m_desk || !fromServer(sender, neighbour)) return;
  // Only for an ask of this node's: a target that says it is ready for
  // anyone would otherwise make this node dial it.
  const auto ask = m_asks.find(target);
  if (ask == m_asks.end()) return;
  m_asks.erase(ask);
  Log::trace(kTraceClass, "threadOnTicketGiven",
             String(ticket.length() == 0 ? "No ticket to " : "A ticket to ") + target.toString());
  if (linked(target)) return;
  openPipeTo(target, ticket);
}

}  // namespace xnf::service

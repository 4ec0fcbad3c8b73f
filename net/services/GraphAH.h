/// @brief The presence service: finds the nodes of the domain on the local network and keeps the table of live users.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include "net/base/EventReceiver.h"
#include "net/base/Mutex.h"
#include "net/base/PeerSet.h"
#include "net/base/ServiceTimer.h"
#include "net/base/SocketUDPListener.h"
#include "net/base/TraceThrottle.h"
#include "net/base/User.h"
#include "net/services/Counted.h"
#include "net/services/DomainComponent.h"
#include "net/services/DomainLogin.h"

namespace xnf::base {
class MultiTimer;
class Packet;
class Pipe;
class SocketUDP;
}  // namespace xnf::base

namespace xnf::service {

class GraphAH;

/// Told when the presence service cannot open its UDP socket or send an
/// announce.
class GraphAHErrorHandler {
 public:
  virtual void onError(GraphAH* graph) = 0;

 protected:
  GraphAHErrorHandler() = default;
  GraphAHErrorHandler(const GraphAHErrorHandler&) = default;
  GraphAHErrorHandler& operator=(const GraphAHErrorHandler&) = default;
  ~GraphAHErrorHandler() = default;
};

/// The process-wide handler that does nothing, the one the node gives.
GraphAHErrorHandler* nullGraphAHErrorHandler();

/// A node announces itself by UDP datagrams [W 0][DomainLogin][PeerSet]
/// to its peer set (at first the broadcast of port 5467) while its Router
/// holds no pipe, opens a pipe to each node it hears of or that the Router
/// knows only through others, introduces itself on it with [W 0x91]
/// [DomainLogin][PeerSet], and hands the pipe to the Router. Every 30000
/// ms, while the Router holds a pipe, it checks each known user: one
/// silent for a period is pinged, one still silent at the next check is
/// removed. Component messages: PING 1 (answered by a PONG broadcast), PONG
/// 2, LEAVE 3 (broadcast when the service closes).
///
/// A hello names its own user and nothing in it proves that: once the node
/// has joined a server, an incoming pipe is taken as its user's only with
/// the server's word for it. The dialler asks the server for a ticket
/// (TICKET_ASK 4 [User target]); the server, which knows each of its own
/// neighbours, makes a random one for that pair and offers it to the target
/// (TICKET_OFFER 5 [User dialler][String ticket]); the target keeps it a
/// while and says so (TICKET_READY 6 [User dialler][String ticket]); only
/// then does the server give it to the dialler (TICKET_GIVEN 7 [User target]
/// [String ticket], empty when the target has no pipe there), whose hello
/// carries it after the peer set. The target takes the pipe only from the
/// very user the ticket was made for, once. The ticket names a node (a
/// User), not a login, so two nodes of one login each get their own, and it
/// is for one pair only: nothing the user holds goes to a peer. A node that
/// never joined a server asks nobody and takes a hello as the Parts of the
/// protocol always did.
///
/// What any node can make this one do per user it hears of is rated: a
/// dial (or the ask before it) takes a token of a bucket that refills a
/// few a second, the users beyond waiting their turn in a bounded queue,
/// so that thousands of fresh users cost their own senders and not this
/// node's threads; an honest network of a few nodes is dialled at once,
/// and a larger one within seconds.
///
/// Every handler runs on the "callback" thread, one at a time, so the user
/// table and the peer set need no lock; only the set of pipes still
/// connecting is shared with the pipes' own threads.
class GraphAH : public xnf::framework::DomainComponent, public xnf::base::SocketUDPListener {
 public:
  /// User states: ping outstanding (first letter), activity seen since
  /// the last check (second letter).
  static constexpr std::uint32_t ZZ = 0;
  static constexpr std::uint32_t ZO = 1;
  static constexpr std::uint32_t OZ = 2;
  static constexpr std::uint32_t OO = 3;

  static constexpr std::uint16_t GRAPHAH_ANNOUNCE = 0;
  static constexpr std::uint16_t GRAPHAH_CONNECT = 0x91;
  static constexpr std::uint16_t GRAPHAH_PING = 1;
  static constexpr std::uint16_t GRAPHAH_PONG = 2;
  static constexpr std::uint16_t GRAPHAH_LEAVE = 3;
  static constexpr std::uint16_t GRAPHAH_TICKET_ASK = 4;
  static constexpr std::uint16_t GRAPHAH_TICKET_OFFER = 5;
  static constexpr std::uint16_t GRAPHAH_TICKET_READY = 6;
  static constexpr std::uint16_t GRAPHAH_TICKET_GIVEN = 7;

  static constexpr std::uint32_t kCheckPeriodMs = 30000;
  static constexpr std::uint32_t kTakeOverDelayMs = 500;
  /// Attempts at the default port, one per takeover tick, after a leave.
  static constexpr std::int32_t kTakeOverTries = 20;
  /// The ports tried from 5467 on.
  static constexpr std::uint16_t kPortRange = 30;
  static constexpr std::int32_t kDatagramSize = 1024;
  static constexpr std::int32_t kPipeKeepAliveSeconds = 30;
  static constexpr std::int32_t kPipeConnectSeconds = 15;
  /// Every announce and hello received may add addresses to the peer set,
  /// and each address costs a datagram per announce pass: without a bound
  /// the set outgrows the datagram and the node never announces again.
  static constexpr std::size_t kMaxPeers = 64;
  /// Each announce heard opens a pipe: a flood of forged announces must
  /// not open connections without end.
  static constexpr std::size_t kMaxPendingPipes = 32;
  /// Random bytes of a ticket (written in hex); a longer ticket is no one's.
  static constexpr std::size_t kTicketBytes = 16;
  static constexpr std::int32_t kMaxTicketChars = 64;
  /// A ticket is used within a moment of its making: short-lived, so that
  /// one never used (a dial that failed, a server restarted) soon goes.
  static constexpr std::uint32_t kTicketLifeMs = 20000;
  /// Tickets a node holds for its diallers at once: the server offers them
  /// for whoever asks, so the oldest goes first past the cap.
  static constexpr std::size_t kMaxTickets = 1024;
  /// Asks still waiting for the server's answer: one that gets none (the
  /// target never said it was ready) is forgotten after this long, the
  /// oldest first past the cap.
  static constexpr std::uint32_t kAskLifeMs = 10000;
  static constexpr std::size_t kMaxAsks = 64;
  /// The dials (or asks) a node starts for users it hears of: this many at
  /// once, then this many a second.
  static constexpr double kDialBurst = 16;
  static constexpr double kDialsPerSecond = 4;
  /// Users waiting for a token, dialled in turn: past this many, a new one
  /// is reached through the others only.
  static constexpr std::size_t kMaxWanted = 256;
  static constexpr std::uint32_t kWantedTickMs = 250;

  /// The timers run on the process-wide timer thread unless another is
  /// given (tests).
  explicit GraphAH(GraphAHErrorHandler* errors, xnf::base::MultiTimer* timers = nullptr);
  ~GraphAH() override;

  /// Opens the UDP socket, announces once and starts the checks.
  void start();
  /// A PING broadcast to every user.
  void pingAll();
  /// Makes this service the server's side of the tickets: it answers the
  /// nodes' asks and passes the targets' readiness on (set by the stand-in
  /// server before the Domain opens).
  void setTicketDesk() { m_desk = true; }
  /// EGraphAH when there is none.
  xnf::base::SocketUDP& getSocketUDP();

  /// Closes the UDP socket and broadcasts LEAVE.
  void close() override;
  void dispatch() override;
  void onNewUser(const xnf::base::User& user) override;
  void onRemoveUser(const xnf::base::User& user) override;
  void onUserActivity(const xnf::base::User& user) override;
  /// Takes a pipe whose first word is GRAPHAH_CONNECT.
  bool analyze(xnf::base::Pipe* pipe) override;

  void received(xnf::base::Packet* packet, xnf::base::Peer sender) override;
  /// The pipes' event of the same name stays the Component's.
  using xnf::base::PipeListener::received;

  void onConnect(xnf::base::Pipe* pipe) override;
  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;

  /// The user's state, -1 when the user is not in the table (waits for
  /// the "callback" thread).
  std::int32_t getUserState(const xnf::base::User& user);
  xnf::base::PeerSet getPeerSet();
  /// The UDP socket's address, null without one (waits likewise).
  xnf::base::Peer getUdpAddress();

 private:
  using PacketRef = xnf::framework::Counted<xnf::base::Packet>;

  void announceTick();
  void takeOverTick();
  void wantedTick();

  void threadOpen();
  void threadStartAnnounceTimer();
  void threadTick();
  void threadCheckIdleUsers();
  void threadOnReceive(PacketRef packet);
  void threadOnPipeConnected(xnf::base::Pipe* pipe);
  void threadOnPipeFailed(xnf::base::Pipe* pipe);
  void threadHandedOver(xnf::base::User user);
  void threadOnIncomingPipe(xnf::base::Pipe* pipe);
  void threadOnNewUser(xnf::base::User user);
  void threadOnRemoveUser(xnf::base::User user);
  void threadOnUserActivity(xnf::base::User user);
  void threadOnPing(xnf::base::User sender);
  void threadOnLeave(xnf::base::User sender, xnf::base::User neighbour);
  void threadDialWanted();
  void threadOnTicketAsk(xnf::base::User sender, xnf::base::User neighbour, xnf::base::User target);
  void threadOnTicketOffer(xnf::base::User sender, xnf::base::User neighbour, xnf::base::User dialler,
                           xnf::base::String ticket);
  void threadOnTicketReady(xnf::base::User sender, xnf::base::User neighbour, xnf::base::User dialler,
                           xnf::base::String ticket);
  void threadOnTicketGiven(xnf::base::User sender, xnf::base::User neighbour, xnf::base::User target,
                           xnf::base::String ticket);
  void threadPingAll();
  void threadTakeOver();
  void threadClose();
  void threadGetUserState(xnf::base::User user, std::int32_t* state);
  void threadGetPeerSet(xnf::base::PeerSet* peers);
  void threadGetUdpAddress(xnf::base::Peer* address);

  /// One announce datagram to the peer; a failure goes to the error
  /// handler. EGraphAH without a socket.
  void announce(const xnf::base::Peer& peer);
  /// The announce datagram, its payload as the peers read it.
  xnf::base::Packet* announcePacket(const xnf::base::PeerSet& peers);
  /// Inserts the address when it is a udp one, the set is below its cap
  /// and the announce still fits one datagram; false otherwise, or when
  /// it is there already.
  bool addPeer(const xnf::base::Peer& peer);
  /// A pipe to the user is wanted: dialled at once by a node that never
  /// joined a server, asked of the server by one joined to it; nothing while
  /// the user is linked, dialled or asked for. While the dial bucket is
  /// empty, or too many dials are pending, the user waits its turn.
  void wantPipeTo(const xnf::base::User& user);
  /// The user is not linked, dialled or asked for.
  bool unreached(const xnf::base::User& user);
  /// A dial may start now: a token taken, a pending place free.
  bool mayDial();
  /// The ask, or the dial of a node that never joined a server.
  void startPipeTo(const xnf::base::User& user);
  /// A client pipe to the user, its hello to carry the ticket, pending until
  /// it connects or fails; none while too many are pending or one to the
  /// user is.
  void openPipeTo(const xnf::base::User& user, const xnf::base::String& ticket);
  /// Takes a token of the dial bucket; false when it is empty.
  bool takeDialToken();
  /// The message came from the server the node is joined to, on its pipe.
  bool fromServer(const xnf::base::User& sender, const xnf::base::User& neighbour);
  /// Once joined to a server, the node takes a pipe as its user's only with
  /// a ticket, and stays so while it rejoins.
  bool needsTicket();
  /// Uses up the ticket held for the dialler; false when none matches.
  bool useTicket(const xnf::base::User& dialler, const xnf::base::String& ticket);
  /// A fresh ticket of random bytes, empty when the system gives none.
  static xnf::base::String makeTicket();
  /// The ticket word with a user and a ticket, to the user.
  void sendTicket(std::uint16_t word, const xnf::base::User& about, const xnf::base::String& ticket,
                  const xnf::base::User& to);
  /// Writes the component message with the single word and hands it on.
  void sendWord(std::uint16_t word, const xnf::base::User* to);
  /// The local login as it goes out: the password left out (a node has
  /// no business with another's, and announces are broadcast).
  xnf::framework::DomainLogin outgoingLogin();
  /// Takes the pipe out of the pending set; false when it was not there.
  bool takePending(xnf::base::Pipe* pipe);
  /// The first event of a pipe this service dialled: taken from the pending
  /// ones, it goes to the handler on the callback thread.
  void passOn(xnf::base::Pipe* pipe, void (GraphAH::*handler)(xnf::base::Pipe*));
  /// The Router holds a pipe to the user, or is about to take one this
  /// service handed it.
  bool linked(const xnf::base::User& user);
  /// Hands the pipe (its user set) to the Router: added, or swapped in for
  /// the one it holds to that user.
  void handOver(xnf::base::Pipe* pipe, bool swap);

  xnf::base::SocketUDP* m_socket = nullptr;
  GraphAHErrorHandler* const m_errors;
  xnf::base::EventReceiver<GraphAH> m_receiver;
  xnf::base::ServiceTimer m_announceTimer;
  xnf::base::ServiceTimer m_takeOverTimer;
  xnf::base::ServiceTimer m_wantedTimer;
  /// Users waiting for a dial of their own, in the order heard of.
  std::deque<xnf::base::User> m_wanted;
  std::int32_t m_takeOverTries = 0;  // on the callback thread
  std::map<xnf::base::User, std::uint32_t> m_users;
  xnf::base::PeerSet m_peers;
  std::set<xnf::base::Pipe*> m_pending;
  xnf::base::Mutex m_pendingLock;
  /// Held shared by a pipe's thread while it passes an event on: the
  /// destructor takes it once the pending pipes are its own, so that a
  /// pipe taken just before is done with this service before it goes.
  xnf::base::Mutex m_passingLock;
  /// Two nodes that dialled each other at once keep the pipe of the
  /// smaller. Users this node dialled: only for those may an incoming pipe
  /// from the smaller side replace the Router's pipe, and is an incoming
  /// pipe from the larger side the Router's second pipe to it.
  std::set<xnf::base::User> m_dialled;
  /// Pipes handed to the Router whose call has not run yet, by user: until
  /// it has, the Router's own answer would say there is no pipe.
  std::map<xnf::base::User, std::int32_t> m_handed;
  /// start was called: only then does the service open pipes of its own.
  bool m_started = false;
  /// The server's side of the tickets (setTicketDesk).
  bool m_desk = false;
  using Clock = std::chrono::steady_clock;
  /// Tickets the server offered for diallers of this node, oldest first.
  struct HeldTicket {
    xnf::base::User dialler;
    xnf::base::String ticket;
    Clock::time_point until;
  };
  std::deque<HeldTicket> m_tickets;
  /// Asks sent to the server, by target, with when each goes.
  std::map<xnf::base::User, Clock::time_point> m_asks;
  /// The server the asks went to.
  xnf::base::User m_askedOf;
  /// The ticket each pending dial's hello is to carry, by user.
  std::map<xnf::base::User, xnf::base::String> m_dialTickets;
  xnf::base::TraceThrottle m_noDialTrace;
  xnf::base::TraceThrottle m_noTicketTrace;
  double m_dialTokens = kDialBurst;
  Clock::time_point m_dialRefilled = Clock::now();
};

}  // namespace xnf::service

/// @brief The connection broker: opens a pipe to another user directly, by reverse connection or through a relay.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "net/base/EventReceiver.h"
#include "net/base/ServiceTimer.h"
#include "net/base/User.h"
#include "net/services/ConnectionId.h"
#include "net/services/ConnectionRequest.h"
#include "net/services/ConnectivityList.h"
#include "net/services/DomainComponent.h"
#include "net/services/ListUserData.h"
#include "net/services/TestConnectListener.h"

namespace xnf::base {
class MultiTimer;
class Pipe;
}  // namespace xnf::base

namespace xnf::framework {
class MessageReader;
}

namespace xnf::service {

class PipeRequestListener;
class TestConnect;

/// Component messages between brokers start with a command word:
///   0 CONNECT_ME            [ConnectionId]          creator to target
///   1 BAD_REPLY_CONNECT_ME  [ConnectionId]          target to creator
///   2 CANT_CONNECT_REFEREE  [ConnectionId][relay]   either side
///   4 CREATE_SHUNT          [ConnectionId][relay]   creator to target
///   5 GET_CONNECTIVITY      [ConnectionId]          creator to target
///   6 SEND_CONNECTIVITY     [ConnectionId][list]    target to creator
///   9 UNABLE_CONNECT, 10 CONNECT_SUCCESS, 11 CONNECTIVITY_UPDATE (no fields)
/// First messages of new pipes: [W 406][W 406][ConnectionId] on the
/// target's reverse pipe, [W 406][W 0xb00][User] from a probe, and
/// [W 0x700][ConnectionId] on a pipe to a relay.
///
/// A command is taken only from the user it concerns: the id's creator for
/// CONNECT_ME, GET_CONNECTIVITY and CREATE_SHUNT, its target for
/// BAD_REPLY_CONNECT_ME and SEND_CONNECTIVITY, the other side for
/// CANT_CONNECT_REFEREE. Otherwise any node could make this one dial an
/// address of its choice or reveal whom it reaches. The sender is the one
/// the routing trailer names, so this stops misdirected commands, not a
/// determined forger.
///
/// Every handler runs on the "callback" thread, one at a time; the pipe
/// events and the probes' results only post (or wait for) them.
class PipeFactory : public xnf::framework::DomainComponent, public TestConnectListener {
 public:
  static constexpr std::uint16_t PIPE_FACTORY_SERVICE = 406;
  static constexpr std::uint16_t GOOD_REPLY_CONNECT_ME = 406;

  static constexpr std::uint16_t CONNECT_ME = 0;
  static constexpr std::uint16_t BAD_REPLY_CONNECT_ME = 1;
  static constexpr std::uint16_t CANT_CONNECT_REFEREE = 2;
  static constexpr std::uint16_t CREATE_SHUNT = 4;
  static constexpr std::uint16_t GET_CONNECTIVITY = 5;
  static constexpr std::uint16_t SEND_CONNECTIVITY = 6;
  static constexpr std::uint16_t UNABLE_CONNECT = 9;
  static constexpr std::uint16_t CONNECT_SUCCESS = 10;
  static constexpr std::uint16_t CONNECTIVITY_UPDATE = 11;

  static constexpr std::int32_t REQ_DIRECT = 1;
  static constexpr std::int32_t REQ_CONNECT_ME = 2;
  static constexpr std::int32_t REQ_GET_CONNECTIVITY = 3;
  static constexpr std::int32_t REQ_REVERSE = 5;
  static constexpr std::int32_t REQ_RELAY_CANDIDATE = 6;
  static constexpr std::int32_t REQ_CREATE_SHUNT = 7;
  static constexpr std::int32_t REQ_TO_RELAY = 8;
  static constexpr std::int32_t REQ_WAITING = 9;

  /// Each new user costs a thread while it is probed: a burst of users (a
  /// node joining a large domain) must not start a thread per user at
  /// once. The others wait their turn, up to kMaxQueuedProbes of them.
  static constexpr std::size_t kMaxRunningProbes = 8;
  /// Any node can make new users by the thousand: past this many waiting,
  /// a new user is probed only once a pipe to it is asked for, so that
  /// strangers cost the node no more than this queue.
  static constexpr std::size_t kMaxQueuedProbes = 64;
  /// A request that still waits for an answer without a pipe of its own
  /// (the target's reach, CONNECT_ME's reverse pipe, SEND_CONNECTIVITY)
  /// fails after this long: a target that never answers must not leave
  /// the requester waiting for ever. Longer than a probe and a reverse
  /// pipe's connect time-out.
  static constexpr std::uint32_t kWaitLimitMs = 30000;
  static constexpr std::uint32_t kWaitTickMs = 5000;

  /// The time-outs of every pipe the broker opens, in seconds (a node
  /// gives 30 and 15). The wait limit runs on the process-wide timer
  /// thread unless another is given.
  PipeFactory(std::int32_t keepAlive, std::int32_t connectTimeout, xnf::base::MultiTimer* timers = nullptr);
  /// Ends the attempts still pending (their pipes detached and recycled,
  /// their requesters failed) and deletes the probes left.
  ~PipeFactory() override;

  /// Asks for a pipe to the user. The listener hears onPipeReady with an
  /// open pipe whose observer it must set itself, or onPipeFailed, once,
  /// on the "callback" thread. A user the node does not know fails at
  /// once; one whose reach is still being learnt is waited for, at most
  /// kWaitLimitMs.
  void requestPipe(const xnf::base::User& user, PipeRequestListener* listener);

  /// The reach values known for the user, REACH_UNKNOWN for both when the
  /// broker holds none (waits for the "callback" thread).
  void getReach(const xnf::base::User& user, std::int32_t& incoming, std::int32_t& outgoing);
  /// The number of attempts in progress, on either side (waits likewise).
  std::int32_t getRequestCount();

  /// Starts and stops the wait limit with the component's life in a Domain;
  /// the close also ends the probes and the pending attempts.
  void open() override;
  void close() override;
  void dispatch() override;
  void onNewUser(const xnf::base::User& user) override;
  void onRemoveUser(const xnf::base::User& user) override;
  /// Stops observing the pipe and gives it up as its close would.
  virtual void deletePipe(xnf::base::Pipe* pipe);

  bool analyze(xnf::base::Pipe* pipe) override;

  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onReceived(xnf::base::Pipe* pipe) override;

  void onTestSuccess(TestConnect* probe, const xnf::base::User& user) override;
  void onTestFailure(TestConnect* probe, const xnf::base::User& user) override;

  /// The relay candidates of an attempt: the users in both lists (same
  /// Peer and login), in random order, behind the "Server" pseudo-user.
  /// They are taken from the back, so the server is tried last.
  static ConnectivityList buildRelayCandidates(ConnectivityList own, ConnectivityList theirs);

  /// One tick of the wait limit, on the "callback" thread: fails the
  /// requests that have waited for their answer too long.
  void threadExpire();

 private:
  using RequestMap = std::map<ConnectionId, ConnectionRequest>;

  // Handlers, on the "callback" thread.
  void threadOnReceived();
  void threadRequestPipe(xnf::base::User user, PipeRequestListener* listener);
  void threadDecide(xnf::base::User user);
  void threadOnConnectMe(xnf::framework::MessageReader* message);
  void threadOnBadReplyConnectMe(xnf::framework::MessageReader* message);
  void threadOnSendConnectivity(xnf::framework::MessageReader* message);
  void threadDeleteTests();
  void threadClose();
  void threadOnNewUser(xnf::base::User user);
  void threadOnRemoveUser(xnf::base::User user);
  void threadOnTestSuccess(TestConnect* probe, xnf::base::User user);
  void threadOnTestFailure(TestConnect* probe, xnf::base::User user);
  void threadOnIncomingConnectivity(xnf::base::Pipe* pipe);
  void threadOnUnableReverseConnect(xnf::framework::MessageReader* message);
  void threadOnReverseConnectSuccess(xnf::framework::MessageReader* message);
  void threadOnConnectivityUpdate(xnf::framework::MessageReader* message);
  void onSendConnectivity(xnf::framework::MessageReader* message);
  void threadOnCreateShunt(xnf::framework::MessageReader* message);
  void onCantConnectReferee(xnf::framework::MessageReader* message);
  void threadCreateShunt(ConnectionId id);
  void threadOnPipeConnected(xnf::base::Pipe* pipe);
  void threadOnShuntReserved(xnf::base::Pipe* pipe);
  void threadOnShuntCreated(xnf::base::Pipe* pipe);
  void threadOnShuntForbidden(xnf::base::Pipe* pipe);
  void threadDeletePipe(xnf::base::Pipe* pipe);
  void threadOnGoodReplyConnectMe(xnf::base::Pipe* pipe);
  void threadGetReach(xnf::base::User user, std::int32_t* incoming, std::int32_t* outgoing);
  void threadGetRequestCount(std::int32_t* count);

  /// On the timer thread: posts threadExpire.
  void tick();
  void fillConnectivity(ConnectivityList& list);
  /// The local user, under the DomainInfo's shared lock.
  xnf::base::User localUser();
  /// A message holding the command word alone, to the user.
  void sendWord(std::uint16_t word, const xnf::base::User& to);
  /// [word][id] or [word][id][relay], to the user.
  void sendCommand(std::uint16_t word, const ConnectionId& id, const xnf::base::User& to,
                   const xnf::base::User* relay = nullptr);
  /// The pipe-loss notice to the other side, traced; a notice that cannot
  /// be sent is dropped.
  void tell(std::uint16_t word, const ConnectionId& id, const xnf::base::User& to, const xnf::base::User* relay);
  /// A pipe to the relay, observed by the broker, with its status set.
  xnf::base::Pipe* openRelayPipe(const xnf::base::User& relay);
  xnf::base::Pipe* openDirectPipe(const xnf::base::Peer& peer);
  /// Detaches the pipe and hands it to recycle.
  static void dispose(xnf::base::Pipe* pipe);
  /// The request whose pipe it is, or end().
  RequestMap::iterator findByPipe(xnf::base::Pipe* pipe);
  /// Frees the request's candidates and erases it.
  void erase(RequestMap::iterator request);
  /// Stores the request under the id, replacing (and freeing) one there.
  void store(const ConnectionId& id, const ConnectionRequest& request);
  /// Tells the request's listener, when it has one, that it failed.
  void fail(const ConnectionRequest& request);
  /// Ends every attempt: pipes detached and recycled, listeners failed.
  void endAllRequests();
  /// Starts the probes waiting their turn while fewer than the cap run.
  void startQueuedProbes();
  void startProbe(const xnf::base::User& user);
  /// Starts the user's probe, or queues it while the cap is reached.
  void probe(const xnf::base::User& user);
  /// A probe of the user runs or waits its turn.
  bool isProbing(const xnf::base::User& user) const;
  /// Takes the probe out of the list and deletes it; false when absent.
  bool deleteTest(TestConnect* probe);
  /// The reach value set for the user, a new record made when it has none.
  void setIncoming(const xnf::base::User& user, std::int32_t reach);

  const std::uint16_t m_serviceWord = PIPE_FACTORY_SERVICE;
  const std::int32_t m_keepAlive;
  const std::int32_t m_connectTimeout;
  xnf::base::EventReceiver<PipeFactory> m_receiver;
  std::vector<TestConnect*> m_tests;
  /// Users whose probe waits for a free place.
  std::deque<xnf::base::User> m_probeQueue;
  RequestMap m_requests;
  ListUserData m_users;
  /// When each waiting request came, in ticks.
  std::map<ConnectionId, std::uint32_t> m_waitingSince;
  std::uint32_t m_ticks = 0;
  xnf::base::ServiceTimer m_waitTimer;
};

}  // namespace xnf::service

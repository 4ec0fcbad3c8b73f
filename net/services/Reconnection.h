/// @brief The server connection's child: joins the node to the central server and joins it again when it is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/base/EventReceiver.h"
#include "net/base/ServiceTimer.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/services/Component.h"
#include "net/services/JoinCheck.h"
#include "net/services/RefusedJoins.h"

namespace xnf::base {
class MultiTimer;
}  // namespace xnf::base

namespace xnf::framework {

class LoginPipe;
class ServerConnection;

/// A join: the login pipe's greeting, then the hello [NodeID
/// "Reconnection"][own User][String proof], answered by [server's User];
/// the pipe then goes to the Router and the server is one more user of the
/// node. The proof is what the server gave in answer to the user's
/// password-checked wake-up (empty when there is none; a server of the
/// older form reads no further than the User). A server that refuses the
/// join answers [word kJoinRefused][String why] instead: the node traces
/// it, tells the server-state listeners (who show it to the user and may
/// wake the user up again) and tries again with the retry timer.
///
/// While a wake-up is on its way (DomainInfo::isProofAwaited) no attempt
/// starts: it would present no proof, or an old one. retryNow starts one
/// at once when its answer came.
///
/// Every handler runs on the "callback" thread; the pipe events only post
/// them, and only for the pending pipe. While the server is lost the retry
/// timer ticks every 10000 ms, and each tick abandons the attempt still
/// pending and starts a new one: a server that needs longer than one
/// period to answer is never reached.
///
/// The accepting side of a join lives here too: a pipe whose next message
/// begins with the NodeID "Reconnection" is answered with the local user
/// and handed to the Router. Where the Router checks its joins (the central
/// server), the proof is judged on the joining pipe's own thread, never
/// waiting, and goes to the Router with the pipe; a refused join gets its
/// answer and its pipe is held until its node hangs up (RefusedJoins).
class Reconnection : public Component {
 public:
  static constexpr std::uint32_t kRetryPeriodMs = 10000;
  /// The first field of a refused join's answer (a User's first field is a
  /// String: no answer of the older form begins so).
  static constexpr std::uint16_t kJoinRefused = 0x0305;
  /// A proof longer than this is none: the server's are far shorter.
  static constexpr std::int32_t kMaxProofBytes = 128;

  explicit Reconnection(xnf::base::MultiTimer* timers = nullptr);
  ~Reconnection() override;

  /// An attempt at once, and the timer started.
  virtual void startRetry();
  /// Posted: unless the node is joined, the attempt pending is given up and
  /// a new one starts at once, the timer counting its period from now. For
  /// a proof that has just come.
  void retryNow();

  /// Remembers the parent ServerConnection.
  void open() override;
  /// Forgets the attempt pending and stops retrying.
  void close() override;
  void onNewUser(const xnf::base::User& user) override;
  void onRemoveUser(const xnf::base::User& user) override;

  void onCantConnect(xnf::base::Pipe* pipe) override;
  void onConnect(xnf::base::Pipe* pipe) override;
  void onClose(xnf::base::Pipe* pipe) override;
  void onReceived(xnf::base::Pipe* pipe) override;

  /// The accepting side: takes a pipe whose message begins with the NodeID
  /// "Reconnection".
  bool analyze(xnf::base::Pipe* pipe) override;

  /// The server's user once it answered (for tests and the node).
  xnf::base::User getServerUser();
  bool isPending() const { return m_pending.load() != nullptr; }

 private:
  void tick();
  void threadRetry();
  void threadTick();
  void threadOnConnect(xnf::base::Pipe* pipe);
  void threadOnReceived(xnf::base::Pipe* pipe);
  void threadOnClose(xnf::base::Pipe* pipe);
  void threadOnCantConnect(xnf::base::Pipe* pipe);
  void threadOnNewUser(xnf::base::User user);
  void threadOnRemoveUser(xnf::base::User user);
  void threadDropPipe();
  void threadRetryNow();
  void refusedTick();
  void threadExpireRefused();
  void threadAcceptPipe(xnf::base::Pipe* pipe, xnf::base::User peer, JoinCheck::Claim claim);
  /// Answers a refused join with why and holds its pipe.
  void refuse(xnf::base::Pipe* pipe, const xnf::base::String& why);
  void threadGetServerUser(xnf::base::User* user);

  /// Takes the pending pipe off this component and recycles it.
  void abandonPending();
  bool isPendingPipe(xnf::base::Pipe* pipe);
  ServerConnection& connection();

  xnf::base::EventReceiver<Reconnection> m_receiver;
  xnf::base::ServiceTimer m_timer;
  xnf::base::User m_serverUser;
  std::atomic<LoginPipe*> m_pending{nullptr};
  /// Held while an attempt's pipe is made and entered as pending: its
  /// first event, on its own thread, may come before the pipe is entered.
  std::mutex m_pendingLock;
  ServerConnection* m_connection = nullptr;
  RefusedJoins m_refused;
  /// Runs while refused joins are held, to let go of those held too long.
  xnf::base::ServiceTimer m_refusedTimer;
};

}  // namespace xnf::framework

/// @brief The server connection's child: joins the node to the central server and joins it again when it is lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/base/EventReceiver.h"
#include "net/base/ServiceTimer.h"
#include "net/base/User.h"
#include "net/services/Component.h"

namespace xnf::base {
class MultiTimer;
}  // namespace xnf::base

namespace xnf::framework {

class LoginPipe;
class ServerConnection;

/// A join: the login pipe's greeting, then the hello [NodeID
/// "Reconnection"][own User], answered by [server's User]; the pipe then
/// goes to the Router and the server is one more user of the node.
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
/// server), the join first waits, on its own pipe's thread, up to
/// kProofWaitMs for its login to be proven from its address.
class Reconnection : public Component {
 public:
  static constexpr std::uint32_t kRetryPeriodMs = 10000;
  /// A node sends its password on a pipe of its own at the moment it joins
  /// (the wake-up), and its answer waits for the server's registry to be
  /// written: a join does not lose its place to that race, nor wait beyond
  /// what such a write takes.
  static constexpr std::uint32_t kProofWaitMs = 5000;

  explicit Reconnection(xnf::base::MultiTimer* timers = nullptr);
  ~Reconnection() override;

  /// An attempt at once, and the timer started.
  virtual void startRetry();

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
  void threadAcceptPipe(xnf::base::Pipe* pipe, xnf::base::User peer);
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
};

}  // namespace xnf::framework

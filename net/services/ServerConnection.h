/// @brief The service that keeps a node joined to the central server and hands out login pipes to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/base/EventReceiver.h"
#include "net/base/Mutex.h"
#include "net/services/DomainComponent.h"
#include "net/services/LoginErrorHandler.h"
#include "net/services/LoginPipeHook.h"
#include "net/services/Reconnection.h"

namespace xnf::base {
class MultiTimer;
class PipeObserver;
}  // namespace xnf::base

namespace xnf::framework {

class LoginPipe;
class LoginPipeCallbacks;
class ServerStateListener;

/// The first packet of every login pipe, written by the greeting hook:
/// this code, then the NodeID "ServerConnection".
constexpr std::uint16_t SERVER_CONNECTION_CODE = 0x0304;

/// Its child Reconnection joins the node to the server and joins it again
/// when the Router loses the server's user. getNewPipe gives other
/// components fresh login pipes to the server. In the other direction it
/// accepts a node that joins this one as its server: a pipe whose first
/// packet is the greeting is handed back to the acceptor, so that its next
/// message (the join hello) reaches the Reconnection's analyzer.
class ServerConnection : public DomainComponent, public LoginErrorHandler, public LoginPipeHook {
 public:
  /// The retry timer runs on the process-wide timer thread unless another
  /// is given (tests).
  explicit ServerConnection(xnf::base::MultiTimer* timers = nullptr);
  ~ServerConnection() override;

  /// Starts joining the server: the first attempt at once, then one every
  /// 10000 ms until the server answers.
  void connect();
  /// A new login pipe to the server's current address, owned by the
  /// caller, connecting in the background. EDomainComponent outside a
  /// Domain. The pipe may outlive this connection: it then calls back
  /// nothing of it.
  LoginPipe* getNewPipe(xnf::base::PipeObserver* observer);
  LoginPipe* getNewPipe(xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds,
                        std::int32_t connectSeconds);

  void addLoginErrorListener(LoginErrorHandler* listener);
  void removeLoginErrorListener(LoginErrorHandler* listener);
  void addServerStateListener(ServerStateListener* listener);
  void removeServerStateListener(ServerStateListener* listener);
  /// Tell the server-state listeners (the Reconnection's).
  void fireServerLost();
  void fireServerFound();
  void fireJoinRefused(const xnf::base::String& why);

  Reconnection& getReconnection() { return m_reconnection; }
  std::uint16_t getCode() const { return m_code; }

  /// Adds the Reconnection as the only child.
  void open() override;
  void close() override;
  /// Takes a pipe whose first packet is the greeting and offers its next
  /// message to the analyzers again.
  bool analyze(xnf::base::Pipe* pipe) override;

  // LoginErrorHandler: passed on to every login-error listener.
  void badVersion(xnf::base::Pipe* pipe, const xnf::base::String& ours, const xnf::base::String& theirs) override;
  void badPassword(xnf::base::Pipe* pipe) override;
  void badLogin(xnf::base::Pipe* pipe) override;
  void connected(xnf::base::Pipe* pipe) override;

  // LoginPipeHook: writes the greeting on the socket.
  void greet(xnf::base::Pipe* pipe, const xnf::base::User& user, const xnf::base::String& password,
             const xnf::base::Version& version, xnf::base::String& ours, xnf::base::String& theirs) override;

 private:
  template <class Call>
  void eachLoginErrorListener(Call call);
  template <class Call>
  void eachServerStateListener(Call call);

  std::vector<LoginErrorHandler*> m_loginErrorListeners;
  xnf::base::Mutex m_loginErrorLock;
  std::vector<ServerStateListener*> m_serverStateListeners;
  xnf::base::Mutex m_serverStateLock;
  xnf::base::EventReceiver<ServerConnection> m_receiver;
  /// This connection as the handler and hook of every login pipe it made.
  const std::shared_ptr<LoginPipeCallbacks> m_callbacks;
  const std::uint16_t m_code = SERVER_CONNECTION_CODE;
  Reconnection m_reconnection;
};

}  // namespace xnf::framework

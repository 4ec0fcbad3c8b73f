/// @brief A client pipe that greets its peer the moment it connects and reports login problems.
#include "net/services/LoginPipe.h"

#include "net/base/CheckPointer.h"
#include "net/base/Exception.h"
#include "net/base/LockGuard.h"
#include "net/base/SharedLockGuard.h"
#include "net/services/LoginErrorHandler.h"
#include "net/services/LoginPipeHook.h"

namespace xnf::framework {

using xnf::base::String;

LoginPipe::LoginPipe(const xnf::base::Peer& peer, const xnf::base::User& user, const String& password,
                     const xnf::base::Version& version, std::shared_ptr<LoginPipeCallbacks> callbacks,
                     xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds)
    : Pipe(peer, observer, keepAliveSeconds, connectSeconds, DeferStart()),
      m_callbacks(std::move(callbacks)),
      m_user(user),
      m_password(password),
      m_version(version) {
  xnf::base::checkPointer(m_callbacks.get());
  // Only now that the members exist may the thread call connected.
  start();
}

LoginPipe::~LoginPipe() { shutDown(); }

void LoginPipeCallbacks::cut() {
  xnf::base::LockGuard guard(m_lock);
  m_cut = true;
  m_handler = nullptr;
  m_hook = nullptr;
}

void LoginPipe::connected() {
  String ours;
  String theirs;
  bool greeted = false;
  {
    // Held across the calls: the owner's cut waits for them to end.
    xnf::base::SharedLockGuard guard(m_callbacks->m_lock);
    LoginErrorHandler* const handler = m_callbacks->m_handler;
    LoginPipeHook* const hook = m_callbacks->m_hook;
    if (!m_callbacks->m_cut) {
      try {
        if (hook != nullptr) hook->greet(this, m_user, m_password, m_version, ours, theirs);
        if (handler != nullptr) handler->connected(this);
        greeted = true;
      } catch (const xnf::base::EPipeServerBadPassword&) {
        if (handler != nullptr) handler->badPassword(this);
        return;
      } catch (const xnf::base::EPipeServerBadLogin&) {
        if (handler != nullptr) handler->badLogin(this);
        return;
      } catch (const xnf::base::EPipeServerBadVersion&) {
        if (handler != nullptr) handler->badVersion(this, ours, theirs);
        return;
      }
    }
  }
  if (greeted) {
    Pipe::connected();
    return;
  }
  // Nobody is left to greet the server for it: the thread ends without a
  // further event, and the pipe's state lets its deletion go at once.
  stop();
  Pipe::connectFailed();
}

}  // namespace xnf::framework

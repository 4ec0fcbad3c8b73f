/// @brief A client pipe that greets its peer the moment it connects and reports login problems.
#include "net/services/LoginPipe.h"

#include "net/base/Exception.h"
#include "net/services/LoginErrorHandler.h"
#include "net/services/LoginPipeHook.h"

namespace xnf::framework {

using xnf::base::String;

LoginPipe::LoginPipe(const xnf::base::Peer& peer, const xnf::base::User& user, const String& password,
                     const xnf::base::Version& version, LoginErrorHandler* handler, LoginPipeHook* hook,
                     xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds, std::int32_t connectSeconds)
    : Pipe(peer, observer, keepAliveSeconds, connectSeconds, DeferStart()),
      m_handler(handler),
      m_hook(hook),
      m_user(user),
      m_password(password),
      m_version(version) {
  // Only now that the members exist may the thread call connected.
  start();
}

LoginPipe::~LoginPipe() { shutDown(); }

void LoginPipe::connected() {
  String ours;
  String theirs;
  try {
    if (m_hook != nullptr) m_hook->greet(this, m_user, m_password, m_version, ours, theirs);
    if (m_handler != nullptr) m_handler->connected(this);
    Pipe::connected();
  } catch (const xnf::base::EPipeServerBadPassword&) {
    if (m_handler != nullptr) m_handler->badPassword(this);
  } catch (const xnf::base::EPipeServerBadLogin&) {
    if (m_handler != nullptr) m_handler->badLogin(this);
  } catch (const xnf::base::EPipeServerBadVersion&) {
    if (m_handler != nullptr) m_handler->badVersion(this, ours, theirs);
  }
}

}  // namespace xnf::framework

/// @brief A client pipe that greets its peer the moment it connects and reports login problems.
#pragma once

#include <cstdint>

#include "net/base/Pipe.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"

namespace xnf::framework {

class LoginErrorHandler;
class LoginPipeHook;

/// The pipe of the connections to the central server. When its socket has
/// connected, the hook writes the greeting on the socket itself, ahead of
/// anything queued on the pipe; then the handler hears connected, and only
/// then does the pipe open. A login the hook refuses never opens the pipe.
/// The password is kept for the hook only, never traced.
class LoginPipe : public xnf::base::Pipe {
 public:
  static constexpr std::int32_t kKeepAliveSeconds = 30;
  static constexpr std::int32_t kConnectSeconds = 15;

  LoginPipe(const xnf::base::Peer& peer, const xnf::base::User& user, const xnf::base::String& password,
            const xnf::base::Version& version, LoginErrorHandler* handler, LoginPipeHook* hook,
            xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds = kKeepAliveSeconds,
            std::int32_t connectSeconds = kConnectSeconds);
  ~LoginPipe() override;

 protected:
  void connected() override;

 private:
  LoginErrorHandler* const m_handler;
  LoginPipeHook* const m_hook;
  const xnf::base::User m_user;
  xnf::base::String m_password;
  const xnf::base::Version m_version;
};

}  // namespace xnf::framework

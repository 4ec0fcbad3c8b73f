/// @brief A client pipe that greets its peer the moment it connects and reports login problems.
#pragma once

#include <cstdint>
#include <memory>

#include "net/base/Mutex.h"
#include "net/base/Pipe.h"
#include "net/base/String.h"
#include "net/base/User.h"
#include "net/base/Version.h"

namespace xnf::framework {

class LoginErrorHandler;
class LoginPipeHook;

/// The handler and hook that the login pipes of one owner call back,
/// shared by the owner and its pipes. The owner cuts it before it goes: a
/// pipe may outlive it (one recycled while still connecting is deleted
/// later, on another thread), and from the cut on no pipe calls back. The
/// cut waits for a call under way, so it must not be made from inside one.
class LoginPipeCallbacks {
 public:
  LoginPipeCallbacks(LoginErrorHandler* handler, LoginPipeHook* hook) : m_handler(handler), m_hook(hook) {}
  LoginPipeCallbacks(const LoginPipeCallbacks&) = delete;
  LoginPipeCallbacks& operator=(const LoginPipeCallbacks&) = delete;

  void cut();

 private:
  friend class LoginPipe;

  xnf::base::Mutex m_lock;  // shared by a pipe's call, exclusive for the cut
  LoginErrorHandler* m_handler;
  LoginPipeHook* m_hook;
  bool m_cut = false;
};

/// The pipe of the connections to the central server. When its socket has
/// connected, the hook writes the greeting on the socket itself, ahead of
/// anything queued on the pipe; then the handler hears connected, and only
/// then does the pipe open. A login the hook refuses never opens the pipe.
/// The password is kept for the hook only, never traced. A pipe whose
/// owner has cut its callbacks is never opened: its attempt ends as one
/// that failed.
class LoginPipe : public xnf::base::Pipe {
 public:
  static constexpr std::int32_t kKeepAliveSeconds = 30;
  static constexpr std::int32_t kConnectSeconds = 15;

  LoginPipe(const xnf::base::Peer& peer, const xnf::base::User& user, const xnf::base::String& password,
            const xnf::base::Version& version, std::shared_ptr<LoginPipeCallbacks> callbacks,
            xnf::base::PipeObserver* observer, std::int32_t keepAliveSeconds = kKeepAliveSeconds,
            std::int32_t connectSeconds = kConnectSeconds);
  ~LoginPipe() override;

 protected:
  void connected() override;

 private:
  const std::shared_ptr<LoginPipeCallbacks> m_callbacks;
  const xnf::base::User m_user;
  xnf::base::String m_password;
  const xnf::base::Version m_version;
};

}  // namespace xnf::framework

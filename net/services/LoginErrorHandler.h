/// @brief What a login pipe reports about its login: a refused peer, or the connection made.
#pragma once

#include "net/base/String.h"

namespace xnf::base {
class Pipe;
}  // namespace xnf::base

namespace xnf::framework {

/// Called on the login pipe's own thread.
class LoginErrorHandler {
 public:
  /// The peer's version is not compatible; the texts describe both versions.
  virtual void badVersion(xnf::base::Pipe* pipe, const xnf::base::String& ours, const xnf::base::String& theirs) = 0;
  virtual void badPassword(xnf::base::Pipe* pipe) = 0;
  virtual void badLogin(xnf::base::Pipe* pipe) = 0;
  /// The login pipe has connected.
  virtual void connected(xnf::base::Pipe* pipe) = 0;

 protected:
  LoginErrorHandler() = default;
  LoginErrorHandler(const LoginErrorHandler&) = default;
  LoginErrorHandler& operator=(const LoginErrorHandler&) = default;
  ~LoginErrorHandler() = default;
};

}  // namespace xnf::framework

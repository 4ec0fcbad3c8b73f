/// @brief The greeting a login pipe writes the moment its socket connects.
#pragma once

#include "net/base/String.h"

namespace xnf::base {
class Pipe;
class User;
class Version;
}  // namespace xnf::base

namespace xnf::framework {

/// Called on the login pipe's own thread once its socket has connected and
/// before the pipe counts as open. A hook refuses the peer's login by
/// throwing EPipeServerBadVersion, EPipeServerBadLogin or
/// EPipeServerBadPassword, having filled the two texts for a bad version.
class LoginPipeHook {
 public:
  virtual void greet(xnf::base::Pipe* pipe, const xnf::base::User& user, const xnf::base::String& password,
                     const xnf::base::Version& version, xnf::base::String& ours, xnf::base::String& theirs) = 0;

 protected:
  LoginPipeHook() = default;
  LoginPipeHook(const LoginPipeHook&) = default;
  LoginPipeHook& operator=(const LoginPipeHook&) = default;
  ~LoginPipeHook() = default;
};

}  // namespace xnf::framework

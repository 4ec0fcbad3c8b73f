/// @brief What a server that every user joins asks of each pipe that claims a user: is its login proven?
#pragma once

#include "net/base/String.h"

namespace xnf::base {
class User;
}  // namespace xnf::base

namespace xnf::framework {

/// A pipe names its own user, and nothing on it proves the name: the
/// framework's login record carries no password anyone checks, and the
/// address a pipe comes from is shared by every node behind it. A server
/// that registers its users with their passwords knows better: it answers
/// a password-checked wake-up with a proof (a token of its own making),
/// which the node presents on its join to that server alone.
///
/// prove never waits and never takes a lock that a password check or a
/// write of the server's files holds: it runs for every join, on the
/// joining pipe's own thread, and for every pipe handed to the Router.
class JoinCheck {
 public:
  enum class Proof {
    proven,        // the proof is the login's, and alive
    unregistered,  // nobody holds the login: nothing to prove it against
    refused,       // the login is registered and not proven, or no user's spelling
  };

  /// What the join presented (empty: nothing); why is set on a refusal.
  virtual Proof prove(const xnf::base::User& claimed, const xnf::base::String& proof, const char*& why) = 0;
  /// A pipe proven so is held by the Router from now on, and no longer: a
  /// proof ends some time after the last pipe that presented it.
  virtual void joined(const xnf::base::User& claimed, const xnf::base::String& proof) = 0;
  virtual void left(const xnf::base::User& claimed, const xnf::base::String& proof) = 0;

  /// What a join said for itself, as the joining side judged it, carried
  /// to the Router with its pipe. A pipe handed over without one is judged
  /// as presenting nothing.
  struct Claim {
    bool given = false;
    Proof proof = Proof::refused;
    xnf::base::String token;
    const char* why = "";
  };

 protected:
  JoinCheck() = default;
  JoinCheck(const JoinCheck&) = default;
  JoinCheck& operator=(const JoinCheck&) = default;
  ~JoinCheck() = default;
};

}  // namespace xnf::framework

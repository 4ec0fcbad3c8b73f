/// @brief What a server that every user joins asks of each pipe that claims a user: is its login proven?
#pragma once

#include <cstdint>

namespace xnf::base {
class IpAddress;
class User;
}  // namespace xnf::base

namespace xnf::framework {

/// A pipe names its own user, and nothing on it proves the name: the
/// framework's login record carries no password anyone checks. A server
/// that registers its users with their passwords knows better: a login is
/// proven from an address once its password has come from there.
class JoinCheck {
 public:
  enum class Proof {
    proven,        // the login's password came from that address
    unregistered,  // nobody holds the login: nothing to prove it against
    refused,       // the login is registered, and not proven from there
  };

  /// Waits up to waitMs (0: not at all) for a proof still on its way: a
  /// node sends its password on another pipe at the moment it joins.
  virtual Proof prove(const xnf::base::User& claimed, const xnf::base::IpAddress& from, std::uint32_t waitMs) = 0;

 protected:
  JoinCheck() = default;
  JoinCheck(const JoinCheck&) = default;
  JoinCheck& operator=(const JoinCheck&) = default;
  ~JoinCheck() = default;
};

}  // namespace xnf::framework

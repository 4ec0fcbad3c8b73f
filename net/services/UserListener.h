/// @brief What the Router tells a component about the users it can reach.
#pragma once

namespace xnf::base {
class User;
}  // namespace xnf::base

namespace xnf::framework {

class Router;

/// Registered with the Router; called on the Router's thread, each notice
/// as an event of its own.
class UserListener {
 public:
  /// The user became reachable.
  virtual void newUser(Router* router, const xnf::base::User& user) = 0;
  /// The user is no longer reachable.
  virtual void removeUser(Router* router, const xnf::base::User& user) = 0;

 protected:
  UserListener() = default;
  UserListener(const UserListener&) = default;
  UserListener& operator=(const UserListener&) = default;
  ~UserListener() = default;
};

}  // namespace xnf::framework

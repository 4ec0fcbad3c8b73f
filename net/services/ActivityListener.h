/// @brief What the Router tells a component about the activity of users and the targets it cannot find.
#pragma once

namespace xnf::base {
class User;
}  // namespace xnf::base

namespace xnf::framework {

class Router;

/// Registered with the Router; called on the Router's thread. The listener
/// of a message's route is the component that started the message.
class ActivityListener {
 public:
  /// Traffic came from the user, or through a pipe to it.
  virtual void userActive(Router* router, const xnf::base::User& user) = 0;
  /// A message for this single user went out as a broadcast: the Router
  /// knows no road to the user.
  virtual void targetMissing(Router* router, const xnf::base::User& user) = 0;

 protected:
  ActivityListener() = default;
  ActivityListener(const ActivityListener&) = default;
  ActivityListener& operator=(const ActivityListener&) = default;
  ~ActivityListener() = default;
};

}  // namespace xnf::framework

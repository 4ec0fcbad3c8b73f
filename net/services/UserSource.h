/// @brief Where the Router learns who the local user is, and which server it has joined.
#pragma once

#include "net/base/User.h"

namespace xnf::framework {

class UserSource {
 public:
  /// A copy of the local user, as it is now.
  virtual xnf::base::User getUser() = 0;
  /// The user of the server the node has joined; false while it has not.
  virtual bool getServerUser(xnf::base::User& user) = 0;

 protected:
  UserSource() = default;
  UserSource(const UserSource&) = default;
  UserSource& operator=(const UserSource&) = default;
  ~UserSource() = default;
};

}  // namespace xnf::framework

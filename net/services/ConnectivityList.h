/// @brief ConnectivityList: the users a node can reach, and so the relay candidates of an attempt.
#pragma once

#include "net/base/ObjectList.h"
#include "net/base/User.h"

namespace xnf::service {

/// In order; binary form the dword count then each user, text form one
/// child "element" per user.
class ConnectivityList : public xnf::base::ObjectList<xnf::base::User> {
 public:
  using xnf::base::ObjectList<xnf::base::User>::ObjectList;
};

}  // namespace xnf::service

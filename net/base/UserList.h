/// @brief UserList: the ordered list of users (the hops of a route, among others).
#pragma once

#include "net/base/ObjectList.h"
#include "net/base/User.h"

namespace xnf::base {

using UserList = ObjectList<User>;

}  // namespace xnf::base

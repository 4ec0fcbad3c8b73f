/// @brief UserList: the ordered list of users (the hops of a route, among others).
#pragma once

#include "net/base/ObjectList.h"

namespace xnf::base {

// The user identity is declared with the address values; code that uses the
// list includes that declaration as well.
class User;

using UserList = ObjectList<User>;

}  // namespace xnf::base

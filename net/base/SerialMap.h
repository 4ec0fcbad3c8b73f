/// @brief SerialMap: users to 32-bit numbers in user order, with its entry adapters.
#pragma once

#include "net/base/ObjectMap.h"

namespace xnf::base {

// The user identity is declared with the address values; code that uses the
// map includes that declaration as well.
class User;

using SerialMap = ObjectMap<User>;
using SerialPairRef = ObjectPairRef<User>;
using SerialPair = ObjectPair<User>;

}  // namespace xnf::base

/// @brief SerialMap: users to 32-bit numbers in user order, with its entry adapters.
#pragma once

#include "net/base/ObjectMap.h"
#include "net/base/User.h"

namespace xnf::base {

using SerialMap = ObjectMap<User>;
using SerialPairRef = ObjectPairRef<User>;
using SerialPair = ObjectPair<User>;

}  // namespace xnf::base

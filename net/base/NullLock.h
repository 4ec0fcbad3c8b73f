/// @brief A lock whose four operations do nothing.
#pragma once

#include "net/base/Lockable.h"

namespace xnf::base {

/// Held where an interface asks for a lock that is not needed.
class NullLock final : public Lockable {
 public:
  void lockShared() override {}
  void lock() override {}
  void unlockShared() override {}
  void unlock() override {}
};

}  // namespace xnf::base

/// @brief The process-wide "callback" event thread, on which every service runs its handlers.
#pragma once

#include "net/base/Event.h"
#include "net/base/ProcessWide.h"

namespace xnf::base {

/// Capacity 1000; null until the process-wide objects are made and after
/// they are destroyed (ProcessObjects).
ProcessWide<Event>& callbackThread();

}  // namespace xnf::base

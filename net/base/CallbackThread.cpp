/// @brief The process-wide "callback" event thread, on which every service runs its handlers.
#include "net/base/CallbackThread.h"

namespace xnf::base {

namespace {

constexpr std::uint32_t kCallbackCapacity = 1000;

Event* makeCallbackThread() { return new Event("callback", kCallbackCapacity); }

constinit ProcessWide<Event> g_callbackThread(&makeCallbackThread);

}  // namespace

ProcessWide<Event>& callbackThread() { return g_callbackThread; }

}  // namespace xnf::base

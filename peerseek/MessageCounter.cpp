/// @brief The process-wide counter that numbers the central-server requests and the peer messages.
#include "peerseek/MessageCounter.h"

#include <atomic>

namespace {

std::atomic<std::uint32_t> messageCounter{0};

}  // namespace

std::uint32_t NextMessageNumber() { return messageCounter.fetch_add(1, std::memory_order_relaxed); }

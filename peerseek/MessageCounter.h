/// @brief The process-wide counter that numbers the central-server requests and the peer messages.
#pragma once

#include <cstdint>

/// The next number, from 0 when the plug-in is loaded. Requests are
/// numbered on the "callback" thread and the restore numbers its own on the
/// host's thread, so the counter is atomic; two processes (or a counter that
/// wraps) may give the same number, which only the sender reads back.
std::uint32_t NextMessageNumber();

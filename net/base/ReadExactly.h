/// @brief A source that fills a buffer with exactly the bytes asked for.
#pragma once

#include <cstdint>
#include <functional>

namespace xnf::base {

/// Fills the buffer with count bytes or throws a framework exception. The
/// protocol readers take one, so that they read a socket, or plain memory
/// in tests and fuzzing, alike.
using ReadExactly = std::function<void(void* buffer, std::int32_t count)>;

}  // namespace xnf::base

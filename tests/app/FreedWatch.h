/// @brief Tells whether a block the test watches was freed: the test binary
/// replaces the global operator delete (FreedWatch.cpp) to note the
/// watched pointers it is given. For records that change hands: the receiver
/// must free them on every path.
#pragma once

namespace yvtest {

/// Starts watching the block (up to 256 at once).
void WatchFree(const void* block);
/// Whether the watched block was freed since WatchFree.
bool WasFreed(const void* block);
/// Stops watching every block.
void ClearFreeWatch();

}  // namespace yvtest

/// @brief Memory for the small blocks that one thread allocates and another frees: event tasks, packets, routes.
#pragma once

#include <cstddef>

namespace xnf::base {

/// A poster allocates each posted task and the event thread frees it; a
/// pipe's reader makes each packet and the Router or the pipe's writer lets
/// it go; a sender makes each route and the Router lets it go. In the C
/// allocator every such free then takes the allocating thread's arena lock,
/// against that thread's own next allocation. Here freed blocks of a few
/// sizes go to a cache of the freeing thread and travel back in batches of
/// 64 through a common depot: one lock per batch instead of two per block.
///
/// Blocks come from ::operator new and may always be given back to it. The
/// depot keeps what it holds for reuse until the framework shuts down.
class TaskMemory {
 public:
  /// Larger requests go straight to ::operator new.
  static constexpr std::size_t kLargestPooled = 512;

  static void* allocate(std::size_t size);
  /// size: what was asked of allocate.
  static void release(void* block, std::size_t size);

  /// A framework thread begins to cache blocks; as it ends, its cache goes
  /// to the depot. Other threads never cache.
  static void threadStarted();
  static void threadEnding();
  /// Gives every block of the depot back to the C++ allocator: the
  /// framework's shut-down, once its threads have ended (the depot goes
  /// with the plug-in's module when that is unloaded).
  static void releaseFree();
};

}  // namespace xnf::base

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
/// depot keeps what it holds for reuse until the end of the process.
class TaskMemory {
 public:
  /// Larger requests go straight to ::operator new.
  static constexpr std::size_t kLargestPooled = 512;

  static void* allocate(std::size_t size);
  /// size: what was asked of allocate.
  static void release(void* block, std::size_t size);
};

}  // namespace xnf::base

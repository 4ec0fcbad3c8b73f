/// @brief Memory for event tasks, which one thread allocates and another frees.
#pragma once

#include <cstddef>

namespace xnf::base {

/// A poster allocates each posted task and the event thread frees it. In the
/// C allocator every such free then takes the poster's arena lock, against
/// the poster's own next allocation. Here freed blocks of a few sizes go to
/// a cache of the freeing thread and travel back in batches of 64 through a
/// common depot: one lock per batch instead of two per task.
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

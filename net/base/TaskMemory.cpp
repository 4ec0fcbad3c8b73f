/// @brief Memory for event tasks, which one thread allocates and another frees.
#include "net/base/TaskMemory.h"

#include <cstdint>
#include <mutex>
#include <new>

namespace xnf::base {

namespace {

constexpr std::size_t kSizes[] = {64, 128, 256, TaskMemory::kLargestPooled};
constexpr std::size_t kClasses = sizeof kSizes / sizeof kSizes[0];
constexpr std::uint32_t kBatch = 64;

/// A free block. The first block of a batch in the depot also links the
/// next batch and holds the batch's length.
struct Block {
  Block* next;
  Block* nextBatch;
  std::uint32_t length;
};
static_assert(sizeof(Block) <= kSizes[0]);

std::size_t classOf(std::size_t size) {
  for (std::size_t c = 0; c < kClasses; ++c) {
    if (size <= kSizes[c]) return c;
  }
  return kClasses;
}

/// Batches of free blocks shared by all threads. Constant-initialised and
/// never destroyed: threads may give blocks back until the very end.
struct Depot {
  std::mutex lock;
  Block* batches[kClasses] = {};

  void put(std::size_t c, Block* batch, std::uint32_t length) {
    batch->length = length;
    std::lock_guard<std::mutex> guard(lock);
    batch->nextBatch = batches[c];
    batches[c] = batch;
  }

  Block* take(std::size_t c) {
    std::lock_guard<std::mutex> guard(lock);
    Block* batch = batches[c];
    if (batch != nullptr) batches[c] = batch->nextBatch;
    return batch;
  }
};

constinit Depot g_depot;

/// The calling thread's free blocks, handed to the depot when the thread
/// ends. Trivially destructible on purpose: a thread-local object with a
/// destructor in a loaded module keeps the loader from unloading it while
/// any thread that touched it lives (the program's own thread included),
/// so the plug-in's unload would never run.
struct Cache {
  Block* heads[kClasses];
  std::uint32_t lengths[kClasses];
};

thread_local Cache t_cache{};
/// Only the framework's own threads cache blocks (they say so as they
/// start and end, see Thread); any other thread takes and gives back
/// straight to the C++ allocator.
thread_local bool t_cacheOn = false;

}  // namespace

void TaskMemory::threadStarted() { t_cacheOn = true; }

void TaskMemory::threadEnding() {
  t_cacheOn = false;
  for (std::size_t c = 0; c < kClasses; ++c) {
    if (t_cache.heads[c] != nullptr) g_depot.put(c, t_cache.heads[c], t_cache.lengths[c]);
    t_cache.heads[c] = nullptr;
    t_cache.lengths[c] = 0;
  }
}

void TaskMemory::releaseFree() {
  for (std::size_t c = 0; c < kClasses; ++c) {
    while (Block* batch = g_depot.take(c)) {
      for (Block* block = batch; block != nullptr;) {
        Block* const next = block->next;
        ::operator delete(block);
        block = next;
      }
    }
  }
}

void* TaskMemory::allocate(std::size_t size) {
  const std::size_t c = classOf(size);
  if (c == kClasses || !t_cacheOn) return ::operator new(c == kClasses ? size : kSizes[c]);
  Cache& cache = t_cache;
  if (cache.heads[c] == nullptr) {
    Block* const batch = g_depot.take(c);
    if (batch == nullptr) return ::operator new(kSizes[c]);
    cache.heads[c] = batch;
    cache.lengths[c] = batch->length;
  }
  Block* const block = cache.heads[c];
  cache.heads[c] = block->next;
  --cache.lengths[c];
  return block;
}

void TaskMemory::release(void* memory, std::size_t size) {
  const std::size_t c = classOf(size);
  if (c == kClasses || !t_cacheOn) {
    ::operator delete(memory);
    return;
  }
  Cache& cache = t_cache;
  Block* const block = static_cast<Block*>(memory);
  block->next = cache.heads[c];
  cache.heads[c] = block;
  if (++cache.lengths[c] < 2 * kBatch) return;
  // Keep one batch for this thread's own allocations, send one to the depot.
  Block* last = block;
  for (std::uint32_t i = 1; i < kBatch; ++i) last = last->next;
  cache.heads[c] = last->next;
  cache.lengths[c] -= kBatch;
  last->next = nullptr;
  g_depot.put(c, block, kBatch);
}

}  // namespace xnf::base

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

/// The calling thread's free blocks; handed to the depot when it ends.
struct Cache {
  Block* heads[kClasses] = {};
  std::uint32_t lengths[kClasses] = {};

  ~Cache();
};

thread_local Cache t_cache;
// Stays readable after t_cache is destroyed at the thread's end, when other
// thread-local objects may still free tasks.
thread_local bool t_cacheGone = false;

Cache::~Cache() {
  t_cacheGone = true;
  for (std::size_t c = 0; c < kClasses; ++c) {
    if (heads[c] != nullptr) g_depot.put(c, heads[c], lengths[c]);
  }
}

}  // namespace

void* TaskMemory::allocate(std::size_t size) {
  const std::size_t c = classOf(size);
  if (c == kClasses || t_cacheGone) return ::operator new(c == kClasses ? size : kSizes[c]);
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
  if (c == kClasses || t_cacheGone) {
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

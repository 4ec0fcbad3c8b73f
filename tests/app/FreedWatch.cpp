/// @brief The watched pointers and the operator delete that notes them.
#include "tests/app/FreedWatch.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSlots = 256;
// Slot i pairs a watched address with its freed flag, and a null address marks an empty slot. Both
// tables have static storage and start zeroed, so operator delete can consult them even during
// static initialisation.
std::atomic<const void*> g_watched[kSlots];
std::atomic<bool> g_freed[kSlots];

// Compares addresses without reading the block, and allocates nothing, since it runs inside
// operator delete. Null is turned away first because it would match every empty slot.
void note(void* block) {
  if (block == nullptr) return;
  for (int i = 0; i < kSlots; ++i)
    if (g_watched[i].load(std::memory_order_relaxed) == block) g_freed[i] = true;
}

}  // namespace

namespace yvtest {

void WatchFree(const void* block) {
  for (int i = 0; i < kSlots; ++i) {
    // Reset on each turn: a failed exchange overwrites it with the address found in the slot, and
    // the next turn would then compare against that.
    const void* none = nullptr;
    if (g_watched[i].compare_exchange_strong(none, block)) {
      g_freed[i] = false;
      return;
    }
  }
  std::abort();  // more watched blocks than slots
}

// A block that was not watched counts as not freed. The answer stays true after the free, until
// ClearFreeWatch empties the slot.
bool WasFreed(const void* block) {
  for (int i = 0; i < kSlots; ++i)
    if (g_watched[i].load() == block) return g_freed[i].load();
  return false;
}

void ClearFreeWatch() {
  for (int i = 0; i < kSlots; ++i) {
    g_watched[i] = nullptr;
    g_freed[i] = false;
  }
}

}  // namespace yvtest

// Every form of the global allocation functions, so that each block is
// made and freed by one pair, malloc and free (the sanitizers check that).
namespace {

// Returns null on failure and leaves throwing to the callers. A size of zero becomes 1, so that
// null can only mean failure.
void* allocate(std::size_t size, std::size_t alignment = 0) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at 64
  // give (100 + 63) / 64 * 64 = 128.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// The note comes before the free: afterwards another thread could be given the same address.
void release(void* block) {
  note(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* block = allocate(size, static_cast<std::size_t>(alignment))) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(alignment));
}

// The forms below drop the size and alignment they are given, as free() needs neither, even for
// blocks from aligned_alloc.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }

/// @brief The watched pointers and the operator delete that notes them.
#include "tests/app/FreedWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr int kSlots = 256;
std::atomic<const void*> g_watched[kSlots];
std::atomic<bool> g_freed[kSlots];

void note(void* block) {
  if (block == nullptr) return;
  for (int i = 0; i < kSlots; ++i)
    if (g_watched[i].load(std::memory_order_relaxed) == block) g_freed[i] = true;
}

}  // namespace

namespace yvtest {

void WatchFree(const void* block) {
  for (int i = 0; i < kSlots; ++i) {
    const void* none = nullptr;
    if (g_watched[i].compare_exchange_strong(none, block)) {
      g_freed[i] = false;
      return;
    }
  }
  std::abort();  // more watched blocks than slots
}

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

void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept {
  note(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  note(block);
  std::free(block);
}

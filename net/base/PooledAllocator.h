/// @brief A standard allocator over TaskMemory, for the small blocks that one thread fills and another frees.
#pragma once

#include <cstddef>

#include "net/base/TaskMemory.h"

namespace xnf::base {

/// A packet is read on its pipe's thread and let go on another (the one
/// that routes it, the one that writes it): in the C allocator each such
/// free takes the reader's arena lock against the reader's next packet.
/// Small blocks go through TaskMemory instead, larger ones straight to
/// ::operator new.
template <class T>
class PooledAllocator {
 public:
  using value_type = T;

  PooledAllocator() noexcept = default;
  template <class U>
  PooledAllocator(const PooledAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor): rebinding

  T* allocate(std::size_t n) { return static_cast<T*>(TaskMemory::allocate(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { TaskMemory::release(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const PooledAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace xnf::base

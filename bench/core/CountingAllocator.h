/// @brief A counting replacement of the global allocator for the memory
/// benchmarks: the live bytes requested through operator new, whoever asks.
#pragma once

#include <cstdint>

namespace yvbench {

/// Bytes requested and not yet freed (the blocks' own sizes, without the
/// allocator's overhead). Link CountingAllocator.cpp into the benchmark.
std::int64_t LiveBytes();

}  // namespace yvbench

#pragma once
#include <cstdint>

namespace bench {

// How many times this process has allocated from the heap through operator new (every form) so far.
// Linking counting_allocator.cpp into a benchmark replaces the global operator new to count.
std::int64_t Allocations();

}  // namespace bench

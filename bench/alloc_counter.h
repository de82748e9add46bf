// Counts the calls of operator new made by the benchmark's own thread, so that a scan can show
// it allocates nothing per block. The replacement operators live in alloc_counter.cpp.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made so far by the calling thread.
uint64_t allocations();

}  // namespace bench

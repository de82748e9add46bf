/*
 * Replaces the global operator new and delete with malloc and free, counting the calls of new in a
 * thread-local counter, so allocations on other threads stay out of the figure.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace bench {

namespace {
thread_local uint64_t count = 0;

void* allocate(std::size_t size) {
    ++count;
    // malloc(0) may return null, which would end in the throw below.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}
}  // namespace

uint64_t allocations() { return count; }

}  // namespace bench

void* operator new(std::size_t size) { return bench::allocate(size); }
void* operator new[](std::size_t size) { return bench::allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

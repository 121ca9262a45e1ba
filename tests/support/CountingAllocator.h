// A replaced global allocator that counts allocations while asked to: the "allocates nothing" tests.
// Include it from exactly one file of a test program (it defines the global operators new and delete); other
// files of that program define BW_COUNTING_ALLOCATOR_ELSEWHERE first and get only the counter.
#pragma once
// Replacing the global allocator is the point; g++ cannot see that malloc and free pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <atomic>
#include <cstdlib>
#include <new>

namespace bw::test {
inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};

// Counts the allocations made while it lives.
class AllocationCounter {
public:
    AllocationCounter() {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationCounter() { gCounting = false; }
    long count() const { return gAllocations.load(); }
};

// Every plain form goes through malloc/free, so memory from one form may be released by another.
inline void* CountedAlloc(std::size_t n) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
// The over-aligned forms count too (the component slabs are cache-line aligned); freed by free as well.
inline void* CountedAlignedAlloc(std::size_t n, std::align_val_t a) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(a);
    return std::aligned_alloc(align, ((n ? n : 1) + align - 1) / align * align);
}
}  // namespace bw::test

#ifndef BW_COUNTING_ALLOCATOR_ELSEWHERE
void* operator new(std::size_t n) {
    if (void* p = bw::test::CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = bw::test::CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return bw::test::CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return bw::test::CountedAlloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = bw::test::CountedAlignedAlloc(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = bw::test::CountedAlignedAlloc(n, a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

// Memory for long runs that fill it at once: blocks of some size come from
// the system with their pages already mapped, so filling them costs no page
// fault per 4 KiB (a fault costs several microseconds, more than writing the
// page). Only for blocks that are filled right away: every page of one
// counts as used from the start. Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <new>

// A block of bytes with its pages mapped (bytes from populatedthreshold on),
// else from operator new; released with the same size.
void* allocatepopulated(size_t bytes);
void releasepopulated(void* block, size_t bytes) noexcept;
constexpr size_t populatedthreshold = 64 * 1024;
// From this size on a block is mapped in huge pages where the system has
// them (a first touch of each 4 KiB page costs even when mapped in advance).
constexpr size_t hugepagesize = 2 * 1024 * 1024;

// The allocator form, for containers that are filled as they grow.
template <class T>
struct Tpopulatedallocator {
    using value_type = T;
    Tpopulatedallocator() = default;
    template <class U>
    Tpopulatedallocator(const Tpopulatedallocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocatepopulated(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { releasepopulated(p, n * sizeof(T)); }
    friend bool operator==(const Tpopulatedallocator&, const Tpopulatedallocator&) { return true; }
};

// Blocks with their pages mapped in advance (see populatedmemory.h).
#include "common/populatedmemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t smallpagesize = 4096;

// A block of hugepagesize or more starts on a huge page boundary and asks
// for huge pages: the system then maps 2 MiB at a time, where a first touch
// of each 4 KiB page costs several microseconds even when mapped in advance.
// Whatever part the system cannot give in huge pages gets small ones.
void* allocatehuge(size_t bytes)
{
    // The block ends on the page its last byte is in, as releasing it
    // takes the whole page too.
    const size_t used = (bytes + smallpagesize - 1) & ~(smallpagesize - 1);
    const size_t span = used + hugepagesize;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    char* const first = static_cast<char*>(raw);
    char* const start =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(first) + hugepagesize - 1) & ~(hugepagesize - 1));
    if (start > first)
        ::munmap(first, static_cast<size_t>(start - first));
    const size_t tail = static_cast<size_t>(first + span - (start + used));
    if (tail)
        ::munmap(start + used, tail);
    ::madvise(start, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    if (::madvise(start, bytes, MADV_POPULATE_WRITE) == 0)
        return start;
#endif
    // A system without it: the pages are mapped by touching them (the block
    // is zero already, so writing zero changes nothing).
    for (size_t i = 0; i < bytes; i += smallpagesize)
        static_cast<volatile char*>(static_cast<void*>(start))[i] = 0;
    return start;
}

} // namespace

void* allocatepopulated(size_t bytes)
{
    if (bytes < populatedthreshold)
        return ::operator new(bytes);
    if (bytes >= hugepagesize)
        if (void* block = allocatehuge(bytes))
            return block;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

void releasepopulated(void* block, size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < populatedthreshold)
        ::operator delete(block);
    else
        ::munmap(block, bytes);
}

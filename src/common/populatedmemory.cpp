// Blocks with their pages mapped in advance (see populatedmemory.h).
#include "common/populatedmemory.h"

#include <sys/mman.h>

void* allocatepopulated(size_t bytes)
{
    if (bytes < populatedthreshold)
        return ::operator new(bytes);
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

#include "common/largepages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TAMSEL_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define TAMSEL_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define TAMSEL_POISON(block, size) ((void)(block), (void)(size))
#define TAMSEL_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace largepages {

namespace {

constexpr size_t largepage = size_t(2) << 20;
// A region is reserved at this size and filled from its start; a block of
// more than a quarter of it gets a region of its own, given back with it.
constexpr size_t regionsize = size_t(64) << 20;
constexpr size_t ownregion = regionsize / 4;
constexpr size_t granule = 64; // blocks start on a cache line

struct Tregion {
    char* base = nullptr;
    size_t size = 0;
    size_t used = 0;  // from base on, handed out at least once
    size_t live = 0;  // blocks handed out and not given back
    // Blocks given back, by size, for the next block of that size.
    std::unordered_map<size_t, std::vector<char*>> freed;
    bool holds(const void* block) const
    {
        const auto at = reinterpret_cast<uintptr_t>(block), start = reinterpret_cast<uintptr_t>(base);
        return at >= start && at - start < size;
    }
};

struct Tpool {
    std::mutex lock;
    size_t taken = 0;
    size_t mapped = 0;
    size_t threshold = defaultthreshold;
    std::vector<Tregion> regions; // the one filled now last
};

Tpool& pool()
{
    static Tpool* const p = new Tpool; // outlives every store, even static ones
    return *p;
}

size_t roundup(size_t size, size_t to) { return (size + to - 1) / to * to; }

// A region of that size (a multiple of the large page) on a large page's
// boundary, or null.
char* mapregion(size_t size)
{
    const size_t reserve = size + largepage;
    void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(roundup(reinterpret_cast<uintptr_t>(start), largepage));
    if (aligned > start)
        munmap(start, static_cast<size_t>(aligned - start));
    if (char* end = aligned + size; end < start + reserve)
        munmap(end, static_cast<size_t>(start + reserve - end));
    // Advice only: a kernel without large pages leaves ordinary ones.
    madvise(aligned, size, MADV_HUGEPAGE);
    TAMSEL_POISON(aligned, size);
    return aligned;
}

char* fromregions(Tpool& p, size_t size)
{
    if (size > ownregion) {
        const size_t whole = roundup(size, largepage);
        char* base = mapregion(whole);
        if (!base)
            return nullptr;
        // Kept before the region filled now, which stays last.
        Tregion region{base, whole, size, 1, {}};
        p.regions.insert(p.regions.empty() ? p.regions.end() : p.regions.end() - 1, std::move(region));
        p.mapped += whole;
        return base;
    }
    for (auto r = p.regions.rbegin(); r != p.regions.rend(); ++r) {
        const auto found = r->freed.find(size);
        if (found != r->freed.end() && !found->second.empty()) {
            char* block = found->second.back();
            found->second.pop_back();
            ++r->live;
            return block;
        }
    }
    if (p.regions.empty() || p.regions.back().size != regionsize || regionsize - p.regions.back().used < size) {
        char* base = mapregion(regionsize);
        if (!base)
            return nullptr;
        p.regions.push_back(Tregion{base, regionsize, 0, 0, {}});
        p.mapped += regionsize;
    }
    Tregion& region = p.regions.back();
    char* block = region.base + region.used;
    region.used += size;
    ++region.live;
    return block;
}

} // namespace

void* take(size_t size)
{
    // No object is larger; past it the rounding up to the granule and the
    // large page would wrap round to a small block.
    if (size > static_cast<size_t>(PTRDIFF_MAX))
        throw std::bad_alloc();
    Tpool& p = pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.taken + size >= p.taken && p.taken + size > p.threshold) {
            if (char* block = fromregions(p, roundup(std::max<size_t>(size, 1), granule))) {
                p.taken += size;
                TAMSEL_UNPOISON(block, size);
                return block;
            }
        }
    }
    void* block = ::operator new(size);
    std::lock_guard<std::mutex> guard(p.lock);
    p.taken += size;
    return block;
}

void give(void* block, size_t size) noexcept
{
    if (!block)
        return;
    Tpool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.taken -= std::min(p.taken, size);
    const auto r = std::find_if(p.regions.begin(), p.regions.end(),
                                [block](const Tregion& region) { return region.holds(block); });
    if (r == p.regions.end()) {
        ::operator delete(block);
        return;
    }
    const size_t rounded = roundup(std::max<size_t>(size, 1), granule);
    TAMSEL_POISON(block, rounded);
    if (--r->live == 0) {
        TAMSEL_UNPOISON(r->base, r->size);
        munmap(r->base, r->size);
        p.mapped -= r->size;
        p.regions.erase(r);
        return;
    }
    // The large pages a big block covered go back to the kernel until the
    // block is used again: a store that grew past its room leaves its old
    // blocks behind, of sizes no other block may have.
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = roundup(start, largepage), last = (start + rounded) / largepage * largepage;
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    r->freed[rounded].push_back(static_cast<char*>(block));
}

size_t advise(void* block, size_t size)
{
    if (!block || size < adviceminimum)
        return 0;
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = roundup(start, largepage), last = (start + size) / largepage * largepage;
    if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return 0;
    return last - first;
}

size_t setthreshold(size_t bytes)
{
    Tpool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    const size_t before = p.threshold;
    p.threshold = bytes;
    return before;
}

size_t takenbytes()
{
    Tpool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.taken;
}

size_t regionbytes()
{
    Tpool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.mapped;
}

} // namespace largepages

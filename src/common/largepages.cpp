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

// A region is reserved at this size and filled from its start; a block of
// more than a quarter of it gets a region of its own, given back with it.
constexpr size_t regionsize = size_t(64) << 20;
constexpr size_t ownregion = regionsize / 4;
constexpr size_t granule = 64; // blocks start on a cache line

struct Tregion {
    char* base = nullptr;
    size_t size = 0;
    // The mapping the region lies in: up to a large page more, unmapped
    // with it (trimming it to the region cost two calls more, each of which
    // makes every processor of the process drop its address translations).
    char* mapping = nullptr;
    size_t mappinglength = 0;
    size_t used = 0;  // from base on, handed out at least once
    size_t live = 0;  // blocks handed out and not given back
    size_t poisoned = 0; // from base on, poisoned for the address sanitizer at least once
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

// Under the address sanitizer the part of a region not handed out is
// poisoned, so that a block read or written past its end is caught: ahead of
// the blocks by this much, as they are handed out (the whole region at once
// wrote a shadow of 8 MiB for every short run of the fuzz target).
constexpr size_t poisonahead = size_t(64) << 10;

// Poisons the region up to end (rounded up to the step, within the region).
void poisonupto(Tregion& region, size_t end)
{
    end = std::min(region.size, (end + poisonahead - 1) / poisonahead * poisonahead + poisonahead);
    if (end > region.poisoned) {
        TAMSEL_POISON(region.base + region.poisoned, end - region.poisoned);
        region.poisoned = end;
    }
}

// A region of that size (a multiple of the large page) on a large page's
// boundary; false when none can be mapped. Large pages from its start when
// the stores hold a large page's worth with the block it is mapped for (a
// long run, not a short one).
bool mapregion(size_t size, Tregion& region, bool large)
{
    const size_t reserve = size + pagesize;
    void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(roundup(reinterpret_cast<uintptr_t>(start), pagesize));
    // Advice only: a kernel without large pages leaves ordinary ones. For a
    // short run the first large page stays ordinary: it touches a few pages
    // of it, where a large one is filled (and perhaps made room for) 2 MiB
    // at once.
    if (large)
        madvise(aligned, size, MADV_HUGEPAGE);
    else if (size > pagesize)
        madvise(aligned + pagesize, size - pagesize, MADV_HUGEPAGE);
    region = Tregion{};
    region.base = aligned;
    region.size = size;
    region.mapping = start;
    region.mappinglength = reserve;
    return true;
}

char* fromregions(Tpool& p, size_t size)
{
    // The block that takes the stores past the threshold makes the run a
    // long one: counted without it, the first region of every long run
    // kept ordinary pages in its first large page.
    const bool longrun = p.taken + size >= pagesize;
    if (size > ownregion) {
        const size_t whole = roundup(size, pagesize);
        Tregion region;
        if (!mapregion(whole, region, longrun))
            return nullptr;
        char* base = region.base;
        region.used = size;
        region.live = 1;
        region.poisoned = whole;
        TAMSEL_POISON(base + size, whole - size);
        // Kept before the region filled now, which stays last.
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
        Tregion region;
        if (!mapregion(regionsize, region, longrun))
            return nullptr;
        p.regions.push_back(std::move(region));
        p.mapped += regionsize;
    }
    Tregion& region = p.regions.back();
    char* block = region.base + region.used;
    region.used += size;
    poisonupto(region, region.used);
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
        TAMSEL_UNPOISON(r->base, r->poisoned);
        munmap(r->mapping, r->mappinglength);
        p.mapped -= r->size;
        p.regions.erase(r);
        return;
    }
    // The large pages a big block covered go back to the kernel until the
    // block is used again: a store that grew past its room leaves its old
    // blocks behind, of sizes no other block may have.
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = roundup(start, pagesize), last = (start + rounded) / pagesize * pagesize;
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    r->freed[rounded].push_back(static_cast<char*>(block));
}

size_t advise(void* block, size_t size)
{
    if (!block || size < adviceminimum)
        return 0;
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = roundup(start, pagesize), last = (start + size) / pagesize * pagesize;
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

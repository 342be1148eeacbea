// Memory for the big stores of a long run: the statement list's chunks and
// texts, the label table's entries, names and name index. A 2M-row source
// keeps a quarter of a GiB in them; faulted in and translated 4 KiB at a
// time, they cost such a run a good part of its time. Once the stores hold
// more than a threshold together, their blocks come from regions aligned to
// the 2 MiB large page and advised to the kernel as such (where it has no
// large pages to give they are ordinary memory). Below the threshold they
// come from the heap: a large page is filled 2 MiB at a time, which a short
// run would feel in its memory and not gain back in time.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace largepages {

// The large page.
constexpr size_t pagesize = size_t(2) << 20;

// Room for that many bytes (aligned as operator new aligns); throws
// std::bad_alloc as new does.
void* take(size_t size);
// Gives back a block take gave, with the size it was asked for.
void give(void* block, size_t size) noexcept;

// Bytes taken and not given back, and the bytes of the regions mapped now.
size_t takenbytes();
size_t regionbytes();

// What the stores hold together before their blocks come from the regions
// (2 MiB unless set: a short run's stores stay on the heap, whose pages the
// next run takes again, a long one's are faulted in 2 MiB at a time);
// answers the threshold before.
size_t setthreshold(size_t bytes);
constexpr size_t defaultthreshold = size_t(2) << 20;

// Advises the kernel to back the large pages that lie wholly inside a big
// block of the heap with large pages, as the regions are: a file read whole
// into a string, a recording unpacked into one. Given before the block is
// first written, its memory is then faulted in 2 MiB at a time instead of
// 4 KiB. Blocks below adviceminimum are left alone (a large page reaching
// past one would be filled for it). Advice only: no byte changes, and a
// kernel without large pages keeps ordinary ones. Answers the bytes advised.
size_t advise(void* block, size_t size);
constexpr size_t adviceminimum = pagesize;

// For the standard containers of those stores.
template <class T>
struct Tallocator {
    using value_type = T;
    Tallocator() = default;
    template <class U>
    Tallocator(const Tallocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(take(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept { give(block, n * sizeof(T)); }
    template <class U>
    bool operator==(const Tallocator<U>&) const noexcept
    {
        return true;
    }
};

// Blocks of bytes of the pool (a store's pages of texts or names), each
// given back when the list is cleared or goes.
class Tblocks {
public:
    char* add(size_t size)
    {
        blocks_.reserve(blocks_.size() + 1); // so the block cannot be lost
        char* block = static_cast<char*>(take(size));
        blocks_.emplace_back(block, Tgiveback{size});
        return block;
    }
    bool empty() const { return blocks_.empty(); }
    void clear() { blocks_.clear(); }

private:
    struct Tgiveback {
        size_t size = 0;
        void operator()(char* block) const noexcept { give(block, size); }
    };
    std::vector<std::unique_ptr<char[], Tgiveback>> blocks_;
};

} // namespace largepages

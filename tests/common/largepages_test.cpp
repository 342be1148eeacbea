// The large-page pool: the heap below the threshold, regions above it,
// blocks handed out again by size, regions given back when their last block
// is, and the containers of the stores on it.
#include "common/largepages.h"
#include "common/memorystream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets the threshold for one test and puts the default back.
class LargePages : public ::testing::Test {
protected:
    void SetUp() override { before_ = largepages::setthreshold(0); }
    void TearDown() override { largepages::setthreshold(before_); }
    size_t before_ = 0;
};

struct Tblock {
    char* at;
    size_t size;
};

// Whether the kernel was asked to back the mapping that holds the address
// with large pages (its "hg" flag in /proc/self/smaps); false when no
// mapping holds it.
bool advisedlarge(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t low = 0, high = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> low >> dash >> high && dash == '-' && line.find(':') > line.find(' ')) {
            inside = at >= low && at < high;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    return false;
}

} // namespace

TEST(LargePagesDefault, ShortStoresStayOnTheHeap)
{
    // Blocks the size of a statement chunk and a text page, well below the
    // threshold together: no region is mapped for them.
    std::vector<Tblock> blocks;
    for (size_t size : {size_t(90112), size_t(65536), size_t(24584), size_t(1)})
        blocks.push_back({static_cast<char*>(largepages::take(size)), size});
    EXPECT_EQ(largepages::regionbytes(), 0u);
    EXPECT_GE(largepages::takenbytes(), 90112u + 65536u + 24584u + 1u);
    for (const Tblock& b : blocks) {
        std::memset(b.at, 0x5A, b.size);
        largepages::give(b.at, b.size);
    }
    EXPECT_EQ(largepages::takenbytes(), 0u);
}

TEST_F(LargePages, RegionsHoldBlocksApartAndGoBackWhenEmpty)
{
    // Sizes as the stores ask them (odd ones among them), each block filled
    // with a pattern of its own: no block overlaps another.
    std::vector<Tblock> blocks;
    const size_t sizes[] = {90112, 65536, 24584, 1, 100, 4096, 90112, 3 << 20};
    for (int round = 0; round < 40; ++round)
        for (size_t size : sizes)
            blocks.push_back({static_cast<char*>(largepages::take(size)), size});
    EXPECT_GE(largepages::regionbytes(), size_t(64) << 20);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i].at) % 16, 0u);
        std::memset(blocks[i].at, static_cast<int>(i & 0xFF), blocks[i].size);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const char want = static_cast<char>(i & 0xFF);
        EXPECT_EQ(blocks[i].at[0], want) << i;
        EXPECT_EQ(blocks[i].at[blocks[i].size - 1], want) << i;
    }
    // Every other block back, then blocks of the same sizes again: they take
    // the places given back, so no region is added.
    const size_t mapped = largepages::regionbytes();
    for (size_t i = 0; i < blocks.size(); i += 2)
        largepages::give(blocks[i].at, blocks[i].size);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i].at = static_cast<char*>(largepages::take(blocks[i].size));
        std::memset(blocks[i].at, 0x77, blocks[i].size);
    }
    EXPECT_EQ(largepages::regionbytes(), mapped);
    for (size_t i = 1; i < blocks.size(); i += 2)
        EXPECT_EQ(blocks[i].at[blocks[i].size / 2], static_cast<char>(i & 0xFF)) << i;
    for (const Tblock& b : blocks)
        largepages::give(b.at, b.size);
    EXPECT_EQ(largepages::regionbytes(), 0u);
    EXPECT_EQ(largepages::takenbytes(), 0u);
}

TEST_F(LargePages, ABlockBeyondAQuarterRegionHasARegionOfItsOwn)
{
    const size_t small = 4096, big = size_t(40) << 20;
    char* a = static_cast<char*>(largepages::take(small));
    const size_t one = largepages::regionbytes();
    char* b = static_cast<char*>(largepages::take(big));
    EXPECT_EQ(largepages::regionbytes(), one + big);
    std::memset(b, 1, big);
    // The region filled before still takes small blocks after it.
    char* c = static_cast<char*>(largepages::take(small));
    EXPECT_EQ(c, a + small);
    largepages::give(b, big);
    EXPECT_EQ(largepages::regionbytes(), one);
    largepages::give(a, small);
    largepages::give(c, small);
    EXPECT_EQ(largepages::regionbytes(), 0u);
}

TEST_F(LargePages, ContainersGrowAndShrinkOnThePool)
{
    // A vector grown one element at a time leaves blocks of every size
    // behind it; what it holds stays right, and all goes back with it.
    {
        std::vector<int32_t, largepages::Tallocator<int32_t>> values;
        for (int32_t i = 0; i < 3'000'000; ++i)
            values.push_back(i * 7);
        EXPECT_GT(largepages::regionbytes(), 0u);
        for (int32_t i = 0; i < 3'000'000; i += 99'999)
            EXPECT_EQ(values[static_cast<size_t>(i)], i * 7);
        values.resize(10);
        values.shrink_to_fit();
        EXPECT_EQ(values[9], 63);
    }
    EXPECT_EQ(largepages::regionbytes(), 0u);
    // A size past what can be asked throws as new does.
    largepages::Tallocator<int64_t> allocator;
    EXPECT_THROW(allocator.allocate(static_cast<size_t>(-1) / 4), std::bad_array_new_length);
    // So does a block larger than any object, above the threshold or below
    // it, and nothing is counted taken for it.
    const size_t taken = largepages::takenbytes();
    for (size_t size : {static_cast<size_t>(-1) - 10, static_cast<size_t>(PTRDIFF_MAX) + 1}) {
        EXPECT_THROW(largepages::take(size), std::bad_alloc);
        const size_t threshold = largepages::setthreshold(static_cast<size_t>(-1));
        EXPECT_THROW(largepages::take(size), std::bad_alloc);
        largepages::setthreshold(threshold);
    }
    EXPECT_EQ(largepages::takenbytes(), taken);
    EXPECT_EQ(largepages::regionbytes(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(LargePages, ABlockGivenBackIsNotToBeRead)
{
    EXPECT_DEATH(
        {
            char* a = static_cast<char*>(largepages::take(4096));
            char* keep = static_cast<char*>(largepages::take(4096));
            largepages::give(a, 4096);
            const volatile char* read = a + 10;
            std::printf("%d %p\n", *read, static_cast<void*>(keep));
        },
        "use-after-poison");
}

// The region past the blocks handed out is poisoned as they are handed out
// (not all 64 MiB of it when it is made): a read just past the last block,
// or past one handed out after a megabyte of others, is caught.
TEST_F(LargePages, NoneReadsPastTheBlocksHandedOut)
{
    EXPECT_DEATH(
        {
            char* a = static_cast<char*>(largepages::take(100));
            const volatile char* read = a + 300;
            std::printf("%d\n", *read);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            for (int i = 0; i < 100; ++i)
                largepages::take(10000);
            char* a = static_cast<char*>(largepages::take(100));
            const volatile char* read = a + 1000;
            std::printf("%d\n", *read);
        },
        "use-after-poison");
}
#endif

// A region that a short run maps keeps ordinary pages in its first large
// page (the run touches a few of them); one that a long run maps, with a
// large page's worth on the heap already or with the block it is mapped
// for, has large pages from its start.
TEST_F(LargePages, ARegionOfALongRunHasLargePagesFromItsStart)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "no large pages here";
    char* shortrun = static_cast<char*>(largepages::take(4096));
    ASSERT_GT(largepages::regionbytes(), 0u);
    EXPECT_FALSE(advisedlarge(shortrun));
    largepages::give(shortrun, 4096);
    ASSERT_EQ(largepages::regionbytes(), 0u);

    constexpr size_t largepage = largepages::pagesize;
    largepages::setthreshold(largepage);
    // On the heap before: a large page, or a page less (the block that
    // takes the stores past the threshold fills the large page).
    for (const size_t before : {largepage, largepage - 4096}) {
        char* heap = static_cast<char*>(largepages::take(before));
        EXPECT_EQ(largepages::regionbytes(), 0u) << before;
        char* longrun = static_cast<char*>(largepages::take(8192));
        ASSERT_GT(largepages::regionbytes(), 0u) << before;
        EXPECT_TRUE(advisedlarge(longrun)) << before;
        largepages::give(longrun, 8192);
        largepages::give(heap, before);
        EXPECT_EQ(largepages::regionbytes(), 0u) << before;
    }
}

// A file read whole of a large page or more is advised up to its last
// byte: its room reaches past the large page that byte falls in. The
// bytes come back as written.
TEST(LargePagesDefault, AFileReadWholeIsAdvisedToItsEnd)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "no large pages here";
    TTempFolder dir;
    constexpr size_t largepage = largepages::pagesize;
    for (const size_t size : {largepage, largepage + 5, 3 * largepage + 123}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4099) & 0xFF);
        const std::string name = dir.write("file" + std::to_string(size), bytes);
        std::string back;
        ASSERT_TRUE(readwholefile(name, back)) << size;
        EXPECT_EQ(back, bytes) << size;
        EXPECT_TRUE(advisedlarge(back.data() + back.size() - 1)) << size;
    }
}

// Advice on a big block of the heap covers the large pages wholly inside it
// and changes none of its bytes; a small block is left alone.
TEST(LargePagesDefault, AdviceCoversTheLargePagesInsideABigBlock)
{
    constexpr size_t largepage = size_t(2) << 20;
    std::vector<char> small(largepages::adviceminimum - 1, 'x');
    EXPECT_EQ(largepages::advise(small.data(), small.size()), 0u);
    EXPECT_EQ(largepages::advise(nullptr, largepages::adviceminimum), 0u);
    std::vector<char> big(largepages::adviceminimum + 3 * largepage + 123);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const size_t advised = largepages::advise(big.data() + 5, big.size() - 5);
    // Whole large pages only, all of those inside the block (a kernel
    // without large pages refuses the advice: nothing then).
    if (advised != 0) {
        EXPECT_EQ(advised % largepage, 0u);
        EXPECT_LE(advised, big.size() - 5);
        EXPECT_GE(advised, big.size() - 5 - 2 * largepage);
    }
    for (size_t i = 0; i < big.size(); ++i)
        ASSERT_EQ(big[i], char(i * 7)) << i;
}

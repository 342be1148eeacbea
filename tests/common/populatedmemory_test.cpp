// Blocks with their pages mapped in advance: every size below and above the
// threshold is usable to its last byte and released with the size it had.
#include "common/populatedmemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(PopulatedMemory, BlocksOfEverySize)
{
    const size_t sizes[] = {1, 4095, populatedthreshold - 1, populatedthreshold, populatedthreshold + 1,
                            3 * populatedthreshold + 17, hugepagesize - 1, hugepagesize,
                            hugepagesize + 96, 4 << 20, 5 * hugepagesize / 2 + 3};
    for (size_t size : sizes) {
        auto* block = static_cast<unsigned char*>(allocatepopulated(size));
        ASSERT_NE(block, nullptr) << size;
        // Fresh blocks from the system read zero; huge ones start on a huge page.
        if (size >= populatedthreshold)
            EXPECT_TRUE(block[0] == 0 && block[size / 2] == 0 && block[size - 1] == 0) << size;
        if (size >= hugepagesize)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % hugepagesize, 0u) << size;
        std::memset(block, 0xA5, size);
        EXPECT_EQ(block[0], 0xA5) << size;
        EXPECT_EQ(block[size - 1], 0xA5) << size;
        releasepopulated(block, size);
    }
    releasepopulated(nullptr, populatedthreshold); // nothing to release
}

TEST(PopulatedMemory, ContainerGrowsAcrossTheThreshold)
{
    // Growing from heap blocks into mapped ones keeps every element.
    std::vector<uint32_t, Tpopulatedallocator<uint32_t>> values;
    for (uint32_t i = 0; i < 100000; ++i)
        values.push_back(i * 7);
    for (uint32_t i = 0; i < 100000; i += 999)
        ASSERT_EQ(values[i], i * 7);
    std::vector<uint32_t, Tpopulatedallocator<uint32_t>> copy = values;
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(copy.size(), 100000u);
    EXPECT_EQ(copy.back(), 99999u * 7);
}

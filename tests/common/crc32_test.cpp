// CRC-32 against its check value and against zlib.
#include "common/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

TEST(Crc32, CheckValueAndEmptyInputs)
{
    EXPECT_EQ(calculatecrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(calculatecrc32("", 0), 0u);
    EXPECT_EQ(calculatecrc32("abc", -5), 0u);
    EXPECT_EQ(calculatecrc32(nullptr, 10), 0u);
    EXPECT_EQ(calculatecrc32("a", 1), 0xE8B7BE43u);
}

TEST(Crc32, EqualsZlibOverRandomBytes)
{
    std::mt19937 rng(20000);
    std::string data(20000, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    const Bytef* p = reinterpret_cast<const Bytef*>(data.data());
    EXPECT_EQ(calculatecrc32(data.data(), 20000), static_cast<uint32_t>(crc32(0L, p, 20000)));
    for (int64_t n : {1, 8191, 8192, 8193, 16384, 16385, 19999})
        EXPECT_EQ(calculatecrc32(data.data(), n), static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(n)))) << n;

    // Every short length at every alignment, and the lengths about the
    // steps of the carry-less folding (16, 64 and 128 bytes and multiples):
    // the head before an aligned start, the folded middle and the tail.
    for (int offset = 0; offset < 16; ++offset) {
        for (int64_t n : {63, 64, 65, 127, 128, 129, 191, 255, 256, 257, 511, 1023, 1024, 1025, 4097})
            ASSERT_EQ(calculatecrc32(data.data() + offset, n),
                      static_cast<uint32_t>(crc32(0L, p + offset, static_cast<uInt>(n))))
                << offset << "/" << n;
    }
    for (int offset = 0; offset < 8; ++offset)
        for (int64_t n = 1; n <= 40; ++n)
            ASSERT_EQ(calculatecrc32(data.data() + offset, n),
                      static_cast<uint32_t>(crc32(0L, p + offset, static_cast<uInt>(n))))
                << offset << "/" << n;

    // Folding piece by piece gives the same as one call.
    uint32_t running = 0xFFFFFFFFu;
    crc32update(data.data(), 7, running);
    crc32update(data.data() + 7, 12000, running);
    crc32update(data.data() + 12007, 20000 - 12007, running);
    EXPECT_EQ(~running, calculatecrc32(data.data(), 20000));
    crc32update(nullptr, 5, running);  // a null buffer changes nothing
    EXPECT_EQ(~running, calculatecrc32(data.data(), 20000));
}

// Two pieces' CRCs give the CRC of the two together, as zlib's combine
// gives it and as one pass over both does: empty pieces, pieces shorter
// and longer than the powers the combine is built from, and lengths whose
// bits reach far up.
TEST(Crc32, CombinedCrcsAreTheCrcOfThePiecesTogether)
{
    std::mt19937 rng(31337);
    std::string data(70000, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    for (size_t split : {size_t(0), size_t(1), size_t(27), size_t(16384), size_t(16411), size_t(49179),
                         size_t(69999), size_t(70000)}) {
        const uint32_t first = calculatecrc32(data.data(), int64_t(split));
        const uint32_t second = calculatecrc32(data.data() + split, int64_t(data.size() - split));
        EXPECT_EQ(crc32combine(first, second, data.size() - split), calculatecrc32(data.data(), 70000)) << split;
        EXPECT_EQ(crc32combine(first, second, data.size() - split),
                  static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(data.size() - split))))
            << split;
    }
    for (uint64_t length : {uint64_t(1), uint64_t(3), uint64_t(1) << 20, (uint64_t(1) << 40) + 12345})
        EXPECT_EQ(crc32combine(0x12345678u, 0x9ABCDEF0u, length),
                  static_cast<uint32_t>(crc32_combine64(0x12345678u, 0x9ABCDEF0u, static_cast<z_off64_t>(length))))
            << length;
}

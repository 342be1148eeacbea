// The bit array: index mapping, searches, and elements in both bit orders.
#include "common/binaryarray.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::string_literals;

namespace {

// An array from index 0 holding the given bits, first to last.
TBinaryArray frombits(const std::string& pattern)
{
    // The constructor takes an inclusive first and last index, so an empty pattern gives a last
    // index of -1, which is below the first and makes an array with no bytes.
    TBinaryArray a(0, static_cast<int32_t>(pattern.size()) - 1);
    for (size_t i = 0; i < pattern.size(); ++i)
        a.setbit(static_cast<int32_t>(i), pattern[i] == '1');
    return a;
}

}  // namespace

TEST(BinaryArray, SizesAndIndexMapping)
{
    TBinaryArray a(40, 1599);
    // The range 40..1599 holds 1560 bits, and 1560 / 8 = 195 bytes.
    EXPECT_EQ(a.bytes().size(), 195u);
    a.setbit(40, true);
    // Index 40 is the first index, so it maps to the least significant bit of byte 0.
    EXPECT_EQ(a.bytes()[0], '\x01');
    a.setbit(47, true);
    // 47 - 40 = 7 is bit 7 of byte 0, and 0x01 | 0x80 = 0x81.
    EXPECT_EQ(a.bytes()[0], '\x81');
    a.setbit(39, true);    // below the range: ignored
    a.setbit(1600, true);  // above the range: ignored
    EXPECT_EQ(a.countbits(true), 2);
    EXPECT_FALSE(a.getbit(39));
    EXPECT_FALSE(a.getbit(1600));
    a.setbit(1599, true);
    // 1599 - 40 = 1559, which is byte 194, bit 7.
    EXPECT_EQ(a.bytes()[194], '\x80');
    a.setbit(40, false);
    EXPECT_FALSE(a.getbit(40));

    EXPECT_EQ(TBinaryArray(0, 7).bytes().size(), 1u);
    // 0..8 is nine bits, one more than a byte holds, so a second byte is needed.
    EXPECT_EQ(TBinaryArray(0, 8).bytes().size(), 2u);
    EXPECT_EQ(TBinaryArray(5, 4).bytes().size(), 0u);
    EXPECT_EQ(TBinaryArray(10, 0).bytes().size(), 0u);
    // A range too big to hold is refused, not allocated.
    EXPECT_EQ(TBinaryArray(INT32_MIN, INT32_MAX).bytes().size(), 0u);
}

TEST(BinaryArray, CreateFromStringAndElementCount)
{
    // Each byte fills eight indexes from its low bit: 0x05 sets indexes 0 and 2, and 0x80 in the
    // second byte sets index 7 + 8 = 15.
    TBinaryArray a = TBinaryArray::createfromstring("\x05\x80"s);
    EXPECT_EQ(a.firstindex(), 0);
    EXPECT_EQ(a.lastindex(), 15);
    EXPECT_TRUE(a.getbit(0));
    EXPECT_FALSE(a.getbit(1));
    EXPECT_TRUE(a.getbit(2));
    EXPECT_TRUE(a.getbit(15));
    bool partial = false;
    // 16 bits hold three 5-bit elements, and the one bit left over marks the list as partial.
    EXPECT_EQ(a.getelementcount(5, partial), 3);
    EXPECT_TRUE(partial);
    EXPECT_EQ(a.getelementcount(8, partial), 2);
    EXPECT_FALSE(partial);
    partial = true;
    // Width 31 is outside the element widths, so the count is 0 and the partial flag is reset even
    // though it was true before.
    EXPECT_EQ(a.getelementcount(31, partial), 0);
    EXPECT_FALSE(partial);
    EXPECT_EQ(a.getelementcount(0, partial), 0);
    EXPECT_EQ(TBinaryArray::createfromstring("").lastindex(), -1);
}

TEST(BinaryArray, CountAndFindWithClipping)
{
    TBinaryArray a = frombits("0010110");
    EXPECT_EQ(a.countbits(true), 3);
    EXPECT_EQ(a.countbits(false), 4);
    // The range is inclusive at both ends, so 3..4 covers "01".
    EXPECT_EQ(a.countbits(true, 3, 4), 1);
    EXPECT_EQ(a.countbits(true, -20, 100), 3);  // clipped to the whole array
    EXPECT_EQ(a.countbits(true, 5, 3), 0);      // empty range
    int32_t index = -99;
    EXPECT_TRUE(a.findbit(true, index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(a.findbit(true, index, 3));
    EXPECT_EQ(index, 4);
    index = -99;
    // The range 6..6 holds only a 0, so the search fails and leaves the index as it was.
    EXPECT_FALSE(a.findbit(true, index, 6, 6));
    EXPECT_EQ(index, -99);

    TBinaryArray b(100, 115);
    b.setbit(110, true);
    EXPECT_TRUE(b.findbit(true, index, 3));  // from below the first index: the first
    EXPECT_EQ(index, 110);
}

TEST(BinaryArray, FindBitRun)
{
    TBinaryArray a = frombits("1001000");
    int32_t index = -1;
    // In "1001000" the zeros lie at 1, 2, 4, 5 and 6, so the first three in a row start at 4.
    EXPECT_TRUE(a.findbitrun(false, 3, index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(a.findbitrun(false, 2, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(a.findbitrun(false, 2, index, 2));
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(a.findbitrun(false, 8, index));   // longer than the array
    EXPECT_FALSE(a.findbitrun(false, 0, index));
    EXPECT_FALSE(a.findbitrun(false, -1, index));
    // The last start limits where a run may begin, not where it may end.
    EXPECT_FALSE(a.findbitrun(false, 3, index, 0, 3));  // last start 3: no run starts in time
    EXPECT_TRUE(a.findbitrun(false, 3, index, 0, 4));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(a.findbitrun(true, 1, index, 1));
    EXPECT_EQ(index, 3);

    // Against trying every start in turn, on random maps.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string pattern(rng() % 40 + 1, '0');
        for (char& c : pattern)
            c = rng() % 3 ? '0' : '1';
        TBinaryArray m = frombits(pattern);
        int32_t n = static_cast<int32_t>(rng() % 6) + 1;
        int32_t from = static_cast<int32_t>(rng() % 45) - 2;
        int32_t laststart = static_cast<int32_t>(rng() % 45) - 2;
        int32_t size = static_cast<int32_t>(pattern.size());
        int32_t f = from < 0 ? 0 : from;
        // Mirrors the limits findbitrun is expected to apply: a negative last start, or one whose
        // run would pass the end, falls back to size - n. When n exceeds the size, ls is negative
        // and no start is tried.
        int32_t ls = (laststart < 0 || laststart + n - 1 > size - 1) ? size - n : laststart;
        int32_t expected = -1;
        for (int32_t s = f; s <= ls && expected < 0; ++s)
            if (pattern.compare(static_cast<size_t>(s), static_cast<size_t>(n), std::string(n, '0')) == 0)
                expected = s;
        int32_t got = -1;
        bool found = m.findbitrun(false, n, got, from, laststart);
        EXPECT_EQ(found, expected >= 0) << pattern << " n=" << n << " from=" << from << " last=" << laststart;
        if (found) {
            EXPECT_EQ(got, expected) << pattern;
        }
    }
}

TEST(BinaryArray, ElementsInBothOrders)
{
    TBinaryArray msb = TBinaryArray::createfromstring("\0\0"s);
    msb.setelement(6, 1, 5, eo_msbfirst);
    EXPECT_EQ(msb.bytes(), "\x00\x50"s);  // positions 6..11 hold 0 0 0 1 0 1
    EXPECT_EQ(msb.getelement(6, 1, eo_msbfirst), 5u);

    TBinaryArray lsb = TBinaryArray::createfromstring("\0\0"s);
    lsb.setelement(6, 1, 5, eo_lsbfirst);
    // Least significant first, 5 = 101b puts bits at positions 6 and 8: byte 0 bit 6 (0x40) and
    // byte 1 bit 0 (0x01).
    EXPECT_EQ(lsb.bytes(), "\x40\x01"s);
    EXPECT_EQ(lsb.getelement(6, 1, eo_lsbfirst), 5u);
    EXPECT_EQ(lsb.getelement(6, 1, 7), 5u);  // any order but 1 is least significant first

    // Widths outside 1..30 write nothing and read 0.
    for (int width : {0, 31, -1}) {
        TBinaryArray a = TBinaryArray::createfromstring("\0\0\0\0\0\0\0\0"s);
        a.setelement(width, 0, 0xFFFFFFFFu, eo_lsbfirst);
        EXPECT_EQ(a.bytes(), std::string(8, '\0')) << width;
        EXPECT_EQ(a.getelement(width, 0, eo_lsbfirst), 0u);
    }
    // An element that does not lie wholly inside the array is refused.
    TBinaryArray a = TBinaryArray::createfromstring("\0\0"s);
    // Element 2 of width 6 would need bits up to 17, but the array ends at 15.
    a.setelement(6, 2, 63, eo_msbfirst);  // positions 12..17
    EXPECT_EQ(a.bytes(), "\0\0"s);
    a.setelement(6, -1, 63, eo_msbfirst);
    EXPECT_EQ(a.bytes(), "\0\0"s);
    EXPECT_EQ(a.getelement(6, 2, eo_msbfirst), 0u);
    // Only the low width bits are written.
    a.setelement(4, 0, 0x1F, eo_lsbfirst);
    // Only the low four bits of 0x1F, which are 0x0F, reach positions 0..3.
    EXPECT_EQ(a.bytes(), "\x0F\0"s);

    // A packed list reads back, 30-bit elements included.
    TBinaryArray big = TBinaryArray::createfromstring(std::string(40, '\0'));
    bool partial;
    // 40 bytes are 320 bits, which hold ten 30-bit elements with 20 bits over.
    int32_t count = big.getelementcount(30, partial);
    EXPECT_EQ(count, 10);
    for (int order : {eo_lsbfirst, eo_msbfirst}) {
        for (int32_t e = 0; e < count; ++e)
            big.setelement(30, e, 0x2AAAAAAAu ^ static_cast<uint32_t>(e * 0x01234567), order);
        for (int32_t e = 0; e < count; ++e)
            EXPECT_EQ(big.getelement(30, e, order), (0x2AAAAAAAu ^ static_cast<uint32_t>(e * 0x01234567)) & 0x3FFFFFFFu);
    }
}

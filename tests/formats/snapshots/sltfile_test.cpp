// SLT snapshots: a Z80 snapshot built here with the level table after it,
// levels and the loading screen decoded, other entries passed over, and the
// table's own failures answered with codes.
#include "formats/snapshots/sltfile.h"

#include "common/memorystream.h"
#include "formats/snapshots/z80file.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

namespace {

struct Tread {
    TSpectrumFile file;
    int code = -1;
};

void readslt(Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.code = readsltfile(r.file, stream, "", false, int64_t(bytes.size()));
}

std::string snapshot(int extralength = 54)
{
    return z80v23header(knownregisters(), 0, extralength, 0, 0) + z80page(4, knownpage(2), true) +
           z80page(5, knownpage(0), true) + z80page(8, knownpage(5), true);
}

std::string level(size_t size, int seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = i < 300 ? char(seed) : char((i + size_t(seed)) & 0xFF);
    return data;
}

}  // namespace

TEST(SltSnapshot, LevelsAndTheScreenAfterTheSnapshot)
{
    const std::string level1 = level(5000, 1), level2 = level(2000, 2), screen = level(6912, 3);
    for (int extralength : {23, 54}) {
        Tread read;
        readslt(read, snapshot(extralength) + slttable({{1, 1, z80compress(level1)},
                                                        {2, 9, std::string(100, 'x')},  // passed over
                                                        {1, 2, z80compress(level2)},
                                                        {3, 5, z80compress(screen)},
                                                        {1, 3, ""}}));  // no block
        ASSERT_EQ(read.code, slt_ok) << extralength;
        EXPECT_EQ(countof(read.file, sltlevelblock), 2);
        int index = read.file.findblocktype(sltlevelblock, true);
        EXPECT_EQ(read.file.getblockinfo(index), "Level:1");
        EXPECT_EQ(read.file.getblockdatastring(index), level1);
        EXPECT_EQ(read.file.getblockdatastring(index + 1), level2);
        index = read.file.findblocktype(screensblock, true);
        ASSERT_GE(index, 0);
        EXPECT_EQ(read.file.getblockdatastring(index), screen);
        EXPECT_EQ(read.file.getblocktype(index + 1), sltborderblock);
        EXPECT_EQ(read.file.getblockinfo(index + 1), "Colour:5");
        EXPECT_EQ(read.file.getblocknumber(index + 1), read.file.getblocknumber(index));
        // The snapshot itself was read whole.
        EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 48k");
        EXPECT_EQ(countof(read.file, standardblock), 1);
    }
}

// A file that ends with its snapshot is an SLT without levels, as
// emulators and converters write one (was: refused for want of the table).
TEST(SltSnapshot, TheBareSnapshotHasNoLevels)
{
    Tread read;
    readslt(read, snapshot());
    ASSERT_EQ(read.code, slt_ok);
    EXPECT_EQ(countof(read.file, sltlevelblock), 0);
    EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 48k");
    std::string memory;
    int first, last;
    ASSERT_TRUE(read.file.getmemory48k(0, read.file.getblockcount() - 1, memory, first, last));
    EXPECT_EQ(memory, knownpage(5) + knownpage(2) + knownpage(0));
}

TEST(SltSnapshot, FailuresAnswerWithCodes)
{
    std::string bomb;
    for (int i = 0; i < 300; ++i)
        bomb += bytes({0xED, 0xED, 255, 7});  // 76500 bytes decoded
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    const Tcase cases[] = {
        {"a version 1 snapshot inside", z80v1(knownregisters(), 0, known48k(), true) + slttable({}),
         slt_snapshoterror},
        {"a signature ending in X", snapshot() + std::string("\0\0\0SLX", 6) + std::string(8, '\0'),
         slt_badsignature},
        {"part of a signature", snapshot() + std::string("\0\0", 2), slt_endoffile},
        {"a table without its end entry", snapshot() + std::string("\0\0\0SLT", 6) + le16(1) + le16(1),
         slt_endoffile},
        {"level data past the file", snapshot() + slttable({{1, 1, "abc"}}).substr(0, 6 + 16 + 2), slt_endoffile},
        // Was: a level decoded to whatever its runs reached.
        {"a level that decodes past 64K", snapshot() + slttable({{1, 1, bomb}}), slt_leveltoolong},
    };
    for (const Tcase& c : cases) {
        Tread read;
        readslt(read, c.bytes);
        EXPECT_EQ(read.code, c.code) << c.what;
    }
    // Levels read before a failure stay.
    Tread partial;
    std::string file = snapshot() + slttable({{1, 1, z80compress(level(100, 1))}, {1, 2, "0123456789"}});
    file.resize(file.size() - 3);
    readslt(partial, file);
    EXPECT_EQ(partial.code, slt_endoffile);
    EXPECT_EQ(countof(partial.file, sltlevelblock), 1);
}

// Levels of 64K coded in about 1 KB each: a table of many made a record of
// each, 64 times the file. The load counts what they decode to and stops
// at its budget (its floor here 1 MiB) with the load dispatch's message.
TEST(SltSnapshot, AFloodOfLevelsStopsAtTheLoadsBudget)
{
    const std::string coded = z80compress(std::string(65536, '\0'));
    std::string table("\0\0\0SLT", 6), levels;
    constexpr int count = 500;
    for (int i = 0; i < count; ++i) {
        table += le16(1) + le16(uint32_t(i)) + le32(uint32_t(coded.size()));
        levels += coded;
    }
    const std::string bytes = snapshot() + table + std::string(8, '\0') + levels;
    TRecordedMessages recorded;
    TSpectrumFile file;
    file.setloadunpackfloor(1 << 20);
    TMemoryStream stream(bytes);
    EXPECT_EQ(file.loadfromstream(stream, "levels.slt", 0, 0, nullptr, true, true, false, nullptr), 0);
    EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_unpacked);
    EXPECT_EQ(file.getblockcount(), 0);
    EXPECT_LE(file.loadunpackedbytes(), file.loadunpackbudget(int64_t(bytes.size())) + 2 * 65536);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_TRUE(recorded.sink.messages[0].text.starts_with("The file's packed blocks unpack to more than"));
}

// Block analysis: exploding data blocks into program and variables or into
// memory areas, meta blocks into their records, header rewriting, char maps
// and the viewed form of a record's data.
#include "common/memorystream.h"
#include "breakingprogress.h"
#include "model/metapacking.h"
#include "model/spectrumfile.h"
#include "recordingview.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

void put16(std::string& memory, int32_t address, int32_t value)
{
    memory[size_t(address - 16384)] = char(value & 0xFF);
    memory[size_t(address - 16384 + 1)] = char((value >> 8) & 0xFF);
}

// A 48K memory image whose system variables lie in ascending order.
std::string memory48k()
{
    std::string m(49152, '\0');
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = char(i * 13);
    put16(m, 23635, 23755);   // PROG
    put16(m, 23627, 24000);   // VARS
    put16(m, 23641, 24100);   // E_LINE
    put16(m, 23730, 32767);   // RAMTOP
    put16(m, 23675, 65000);   // UDG
    put16(m, 23732, 65535);   // P_RAMT
    return m;
}

void bytesheader(TSpectrumFile& f, int32_t start, int32_t length)
{
    std::string h(17, ' ');
    h[0] = 3;
    f.addblockparams(tapebyteheader, {std::string("c"), int64_t(start), int64_t(length)}, h, 17,
                     -1, false);
}

int64_t sumlengths(const TSpectrumFile& f, int first, int last)
{
    int64_t sum = 0;
    for (int i = first; i <= last; ++i)
        sum += f.getblocklength(i);
    return sum;
}

// A meta block of count one-byte records, each a group of its own.
void addmetablock(TSpectrumFile& f, int count)
{
    TSpectrumFile records;
    for (int i = 0; i < count; ++i)
        records.addblock(standardblock, std::string(1, char(i)), 1, -1, false);
    std::string bytes;
    ASSERT_EQ(metapacking().pack(records, bytes), 0);
    f.addblockparams(metablock, {std::string("m")}, bytes, int32_t(bytes.size()), -1, false);
}

std::vector<std::string> recordsof(const TSpectrumFile& f)
{
    std::vector<std::string> all;
    for (int i = 0; i < f.getblockcount(); ++i)
        all.push_back(f.getblockrecord(i) + "|" + f.getblockdatastring(i));
    return all;
}

}  // namespace

TEST(BlockAnalysis, AMetaBlockExplodesWithinTheRecordLimitOrNotAtAll)
{
    // Mended: a meta block of 1.8 million one-byte records exploded into
    // all of them (845 MB), past the limit every reader keeps. Its records
    // may take the place the limit leaves besides the records already there,
    // the meta block's own place included.
    struct Trow {
        int limit, others, records;
        bool explodes;
    };
    const Trow rows[] = {
        {10, 0, 10, true},
        {9, 0, 10, false},
        {12, 2, 10, true},
        {11, 2, 10, false},
        {1, 0, 0, true},  // an empty meta block only goes
    };
    for (const Trow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.limit << " " << row.others << " " << row.records);
        TSpectrumFile f;
        for (int i = 0; i < row.others; ++i)
            f.addblock(standardblock, "other", 5, -1, false);
        addmetablock(f, row.records);
        f.setloadrecordlimit(row.limit);
        const std::vector<std::string> before = recordsof(f);
        int count = -1;
        EXPECT_EQ(f.explodeblock(row.others, count), row.explodes);
        if (row.explodes) {
            EXPECT_EQ(count, row.records);
            EXPECT_EQ(f.getblockcount(), row.others + row.records);
            EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_none);
            EXPECT_EQ(f.loadstoptext(), "");
        } else {
            EXPECT_EQ(recordsof(f), before);
            EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_records);
            EXPECT_EQ(f.loadstoptext(), "The file makes more than " + std::to_string(row.limit) +
                                            " blocks: it is damaged and is not opened.");
            // Exploding everything halts there the same way.
            EXPECT_EQ(f.explodeall(true), -1);
            EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_records);
            EXPECT_EQ(recordsof(f), before);
        }
    }
}

TEST(BlockAnalysis, ExplodingEverythingHaltsAtTheLimitOrTheUsersBreak)
{
    // Two meta blocks of six records under a limit of ten: the first
    // explodes, the second would pass the limit and stays; the walk stops
    // there and says why.
    TSpectrumFile two;
    addmetablock(two, 6);
    addmetablock(two, 6);
    two.setloadrecordlimit(10);
    EXPECT_EQ(two.explodeall(true), 0);
    EXPECT_EQ(two.loadstop(), TSpectrumFile::ls_records);
    ASSERT_EQ(two.getblockcount(), 7);
    EXPECT_EQ(two.getblocktype(6), metablock);

    // Splits count too: each program after its header becomes two blocks.
    TSpectrumFile splits;
    for (int i = 0; i < 4; ++i) {
        splits.addblockparams(tapeprogramlineheader, {std::string("p"), int64_t(10), int64_t(80), int64_t(20)},
                              std::string(17, ' '), 17, -1, false);
        splits.addblock(standardblock, std::string(100, 'b'), 100, -1, false);
    }
    splits.setloadrecordlimit(10);
    splits.explodeall(true);
    EXPECT_EQ(splits.loadstop(), TSpectrumFile::ls_records);
    EXPECT_EQ(splits.getblockcount(), 11);  // the limit passed by one split, then no more
    splits.setloadrecordlimit(12);
    splits.explodeall(true);
    EXPECT_EQ(splits.loadstop(), TSpectrumFile::ls_none);
    EXPECT_EQ(splits.getblockcount(), 12);

    // The user's break, before the walk and in the middle of a meta block's
    // records: what the meta block holds stays packed.
    for (const int at : {1, 4}) {
        SCOPED_TRACE(at);
        TSpectrumFile f;
        addmetablock(f, 20);
        const std::vector<std::string> before = recordsof(f);
        Tbreakingprogress display(at);
        EXPECT_EQ(f.explodeall(true, &display), -1);
        EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_userbreak);
        EXPECT_EQ(f.loadstoptext(), "");
        EXPECT_EQ(recordsof(f), before);
        EXPECT_GE(display.sets, at);
        EXPECT_LE(display.sets, at + 1);
    }
    // A display that never breaks sees every record go by.
    TSpectrumFile f;
    addmetablock(f, 20);
    Tbreakingprogress display(1000);
    EXPECT_EQ(f.explodeall(true, &display), 0);
    EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_none);
    EXPECT_EQ(f.getblockcount(), 20);
    EXPECT_GE(display.sets, 20);
}

// The records of a meta block go in as a paste's do, under the display:
// a break during their insert (after the unpacking) leaves the meta block
// in place, and loadstop() says why.
TEST(BlockAnalysis, AnExplodeBrokenOffDuringItsInsertLeavesTheMetaBlock)
{
    const auto make = [](TSpectrumFile& f) {
        f.addblock(standardblock, std::string("a"), 1, -1, false);
        addmetablock(f, 3000);  // three looks at the display as the insert copies, and its last
        f.addblock(standardblock, std::string("b"), 1, -1, false);
        f.setmodified(false);
    };
    TSpectrumFile whole;
    make(whole);
    Tbreakingprogress never(INT_MAX);
    int count = 0;
    ASSERT_TRUE(whole.explodeblock(1, count, &never));
    EXPECT_EQ(count, 3000);
    EXPECT_EQ(whole.getblockcount(), 3002);

    TSpectrumFile f;
    make(f);
    const std::vector<std::string> before = recordsof(f);
    Tbreakingprogress breaking(never.sets - 1);  // the insert's last look but one
    EXPECT_FALSE(f.explodeblock(1, count, &breaking));
    EXPECT_EQ(f.loadstop(), TSpectrumFile::ls_userbreak);
    EXPECT_EQ(recordsof(f), before);
    EXPECT_FALSE(f.modified());
}

TEST(BlockAnalysis, ScreenAfterScreenHeaderBecomesScreenData)
{
    TSpectrumFile f;
    f.addblockparams(tapescreensheader, {std::string("s")}, std::string(17, ' '), 17, -1, false);
    f.addblock(standardblock, std::string(6912, 's'), 6912, 2000, false);
    int count;
    ASSERT_TRUE(f.explodeblock(1, count));
    EXPECT_EQ(count, 1);
    ASSERT_EQ(f.getblockcount(), 2);
    EXPECT_EQ(f.getblocktype(1), screensblock);
    EXPECT_EQ(f.getblocklength(1), 6912);
    EXPECT_EQ(f.getblockaddress(1, false), 16384);
    EXPECT_EQ(f.getpause(1), "2000");
    EXPECT_EQ(f.getblocknumber(1), 2);
}

TEST(BlockAnalysis, CodeOutsideEveryAreaDoesNotSplit)
{
    TSpectrumFile f;
    bytesheader(f, 32768, 1000);
    f.addblock(standardblock, std::string(1000, 'c'), 1000, -1, false);
    int count;
    EXPECT_FALSE(f.explodeblock(1, count));
    ASSERT_EQ(f.getblockcount(), 2);
    EXPECT_EQ(f.getblocktype(1), standardblock);
    EXPECT_EQ(f.getblockaddress(1, false), 32768);
}

TEST(BlockAnalysis, A48kMemoryBlockExplodesIntoAreasThatAddUpTo49152)
{
    TSpectrumFile f;
    f.addemptyblock(tzxpauseblock, false);
    f.addblock(standardblock, memory48k(), 49152, 500, false);
    f.setblockaddress(1, 16384);
    f.addemptyblock(tzxstopblock, false);
    const std::string memory = memory48k();
    int count;
    ASSERT_TRUE(f.explodeblock(1, count));
    const int expected[] = {screensblock, sysvarblock, channelblock, programblock, varsblock,
                            stacksblock,  mcodeblock,  udgblock,     standardblock};
    ASSERT_EQ(count, 9);
    ASSERT_EQ(f.getblockcount(), 11);
    std::string joined;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(f.getblocktype(1 + i), expected[i]) << i;
        EXPECT_EQ(f.getblocknumber(1 + i), 2) << i;
        joined += f.getblockdatastring(1 + i);
    }
    EXPECT_EQ(sumlengths(f, 1, 9), 49152);
    EXPECT_EQ(joined, memory);
    EXPECT_EQ(f.getblocklength(1), 6912);
    EXPECT_EQ(f.getblocklength(8), 168);           // UDG
    EXPECT_EQ(f.getblockaddress(1, false), 16384);
    EXPECT_EQ(f.getpause(9), "500");
    EXPECT_EQ(f.getblocknumber(10), 3);
    // A section run explodes no further; joining it gives the block back.
    EXPECT_FALSE(f.explodeblock(3, count));
    Tblockdata data;
    int32_t length, pause;
    ASSERT_TRUE(f.joinsections(1, true, data, length, pause));
    EXPECT_EQ(f.getblockdatastring(1), memory);
}

TEST(BlockAnalysis, SystemVariablesBeyondTheBlockReadAsZero)
{
    // Was open to reading past the data: a block that ends inside the system
    // variables reads only its own bytes; the variables it lacks count as 0.
    TSpectrumFile f;
    std::string part = memory48k().substr(0, 23300 - 16384);
    f.addblock(standardblock, part, int32_t(part.size()), -1, false);
    f.setblockaddress(0, 16384);
    std::array<int32_t, 11> from, upto;
    int32_t start = -1;
    int header = -1;
    start = 16384;
    ASSERT_TRUE(f.getmemoryareas(0, start, header, from, upto));
    EXPECT_EQ(upto[3], 0);   // PROG unknown
    EXPECT_EQ(upto[10], 0);  // P_RAMT unknown
    int count;
    ASSERT_TRUE(f.explodeblock(0, count));
    EXPECT_EQ(count, 2);  // the screen and 4 bytes of system variables
    EXPECT_EQ(f.getblocktype(1), standardblock);
    EXPECT_EQ(f.getblocklength(1), 4);
}

TEST(BlockAnalysis, BasicDataSplitsAtTheProgramLength)
{
    struct Tcase {
        int32_t program, variables, length;
        bool splits;
        std::vector<int> types;
    };
    const Tcase cases[] = {
        {80, 20, 100, true, {programblock, varsblock}},
        {80, 30, 100, false, {standardblock}},
        {100, 0, 100, true, {programblock}},
        {0, 0, 0, true, {programblock}},  // an empty program stays as one empty block
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        f.addblockparams(tapeprogramlineheader,
                         {std::string("p"), int64_t(10), int64_t(c.program), int64_t(c.variables)},
                         std::string(17, ' '), 17, -1, false);
        f.addblock(standardblock, std::string(size_t(c.length), 'b'), c.length, -1, false);
        int count;
        EXPECT_EQ(f.explodeblock(1, count), c.splits) << c.program << "/" << c.variables;
        ASSERT_EQ(f.getblockcount(), 1 + int(c.types.size()));
        for (size_t i = 0; i < c.types.size(); ++i)
            EXPECT_EQ(f.getblocktype(1 + int(i)), c.types[i]);
        if (c.splits && c.types.size() == 2) {
            EXPECT_EQ(f.getblocklength(1), 80);
            EXPECT_EQ(f.getblocklength(2), 20);
        }
    }
}

TEST(BlockAnalysis, ASplitKeepsTheTurboAdditionBehindItsParts)
{
    TSpectrumFile f;
    f.addblockparams(tapeprogramheader, {std::string("p"), int64_t(6), int64_t(4)},
                     std::string(17, ' '), 17, -1, false);
    f.addblock(standardblock, std::string("0123456789"), 10, -1, false);
    f.addinfoblock(tzxturbodata,
                   {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5), int64_t(6),
                    int64_t(8)},
                   true);
    f.addemptyblock(tzxstopblock, false);
    int count;
    ASSERT_TRUE(f.explodeblock(1, count));
    ASSERT_EQ(f.getblockcount(), 5);
    EXPECT_EQ(f.getblocktype(1), programblock);
    EXPECT_EQ(f.getblocktype(2), varsblock);
    EXPECT_EQ(f.getblocktype(3), tzxturbodata);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(f.getblocknumber(i), 2) << i;
    EXPECT_EQ(f.getblocknumber(4), 3);
}

TEST(BlockAnalysis, HeaderRewriting)
{
    TSpectrumFile f;
    f.addblockparams(tapeprogramheader, {std::string("p"), int64_t(1), int64_t(2)},
                     std::string(17, ' '), 17, -1, false);
    EXPECT_FALSE(f.setprogramheaderlengths(0, 40000, 30000));
    EXPECT_FALSE(f.setprogramheaderlengths(0, -1, 3));
    EXPECT_EQ(f.getblockinfo(0), "Prog:1;  Vars:2");
    ASSERT_TRUE(f.setprogramheaderlengths(0, 300, 40));
    EXPECT_EQ(f.getblockinfo(0), "Prog:300;  Vars:40");
    int32_t p, v;
    ASSERT_TRUE(f.getprogramheaderlengths(0, p, v));
    EXPECT_EQ(p, 300);
    EXPECT_EQ(v, 40);
    std::string params;
    EXPECT_TRUE(f.getparams(0, params));

    // A +3DOS header keeps its file size and checksum right.
    TSpectrumFile d;
    std::string h(140, '\0');
    d.addblockparams(dskbyteheader,
                     {std::string("c"), int64_t(0), int64_t(0), std::string("R")}, h, 140, -1,
                     false);
    ASSERT_TRUE(d.setcodeheaderparams(0, 32768, 1000));
    EXPECT_EQ(d.getblockname(0), "BYTES \"c\" CODE 32768,1000");
    const std::string b = d.getblockdatastring(0);
    EXPECT_EQ(uint8_t(b[28]) + 256 * uint8_t(b[29]), 1000);
    EXPECT_EQ(uint8_t(b[30]) + 256 * uint8_t(b[31]), 32768);
    EXPECT_EQ(uint8_t(b[23]) + 256 * uint8_t(b[24]), 1128);
    unsigned sum = 0;
    for (int i = 12; i < 139; ++i)
        sum += uint8_t(b[size_t(i)]);
    EXPECT_EQ(uint8_t(b[139]), sum & 0xFF);
    // A header too short for its fields is left alone.
    TSpectrumFile s;
    s.addblockparams(tapebyteheader, {std::string("c"), int64_t(1), int64_t(2)}, std::string(5, ' '),
                     5, -1, false);
    EXPECT_FALSE(s.setcodeheaderparams(0, 3, 4));
}

TEST(BlockAnalysis, CharMapsToggleBothWays)
{
    TSpectrumFile f;
    std::string coloured(18, 'p');
    coloured[8] = 'A';
    coloured[17] = 'B';
    f.addblockparams(colouredcharmap, {std::string("ID"), int64_t(2), int64_t(1)}, coloured, 18, -1,
                     false);
    f.togglecharmap(0);
    EXPECT_EQ(f.getblocktype(0), transparentcharmap);
    EXPECT_EQ(f.getblockdatastring(0), std::string(16, 'p'));
    f.togglecharmap(0);
    EXPECT_EQ(f.getblocktype(0), colouredcharmap);
    const std::string back = f.getblockdatastring(0);
    ASSERT_EQ(back.size(), 18u);
    EXPECT_EQ(back[8], char(56));
    EXPECT_EQ(back[17], char(56));
    f.setcharmapsize(0, 4, 5);
    EXPECT_EQ(f.getblockinfo(0), "ID:\"ID\";  X-Chars:4;  Y-Chars:5");
}

TEST(BlockAnalysis, ViewedDataThroughSkipAndExpand)
{
    const std::string data = "12345";
    struct Tcase {
        int32_t skip, expand;
        std::string expected;
    };
    const Tcase cases[] = {
        {-2, 10, std::string("\0\0" "12345\0\0\0", 10)},
        {0, -1, "12345"},
        {2, -1, "345"},
        {9, -1, ""},
        {1, 2, "23"},
        {0, 0, ""},
    };
    for (const Tcase& c : cases) {
        TMemoryStream stream("old");
        writedatatostream(&data, 5, c.skip, c.expand, stream);
        EXPECT_EQ(stream.bytes(), c.expected) << c.skip << " " << c.expand;
        EXPECT_EQ(stream.position(), 0u);
    }
    // Was unbounded: a hostile expand value asked for gigabytes.
    TMemoryStream big;
    writedatatostream(&data, 5, 0, 2000000000, big);
    EXPECT_LE(big.size(), 16u * 1024 * 1024);
}

TEST(BlockAnalysis, ExplodeAllLeavesMetaBlocksPackedUnlessAsked)
{
    TSpectrumFile f;
    f.addinfoblock(tzxgroupstartblock, {std::string("g")}, false);
    f.addblockparams(tapescreensheader, {std::string("s")}, std::string(17, ' '), 17, -1, false);
    f.addblock(standardblock, std::string(6912, 's'), 6912, -1, false);
    f.addemptyblock(tzxgroupendblock, false);
    ASSERT_TRUE(f.grouptometablock(0));
    f.addblockparams(tapescreensheader, {std::string("t")}, std::string(17, ' '), 17, -1, false);
    f.addblock(standardblock, std::string(6912, 't'), 6912, -1, false);
    EXPECT_EQ(f.explodeall(false), 2);
    ASSERT_EQ(f.getblockcount(), 3);
    EXPECT_EQ(f.getblocktype(0), metablock);
    EXPECT_EQ(f.getblocktype(2), screensblock);
    f.explodeall(true);
    ASSERT_EQ(f.getblockcount(), 6);
    EXPECT_EQ(f.getblocktype(0), tzxgroupstartblock);
    EXPECT_EQ(f.getblocktype(2), screensblock);  // the unpacked data explodes too
    EXPECT_EQ(f.getblocktype(5), screensblock);
}

TEST(BlockAnalysis, ABrokenMetaBlockStaysWhereItIs)
{
    TSpectrumFile f;
    f.addblockparams(metablock, {std::string("m")}, std::string("not a meta file"), 15, -1, false);
    TRecordingView view;
    f.setlistview(&view);
    int count;
    EXPECT_FALSE(f.explodeblock(0, count));
    ASSERT_EQ(f.getblockcount(), 1);
    EXPECT_EQ(f.getblocktype(0), metablock);
    f.setlistview(nullptr);
}

TEST(BlockAnalysis, ExplodingAMetaBlockInAViewSelectsItsRecords)
{
    TSpectrumFile f;
    TRecordingView view;
    f.setlistview(&view);
    f.addemptyblock(tzxpauseblock, false);
    f.addinfoblock(tzxgroupstartblock, {std::string("g")}, false);
    f.addblock(romblock, std::string("r"), 1, -1, false);
    f.addblock(screensblock, std::string("s"), 1, -1, true);
    f.addemptyblock(tzxgroupendblock, false);
    f.addemptyblock(tzxstopblock, false);
    ASSERT_TRUE(f.grouptometablock(2));
    ASSERT_EQ(f.getblockcount(), 3);
    int count;
    ASSERT_TRUE(f.explodeblock(1, count));
    EXPECT_EQ(count, 4);
    ASSERT_EQ(f.getblockcount(), 6);
    const int numbers[] = {1, 2, 3, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.getblocknumber(i), numbers[i]) << i;
        EXPECT_EQ(f.selection().isselected(i), i >= 1 && i <= 4) << i;
    }
    EXPECT_EQ(view.itemcount, 6);
    EXPECT_EQ(f.updatecount(), 0);
    f.setlistview(nullptr);
}

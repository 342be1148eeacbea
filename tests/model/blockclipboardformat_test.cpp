// The block clipboard's bytes without any clipboard: records written as a
// size field and a meta file come back with every field, and blocks that
// another program may have left broken paste nothing.
#include "model/blockclipboardformat.h"
#include "formats/meta/metafile.h"
#include "model/spectrumfile.h"
#include "breakingprogress.h"
#include "support/floodfiles.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

std::string withoutnumber(const TSpectrumFile& f, int i)
{
    std::string text = f.getblockrecord(i);
    const size_t a = text.find('\0'), b = text.find('\0', a + 1);
    return text.erase(a + 1, b - a - 1) + "|" + f.getblockdatastring(i);
}

} // namespace

TEST(BlockClipboardFormat, RecordsComeBackWithEveryFieldAndTheirGroups)
{
    TSpectrumFile source;
    source.addblockparams(tapebyteheader, {std::string("code"), int64_t(32768), int64_t(3)}, std::string(17, 'h'),
                          17, 1000, false);
    source.addblock(standardblock, std::string("\x3E\x01\xC9", 3), 3, 0, true);
    source.setblockaddress(1, 32768);
    source.setblockskip(1, 1);
    source.setblockexpand(1, 6912);
    source.addinfoblock(tzxtextblock, {std::string("note")}, false);
    std::string block;
    ASSERT_EQ(encodeclipboardblock(source, block), meta_ok);
    // The size field counts the meta file that follows, exactly.
    ASSERT_GE(block.size(), 4u + metaheadersize);
    const uint32_t n = uint8_t(block[0]) | uint8_t(block[1]) << 8 | uint8_t(block[2]) << 16 | uint32_t(uint8_t(block[3])) << 24;
    EXPECT_EQ(n, block.size() - 4);
    EXPECT_EQ(block.substr(4, 20), "Vorrekhaus Meta File");

    TSpectrumFile target, records;
    target.addblock(mcodeblock, std::string("x"), 1, 0, false);
    int metacode = -1;
    ASSERT_EQ(decodeclipboardblock(block, target, records, metacode), cb_ok);
    EXPECT_EQ(metacode, meta_ok);
    EXPECT_EQ(target.getblockcount(), 1);  // read, not yet added
    target.appendblocks(records, 0, -1);
    ASSERT_EQ(target.getblockcount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(withoutnumber(target, i + 1), withoutnumber(source, i)) << i;
    EXPECT_EQ(target.getblocknumber(1), target.getblocknumber(2));
    EXPECT_EQ(target.getblocknumber(3), target.getblocknumber(2) + 1);
    EXPECT_EQ(target.getblocknumber(1), 2);
}

TEST(BlockClipboardFormat, BrokenBlocksLeaveTheTargetAsItWas)
{
    TSpectrumFile source;
    source.addblock(mcodeblock, std::string("abc"), 3, 0, false);
    std::string good;
    ASSERT_EQ(encodeclipboardblock(source, good), meta_ok);
    struct Tcase {
        std::string block;
        Tclipboardblockresult result;
        int metacode;
    };
    const Tcase cases[] = {
        {"", cb_nosize, meta_ok},
        {std::string("\x01\x00", 2), cb_nosize, meta_ok},
        {std::string("\xFF\xFF\xFF\xFF", 4), cb_negativesize, meta_ok},
        {std::string("\x00\x00\x00\x80", 4) + "x", cb_negativesize, meta_ok},
        {good.substr(0, good.size() - 1), cb_shortblock, meta_ok},
        {std::string(4, '\0'), cb_metafile, meta_endoffile},
        {std::string("\x29\0\0\0", 4) + std::string(41, 'x'), cb_metafile, meta_badsignature},
        // A block longer than its size field: what follows is not read.
        {good + "trailing", cb_ok, meta_ok},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile target, records;
        target.addblock(mcodeblock, std::string("x"), 1, 0, false);
        records.addblock(mcodeblock, std::string("left over"), 9, 0, false);
        int metacode = -1;
        EXPECT_EQ(decodeclipboardblock(c.block, target, records, metacode), c.result) << c.block.size();
        EXPECT_EQ(metacode, c.metacode) << c.block.size();
        EXPECT_EQ(records.getblockcount(), c.result == cb_ok ? 1 : 0);
        EXPECT_EQ(target.getblockcount(), 1);
    }
    EXPECT_EQ(clipboardblockmessages[cb_ok], "");
    EXPECT_EQ(std::size(clipboardblockmessages), size_t(cb_stopped + 1));
}

// Records from the clipboard come in as a load's records do: a block of more
// records than the target's record limit leaves room for is not read (its
// reading stops at the limit, not after making them all), nor is one whose
// reading the user breaks off; the target stays as it was and says why.
TEST(BlockClipboardFormat, MoreRecordsThanTheTargetHasRoomForAreNotRead)
{
    // Mended: 1.8 million records from another program's clipboard were all
    // read and pasted, in two minutes without a word or a way to stop.
    constexpr int limit = 1000;
    struct Row {
        const char* what;
        int held;           // records the target holds
        uint32_t pasted;    // records on the clipboard
        int breakafter;     // the user breaks off after so many display steps; 0 never
        Tclipboardblockresult result;
        TSpectrumFile::Tloadstop stop;
    };
    const Row rows[] = {
        {"room for all", 10, limit - 10, 0, cb_ok, TSpectrumFile::ls_none},
        {"one record too many", 10, limit - 9, 0, cb_stopped, TSpectrumFile::ls_records},
        {"a flood", 0, 20 * limit, 0, cb_stopped, TSpectrumFile::ls_records},
        {"broken off", 0, limit / 2, 100, cb_stopped, TSpectrumFile::ls_userbreak},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TSpectrumFile target, records;
        target.setloadrecordlimit(limit);
        for (int i = 0; i < row.held; ++i)
            target.addblock(mcodeblock, std::string(1, char(i)), 1, 0, false);
        const std::string before = target.getblockrecord(row.held - 1);
        Tbreakingprogress progress(row.breakafter > 0 ? row.breakafter : INT_MAX);
        int metacode = -1;
        EXPECT_EQ(decodeclipboardblock(floodfiles::clipboardflood(row.pasted), target, records, metacode, &progress),
                  row.result);
        EXPECT_EQ(metacode, meta_ok);
        EXPECT_EQ(target.loadstop(), row.stop);
        EXPECT_EQ(records.getblockcount(), row.result == cb_ok ? int(row.pasted) : 0);
        ASSERT_EQ(target.getblockcount(), row.held);
        EXPECT_EQ(target.getblockrecord(row.held - 1), before);
        // The reading stopped as it went: at the limit, or at the break.
        EXPECT_LE(progress.sets, row.breakafter > 0 ? row.breakafter : limit + 1);
    }
}

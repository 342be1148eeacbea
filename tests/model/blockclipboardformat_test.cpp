// The block clipboard's bytes without any clipboard: records written as a
// size field and a meta file come back with every field, and blocks that
// another program may have left broken paste nothing.
#include "model/blockclipboardformat.h"
#include "formats/meta/metafile.h"
#include "model/spectrumfile.h"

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

    TSpectrumFile target;
    target.addblock(mcodeblock, std::string("x"), 1, 0, false);
    int metacode = -1;
    ASSERT_EQ(decodeclipboardblock(block, target, metacode), cb_ok);
    EXPECT_EQ(metacode, meta_ok);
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
        TSpectrumFile target;
        target.addblock(mcodeblock, std::string("x"), 1, 0, false);
        int metacode = -1;
        EXPECT_EQ(decodeclipboardblock(c.block, target, metacode), c.result) << c.block.size();
        EXPECT_EQ(metacode, c.metacode) << c.block.size();
        EXPECT_EQ(target.getblockcount(), c.result == cb_ok ? 2 : 1);
    }
    EXPECT_EQ(clipboardblockmessages[cb_ok], "");
    EXPECT_EQ(std::size(clipboardblockmessages), size_t(cb_metafile + 1));
}

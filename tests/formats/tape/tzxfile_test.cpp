// The TZX container: the header and its revision, the reading tables by
// revision, the writing walk with its flags and revision rules, meta blocks,
// and TAP files carried over into TZX.
#include "formats/tape/tzxfile.h"

#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/tapfile.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/savedispatch.h"
#include "support/testsupport.h"
#include "support/tzxgeneralizedblock.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace tzxtesting;

// Each case reads the header alone. A header that is accepted yields three file-information
// records: the type at 0, the text "Complex tape files" at 1 and the version at 2. The minor
// revision is printed in decimal without padding, so tzxheader(2) gives "1.2", not "1.02", and
// tzxheader(5, 2) gives "2.5".
TEST(TzxFile, HeaderGivesTheRevisionAndTheFileInformation)
{
    // records is the block count after reading. It is zero whenever the header is refused, since
    // no file information is added then.
    struct Tcase {
        std::string bytes;
        int code;
        int records;
        const char* version;
    };
    // A header cut to nine bytes ends the read with tzx_endoffile and no records. The last two
    // cases expect their signature bytes to be refused.
    const Tcase cases[] = {
        {tzxheader(20), tzx_ok, 3, "1.20"},
        {tzxheader(13), tzx_ok, 3, "1.13"},
        {tzxheader(2), tzx_ok, 3, "1.2"},
        {tzxheader(5, 2), tzx_ok, 3, "2.5"},
        {tzxheader(20).substr(0, 9), tzx_endoffile, 0, ""},
        {"ZXTapf!\x1A\x01\x14", tzx_badsignature, 0, ""},
        {"ZXTape!\x1B\x01\x14", tzx_badsignature, 0, ""},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.version;
        // This is an assert, not an expect, so the params calls below never look up records of a
        // file that holds none.
        ASSERT_EQ(r.file.getblockcount(), c.records) << c.version;
        if (c.records) {
            EXPECT_EQ(r.file.getblocktype(0), commonfiletypeinfo);
            EXPECT_EQ(params(r.file, 0), "Complex tape files");
            EXPECT_EQ(params(r.file, 2), c.version);
        }
    }
}

// Was refused whole ("Unknown TZX block!"): the revision tells what the
// writer knew, not which blocks may follow. Every known ID is read whatever
// the revision, and the version record names the IDs outside it.
TEST(TzxFile, BlocksOutsideTheirRevisionAreReadAndNotedInTheVersion)
{
    // data is a standard-speed 10h block with a 1000 ms pause, holding flag 255 and "abc". It sits
    // on both sides of a block so the test can check that reading goes on past it.
    const std::string data = tzx10(1000, flagged(255, "abc"));
    // This is a 16h block with no data. Its stated length 36 covers the 31 zero bytes, the 16-bit
    // field and the 24-bit field: 31 + 2 + 3 = 36.
    const std::string c64 = byte(0x16) + le32(36) + std::string(31, '\0') + le16(0) + le24(0);
    const std::string csw = tzx18(0, 44100, 1, 1, "\x05");
    // This is a 2Bh block: a 32-bit length of 1, then its single byte.
    const std::string level = byte(0x2B) + le32(1) + byte(1);
    // A generalized data block: a short pilot, a sync and two bytes.
    const std::string generalized =
        tzxgeneralizedblock(100, {{0, {2168}}, {0, {667, 735}}}, 2, {{0, 100}, {1, 1}},
                            {{0, {855, 855}}, {0, {1710, 1710}}}, 2, 16, "\x12\x34");
    // version is the text of the record just before firstblock. Any ID read outside its revision
    // is named once, in the order first met. The case "19h, 2Bh and 19h" gives only "19h, 2Bh".
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
        int records;
        std::string version;
    };
    // Each 19h block here gives eight records: sync head, two pilot symbols, pilot stream, data
    // head, two data symbols, data stream. Two of them plus one 2Bh record make 17. 16h is noted
    // under 1.20 but not under 1.13, and 18h is not noted under 2.0. An unknown ID ends the read
    // with tzx_unknownblock, keeping only the blocks before it.
    const Tcase cases[] = {
        {"16h in 1.20", tzxheader(20) + data + c64 + data, tzx_ok, firstblock + 3,
         "1.20 (blocks of another revision: 16h)"},
        {"16h in 1.13", tzxheader(13) + data + c64 + data, tzx_ok, firstblock + 3, "1.13"},
        {"18h in 1.13", tzxheader(13) + data + csw, tzx_ok, firstblock + 2,
         "1.13 (blocks of another revision: 18h)"},
        {"19h, 2Bh and 19h in 1.10", tzxheader(10) + generalized + level + generalized, tzx_ok,
         firstblock + 17, "1.10 (blocks of another revision: 19h, 2Bh)"},
        {"18h in 2.00", tzxheader(0, 2) + csw, tzx_ok, firstblock + 1, "2.0"},
        {"unknown 99h", tzxheader(20) + data + byte(0x99) + data, tzx_unknownblock, firstblock + 1,
         "1.20"},
        {"unknown 00h", tzxheader(13) + byte(0), tzx_unknownblock, firstblock, "1.13"},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.file.getblockcount(), c.records) << c.what;
        // firstblock - 1 is the version record, the last of the file-information records.
        EXPECT_EQ(params(r.file, firstblock - 1), c.version) << c.what;
    }
    // libspectrum reads 19h and 2Bh in a 1.10 file too.
    if (toolavailable("tzxlist")) {
        // This runs only where the tzxlist tool is installed. It lists the same bytes as case 3
        // and expects both IDs and a third block to appear, which shows the listing went past the
        // first block.
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file("old.tzx"), cases[3].bytes));
        std::string listing;
        ASSERT_EQ(runtool({"tzxlist", "old.tzx"}, folder.path(), &listing), 0);
        EXPECT_NE(listing.find("Block type 0x19"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Block type 0x2b"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Block #2"), std::string::npos) << listing;
    }
    // The recorder collects messages while it is in scope. The fourth argument of readtzx is set
    // here, and the unknown ID gives exactly one message with the reader's text.
    TRecordedMessages recorded;
    Tread r;
    readtzx(r, tzxheader(20) + byte(0x99), false, true);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Unknown TZX block!");
}

TEST(TzxFile, TheWrittenRevisionFollowsTheBlocksWritten)
{
    // This adds one standard block of "abc" with a 500 ms pause. The lambdas capture nothing, so
    // they convert to the function pointers stored in Tcase.
    auto tapeonly = [](TSpectrumFile& f) {
        f.addblock(standardblock, std::string("abc"), 3, 500, false);
    };
    auto c64 = [](TSpectrumFile& f) {
        f.addblockparams(tzxc64block,
                         {int64_t(616), int64_t(0), int64_t(1176), int64_t(896), int64_t(616),
                          int64_t(896), int64_t(896), int64_t(616), "none", int64_t(1176),
                          int64_t(896), int64_t(1176), int64_t(616), int64_t(616), int64_t(0),
                          int64_t(8), "LS bit first"},
                         std::string("c"), 1, 100, false);
    };
    // This adds a CSW recording record at 44100 with one pulse byte and pause -1.
    auto csw = [](TSpectrumFile& f) {
        f.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(1)}, std::string("\x05"), 1, -1,
                         false);
    };
    // minor is byte 9 of the written header. skippedrecords holds the indices of the records left
    // out. blocks counts what reads back after the file-information records.
    struct Tcase {
        const char* what;
        std::vector<void (*)(TSpectrumFile&)> build;
        Ttzxwriteversion version;
        int minor;
        bool skipped;
        std::vector<int> skippedrecords;
        int blocks;  // blocks read back
    };
    // On auto, the revision stays 13 unless a CSW recording raises it to 20. With both a C64 block
    // and a CSW recording, 20 wins and record 0, the C64 block, is left out. Asking for 1.13 drops
    // the CSW record at index 1. Asking for 1.20 writes 20 even for tape blocks alone.
    const Tcase cases[] = {
        {"tape blocks only", {tapeonly}, tzxw_auto, 13, false, {}, 1},
        {"one CSW recording", {tapeonly, csw}, tzxw_auto, 20, false, {}, 2},
        {"C64 block alone", {c64, tapeonly}, tzxw_auto, 13, false, {}, 2},
        // What went wrong: a file raised to 1.20 still held the 16h block, so
        // our own reader (and every 1.20 reader) stopped there and lost the
        // blocks behind it. Now the 16h block is left out and reported.
        {"C64 block and CSW recording", {c64, csw, tapeonly}, tzxw_auto, 20, true, {0}, 2},
        {"1.13 asked for, CSW recording", {tapeonly, csw, tapeonly}, tzxw_113, 13, true, {1}, 2},
        {"1.20 asked for, tape only", {tapeonly}, tzxw_120, 20, false, {}, 1},
        {"1.20 asked for, C64 block", {tapeonly, c64}, tzxw_120, 20, true, {1}, 1},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        for (auto build : c.build)
            build(file);
        const Twritten w = writetzx(file, c.version);
        ASSERT_EQ(w.code, tzx_ok) << c.what;
        // Byte 9 is the minor revision, right after the 8-byte signature and the major revision at
        // byte 8.
        EXPECT_EQ(uint8_t(w.bytes[9]), c.minor) << c.what;
        EXPECT_EQ(w.flags.skipped, c.skipped) << c.what;
        EXPECT_EQ(w.flags.skippedrecords, c.skippedrecords) << c.what;
        Tread r;
        readtzx(r, w.bytes);
        EXPECT_EQ(r.code, tzx_ok) << c.what;
        // The count excludes the file-information records the reader puts in front.
        EXPECT_EQ(r.file.getblockcount() - firstblock, c.blocks) << c.what;
    }
}

TEST(TzxFile, RecordsNoBlockHoldsAreReportedAndTheFileIsStillWritten)
{
    // The version information takes indices 0 to 2. After it come the screen (3), RAM page 0 (4),
    // two register records (5, 6, the second joined) and a standard block (7).
    TSpectrumFile file;
    file.addfileversioninfo(ft_tzx, "", "1.20", 10);  // a group of three: passed over
    // A pause of -1 is written as the TZX default of 1000 ms, as the expected bytes below show.
    file.addblock(screensblock, std::string(6912, 's'), 6912, -1, false);
    file.addblock(rampage0block, std::string(16384, 'r'), 16384, -1, false);
    file.addinfoblock(reg1info, {"0", "0", "0", "0", "0"}, false);
    file.addinfoblock(pcinfo, {"0"}, true);
    file.addblock(standardblock, std::string("z"), 1, -1, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    // What went wrong: the joined file-information records were taken for a
    // group no block holds, so every TZX read and saved again was reported as
    // not saved whole.
    EXPECT_TRUE(w.flags.skipped);
    // RAM page 0 and both register records are left out. The three version records before them are
    // not counted.
    EXPECT_EQ(w.flags.skippedrecords, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(w.bytes, tzxheader(13) + tzx10(1000, flagged(255, std::string(6912, 's'))) +
                           tzx10(1000, flagged(255, "z")));

    // A file of nothing but version information writes a bare header at revision 13 and reports
    // nothing left out.
    TSpectrumFile info;
    info.addfileversioninfo(ft_tzx, "", "1.20", 10);
    const Twritten plain = writetzx(info);
    EXPECT_FALSE(plain.flags.skipped);
    EXPECT_EQ(plain.bytes, tzxheader(13));
}

TEST(TzxFile, SectionRunsJoinIntoOneBlockAndKeepTheirTurboAddition)
{
    TSpectrumFile file;
    // The varsblock record is joined to the programblock before it. The two are written as one 10h
    // block, "progvars", which takes the vars record's 700 ms pause.
    file.addblock(programblock, std::string("prog"), 4, -1, false);
    file.addblock(varsblock, std::string("vars"), 4, 700, true);
    file.addblock(programblock, std::string("p2"), 2, -1, false);
    file.addblock(varsblock, std::string("v2"), 2, -1, true);
    // A turbo-data record joined behind the second program/vars run turns that run into an 11h
    // block. The block uses the seven timings and the 400 ms pause of that record.
    file.addinfoblockpause(tzxturbodata,
                           {int64_t(2000), int64_t(600), int64_t(700), int64_t(800),
                            int64_t(1600), int64_t(3000), int64_t(8)},
                           400, true);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_FALSE(w.flags.skipped);
    // What went wrong: the sections of a turbo block were written as a
    // standard-speed block and the turbo timings dropped without a word.
    EXPECT_EQ(w.bytes, tzxheader(13) + tzx10(700, flagged(255, "progvars")) +
                           tzx11(2000, 600, 700, 800, 1600, 3000, 8, 400, flagged(255, "p2v2")));
}

TEST(TzxFile, MetaBlocksAreWrittenAsTheRecordsTheyHold)
{
    // The inner file holds a standard block with a 300 ms pause and a RAM page 5 that TZX cannot
    // hold.
    TSpectrumFile inner;
    inner.addblock(standardblock, std::string("in"), 2, 300, false);
    inner.addblock(rampage5block, std::string("page"), 4, -1, false);
    TMemoryStream meta;
    // writemetafile puts the inner file's records into the stream. The stream's bytes become the
    // data of the meta record below.
    ASSERT_EQ(writemetafile(inner, meta, true, nullptr), meta_ok);
    TSpectrumFile file;
    file.addblock(standardblock, std::string("a"), 1, -1, false);
    // The meta record sits at index 1, between two one-byte blocks. It is written as its inner
    // records, so its standard block appears in place with its 300 ms pause.
    file.addblockparams(metablock, {"group"}, meta.bytes(), int32_t(meta.size()), -1, false);
    file.addblock(standardblock, std::string("b"), 1, -1, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_EQ(w.bytes, tzxheader(13) + tzx10(1000, flagged(255, "a")) +
                           tzx10(300, flagged(255, "in")) + tzx10(1000, flagged(255, "b")));
    // The page inside cannot be written: the meta record is the one named.
    EXPECT_EQ(w.flags.skippedrecords, std::vector<int>{1});

    // A meta record without data and one whose data is not a meta file are both refused with
    // tzx_invalidmetablock.
    TSpectrumFile bad;
    bad.addblockparams(metablock, {"empty"}, std::nullopt, 0, -1, false);
    EXPECT_EQ(writetzx(bad).code, tzx_invalidmetablock);
    TSpectrumFile foreign;
    foreign.addblockparams(metablock, {"junk"}, std::string("no meta file"), 12, -1, false);
    EXPECT_EQ(writetzx(foreign).code, tzx_invalidmetablock);

    // Meta blocks inside meta blocks, deeper than any real list: refused.
    TSpectrumFile nested;
    nested.addblock(standardblock, std::string("x"), 1, -1, false);
    // Each round wraps the whole current file into one new meta record. After 20 rounds the
    // standard block is 20 meta levels down, and the writer refuses the file.
    for (int depth = 0; depth < 20; ++depth) {
        TMemoryStream stream;
        ASSERT_EQ(writemetafile(nested, stream, true, nullptr), meta_ok);
        nested.clear();
        nested.addblockparams(metablock, {"deep"}, stream.bytes(), int32_t(stream.size()), -1, false);
    }
    EXPECT_EQ(writetzx(nested).code, tzx_invalidmetablock);
}

TEST(TzxFile, ATapWrittenAsTzxReadsBackAsTheTapsRecords)
{
    const std::string code = pattern(2000, 5);
    // Each of the seven blocks is prefixed with its 16-bit length, as a TAP file stores them.
    std::string tap;
    for (const std::string& block :
         {flagged(0, tapeheader(0, "prog", 100, 10, 80)), flagged(255, pattern(100, 1)),
          flagged(0, tapeheader(3, "code", 2000, 32768, 0)), flagged(255, code),
          flagged(255, "bad", 0), flagged(7, "custom"), std::string(1, 'f')})
        tap += le16(unsigned(block.size())) + block;
    TSpectrumFile fromtap;
    TMemoryStream tapstream(tap);
    ASSERT_EQ(readtapfile(fromtap, tapstream, "", int64_t(tap.size()), false, nullptr), tap_ok);

    TMemoryStream tzx;
    // savetostream picks the writer from the file name. The upper-case ".TZX" still selects TZX.
    Twriterarguments arguments(fromtap, tzx);
    ASSERT_EQ(savetostream(arguments, "copy.TZX"), tzx_ok);
    EXPECT_FALSE(arguments.skipped);
    TSpectrumFile fromtzx;
    tzx.seek(0);
    ASSERT_EQ(fromtzx.loadfromstream(tzx, "copy.tzx", 0, 0, nullptr, false, true, false, nullptr),
              ft_tzx);
    // Two file-information records of TAP, three of TZX; the blocks after
    // them are the same records with the pause of a TZX block.
    ASSERT_EQ(fromtzx.getblockcount() - 3, fromtap.getblockcount() - 2);
    // TAP record i matches TZX record i + 1, because of the extra leading record on the TZX side.
    for (int i = 2; i < fromtap.getblockcount(); ++i) {
        int tt, zt;
        std::string tp, zp;
        const std::string *td, *zd;
        int32_t tl, zl, tpause, zpause;
        ASSERT_TRUE(fromtap.getblock(i, tt, tp, td, tl, tpause, 0));
        ASSERT_TRUE(fromtzx.getblock(i + 1, zt, zp, zd, zl, zpause, 0));
        EXPECT_EQ(zt, tt) << i;
        EXPECT_EQ(zp, tp) << i;
        EXPECT_EQ(fromtzx.getblockdatastring(i + 1), fromtap.getblockdatastring(i)) << i;
        // Each block gets the 1000 ms TZX default pause, whatever the TAP record held.
        EXPECT_EQ(zpause, 1000) << i;
    }
    // And back to TAP, the same bytes.
    TMemoryStream back;
    bool skipped;
    // Written back as TAP, the pause is dropped and the blocks give exactly the original bytes.
    ASSERT_EQ(writetapfile(fromtzx, back, skipped, nullptr), tap_ok);
    EXPECT_EQ(back.bytes(), tap);
}

TEST(TzxFile, GroupsArePackedIntoMetaBlocksOnRequest)
{
    // A 21h group start with a one-byte name length of 1, then the name. 22h is a group end and
    // has no body.
    const std::string groupa = byte(0x21) + byte(1) + "A";
    const std::string groupb = byte(0x21) + byte(1) + "B";
    const std::string end = byte(0x22);
    const std::string data = tzx10(0, flagged(255, "d"));
    // The layout is start A, data, start B, data, end, end, data: group B sits inside group A.
    const std::string bytes = groupa + data + groupb + data + end + end + data;
    Tread packed;
    // Packing is turned on by the third argument. The outer group A becomes one meta record named
    // "A" holding its six records, start to last end. The trailing data stays a standard block.
    readtzx(packed, tzxheader(20) + bytes, true);
    ASSERT_EQ(packed.code, tzx_ok);
    ASSERT_EQ(packed.file.getblockcount(), firstblock + 2);
    EXPECT_EQ(packed.file.getblocktype(firstblock), metablock);
    EXPECT_EQ(params(packed.file, firstblock), "A");
    EXPECT_EQ(packed.file.getblocktype(firstblock + 1), standardblock);
    int count = 0;
    // explodeblock puts the packed records back in place and reports that there were six.
    ASSERT_TRUE(packed.file.explodeblock(firstblock, count));
    EXPECT_EQ(count, 6);
    // Written back, the meta block gives its records: the same file.
    Tread again;
    readtzx(again, tzxheader(20) + bytes, true);
    // The packed file writes back at revision 13 with the same block bytes, since every packed
    // record is written as itself.
    EXPECT_EQ(writetzx(again.file).bytes, tzxheader(13) + bytes);

    // A lone group end in front: group A stays plain, group B is packed.
    Tread lone;
    // B packs with the first end after it into a meta record. The second end and group A stay
    // plain, and so does the leading lone end.
    readtzx(lone, tzxheader(20) + end + bytes, true);
    ASSERT_EQ(lone.code, tzx_ok);
    const int types[] = {tzxgroupendblock, tzxgroupstartblock, standardblock, metablock,
                         tzxgroupendblock, standardblock};
    ASSERT_EQ(lone.file.getblockcount(), firstblock + int(std::size(types)));
    for (size_t k = 0; k < std::size(types); ++k)
        EXPECT_EQ(lone.file.getblocktype(firstblock + int(k)), types[k]) << k;
    EXPECT_EQ(params(lone.file, firstblock + 3), "B");

    // A group without its end stays as plain records.
    Tread open;
    // With no end in the file, nothing is packed: the start and the data stay two plain records.
    readtzx(open, tzxheader(20) + groupa + data, true);
    ASSERT_EQ(open.code, tzx_ok);
    EXPECT_EQ(open.file.getblockcount(), firstblock + 2);
    EXPECT_EQ(open.file.getblocktype(firstblock), tzxgroupstartblock);
}

TEST(TzxFile, EveryBlockKindRoundTripsByteForByte)
{
    // The stated length 34 is 14 header bytes, plus two pilot symbols of one pulse (2 × 3), plus
    // one stream entry (3), plus two data symbols of two pulses (2 × 5), plus one data byte.
    const std::string generalized =
        byte(0x19) + le32(14 + 2 * 3 + 3 + 2 * 5 + 1) + le16(500) + le32(1) + byte(1) + byte(2) +
        le32(8) + byte(2) + byte(2) + byte(0) + le16(2168) + byte(1) + le16(667) + byte(0) +
        le16(3) + byte(0) + le16(855) + le16(855) + byte(1) + le16(1710) + le16(1710) + "\x5A";
    // common holds blocks that are read under both revisions without being noted. Each file below
    // adds the blocks of its own revision.
    const std::string common =
        tzx10(1000, flagged(0, tapeheader(0, "all", 3, 10, 3))) + tzx10(0, flagged(255, "abc")) +
        tzx11(2000, 600, 700, 800, 1600, 500, 8, 100, flagged(255, "turbo")) + tzx12(2168, 20) +
        tzx13({667, 735}) + tzx14(855, 1710, 8, 0, flagged(0x42, "pure")) +
        tzx15(79, 10, 8, "samples") + byte(0x20) + le16(0) + byte(0x20) + le16(300) + byte(0x21) +
        tzxstring("group") + byte(0x22) + byte(0x23) + le16(2) + byte(0x24) + le16(3) + byte(0x25) +
        byte(0x26) + le16(2) + le16(1) + le16(0xFFFF) + byte(0x27) + byte(0x28) +
        le16(1 + 6 + 8) + byte(2) + le16(1) + tzxstring("one") + le16(0xFFFE) + tzxstring("minus") +
        byte(0x2A) + le32(0) + byte(0x30) + tzxstring("Text") + byte(0x31) + byte(10) + tzxstring("Msg") +
        byte(0x32) + le16(1 + 6 + 2) + byte(2) + byte(0) + tzxstring("Game") + byte(255) +
        tzxstring("") + byte(0x33) + byte(2) + std::string("\x00\x01\x01\x03\x00\x02", 6) + tzx35("My data", "custom");
    int compression;
    int64_t pulses;
    std::string zrle;
    // packcswdata gives the packed bytes of the three pulses. The 18h block below states its own
    // compression and pulse count rather than the outputs returned here.
    packcswdata("\x05\x06\x07", compression, pulses, zrle);
    const std::string newer = tzxheader(20) + common + tzx18(5, 44100, 2, 3, zrle) +
                              generalized + byte(0x2B) + le32(1) + byte(0);
    // The stated length 36 + 1 covers the fixed fields and the one data byte "c".
    const std::string c64 = byte(0x16) + le32(36 + 1) + std::string(16, '\x01') + byte(1) +
                            std::string(12, '\x02') + byte(8) + byte(1) + le16(7) + le24(1) + "c";
    // The stated length 18 + 1 covers the fixed fields and the one data byte "t".
    const std::string c64turbo = byte(0x17) + le32(18 + 1) + le16(1) + le16(2) + byte(5) + le16(3) +
                                 byte(4) + byte(8) + byte(0) + le16(6) + byte(7) + le16(8) + le24(1) +
                                 "t";
    const std::string older =
        tzxheader(13) + common + c64 + c64turbo + byte(0x34) + le16(0x0012) + byte(2) + le16(60) +
        std::string(3, '\0') + tzx35("Instructions", "read") +
        tzx35("Drovan document", tzxstring("d") + "doc") + tzx35("Picture", byte(0) + tzxstring("p") + "GIF8") +
        tzx35("Spectrum Screen", tzxstring("s") + byte(1) + std::string(6912, 'S')) +
        tzx35("POKEs", tzxstring("p") + byte(1) + tzxstring("t") + byte(1) + byte(2) + le16(23000) + byte(1) +
                            byte(2)) +
        byte(0x40) + byte(0) + le24(3) + "z80";
    for (const std::string& bytes : {newer, older}) {
        Tread r;
        readtzx(r, bytes);
        ASSERT_EQ(r.code, tzx_ok);
        const Twritten w = writetzx(r.file);
        ASSERT_EQ(w.code, tzx_ok);
        // A result of npos means the written bytes match the input at every position.
        EXPECT_EQ(firstdifference(w.bytes, bytes), std::string::npos);
        // Only the three single records of the emulation block are passed over.
        EXPECT_EQ(w.flags.skippedrecords.size(), bytes == older ? 3u : 0u);
        Tread again;
        readtzx(again, w.bytes);
        // The writer's output is read again and compared record by record from firstblock. The
        // file-information records before that are not compared.
        ASSERT_EQ(again.file.getblockcount(), r.file.getblockcount());
        for (int i = firstblock; i < r.file.getblockcount(); ++i)
            EXPECT_EQ(again.file.getblockrecord(i), r.file.getblockrecord(i)) << i;
    }
}

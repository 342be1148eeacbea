// TZX data and pulse blocks (10h-18h): each ID read from bytes built by hand
// into its records, every kind written back byte for byte, and the writers'
// defaults and limits by table.
#include "formats/tape/cswfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"

#include "common/utility.h"

#include "formats/tape/pzxfile.h"
#include "model/filetypes.h"
#include "pzxtesting.h"
#include "support/floodfiles.h"
#include "support/testsupport.h"
#include "support/tzxgeneralizedblock.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

std::string zrle(const std::string& rle)
{
    int compression;
    int64_t pulses;
    std::string packed;
    packcswdata(rle, compression, pulses, packed);
    return packed;
}

// One record of each kind, in file order: header, data, fragment, broken and
// custom blocks through 10h, turbo and pure data with their additions, tones,
// pulses, direct recording and a CSW recording.
std::string everydatablock(unsigned minor)
{
    const std::string code = pattern(300, 3);
    std::string s = tzxheader(minor);
    s += tzx10(1000, flagged(0, tapeheader(3, "loader", 300, 32768, 0)));
    s += tzx10(500, flagged(255, code));
    s += tzx10(0, std::string(1, '\x7F'));          // a one-byte fragment
    s += tzx10(0, "");                               // an empty one
    s += tzx10(100, flagged(255, "abc", 0x11));     // broken parity
    s += tzx10(200, flagged(0x42, "custom"));
    s += tzx11(2000, 600, 700, 800, 1600, 5000, 6, 1234, flagged(0, tapeheader(0, "turbo", 4, 10, 4)));
    s += tzx11(2168, 667, 735, 855, 1710, 3223, 8, 0, flagged(255, "abcd", 0));
    s += tzx12(2168, 8063);
    s += tzx13({2168, 2168, 2168, 667, 735});
    s += tzx13({1, 2, 3});
    s += tzx14(855, 1710, 3, 65535, flagged(255, pattern(40, 9)));
    s += tzx14(900, 1800, 8, 10, std::string(1, 'x'));
    s += tzx15(79, 2000, 5, pattern(77, 1));
    return s;
}

}  // namespace

TEST(TzxDataBlocks, EachIdReadsIntoItsRecords)
{
    Tread r;
    readtzx(r, everydatablock(13));
    ASSERT_EQ(r.code, tzx_ok);
    struct Trow {
        int type;
        std::string params;
        int32_t pause;
        bool joined;
    };
    const Trow rows[] = {
        {tapebyteheader, values({"loader", "32768", "300"}), 1000, false},
        {standardblock, "", 500, false},
        {fragmentblock, "", 0, false},
        {fragmentblock, "", 0, false},
        {brokenblock, "17", 100, false},
        {customblock, "66", 200, false},
        {tapeprogramlineheader, values({"turbo", "10", "4", "0"}), 1234, false},
        {tzxturbodata, values({"2000", "600", "700", "800", "1600", "5000", "6"}), 1234, true},
        {brokenblock, "0", 0, false},
        {tzxturbodata, values({"2168", "667", "735", "855", "1710", "3223", "8"}), 0, true},
        {tzxpuretone, values({"8063", "2168"}), -1, false},
        {tzxgenericpulses, "2168 *3, 667, 735", -1, false},
        {tzxgenericpulses, "1, 2, 3", -1, false},
        {standardblock, "", 65535, false},
        {tzxpuredata, values({"855", "1710", "3"}), 65535, true},
        {fragmentblock, "", 10, false},
        {tzxpuredata, values({"900", "1800", "8"}), 10, true},
        {tzxdirectrecording, values({"79", "5"}), 2000, false},
    };
    ASSERT_EQ(r.file.getblockcount(), firstblock + int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const int i = firstblock + int(k);
        int type;
        std::string p;
        const std::string* data;
        int32_t length, pause;
        ASSERT_TRUE(r.file.getblock(i, type, p, data, length, pause, 0)) << k;
        EXPECT_EQ(type, rows[k].type) << k;
        EXPECT_EQ(p, rows[k].params) << k;
        EXPECT_EQ(pause, rows[k].pause) << k;
        EXPECT_EQ(r.file.getblocknumber(i) == r.file.getblocknumber(i - 1), rows[k].joined) << k;
    }
    EXPECT_EQ(r.file.getblockdatastring(firstblock + 2), "\x7F");
    EXPECT_EQ(r.file.getblocklength(firstblock + 3), 0);
    EXPECT_EQ(r.file.getblockdatastring(firstblock + 17), pattern(77, 1));
}

TEST(TzxDataBlocks, EveryKindWritesBackByteForByte)
{
    for (unsigned minor : {13u, 20u}) {
        std::string bytes = everydatablock(minor);
        if (minor == 20)
            bytes += tzx18(300, 44100, cswzrle, 3, zrle(std::string("\x05\x00\x10\x27\x00\x00\x03", 7)));
        Tread r;
        readtzx(r, bytes);
        ASSERT_EQ(r.code, tzx_ok);
        const Twritten w = writetzx(r.file);
        EXPECT_EQ(w.code, tzx_ok);
        EXPECT_FALSE(w.flags.skipped);
        EXPECT_EQ(w.bytes, bytes) << minor;
        // And read again, the same records.
        Tread again;
        readtzx(again, w.bytes);
        ASSERT_EQ(again.file.getblockcount(), r.file.getblockcount());
        for (int i = firstblock; i < r.file.getblockcount(); ++i)
            EXPECT_EQ(again.file.getblockrecord(i), r.file.getblockrecord(i)) << i;
    }
}

TEST(TzxDataBlocks, OldC64BlocksReadAndWriteBackInOldFiles)
{
    std::string c64 = byte(0x16) + le32(3 + 36);
    for (unsigned v : {700u, 2u, 1100u, 900u, 600u, 880u, 870u, 610u})
        c64 += le16(v);
    c64 += byte(1);  // XOR checksum bit
    for (unsigned v : {1170u, 890u, 1160u, 620u, 630u, 4u})
        c64 += le16(v);
    c64 += byte(7) + byte(1) + le16(1500) + le24(3) + "c64";
    const std::string turbo = byte(0x17) + le32(4 + 18) + le16(300) + le16(500) +
                              byte(0x0E) /* 2 bits, after the byte, value 1 */ + le16(16) +
                              byte(0xAA) + byte(8) + byte(0) + le16(3) + byte(0x55) + le16(0) +
                              le24(4) + "fast";
    const std::string bytes = tzxheader(13) + c64 + turbo;
    Tread r;
    readtzx(r, bytes);
    ASSERT_EQ(r.code, tzx_ok);
    EXPECT_EQ(params(r.file, firstblock),
              values({"700", "2", "1100", "900", "600", "880", "870", "610", "1", "1170", "890",
                      "1160", "620", "630", "4", "7", "MS bit first"}));
    EXPECT_EQ(r.file.getblockdatastring(firstblock), "c64");
    EXPECT_EQ(params(r.file, firstblock + 1),
              values({"300", "500", "2", "after the byte", "1", "16", "170", "8", "LS bit first",
                      "3", "85"}));
    const Twritten w = writetzx(r.file);
    EXPECT_EQ(w.code, tzx_ok);
    EXPECT_EQ(w.bytes, bytes);
    EXPECT_TRUE(w.flags.oldkinds);
    EXPECT_FALSE(w.flags.needs120);
    EXPECT_FALSE(w.flags.skipped);

    // A stored 7 and "none" both stand for no checksum: written as 255.
    std::string seven = c64;
    seven[1 + 4 + 16] = 7;
    Tread none;
    readtzx(none, tzxheader(13) + seven);
    EXPECT_EQ(getfield(params(none.file, firstblock), 9, '\x01'), "none");
    const Twritten back = writetzx(none.file);
    EXPECT_EQ(uint8_t(back.bytes[tzxheadersize + 1 + 4 + 16]), 255);
}

TEST(TzxDataBlocks, WritersTakeDefaultsAndRefuseValuesOutOfRange)
{
    struct Tcase {
        const char* what;
        void (*build)(TSpectrumFile&);
        int code;
        std::string block;  // the bytes after the header, when written
    };
    const Tcase cases[] = {
        {"an addition whose texts do not fit its type",
         [](TSpectrumFile& f) {
             f.addblockparams(tapebyteheader, {"x", int64_t(1), int64_t(2)},
                              tapeheader(3, "x", 2, 1, 0), 17, -1, false);
             f.addinfoblock(tzxturbodata, {"", "", "", "", "", "", ""}, true);
         },
         tzx_internalerror, ""},
        {"a direct recording without pause",
         [](TSpectrumFile& f) {
             f.addblockparams(tzxdirectrecording, {int64_t(80), int64_t(3)}, std::string("ab"), 2, -1, false);
         },
         tzx_ok, tzx15(80, 65535, 3, "ab")},
        {"a turbo pair without pause",
         [](TSpectrumFile& f) {
             f.addblock(standardblock, std::string("ab"), 2, -1, false);
             f.addinfoblock(tzxturbodata,
                            {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5), int64_t(6), int64_t(7)},
                            true);
         },
         tzx_ok, tzx11(1, 2, 3, 4, 5, 6, 7, 1000, flagged(255, "ab"))},
        {"a CSW recording without pause",
         [](TSpectrumFile& f) {
             f.addblockparams(cswrecordingblock, {int64_t(22050), int64_t(2)}, std::string("\x05\x06"), 2, -1, false);
         },
         tzx_ok, tzx18(0, 22050, cswzrle, 2, zrle("\x05\x06"))},
        {"a pure tone of a pulse too long",
         [](TSpectrumFile& f) { f.addinfoblock(tzxpuretone, {int64_t(10), int64_t(70000)}, false); },
         tzx_pulseduration, ""},
        {"a pure tone longer than a block counts", [](TSpectrumFile& f) { f.addinfoblock(tzxpuretone, {int64_t(70000), int64_t(2168)}, false); },
         tzx_ok, tzx12(2168, 65535) + tzx12(2168, 70000 - 65535)},
        {"a pure tone of 65535 pulses", [](TSpectrumFile& f) { f.addinfoblock(tzxpuretone, {int64_t(65535), int64_t(2168)}, false); },
         tzx_ok, tzx12(2168, 65535)},
        {"repeat count 0",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {"100 *0"}, false); }, tzx_pulserepeats, ""},
        {"pulse of 70000",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {"100, 70000"}, false); }, tzx_pulseduration, ""},
        {"two asterisks",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {"100 *2 *3"}, false); }, tzx_pulsestring, ""},
        {"an empty list",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {""}, false); }, tzx_ok, ""},
        {"256 pulses",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {"5*200, 5*56"}, false); }, tzx_toomanypulses, ""},
        {"255 pulses",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgenericpulses, {"5*200, 6 * 55"}, false); }, tzx_ok, ""},
        {"one pulse record", [](TSpectrumFile& f) { f.addinfoblock(tzxpulsesequence, {int64_t(667)}, false); },
         tzx_ok, tzx13({667})},
        {"256 pulse records",
         [](TSpectrumFile& f) {
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxpulsesequence, {int64_t(i)}, i > 0);
         },
         tzx_toomanypulses, ""},
        {"a data section alone", [](TSpectrumFile& f) { f.addblock(screensblock, std::string(6912, 'S'), 6912, -1, false); },
         tzx_ok, tzx10(1000, flagged(255, std::string(6912, 'S')))},
        {"a header of 16 bytes",
         [](TSpectrumFile& f) { f.addblockparams(tapebyteheader, {"x", int64_t(1), int64_t(2)}, std::string(16, 'h'), 16, -1, false); },
         tzx_invalidheaderlength, ""},
        {"a data block too long for 10h",
         [](TSpectrumFile& f) { f.addblock(standardblock, std::string(65534, 'd'), 65534, -1, false); },
         tzx_invalidlength, ""},
        {"a pause beyond 16 bits",
         [](TSpectrumFile& f) { f.addblock(standardblock, std::string("q"), 1, 70000, false); },
         tzx_ok, tzx10(65535, flagged(255, "q")) + byte(0x20) + le16(70000 - 65535)},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        const Twritten w = writetzx(file);
        EXPECT_EQ(w.code, c.code) << c.what;
        if (c.code == tzx_ok && !c.block.empty()) {
            EXPECT_EQ(w.bytes.substr(tzxheadersize), c.block) << c.what;
        }
    }
    // 255 pulses: 200 of 5 and 55 of 6.
    TSpectrumFile file;
    file.addinfoblock(tzxgenericpulses, {"5*200, 6 * 55"}, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.bytes.size(), tzxheadersize + 2 + 255 * 2u);
    EXPECT_EQ(uint8_t(w.bytes[tzxheadersize + 1]), 255);
    EXPECT_EQ(w.bytes.substr(tzxheadersize + 2 + 199 * 2, 4), le16(5) + le16(6));
}

TEST(TzxDataBlocks, TurboAdditionDefaultsFollowTheBlockKind)
{
    // A field that reads as no number ("-") takes the default of its kind.
    for (bool header : {true, false}) {
        TSpectrumFile file;
        if (header)
            file.addblockparams(tapebyteheader, {"x", int64_t(1), int64_t(2)}, tapeheader(3, "x", 2, 1, 0),
                                17, -1, false);
        else
            file.addblock(standardblock, std::string("ab"), 2, -1, false);
        file.addinfoblock(tzxturbodata, {int64_t(2168), int64_t(667), int64_t(735), int64_t(855),
                                         int64_t(1710), int64_t(-1), int64_t(8)},
                          true);
        std::string record = file.getblockrecord(1);
        const size_t at = record.find("Pilot tone pulses:-1");
        ASSERT_NE(at, std::string::npos);
        record.replace(at, 20, "Pilot tone pulses:-");
        ASSERT_TRUE(file.replaceblock(1, record, std::nullopt));
        const Twritten w = writetzx(file);
        ASSERT_EQ(w.code, tzx_ok);
        EXPECT_EQ(w.bytes.substr(tzxheadersize + 11, 2), le16(header ? 8063 : 3223)) << header;
    }
}

TEST(TzxDataBlocks, CswRecordingCountsItsPulsesBothWays)
{
    // Ten pulses written with the count 10 and read back with 10.
    TSpectrumFile file;
    file.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(10)}, std::string(10, '\x07'), 10, 20,
                        false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_TRUE(w.flags.needs120);
    EXPECT_EQ(uint8_t(w.bytes[9]), 20);
    EXPECT_EQ(w.bytes.substr(tzxheadersize + 11, 4), le32(10));
    Tread r;
    readtzx(r, w.bytes);
    ASSERT_EQ(r.code, tzx_ok);
    EXPECT_EQ(params(r.file, firstblock), values({"44100", "10"}));
    EXPECT_EQ(r.file.getblockdatastring(firstblock), std::string(10, '\x07'));
    // The stored count changed to 11: the reader refuses the block.
    std::string changed = w.bytes;
    changed[tzxheadersize + 11] = 11;
    Tread bad;
    readtzx(bad, changed);
    EXPECT_EQ(bad.code, tzx_cswreading);
    // A block of no data and 0 pulses is a recording without data.
    Tread empty;
    readtzx(empty, tzxheader(20) + tzx18(5, 44100, cswrle, 0, ""));
    ASSERT_EQ(empty.code, tzx_ok);
    EXPECT_EQ(params(empty.file, firstblock), values({"44100", "0"}));
    EXPECT_EQ(empty.file.getblockdata(firstblock), nullptr);
}

// Blocks that read but failed the whole save: an empty pulse sequence, an
// empty direct recording, a turbo block of no bits, and (from PZX) a pulse
// longer than a TZX pulse holds. Each is written as what the target holds
// that plays the same edges, a block that plays nothing dropped and
// reported; the files written play as the tape read (tape2pulses, where it
// reads the tape). An empty direct recording is a TZX block as it stands
// (was: dropped and reported, its pause written as a pause block).
TEST(TzxDataBlocks, BlocksThatReadAreSavedWithTheSameEdges)
{
    const std::string before = tzx12(1000, 4), after = tzx13({600, 700, 800});
    struct Tcase {
        const char* what;
        std::string tzx;        // the block between the two around it, or a whole PZX
        bool pzx;
        bool skippedtzx, skippedpzx;
    };
    const std::string longpulse = pzxtesting::pzxt() + pzxtesting::puls({1000, 2000}) +
                                  pzxtesting::puls({0, 0x8001, 0x8001, 0x0000, 500}) +  // 65536 high, 500
                                  pzxtesting::puls({0x8003, 0x8001, 0x86A0, 700});  // 3 x 100000, 700
    const Tcase cases[] = {
        {"13h of no pulses", byte(0x13) + byte(0), false, true, true},
        {"15h of no samples", tzx15(79, 0, 8, ""), false, false, true},

        {"11h of no data", tzx11(2168, 667, 735, 855, 1710, 100, 8, 0, ""), false, false, false},
        {"11h of no bits used", tzx11(2168, 667, 735, 855, 1710, 100, 0, 0, "\xFF"), false, false, false},
        {"a PZX pulse of 65536 and 100000 T-states", longpulse, true, false, false},
    };
    // An empty recording's pause stays: in a PZX file a pause, nothing
    // dropped.
    Tread withpause;
    readtzx(withpause, tzxheader(20) + before + tzx15(79, 100, 8, "") + after);
    const Twritten paused = writetzx(withpause.file);
    EXPECT_EQ(paused.code, tzx_ok);
    EXPECT_FALSE(paused.flags.skipped);
    EXPECT_EQ(paused.bytes, tzxheader(13) + before + tzx15(79, 100, 8, "") + after);
    EXPECT_FALSE(pzxtesting::writepzx(withpause.file).skipped);
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = c.pzx ? c.tzx : tzxheader(20) + before + c.tzx + after;
        TSpectrumFile file;
        int code;
        if (c.pzx) {
            pzxtesting::Tread p;
            pzxtesting::readpzx(p, original);
            code = p.code;
            file.appendblocks(p.file, 0, p.file.getblockcount() - 1);
        } else {
            Tread r;
            readtzx(r, original);
            code = r.code;
            file.appendblocks(r.file, 0, r.file.getblockcount() - 1);
        }
        ASSERT_EQ(code, 0);
        const Twritten tzx = writetzx(file);
        EXPECT_EQ(tzx.code, tzx_ok);
        EXPECT_EQ(tzx.flags.skipped, c.skippedtzx);
        const pzxtesting::Twritten pzx = pzxtesting::writepzx(file);
        EXPECT_EQ(pzx.code, pzx_ok);
        EXPECT_EQ(pzx.skipped, c.skippedpzx);
        if (!toolavailable("tape2pulses"))
            continue;
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file(c.pzx ? "original.pzx" : "original.tzx"), original));
        ASSERT_TRUE(writewholefile(folder.file("ours.tzx"), tzx.bytes));
        ASSERT_TRUE(writewholefile(folder.file("ours.pzx"), pzx.bytes));
        // libspectrum stops on an empty pulse sequence: the tape without it
        // plays the same.
        if (c.skippedtzx && c.tzx[0] == 0x13) {
            ASSERT_TRUE(writewholefile(folder.file("original.tzx"), tzxheader(20) + before + after));
        }
        std::vector<std::vector<int64_t>> played;
        for (const char* name : {c.pzx ? "original.pzx" : "original.tzx", "ours.tzx", "ours.pzx"}) {
            ASSERT_EQ(runtool({"tape2pulses", name, "pulses.txt"}, folder.path()), 0) << name;
            // The signal as stretches between edges: a pulse of no length
            // makes no edge, and stretches at one level (the samples of a
            // recording) are one.
            played.push_back(playedruns(folder.file("pulses.txt")));
        }
        EXPECT_EQ(played[1], played[0]);
        EXPECT_EQ(played[2], played[0]);
    }
}

// A pause field holds 65535 ms: a data block's longer pause (a PZX pause
// after its data, or one typed in the list) was written as its low 16 bits,
// 65536 ms as no pause at all, and a turbo block's as 1000 ms. The block now
// takes 65535 ms and pause blocks behind it play the rest; the pauses
// tape2pulses plays from the file written last as long as the tape read.
TEST(TzxDataBlocks, PausesLongerThanABlockHoldsPlayWhole)
{
    const std::string tone = tzx12(2168, 100);  // something to play after the pause
    const std::string block = flagged(255, pattern(40, 5));
    const std::string symbols = tzxgeneralizedblock(1234, {{0, {2168}}, {0, {667, 735}}}, 2, {{0, 100}, {1, 1}},
                                                    {{0, {855, 855}}, {0, {1710, 1710}}}, 2, 16, "\x12\x34");
    struct Tcase {
        const char* what;
        std::string original;  // TZX blocks whose pause 1234 becomes the pause, or a whole PZX
        int64_t pause;         // ms
        std::vector<int64_t> pauseblocks;
        bool played = true;    // libspectrum reads no CSW block (18h) in a TZX
    };
    const Tcase cases[] = {
        {"10h, 65535 ms", tzx10(1234, block), 65535, {}},
        {"10h, 65536 ms", tzx10(1234, block), 65536, {1}},
        {"11h, 200000 ms", tzx11(2168, 667, 735, 855, 1710, 3223, 8, 1234, block), 200000, {65535, 65535, 3395}},
        {"14h, 100000 ms", tzx14(855, 1710, 8, 1234, block), 100000, {34465}},
        {"15h, 100000 ms", tzx15(79, 1234, 8, "\x55\xAA\x0F"), 100000, {34465}},
        {"18h, 100000 ms", tzx18(1234, 44100, cswrle, 3, "\x05\x0A\x05"), 100000, {34465}, false},
        {"19h, 100000 ms", symbols, 100000, {34465}},
        {"a PZX pause of 100 s after ROM data",
         pzxtesting::pzxt() + pzxtesting::rompilot(3223) + pzxtesting::romdata(block) +
             pzxtesting::paus(100000 * 3500) + pzxtesting::puls({0x8000 + 100, 2168}),
         100000, {34465}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool pzx = c.original.starts_with("PZXT");
        const std::string original = pzx ? c.original : tzxheader(20) + c.original + tone;
        TSpectrumFile file;
        if (pzx) {
            pzxtesting::Tread p;
            pzxtesting::readpzx(p, original);
            ASSERT_EQ(p.code, pzx_ok);
            file.appendblocks(p.file, 0, p.file.getblockcount() - 1);
        } else {
            Tread r;
            readtzx(r, original);
            ASSERT_EQ(r.code, tzx_ok);
            file.appendblocks(r.file, 0, r.file.getblockcount() - 1);
            for (int i = 0; i < file.getblockcount(); ++i)
                if (file.getpause(i) == "1234")
                    file.setpause(i, std::to_string(c.pause));
        }
        const Twritten w = writetzx(file);
        ASSERT_EQ(w.code, tzx_ok);
        EXPECT_FALSE(w.flags.skipped);

        // Read back: the block with 65535 ms, then the pause blocks.
        Tread back;
        readtzx(back, w.bytes);
        ASSERT_EQ(back.code, tzx_ok);
        std::vector<int64_t> pauseblocks;
        int64_t blockpause = -1;
        for (int i = firstblock; i < back.file.getblockcount(); ++i) {
            if (back.file.getblocktype(i) == tzxpauseblock)
                pauseblocks.push_back(std::atoll(params(back.file, i).c_str()));
            else if (const int64_t pause = std::atoll(back.file.getpause(i).c_str()); pause > 0)
                blockpause = pause;
        }
        EXPECT_EQ(blockpause, 65535);
        EXPECT_EQ(pauseblocks, c.pauseblocks);

        if (!c.played || !toolavailable("tape2pulses"))
            continue;
        // The time the tape is silent: every pulse longer than any pulse of
        // the data (100000 T-states, 28 ms).
        TTempFolder folder;
        auto silence = [&folder](const std::string& name, const std::string& bytes) {
            EXPECT_TRUE(writewholefile(folder.file(name), bytes));
            EXPECT_EQ(runtool({"tape2pulses", name, "pulses.txt"}, folder.path()), 0) << name;
            int64_t total = 0;
            for (int64_t pulse : playedpulses(folder.file("pulses.txt")))
                if (pulse >= 100000)
                    total += pulse;
            return total;
        };
        const int64_t ours = silence("ours.tzx", w.bytes);
        EXPECT_NEAR(ours, c.pause * 3500, 3500) << ours;
        if (pzx) {
            EXPECT_NEAR(ours, silence("original.pzx", original), 3500);
        }
    }

    // A tone of more pulses than a block counts plays them all.
    if (!toolavailable("tape2pulses"))
        return;
    TSpectrumFile tonefile;
    tonefile.addinfoblock(tzxpuretone, {int64_t(70000), int64_t(2168)}, false);
    const Twritten w = writetzx(tonefile);
    ASSERT_EQ(w.code, tzx_ok);
    TTempFolder folder;
    ASSERT_TRUE(writewholefile(folder.file("tone.tzx"), w.bytes));
    ASSERT_EQ(runtool({"tape2pulses", "tone.tzx", "pulses.txt"}, folder.path()), 0);
    const std::vector<int64_t> played = playedpulses(folder.file("pulses.txt"));
    EXPECT_EQ(std::count(played.begin(), played.end(), 2168), 70000);
}

namespace {

// Code as tapes hold it: runs of varied bytes between runs of zeros (tables,
// buffers), two thirds of it zeros. tapeconv's recordings of it pack about
// 19 times, as recordings of real code do.
std::string codelike(size_t size, uint32_t seed)
{
    std::string out;
    uint32_t x = seed;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return (x & 0x7FFFFFFF) >> 8;
    };
    while (out.size() < size) {
        if (next() % 3 == 0) {
            out.append(16 + next() % 112, '\0');
        } else {
            for (uint32_t k = 8 + next() % 24; k > 0; --k)
                out.push_back(char(next() & 0xFF));
        }
    }
    out.resize(size);
    return out;
}

int loadtape(TSpectrumFile& file, const std::string& bytes)
{
    TMemoryStream in(bytes);
    return file.loadfromstream(in, "tape.tzx", int32_t(bytes.size()), 0, nullptr, true, true, false, nullptr);
}

}  // namespace

// A TZX of 35 recordings that tapeconv made of 40 KB of code each (106
// minutes of tape) was refused as damaged: its budget was the floor and three
// times the file, and its recordings unpack to 21 times theirs. A tape of 40
// such recordings opens; one whose recordings are packed as no tape packs
// (1 MiB of one pulse in 1 KB each) is still refused with its message.
TEST(TzxDataBlocks, ALongTapeOfRecordingsOpensAndAPackedFloodDoesNot)
{
    if (!toolavailable("tapeconv"))
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const std::string code = codelike(40000, 7);
    const std::string tap = le16(19) + flagged(0, tapeheader(3, "code", 40000, 32768, 0)) + le16(40002) +
                            flagged(255, code);
    ASSERT_TRUE(writewholefile(folder.file("code.tap"), tap));
    std::string output;
    ASSERT_TRUE(runtool("tapeconv", {"code.tap", "code.csw"}, QString::fromStdString(folder.path()), &output))
        << output;
    // CSW 2.00: the rate, the pulses, Z-RLE, the extension's length, the
    // application, then the packed pulses.
    const std::string csw = filebytes(folder.file("code.csw"));
    ASSERT_GT(csw.size(), 0x34u);
    auto u32at = [&csw](size_t at) {
        return uint32_t(uint8_t(csw[at])) | uint32_t(uint8_t(csw[at + 1])) << 8 |
               uint32_t(uint8_t(csw[at + 2])) << 16 | uint32_t(uint8_t(csw[at + 3])) << 24;
    };
    ASSERT_EQ(csw[0x21], cswzrle);
    const std::string packed = csw.substr(0x34 + uint8_t(csw[0x23]));
    // tapeconv counts the RLE bytes where a TZX block counts the pulses.
    std::string rle(size_t(u32at(0x1D)) + 64, '\0');
    uLongf rlesize = uLongf(rle.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rle.data()), &rlesize,
                         reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
              Z_OK);
    rle.resize(rlesize);
    uint32_t pulses = 0;
    for (size_t at = 0; at < rle.size(); at += rle[at] == 0 ? 5 : 1)
        ++pulses;
    constexpr int recordings = 40;
    std::string tape = tzxheader(20);
    for (int k = 0; k < recordings; ++k)
        tape += tzx18(k + 1 < recordings ? 0 : 1000, u32at(0x19), cswzrle, pulses, packed);

    TRecordedMessages recorded;
    TSpectrumFile file;
    EXPECT_EQ(loadtape(file, tape), ft_tzx);
    EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_none);
    EXPECT_TRUE(recorded.sink.messages.empty());
    int found = 0;
    for (int i = 0; i < file.getblockcount(); ++i)
        found += file.getblocktype(i) == cswrecordingblock && file.getblocklength(i) > 0;
    EXPECT_EQ(found, recordings);
    // Packed as real recordings pack, and beyond what the old budget took.
    const int64_t unpacked = file.loadunpackedbytes(), size = int64_t(tape.size());
    EXPECT_GT(unpacked, 15 * size);
    EXPECT_LT(unpacked, 25 * size);
    EXPECT_GT(unpacked - unpacked / recordings, TSpectrumFile::defaultloadunpackfloor + 3 * size);

    TSpectrumFile flooded;
    const std::string flood = floodfiles::tzxcswflood(recordings);
    EXPECT_EQ(loadtape(flooded, flood), 0);
    EXPECT_EQ(flooded.loadstop(), TSpectrumFile::ls_unpacked);
    EXPECT_EQ(flooded.getblockcount(), 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text,
              "The file's packed blocks unpack to more than " +
                  std::to_string(flooded.loadunpackbudget(int64_t(flood.size())) >> 20) +
                  " MB: it is damaged and is not opened.");
}

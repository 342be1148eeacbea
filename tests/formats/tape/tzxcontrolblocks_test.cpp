// TZX control blocks (20h-2Bh): each ID read from bytes built by hand, the
// targets of jumps, calls and selections as block numbers, the writers'
// limits, and targets outside the tape kept and reported.
#include "formats/tape/tzxfile.h"

#include "support/testsupport.h"
#include "pzxtesting.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

std::string select(std::initializer_list<std::pair<int, std::string>> entries)
{
    std::string body = byte(unsigned(entries.size()));
    for (const auto& [target, text] : entries)
        body += le16(unsigned(target) & 0xFFFF) + tzxstring(text);
    return byte(0x28) + le16(unsigned(body.size())) + body;
}

}  // namespace

TEST(TzxControlBlocks, EachIdReadsIntoItsRecords)
{
    // Six blocks (numbers 2..7) before the control blocks: the jump is 8.
    std::string bytes = tzxheader(20);
    for (int i = 0; i < 6; ++i)
        bytes += tzx10(0, flagged(255, "x"));
    bytes += byte(0x23) + le16(0xFFFE);                             // 8: jump -2
    bytes += byte(0x20) + le16(0);                                  // 9: stop
    bytes += byte(0x20) + le16(1500);                               // 10: pause
    bytes += byte(0x21) + tzxstring("Side A");                      // 11
    bytes += byte(0x22);                                            // 12
    bytes += byte(0x24) + le16(5);                                  // 13
    bytes += byte(0x25);                                            // 14
    bytes += byte(0x26) + le16(3) + le16(2) + le16(0xFFFF) + le16(0);  // 15: three calls
    bytes += byte(0x26) + le16(0);                                  // nothing
    bytes += byte(0x27);                                            // 16
    bytes += select({{1, "Part 1"}, {-3, "Part 0"}});               // 17
    bytes += byte(0x2A) + le32(0);                                  // 18
    bytes += byte(0x2B) + le32(1) + byte(1);                        // 19
    Tread r;
    readtzx(r, bytes);
    ASSERT_EQ(r.code, tzx_ok);
    struct Trow {
        int type;
        std::string params;
        int number;
    };
    const Trow rows[] = {
        {tzxjumpblock, "0006", 8},
        {tzxstopblock, "", 9},
        {tzxpauseblock, "1500", 10},
        {tzxgroupstartblock, "Side A", 11},
        {tzxgroupendblock, "", 12},
        {tzxloopstartblock, "5", 13},
        {tzxloopendblock, "", 14},
        {tzxcallblock, "0017", 15},
        {tzxcallblock, "0014", 15},
        {tzxcallblock, "0015", 15},
        {tzxreturnblock, "", 16},
        {tzxselectionblock, values({"0018", "Part 1"}), 17},
        {tzxselectionblock, values({"0014", "Part 0"}), 17},
        {tzxstoptape48kblock, "", 18},
        {cswsetsignallevel, "high", 19},
    };
    const int first = firstblock + 6;
    ASSERT_EQ(r.file.getblockcount(), first + int(std::size(rows)));
    for (size_t k = 0; k < std::size(rows); ++k) {
        const int i = first + int(k);
        EXPECT_EQ(r.file.getblocktype(i), rows[k].type) << k;
        EXPECT_EQ(params(r.file, i), rows[k].params) << k;
        EXPECT_EQ(r.file.getblocknumber(i), rows[k].number) << k;
    }
    // Written back: the same bytes, 1.20 for the signal level.
    const Twritten w = writetzx(r.file);
    ASSERT_EQ(w.code, tzx_ok);
    std::string expected = bytes;
    const std::string nocalls = byte(0x26) + le16(0);
    expected.erase(expected.find(nocalls, tzxheadersize + 40), nocalls.size());
    EXPECT_EQ(w.bytes, expected);
}

TEST(TzxControlBlocks, TargetsAreBlockNumbersWrittenAsDistances)
{
    TSpectrumFile file;
    for (int i = 0; i < 7; ++i)
        file.addblock(standardblock, std::string("x"), 1, -1, false);
    file.addinfoblock(tzxjumpblock, {int64_t(6)}, false);  // number 8
    file.addinfoblock(tzxjumpblock, {int64_t(7)}, false);  // number 9
    ASSERT_EQ(file.getblocknumber(7), 8);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    const size_t jumps = w.bytes.size() - 6;
    EXPECT_EQ(w.bytes.substr(jumps), byte(0x23) + le16(0xFFFE) + byte(0x23) + le16(0xFFFE));
}

// A pause of 0 ms is a stop in TZX: a pause record of 0 (a PZX pause of
// 0 T-states reads as one) was written as a stop, and a pause beyond 16 bits
// as what its low 16 bits said (65536 ms a stop again).
TEST(TzxControlBlocks, PausesAndStopsAreOneIdBothWaysAndNoPauseBecomesAStop)
{
    TSpectrumFile file;
    file.addinfoblock(tzxpauseblock, {int64_t(0)}, false);
    file.addemptyblock(tzxstopblock, false);
    file.addinfoblock(pzxpauseblock, {int64_t(70000), "high"}, false);
    file.addinfoblock(pzxpauseblock, {int64_t(0), "high"}, false);
    file.addinfoblock(tzxpauseblock, {int64_t(65536)}, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_FALSE(w.flags.skipped);
    EXPECT_TRUE(w.flags.pzxpause);  // its initial level has no place in TZX
    EXPECT_EQ(w.bytes, tzxheader(13) + byte(0x20) + le16(0) + byte(0x20) + le16(65535) +
                           byte(0x20) + le16(70000 - 65535) + byte(0x20) + le16(65535) + byte(0x20) +
                           le16(1));
    Tread r;
    readtzx(r, w.bytes);
    EXPECT_EQ(r.file.getblocktype(firstblock), tzxstopblock);
    EXPECT_EQ(params(r.file, firstblock + 2), "4465");

    // A PZX pause of 0 T-states between pulses, read in both modes: the TZX
    // plays the pulses as the PZX does, without a stop between them.
    const std::string pzx = pzxtesting::pzxt() + pzxtesting::puls({1000, 2000}) +
                            pzxtesting::paus(0, true) + pzxtesting::puls({3000, 4000, 5000});
    for (bool compatibility : {true, false}) {
        pzxtesting::Tread p;
        pzxtesting::readpzx(p, pzx, compatibility);
        ASSERT_EQ(p.code, pzx_ok);
        const Twritten back = writetzx(p.file);
        ASSERT_EQ(back.code, tzx_ok) << compatibility;
        EXPECT_EQ(back.bytes.find(byte(0x20) + le16(0)), std::string::npos) << compatibility;
        if (!toolavailable("tape2pulses"))
            continue;
        TTempFolder folder;
        ASSERT_TRUE(writewholefile(folder.file("tape.pzx"), pzx));
        ASSERT_TRUE(writewholefile(folder.file("tape.tzx"), back.bytes));
        ASSERT_EQ(runtool({"tape2pulses", "tape.pzx", "pzx.txt"}, folder.path()), 0);
        ASSERT_EQ(runtool({"tape2pulses", "tape.tzx", "tzx.txt"}, folder.path()), 0);
        // libspectrum plays the PZX pause of no length as a pulse of 0.
        std::vector<int64_t> frompzx = playedpulses(folder.file("pzx.txt"));
        std::erase(frompzx, 0);
        EXPECT_EQ(playedpulses(folder.file("tzx.txt")), frompzx) << compatibility;
    }
}

TEST(TzxControlBlocks, WritersRefuseWhatTheirFieldsCannotHold)
{
    struct Tcase {
        const char* what;
        void (*build)(TSpectrumFile&);
        int code;
        size_t written;  // bytes after the header
    };
    const Tcase cases[] = {
        {"a description of 300 characters",
         [](TSpectrumFile& f) { f.addinfoblock(tzxselectionblock, {int64_t(1), std::string(300, 'd')}, false); },
         tzx_stringlength, 6},
        {"256 selections",
         [](TSpectrumFile& f) {
             for (int i = 0; i < 256; ++i)
                 f.addinfoblock(tzxselectionblock, {int64_t(1), "s"}, i > 0);
         },
         tzx_toomanyselections, 0},
        {"a group name of 256 characters",
         [](TSpectrumFile& f) { f.addinfoblock(tzxgroupstartblock, {std::string(256, 'g')}, false); },
         tzx_stringlength, 0},
        {"signal level mid",
         [](TSpectrumFile& f) { f.addinfoblock(cswsetsignallevel, {"mid"}, false); }, tzx_signallevel, 0},
        {"a call of another kind in the group",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxcallblock, {int64_t(1)}, false);
             f.addinfoblock(tzxcallblock, {int64_t(1)}, true);
             f.setblocktype(1, tzxjumpblock);
         },
         tzx_internalerror, 5},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        const Twritten w = writetzx(file);
        EXPECT_EQ(w.code, c.code) << c.what;
        EXPECT_EQ(w.bytes.size() - tzxheadersize, c.written) << c.what;
    }
    // The select block's length: 1 + per entry 2 + 1 + the description.
    TSpectrumFile file;
    file.addinfoblock(tzxselectionblock, {int64_t(3), "ab"}, false);
    file.addinfoblock(tzxselectionblock, {int64_t(4), ""}, true);
    const Twritten w = writetzx(file);
    EXPECT_EQ(w.bytes.substr(tzxheadersize + 1, 2), le16(1 + 5 + 3));
}

TEST(TzxControlBlocks, EdgesOfReading)
{
    struct Tcase {
        const char* what;
        std::string body;
        int code;
        int records;
    };
    const Tcase cases[] = {
        {"call table past the end", byte(0x26) + le16(3) + le16(1), tzx_endoffile, 0},
        {"stop-48K length 4 and the next block right after", byte(0x2A) + le32(4) + byte(0x22),
         tzx_ok, 2},
        {"signal level 2", byte(0x2B) + le32(1) + byte(2), tzx_signallevel, 0},
        {"select entry cut", byte(0x28) + le16(10) + byte(2) + le16(1) + tzxstring("a") + le16(2),
         tzx_endoffile, 1},
        {"group name cut", byte(0x21) + byte(5) + "abc", tzx_endoffile, 0},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, tzxheader(20) + c.body);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.file.getblockcount() - firstblock, c.records) << c.what;
    }
}

TEST(TzxControlBlocks, TargetsOutsideTheTapeAreKeptAndReported)
{
    std::string bytes = tzxheader(13) + tzx10(0, flagged(255, "a"));
    bytes += byte(0x23) + le16(0x8000);          // a jump far before the first block
    bytes += byte(0x26) + le16(2) + le16(1) + le16(40);  // one call fine, one beyond the end
    bytes += tzx10(0, flagged(255, "b"));
    TRecordedMessages recorded;
    Tread r;
    readtzx(r, bytes, false, true);
    ASSERT_EQ(r.code, tzx_ok);
    // What went wrong: such targets were taken at their word; now they stay
    // in the list as read, written back as they came, and named to the user.
    EXPECT_EQ(tzxtargetsoutside(r.file, firstblock), (std::vector<int>{firstblock + 1, firstblock + 3}));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].kind, mk_warning);
    EXPECT_NE(recorded.sink.messages[0].text.find("block 0003 to block -32765"), std::string::npos)
        << recorded.sink.messages[0].text;
    EXPECT_NE(recorded.sink.messages[0].text.find("block 0004 to block 0044"), std::string::npos);
    EXPECT_EQ(writetzx(r.file).bytes, bytes);
}

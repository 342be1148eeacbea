// Hostile TZX and CSW input: every block kind cut at every byte, counts and
// lengths that run past the end, a Z-RLE bomb, unknown IDs. Each answers
// with its code, keeps the records before it and reads nothing outside the
// input (the sanitizers watch every case).
#include "formats/tape/cswfile.h"
#include "formats/tape/tzxfile.h"

#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;
using namespace tzxtesting;

namespace {

struct Tblockcase {
    const char* what;
    unsigned minor;
    std::string block;   // ID byte and body
    size_t headsize;     // bytes (after the ID) below which a cut gives tzx_endoffile
    int codeafterhead;   // the code of a cut at or after the head
};

std::vector<Tblockcase> datablockcases()
{
    const std::string c64 = byte(0x16) + le32(36 + 5) + std::string(31, '\0') + le16(0) + le24(5) +
                            "12345";
    const std::string turbo = byte(0x17) + le32(18 + 5) + std::string(13, '\0') + le16(0) +
                              le24(5) + "12345";
    return {
        {"10h", 20, tzx10(10, flagged(255, "data")), 2, tzx_nodata},
        {"11h", 20, tzx11(1, 2, 3, 4, 5, 6, 7, 8, flagged(255, "data")), 15, tzx_nodata},
        {"12h", 20, tzx12(2168, 100), 4, tzx_endoffile},
        {"13h", 20, tzx13({1, 2, 3, 4}), 9, tzx_endoffile},
        {"14h", 20, tzx14(1, 2, 3, 4, flagged(255, "data")), 7, tzx_nodata},
        {"15h", 20, tzx15(79, 0, 8, "samples"), 15, tzx_endoffile},
        {"16h", 13, c64, 45, tzx_endoffile},
        {"17h", 13, turbo, 27, tzx_endoffile},
        {"18h", 20, tzx18(0, 44100, cswrle, 3, "\x01\x02\x03"), 14, tzx_cswreading},
        {"18h Z-RLE", 20, tzx18(0, 44100, cswzrle, 3, zipped("\x01\x02\x03")), 14, tzx_cswreading},
    };
}

// Blocks whose every cut is an end of file; the select and archive blocks
// keep the entries they read before the cut.
std::vector<Tblockcase> controlandinfocases()
{
    const std::string generalized =
        byte(0x19) + le32(14 + 2 * 3 + 3 + 2 * 5 + 1) + le16(500) + le32(1) + byte(1) + byte(2) +
        le32(8) + byte(2) + byte(2) + byte(0) + le16(2168) + byte(1) + le16(667) + byte(0) +
        le16(3) + byte(0) + le16(855) + le16(855) + byte(1) + le16(1710) + le16(1710) + "\x5A";
    const std::string pokes = tzxstring("p") + byte(1) + tzxstring("t") + byte(1) + byte(2) +
                              le16(23000) + byte(1) + byte(2);
    return {
        {"19h", 20, generalized, 18, tzx_endoffile},
        {"20h", 20, byte(0x20) + le16(100), 2, tzx_endoffile},
        {"21h", 20, byte(0x21) + tzxstring("group"), 1, tzx_endoffile},
        {"23h", 20, byte(0x23) + le16(5), 2, tzx_endoffile},
        {"24h", 20, byte(0x24) + le16(5), 2, tzx_endoffile},
        {"26h", 20, byte(0x26) + le16(2) + le16(1) + le16(2), 2, tzx_endoffile},
        {"28h", 20, byte(0x28) + le16(9) + byte(2) + le16(1) + tzxstring("a") + le16(2) + tzxstring("b"), 3,
         tzx_endoffile},
        {"2Ah", 20, byte(0x2A) + le32(0), 4, tzx_endoffile},
        {"2Bh", 20, byte(0x2B) + le32(1) + byte(1), 5, tzx_endoffile},
        {"30h", 20, byte(0x30) + tzxstring("text"), 1, tzx_endoffile},
        {"31h", 20, byte(0x31) + byte(5) + tzxstring("message"), 2, tzx_endoffile},
        {"32h", 20, byte(0x32) + le16(9) + byte(2) + byte(0) + tzxstring("ab") + byte(1) + tzxstring("c"), 3,
         tzx_endoffile},
        {"33h", 20, byte(0x33) + byte(2) + std::string("\x00\x01\x01\x03\x00\x02", 6), 7, tzx_endoffile},
        {"34h", 13, byte(0x34) + le16(1) + byte(1) + le16(50) + std::string(3, '\0'), 8, tzx_endoffile},
        {"35h", 20, tzx35("Anything", "body"), 24, tzx_endoffile},
        {"35h POKEs", 13, tzx35("POKEs", pokes), 20 + pokes.size(), tzx_endoffile},
        {"35h screen", 13, tzx35("Spectrum Screen", tzxstring("") + byte(1) + std::string(6912, 's')),
         20 + 6914, tzx_endoffile},
        {"40h", 13, byte(0x40) + byte(0) + le24(3) + "z80", 7, tzx_endoffile},
        {"5Ah", 20, byte(0x5A) + "XTape!" + byte(0x1A) + byte(1) + byte(20), 9, tzx_endoffile},
    };
}

}  // namespace

TEST(TzxHostile, ControlAndInformationBlocksCutAtEveryByteEndTheFile)
{
    const std::string before = tzx10(0, flagged(255, "kept"));
    for (const Tblockcase& c : controlandinfocases()) {
        Tread whole;
        readtzx(whole, tzxheader(c.minor) + before + c.block);
        EXPECT_EQ(whole.code, tzx_ok) << c.what;
        const bool keepsentries = c.block[0] == 0x28 || c.block[0] == 0x32;
        // Every byte of the heads, then every 97th of a long body.
        for (size_t cut = 1; cut < c.block.size(); cut += cut < 64 || cut + 1 == c.block.size() ? 1 : 97) {
            Tread r;
            readtzx(r, tzxheader(c.minor) + before + c.block.substr(0, cut));
            EXPECT_EQ(r.code, tzx_endoffile) << c.what << " cut at " << cut;
            if (keepsentries) {
                EXPECT_LE(r.file.getblockcount(), firstblock + 2) << c.what << " cut at " << cut;
            } else {
                EXPECT_EQ(r.file.getblockcount(), firstblock + 1) << c.what << " cut at " << cut;
            }
        }
    }
}

TEST(TzxHostile, EveryBlockKindCutAtEveryByteAnswersWithItsCode)
{
    const std::string before = tzx10(0, flagged(255, "kept"));
    for (const Tblockcase& c : datablockcases()) {
        // Whole, the block reads.
        Tread whole;
        readtzx(whole, tzxheader(c.minor) + before + c.block);
        EXPECT_EQ(whole.code, tzx_ok) << c.what;
        for (size_t cut = 1; cut < c.block.size(); ++cut) {
            Tread r;
            readtzx(r, tzxheader(c.minor) + before + c.block.substr(0, cut));
            const size_t body = cut - 1;
            EXPECT_EQ(r.code, body < c.headsize ? tzx_endoffile : c.codeafterhead)
                << c.what << " cut at " << cut;
            // The block before stays; the cut block adds nothing.
            EXPECT_EQ(r.file.getblockcount(), firstblock + 1) << c.what << " cut at " << cut;
        }
    }
}

TEST(TzxHostile, CountsAndLengthsPastTheEndReadNothingBeyondTheFile)
{
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    const Tcase cases[] = {
        {"10h length past the end", tzxheader(20) + byte(0x10) + le16(0) + le16(60000) + "ab",
         tzx_nodata},
        {"11h 24-bit length past the end",
         tzxheader(20) + byte(0x11) + std::string(15, '\0') + le24(0xFFFFFF) + "abc", tzx_nodata},
        {"13h 255 pulses, two given", tzxheader(20) + byte(0x13) + byte(255) + le16(1) + le16(2),
         tzx_endoffile},
        {"15h 16 MB of samples, five given",
         tzxheader(20) + byte(0x15) + le16(79) + le16(0) + byte(8) + le24(0xFFFFFF) + "12345",
         tzx_endoffile},
        {"16h data length past the end",
         tzxheader(13) + byte(0x16) + le32(36) + std::string(31, '\0') + le16(0) + le24(0xFFFFFF),
         tzx_endoffile},
        {"18h block length of 4 GB", tzxheader(20) + byte(0x18) + le32(0xFFFFFFFF) + le16(0) +
                                         le24(44100) + byte(1) + le32(1) + "\x05",
         tzx_cswreading},
        {"18h block length below its head",
         tzxheader(20) + byte(0x18) + le32(3) + le16(0) + le24(44100) + byte(1) + le32(0),
         tzx_invalidlength},
        {"18h compression 7", tzxheader(20) + tzx18(0, 44100, 7, 1, "\x05"), tzx_cswcompression},
        {"18h RLE long pulse cut", tzxheader(20) + tzx18(0, 44100, cswrle, 2, std::string("\x05\x00\x01", 3)),
         tzx_cswreading},
        {"unknown ID under 1.13", tzxheader(13) + byte(0x60), tzx_unknownblock},
        {"unknown ID under 1.20", tzxheader(20) + byte(0xFF) + std::string(100, '\xFF'),
         tzx_unknownblock},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readtzx(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.file.getblockcount(), firstblock) << c.what;
    }
}

TEST(TzxHostile, AZrleBombIsNotUnpackedBeyondItsPulses)
{
    // About a kilobyte that unpacks to a megabyte of one-sample pulses, in a
    // block that claims ten: unpacking stops at the fifty bytes ten pulses
    // can take, and the block is refused.
    const std::string bomb = zipped(std::string(1 << 20, '\x01'));
    ASSERT_LT(bomb.size(), 2048u);
    Tread r;
    readtzx(r, tzxheader(20) + tzx18(0, 44100, cswzrle, 10, bomb));
    EXPECT_EQ(r.code, tzx_cswreading);
    EXPECT_EQ(r.file.getblockcount(), firstblock);
    // The same stream in a CSW file that claims ten pulses: the count is
    // only advice there, so it is unpacked within what its packed size
    // allows (a megabyte is within it), and read.
    std::string app(16, '\0');
    const std::string csw = std::string("Compressed Square Wave\x1A") + byte(2) + byte(0) +
                            le32(44100) + le32(10) + byte(cswzrle) + byte(0) + byte(0) + app + bomb;
    TSpectrumFile file;
    TMemoryStream stream(csw);
    int64_t rate;
    EXPECT_EQ(readcswfile(&file, stream, "", false, rate, nullptr, int64_t(csw.size())), csw_ok);
    EXPECT_EQ(tapetesting::params(file, file.getblockcount() - 1), values({"44100", "1048576"}));
}

TEST(TzxHostile, CswFilesCutAtEveryByteAnswerWithACode)
{
    std::string app(16, '\0');
    const std::string pulses = zipped(pattern(500, 1));
    int64_t count = 0;
    std::string unpacked = pattern(500, 1);
    countcswpulses(unpacked, count);
    const std::string csw = std::string("Compressed Square Wave\x1A") + byte(2) + byte(0) +
                            le32(44100) + le32(uint32_t(count)) + byte(cswzrle) + byte(1) +
                            byte(4) + app + "ext!" + pulses;
    for (size_t cut = 0; cut <= csw.size(); ++cut) {
        TSpectrumFile file;
        TMemoryStream stream(csw.substr(0, cut));
        int64_t rate;
        const int code = readcswfile(&file, stream, "", false, rate, nullptr, int64_t(cut));
        if (cut == csw.size() || cut == 52 + 4)  // the head alone: no pulses, the count only noted
            EXPECT_EQ(code, csw_ok);
        else if (cut < 52 + 4)
            EXPECT_EQ(code, csw_endoffile) << cut;
        else
            EXPECT_TRUE(code == csw_uncompressing || code == csw_badpulsedata)
                << cut << " gave " << code;
    }
}

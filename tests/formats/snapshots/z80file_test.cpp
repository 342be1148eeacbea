// Z80 snapshots: the run-length coding by the format document's examples,
// version 1, 2 and 3 files built here from the layout, the hardware-mode
// table, and hostile files (runs past a page, unknown header lengths, page
// numbers no RAM page can take) answered with codes.
#include "formats/snapshots/z80file.h"

#include "common/memorystream.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"
#include "support/testsupport.h"
#include "support/z80bytewise.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

namespace {

struct Tread {
    TSpectrumFile file;
    int code = -1;
};

void readz80(Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.code = readz80file(r.file, stream, "", false, false, int64_t(bytes.size()));
}

std::string v3file48k(bool compressed)
{
    const Tsnapshotregisters r = knownregisters();
    return z80v23header(r, 2, 54, 0, 0) + z80page(4, knownpage(2), compressed) +
           z80page(5, knownpage(0), compressed) + z80page(8, knownpage(5), compressed);
}

std::string v3file128k(int port7ffd)
{
    std::string file = z80v23header(knownregisters(), 1, 54, 4, port7ffd);
    for (int bank = 0; bank < 8; ++bank)
        file += z80page(bank + 3, knownpage(bank), bank % 2 == 0);
    return file;
}

}  // namespace

TEST(Z80Coding, RunsDecodeByTheFormatDocument)
{
    struct Tcase {
        const char* what;
        std::string coded;
        bool endmarker;
        std::string decoded;
    };
    const Tcase cases[] = {
        {"a run", bytes({0xED, 0xED, 5, 0xAA}), false, std::string(5, '\xAA')},
        {"a run of none", bytes({0xED, 0xED, 0, 0xAA}), false, ""},
        {"ED 00 is itself", bytes({0xED, 0x00}), false, bytes({0xED, 0x00})},
        {"the last three bytes are never a code", bytes({1, 0xED, 0xED, 3}), false, bytes({1, 0xED, 0xED, 3})},
        {"the end marker ends the data", bytes({7, 0, 0xED, 0xED, 0, 9}), true, bytes({7})},
        {"without the flag it is data", bytes({0, 0xED, 0xED, 0}), false, bytes({0, 0xED, 0xED, 0})},
        {"a single ED before a run", bytes({0xED, 0, 0xED, 0xED, 5, 0}), false, bytes({0xED, 0, 0, 0, 0, 0, 0})},
    };
    for (const Tcase& c : cases) {
        std::string out;
        EXPECT_TRUE(z80unpack(c.endmarker, c.coded, 0, out)) << c.what;
        EXPECT_EQ(out, c.decoded) << c.what;
        EXPECT_EQ(z80unpackedsize(c.endmarker, c.coded), c.decoded.size()) << c.what;
    }
    // Our test coder and the decoder agree on every page shape we use.
    for (int page = 0; page < 8; ++page) {
        std::string out;
        ASSERT_TRUE(z80unpack(true, z80compress(knownpage(page)), 16384, out));
        EXPECT_EQ(out, knownpage(page)) << page;
    }
    // A run that would pass the limit is refused before anything past it is written.
    std::string out;
    EXPECT_FALSE(z80unpack(false, bytes({0xED, 0xED, 200, 1, 0xED, 0xED, 200, 2}), 300, out));
    EXPECT_LE(out.size(), 300u);
    // Bytes as they stand that pass it are kept up to it.
    std::string cut;
    EXPECT_FALSE(z80unpack(false, bytes({1, 2, 3, 4, 5, 6}), 4, cut));
    EXPECT_EQ(cut, bytes({1, 2, 3, 4}));
}

// Generated codings, thick with 00h and EDh (runs, end markers, lone and
// trailing EDh, markers inside runs), decoded as the format document reads
// them a byte at a time: each place in turn the end marker, a run, or the
// byte itself; to no limit and to limits that cut them.
TEST(Z80Coding, GeneratedCodingsDecodeAsReadByteByByte)
{
    uint32_t seed = 82;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = {'\x00', '\xED', '\xED', '\x01', '\x05', '\xFF'};
    int stopped = 0, cut = 0;
    for (int n = 0; n < 4000; ++n) {
        std::string coded(next() % 40, '\0');
        for (char& c : coded)
            c = alphabet[next() % sizeof alphabet];
        for (const bool endmarker : {false, true}) {
            std::string whole;
            if (z80decodebytewise(endmarker, coded, 0, whole) && coded.find(std::string("\x00\xED\xED\x00", 4)) != std::string::npos)
                stopped += endmarker;
            for (const size_t limit : {size_t(0), size_t(1), whole.size() / 2, whole.size()}) {
                std::string expected, got;
                const bool ok = z80decodebytewise(endmarker, coded, limit, expected);
                cut += !ok;
                ASSERT_EQ(z80unpack(endmarker, coded, limit, got), ok) << n << ' ' << endmarker << ' ' << limit;
                ASSERT_EQ(got, expected) << n << ' ' << endmarker << ' ' << limit;
            }
            EXPECT_EQ(z80unpackedsize(endmarker, coded), whole.size()) << n;
        }
    }
    // The generator reaches codings that hold the end marker, and limits that cut.
    EXPECT_GT(stopped, 100);
    EXPECT_GT(cut, 100);
}

TEST(Z80Snapshot, Version1FilesBothWays)
{
    const Tsnapshotregisters r = knownregisters();
    for (bool compressed : {false, true}) {
        Tread read;
        readz80(read, z80v1(r, 3, known48k(), compressed));
        ASSERT_EQ(read.code, z80_ok) << compressed;
        Tsnapshotregisters back;
        ASSERT_TRUE(read.file.getregisters(0, read.file.getblockcount() - 1, back));
        EXPECT_EQ(back.pc, r.pc);
        EXPECT_EQ(back.hl_, r.hl_);
        EXPECT_EQ(back.r, r.r);
        EXPECT_EQ(back.im, 1);
        EXPECT_EQ(infoof(read.file, commonversioninfo), "1");
        EXPECT_EQ(infoof(read.file, borderinfo), "3");
        EXPECT_EQ(switchvalue(read.file, z80switch, "48k block compressed?"), compressed ? "Yes" : "No");
        const int last = read.file.getblockcount() - 1;
        EXPECT_EQ(read.file.getblocktype(last), standardblock);
        EXPECT_EQ(read.file.getblockaddress(last, false), 16384);
        EXPECT_EQ(read.file.getblockdatastring(last), known48k());
    }
}

TEST(Z80Snapshot, Version1EdgeCases)
{
    Tsnapshotregisters r = knownregisters();
    r.r = 0x7F;
    // A flags byte of 255 reads as 1: memory stored, R bit 7 set, border 0.
    std::string flags255 = z80v1(r, 0, known48k(), false);
    flags255[12] = char(0xFF);
    Tread read;
    readz80(read, flags255);
    ASSERT_EQ(read.code, z80_ok);
    Tsnapshotregisters back;
    read.file.getregisters(0, read.file.getblockcount() - 1, back);
    EXPECT_EQ(back.r, 0xFF);
    EXPECT_EQ(infoof(read.file, borderinfo), "0");

    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    const std::string shortmemory = known48k().substr(0, 49151);
    const Tcase cases[] = {
        {"coded memory one byte short", z80header(r, 0, true, r.pc) + z80compress(shortmemory) + z80endmarker(),
         z80_unpackerror},
        // Was "File read error!", which gave no reason; a file cut short says so.
        {"stored memory one byte long", z80v1(r, 0, known48k() + "x", false), z80_decodeerror},
        {"stored memory one byte short", z80v1(r, 0, known48k().substr(1), false), z80_endoffile},
        {"coded memory that runs past 48K",
         z80header(r, 0, true, r.pc) + z80compress(known48k()) + bytes({0xED, 0xED, 9, 9}), z80_unpackerror},
        {"a header and nothing after it", z80header(r, 0, true, r.pc), z80_endoffile},
        {"29 bytes", std::string(29, '\x01'), z80_endoffile},
    };
    for (const Tcase& c : cases) {
        Tread bad;
        readz80(bad, c.bytes);
        EXPECT_EQ(bad.code, c.code) << c.what;
    }
}

TEST(Z80Snapshot, Version2And3Hardware)
{
    struct Tcase {
        int mode;
        int extralength;
        bool modify;
        const char* model;
    };
    const Tcase cases[] = {
        {3, 23, false, "Spectrum 128k"},          {3, 54, false, "Spectrum 48k + M.G.T."},
        {3, 23, true, "Spectrum +2"},             {3, 54, true, "Spectrum 16k + M.G.T."},
        {128, 54, false, "Timex TS2068"},         {99, 54, false, "Invalid"},
        {0, 55, false, "Spectrum 48k"},           {7, 23, true, "Spectrum +2A"},
    };
    for (const Tcase& c : cases) {
        std::string file = z80v23header(knownregisters(), 0, c.extralength, c.mode, 0);
        if (c.modify)
            file[32 + 5] = char(0x80);
        Tread read;
        readz80(read, file);
        EXPECT_EQ(read.code, z80_ok) << c.mode;
        EXPECT_EQ(infoof(read.file, hardwaretype), c.model) << c.mode << " " << c.extralength;
        EXPECT_EQ(infoof(read.file, commonversioninfo), c.extralength == 23 ? "2" : "3");
    }
    // Every mode of the table names a model; unknown ones the first.
    EXPECT_EQ(z80hardwaremodel(14, 3, false), 23);
    EXPECT_EQ(z80hardwaremodel(16, 2, false), 0);
    EXPECT_EQ(z80models[0].name, "Invalid");
    EXPECT_EQ(z80models.size(), 26u);
}

TEST(Z80Snapshot, A48kVersion3FileBecomesOneBlock)
{
    Tread read;
    readz80(read, v3file48k(true));
    ASSERT_EQ(read.code, z80_ok);
    for (int page = 0; page < 64; ++page)
        EXPECT_EQ(pageof(read.file, page), "") << page;
    const int last = read.file.getblockcount() - 1;
    EXPECT_EQ(read.file.getblocktype(last), standardblock);
    EXPECT_EQ(read.file.getblockdatastring(last), known48k());
    EXPECT_EQ(read.file.getblockaddress(last, false), 16384);
    Tsnapshotregisters back;
    ASSERT_TRUE(read.file.getregisters(0, last, back));
    EXPECT_EQ(back.pc, knownregisters().pc);
    EXPECT_EQ(switchvalue(read.file, z80switch, "Time state"), "0");
    EXPECT_EQ(countof(read.file, joystickmap), 2);
}

TEST(Z80Snapshot, A128kFileKeepsItsPagesAndPagesItsMemory)
{
    Tread read;
    readz80(read, v3file128k(0x13));
    ASSERT_EQ(read.code, z80_ok);
    for (int bank = 0; bank < 8; ++bank)
        EXPECT_EQ(pageof(read.file, bank), knownpage(bank)) << bank;
    EXPECT_EQ(infoof(read.file, commonrambankinfo), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 3");
    EXPECT_EQ(infoof(read.file, out7ffdinfo), "13");
    std::string memory;
    int first, last;
    ASSERT_TRUE(read.file.getmemory48k(0, read.file.getblockcount() - 1, memory, first, last));
    EXPECT_EQ(memory, knownpage(5) + knownpage(2) + knownpage(3));
}

TEST(Z80Snapshot, A16kFileKeepsItsOnePage)
{
    // Only page 8: the 48K join needs pages 5, 1 and 2 and appends nothing.
    Tread read;
    std::string file = z80v23header(knownregisters(), 0, 54, 0, 0);
    file[32 + 5] = char(0x80);  // modify: 16K
    readz80(read, file + z80page(8, knownpage(5), true));
    ASSERT_EQ(read.code, z80_ok);
    EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 16k");
    EXPECT_EQ(pageof(read.file, 5), knownpage(5));
    EXPECT_EQ(countof(read.file, standardblock), 0);
}

TEST(Z80Snapshot, HostileFilesAnswerWithCodes)
{
    const Tsnapshotregisters r = knownregisters();
    const std::string header48 = z80v23header(r, 0, 54, 0, 0);
    std::string overrun = bytes({0xED, 0xED, 255, 1});
    std::string manyruns;
    for (int i = 0; i < 70; ++i)
        manyruns += overrun;  // 17850 bytes: past a page
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    const Tcase cases[] = {
        // Was: the page decoder wrote as far as the runs reached.
        {"runs past 16K", header48 + le16(uint32_t(manyruns.size())) + char(8) + manyruns, z80_unpackerror},
        {"a page that decodes short", header48 + z80page(8, knownpage(5).substr(0, 16000), true), z80_unpackerror},
        // Was: any extra header length was taken for the version it claimed.
        {"an extra header of 40 bytes", z80v23header(r, 0, 40, 0, 0) + z80page(8, knownpage(5), false),
         z80_decodeerror},
        // Was: page numbers beyond RAM page 63 made records of no type.
        {"page number 200", header48 + z80page(200, knownpage(1), false), z80_decodeerror},
        {"a page given twice", header48 + z80page(8, knownpage(1), false) + z80page(8, knownpage(2), false),
         z80_decodeerror},
        {"a page header cut short", header48 + le16(0xFFFF), z80_endoffile},
        {"a stored page cut short", header48 + le16(0xFFFF) + char(8) + std::string(100, '\0'), z80_endoffile},
        {"coded length past the file", header48 + le16(5000) + char(8) + std::string(10, '\0'), z80_endoffile},
        // A cut-off version 3 file says so rather than that it is no version 1 file.
        {"extra header cut short", header48.substr(0, 50), z80_endoffile},
        {"empty", "", z80_endoffile},
    };
    for (const Tcase& c : cases) {
        Tread bad;
        readz80(bad, c.bytes);
        EXPECT_EQ(bad.code, c.code) << c.what;
    }
}

TEST(Z80Snapshot, StopAfterTheCompleteSetLeavesTheRest)
{
    const std::string file = v3file48k(true);
    TSpectrumFile f;
    TMemoryStream stream(file + "TAIL");
    ASSERT_EQ(readz80v3(f, stream, true), z80_ok);
    EXPECT_EQ(stream.position(), file.size());
    // Without the stop flag the tail is read as a page header.
    TSpectrumFile g;
    stream.seek(0);
    EXPECT_NE(readz80v3(g, stream, false), z80_ok);
}

TEST(Z80Snapshot, TheMessageIsShownWhenAsked)
{
    TRecordedMessages recorded;
    TSpectrumFile f;
    TMemoryStream stream(std::string(10, '\0'));
    EXPECT_EQ(readz80file(f, stream, "", true, false, 10), z80_endoffile);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Unexpected end of file!");
}

// SNA snapshots: 48K and 128K files built here from the layout, read; the
// writer against those same bytes (a file read and written back is the file
// it was), its refusals by code, and the stack pointer at the top of RAM.
#include "formats/snapshots/snafile.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

namespace {

struct Tread {
    TSpectrumFile file;
    int code = -1;
};

void readsna(Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.code = readsnafile(r.file, stream, "", false, int64_t(bytes.size()));
}

int writesna(const TSpectrumFile& file, std::string& bytes)
{
    TMemoryStream stream;
    bool skipped = true;
    const int code = writesnafile(file, stream, skipped, false);
    EXPECT_FALSE(skipped);
    bytes = stream.bytes();
    return code;
}

Tsnapshotregisters registersof(const TSpectrumFile& file)
{
    Tsnapshotregisters r;
    EXPECT_TRUE(file.getregisters(0, file.getblockcount() - 1, r));
    return r;
}

// A document as a snapshot reader leaves it: registers, border, a 48K memory
// image, and for 128K the port value and the RAM pages.
void buildsnapshot(TSpectrumFile& file, const Tsnapshotregisters& r, const char* machine, int port7ffd)
{
    if (machine)
        file.addinfoblock(hardwaretype, {std::string(machine)}, false);
    file.addregisterblocks(r, false);
    file.addinfoblock(borderinfo, {int64_t(4)}, false);
    if (port7ffd >= 0) {
        file.addinfoblock(out7ffdinfo, {int64_t(port7ffd)}, false);
        for (int bank = 0; bank < 8; ++bank)
            file.addrampage(bank, knownpage(bank));
        file.make48kmemory(5, 2, port7ffd & 7, false);
    } else {
        file.addblock(standardblock, known48k(), 49152, -1, false);
    }
}

}  // namespace

TEST(SnaSnapshot, A48kFileKeepsPcOnTheStack)
{
    const Tsnapshotregisters r = knownregisters();
    Tread read;
    readsna(read, sna48k(r, 6, known48k()));
    ASSERT_EQ(read.code, sna_ok);
    const Tsnapshotregisters back = registersof(read.file);
    EXPECT_EQ(back.pc, r.pc);
    EXPECT_EQ(back.sp, r.sp);  // 2 higher than the header's
    EXPECT_EQ(back.iff1, 1);
    EXPECT_EQ(back.iff2, 1);
    EXPECT_EQ(back.im, 1);
    EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 48k");
    EXPECT_EQ(infoof(read.file, borderinfo), "6");
    EXPECT_EQ(countof(read.file, rampage5block), 0);
    const int memory = read.file.findblocktype(standardblock, true);
    EXPECT_EQ(read.file.getblockaddress(memory, false), 16384);
    EXPECT_EQ(read.file.getblocklength(memory), 49152);
}

// The interrupt byte defines bit 2 (IFF2) alone; RETN copies it into IFF1,
// so both flags come from it (was: IFF1 from bit 0, disabled for every file
// of the field's writers, which set bit 2 only). Written back, bit 0 joins it.
TEST(SnaSnapshot, BothInterruptFlagsComeFromBit2)
{
    struct Tcase {
        int stored;
        int iff;
        int written;
    };
    const Tcase cases[] = {{0x04, 1, 0x05}, {0x05, 1, 0x05}, {0x00, 0, 0x00}, {0x01, 0, 0x00}, {0xFB, 0, 0x00}};
    for (const Tcase& c : cases) {
        std::string file = sna48k(knownregisters(), 1, known48k());
        file[snainterruptoffset] = char(c.stored);
        Tread read;
        readsna(read, file);
        ASSERT_EQ(read.code, sna_ok) << c.stored;
        const Tsnapshotregisters back = registersof(read.file);
        EXPECT_EQ(back.iff1, c.iff) << c.stored;
        EXPECT_EQ(back.iff2, c.iff) << c.stored;
        std::string again;
        ASSERT_EQ(writesna(read.file, again), sna_ok) << c.stored;
        EXPECT_EQ(uint8_t(again[snainterruptoffset]), c.written) << c.stored;
    }
}

TEST(SnaSnapshot, TheStackPointerMustHoldPcInRam)
{
    struct Tcase {
        int sp;  // in the header
        int code;
        int spafter;
    };
    const Tcase cases[] = {
        {16384, sna_ok, 16386},
        {65533, sna_ok, 65535},
        // Was: refused, though PC sits in the last two bytes of RAM and
        // emulators write such files.
        {65534, sna_ok, 0},
        {65535, sna_badstackpointer, -1},  // the high byte would be at 10000h
        {16383, sna_badstackpointer, -1},  // the low byte would be ROM
        {0, sna_badstackpointer, -1},
    };
    for (const Tcase& c : cases) {
        std::string memory = known48k();
        if (c.sp >= 16384 && c.sp <= 65534) {
            memory[size_t(c.sp - 16384)] = char(0x34);
            memory[size_t(c.sp - 16384 + 1)] = char(0x12);
        }
        Tread read;
        readsna(read, snaheader(knownregisters(), c.sp, 0) + memory);
        EXPECT_EQ(read.code, c.code) << c.sp;
        if (c.code == sna_ok) {
            const Tsnapshotregisters back = registersof(read.file);
            EXPECT_EQ(back.sp, c.spafter) << c.sp;
            EXPECT_EQ(back.pc, 0x1234) << c.sp;
            // Written back it is the same file, stack at the top and all.
            std::string again;
            ASSERT_EQ(writesna(read.file, again), sna_ok) << c.sp;
            EXPECT_EQ(again, snaheader(knownregisters(), c.sp, 0) + memory) << c.sp;
        }
    }
}

TEST(SnaSnapshot, A128kFileKeepsItsBanks)
{
    Tsnapshotregisters r = knownregisters();
    Tread read;
    readsna(read, sna128k(r, 2, 0x03, true));
    ASSERT_EQ(read.code, sna_ok);
    EXPECT_EQ(read.file.getblockcount() > 0, true);
    // Pages in the order the file holds them, the paged bank renumbered.
    std::vector<int> pages;
    for (int type : blocktypesof(read.file))
        if (type >= rampage0block && type <= rampage7block)
            pages.push_back(type - rampage0block);
    EXPECT_EQ(pages, (std::vector<int>{5, 2, 3, 0, 1, 4, 6, 7}));
    for (int bank = 0; bank < 8; ++bank)
        EXPECT_EQ(pageof(read.file, bank), knownpage(bank)) << bank;
    const Tsnapshotregisters back = registersof(read.file);
    EXPECT_EQ(back.pc, r.pc);
    EXPECT_EQ(back.sp, r.sp);
    EXPECT_EQ(back.port7ffd, 3);
    EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 128k");
    EXPECT_EQ(switchvalue(read.file, snaswitch, "TR-DOS paged?"), "Yes");
    EXPECT_EQ(infoof(read.file, commonrambankinfo), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 3");

    // Paging bank 5 in stores six further banks.
    const std::string sixbanks = sna128k(r, 2, 0x05, false);
    EXPECT_EQ(sixbanks.size(), 147487u);
    Tread five;
    readsna(five, sixbanks);
    EXPECT_EQ(five.code, sna_ok);
    EXPECT_EQ(pageof(five.file, 0), knownpage(0));

    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
    };
    const Tcase cases[] = {
        {"bank 5 paged with five further banks", sixbanks.substr(0, 131103), sna_badpagecount},
        {"a 100-byte tail", sna128k(r, 2, 0x03, false) + std::string(100, '\0'), sna_badfilesize},
        {"an extension cut short", sna128k(r, 2, 0x03, false).substr(0, 49179 + 2), sna_readerror},
        {"a header only", snaheader(r, r.sp, 0), sna_no48kblock},
        {"26 bytes", std::string(26, '\0'), sna_endoffile},
    };
    for (const Tcase& c : cases) {
        Tread bad;
        readsna(bad, c.bytes);
        EXPECT_EQ(bad.code, c.code) << c.what;
    }
}

TEST(SnaSnapshot, FilesReadAndWrittenBackAreTheSame)
{
    const Tsnapshotregisters r = knownregisters();
    for (const std::string& file : {sna48k(r, 6, known48k()), sna128k(r, 1, 0x17, false),
                                    sna128k(r, 1, 0x12, true), sna128k(r, 7, 0x05, false)}) {
        Tread read;
        readsna(read, file);
        ASSERT_EQ(read.code, sna_ok);
        std::string again;
        ASSERT_EQ(writesna(read.file, again), sna_ok);
        EXPECT_EQ(again.size(), file.size());
        EXPECT_TRUE(again == file);
    }
}

// Every record carries the CRC-32 of its bytes, and the file information
// the file's, whether worked out from the pieces (each byte once, the memory
// image's and the file's combined from them) or byte by byte with the list's
// shortcuts off; both read alike, record text for record text. The files:
// 48K, 128K with the paged bank among the stored ones or not, and damaged
// ones cut in a page, with a tail, with a page too many.
TEST(SnaSnapshot, EveryRecordCarriesTheCrcOfItsBytes)
{
    const Tsnapshotregisters r = knownregisters();
    const std::string full = sna128k(r, 1, 0x17, false);
    const struct {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"48K", sna48k(r, 6, known48k()), sna_ok},
        {"128K, bank 7 paged", full, sna_ok},
        {"128K, bank 5 paged", sna128k(r, 7, 0x05, false), sna_ok},
        {"a header cut", full.substr(0, 10), sna_endoffile},
        {"cut in the second page", full.substr(0, 27 + 20000), sna_no48kblock},
        {"a tail after the extension", full.substr(0, 49179 + 4 + 100), sna_badfilesize},
        {"a page too many", full + knownpage(3), sna_badpagecount},
        {"the extension alone", full.substr(0, 49179 + 4), sna_badpagecount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t filecrc = calculatecrc32(c.bytes.data(), int64_t(c.bytes.size()));
        std::vector<std::string> records[2];
        for (const bool shortcuts : {true, false}) {
            TSpectrumFile file;
            file.blocks().setcaching(shortcuts);
            TMemoryStream stream(c.bytes);
            // Worked out by the reader, or given as a caller that knows it gives it.
            EXPECT_EQ(readsnafile(file, stream, shortcuts ? "" : inttohex(filecrc, 8), false,
                                  int64_t(c.bytes.size()), shortcuts),
                      c.code);
            ASSERT_GE(file.getblockcount(), 2);
            EXPECT_EQ(file.getblockinfo(1), "Format:SNA,  CRC:" + inttohex(filecrc, 8) +
                                                ",  Size:" + std::to_string(c.bytes.size()));
            for (int i = 0; i < file.getblockcount(); ++i) {
                const std::string* data = file.getblockdata(i);
                const int32_t length = file.getblocklength(i);
                uint32_t crc = 0;
                EXPECT_EQ(file.getblockcrc(i, crc), data && length > 0) << i;
                EXPECT_EQ(crc, data && length > 0 ? calculatecrc32(data->data(), length) : 0) << i;
                records[shortcuts].push_back(file.getblockrecord(i));
            }
        }
        EXPECT_EQ(records[0], records[1]);
    }
}

TEST(SnaSnapshot, TheWriterBuildsTheLayoutFromAnySnapshotDocument)
{
    // A document that came from elsewhere: registers, border and 48K memory.
    const Tsnapshotregisters r = knownregisters();
    TSpectrumFile f;
    buildsnapshot(f, r, nullptr, -1);
    std::string bytes;
    ASSERT_EQ(writesna(f, bytes), sna_ok);
    EXPECT_EQ(bytes, sna48k(r, 4, known48k()));

    // Without a border record the border comes from BORDCR (bits 3-5).
    TSpectrumFile noborder;
    noborder.addregisterblocks(r, false);
    std::string memory = known48k();
    memory[23624 - 16384] = char(5 << 3);
    noborder.addblock(standardblock, memory, 49152, -1, false);
    ASSERT_EQ(writesna(noborder, bytes), sna_ok);
    EXPECT_EQ(uint8_t(bytes[26]), 5);

    // 128K from RAM pages and a port value, without a hardware record.
    TSpectrumFile paged;
    buildsnapshot(paged, r, nullptr, 0x11);
    ASSERT_EQ(writesna(paged, bytes), sna_ok);
    std::string expected = sna128k(r, 4, 0x11, false);
    EXPECT_TRUE(bytes == expected);

    // Other 128K machines by their paging (was: refused as an internal error,
    // so a Pentagon snapshot as snapconv converts a 128K SNA could not be
    // saved as the SNA it came from).
    for (const char* machine : {"Spectrum +2", "Pentagon 128k", "Spectrum +3"}) {
        TSpectrumFile other;
        buildsnapshot(other, r, machine, 0x11);
        ASSERT_EQ(writesna(other, bytes), sna_ok) << machine;
        EXPECT_TRUE(bytes == expected) << machine;
    }

    // Through the save dispatch by the file name's type.
    TMemoryStream out;
    Twriterarguments arguments(f, out);
    EXPECT_EQ(savetostream(arguments, "game.sna"), sna_ok);
    EXPECT_EQ(out.bytes().size(), size_t(sna48ksize));
}

TEST(SnaSnapshot, TheWriterRefusesWithCodes)
{
    const Tsnapshotregisters r = knownregisters();
    struct Tcase {
        const char* what;
        void (*build)(TSpectrumFile&);
        int code;
    };
    const Tcase cases[] = {
        {"no registers", [](TSpectrumFile& f) { f.addblock(standardblock, known48k(), 49152, -1, false); },
         sna_nostandardregisters},
        {"no PC",
         [](TSpectrumFile& f) {
             buildsnapshot(f, knownregisters(), nullptr, -1);
             f.deleteblock(f.findblocktype(pcinfo, true));
         },
         sna_nospecialregisters},
        {"SP 16385 leaves no room for PC",
         [](TSpectrumFile& f) {
             Tsnapshotregisters low = knownregisters();
             low.sp = 16385;
             buildsnapshot(f, low, nullptr, -1);
         },
         sna_cannotpushpc},
        {"no 48K memory",
         [](TSpectrumFile& f) {
             f.addregisterblocks(knownregisters(), false);
             f.addblock(standardblock, std::string(49151, '\0'), 49151, -1, false);
         },
         sna_no48kram},
        {"a bank missing",
         [](TSpectrumFile& f) {
             buildsnapshot(f, knownregisters(), "Spectrum 128k", 0x10);
             int index;
             f.findrampage(6, index);
             f.deleteblock(index);
         },
         sna_missingbank},
        {"a bank of 8K",
         [](TSpectrumFile& f) {
             buildsnapshot(f, knownregisters(), "Spectrum 128k", 0x10);
             int index;
             f.findrampage(1, index);
             f.setblockdata(index, 8192, std::string(8192, '\0'));
         },
         sna_badbanksize},
        {"a TR-DOS switch that is no yes or no",
         [](TSpectrumFile& f) {
             buildsnapshot(f, knownregisters(), nullptr, 0x10);
             f.addinfoblock(snaswitch, {std::string("TR-DOS paged?"), std::string("Maybe")}, false);
         },
         sna_internalerror},
        // Was: a 128K hardware record without a port value wrote the port as FFh.
        {"128K without a port value",
         [](TSpectrumFile& f) {
             buildsnapshot(f, knownregisters(), "Spectrum 128k", 0x10);
             f.deleteblock(f.findblocktype(out7ffdinfo, true));
         },
         sna_nospecialregisters},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        c.build(f);
        std::string bytes;
        EXPECT_EQ(writesna(f, bytes), c.code) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    // A yes/no switch in any case is taken.
    TSpectrumFile f;
    buildsnapshot(f, r, nullptr, 0x10);
    f.addinfoblock(snaswitch, {std::string("TR-DOS paged?"), std::string("yES")}, false);
    std::string bytes;
    ASSERT_EQ(writesna(f, bytes), sna_ok);
    EXPECT_EQ(uint8_t(bytes[49179 + 3]), 1);
}

// SZX snapshots: files built here chunk by chunk from the format's layout,
// the machine chunks and the paged memory image, the chunk table walked
// whole, and hostile files (chunk sizes past the file or short of a fixed
// part, pages that inflate to anything but 16K, inflate bombs) refused.
#include "formats/snapshots/szxfile.h"

#include "common/memorystream.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace snapshotfixtures;

namespace {

struct Tread {
    TSpectrumFile file;
    bool ok = false;
};

void readszx(Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.ok = readszxfile(r.file, stream, "", nullptr, int64_t(bytes.size()));
}

std::string szx48k()
{
    return szxheader(1) + szxcreator("Tamsel tests", 1, 2) + szxregisters(knownregisters(), 12345, 3, 9) +
           szxspecregs(3, 0, 0, 0x17) + szxrampage(0, knownpage(0), true) + szxrampage(2, knownpage(2), false) +
           szxrampage(5, knownpage(5), true);
}

std::string szx128k(int port7ffd)
{
    std::string file = szxheader(2) + szxregisters(knownregisters()) + szxspecregs(1, port7ffd, 0, 0);
    for (int bank = 0; bank < 8; ++bank)
        file += szxrampage(bank, knownpage(bank), bank != 3);
    return file;
}

}  // namespace

TEST(SzxInflate, CappedAndExact)
{
    const std::string page = knownpage(1);
    std::string out;
    EXPECT_TRUE(szxinflateexact(zlibcompress(page), 16384, out));
    EXPECT_EQ(out, page);
    EXPECT_FALSE(szxinflateexact(zlibcompress(page.substr(0, 16383)), 16384, out));
    EXPECT_FALSE(szxinflateexact(zlibcompress(page + "x"), 16384, out));
    // An inflate bomb stops at the cap.
    EXPECT_LT(inflatebomb().size(), 100000u);
    EXPECT_FALSE(szxinflate(inflatebomb(), szxmemorycap, out));
    EXPECT_TRUE(out.empty());
    // Cut off or no zlib data at all.
    const std::string compressed = zlibcompress(page);
    EXPECT_FALSE(szxinflate(compressed.substr(0, compressed.size() / 2), 65536, out));
    EXPECT_FALSE(szxinflate("not zlib data", 65536, out));
    EXPECT_FALSE(szxinflate("", 65536, out));
}

// The data unpacked with a cap far above its size, by guesses of room that
// grow, to exactly its own size: bytes after the stream are passed over as
// zlib passes them, a wrong checksum or a cap one short refuses, and the
// string holds no more room than the bytes (a page kept in a record).
// Alone and through one inflater for all of them.
TEST(SzxInflate, UnpackedToItsOwnSize)
{
    // 384 KB that pack to a few: room for them is found growing fourfold.
    std::string big;
    for (int page = 0; page < 24; ++page)
        big += char(page) + knownpage(1).substr(1);
    struct Tcase {
        const char* what;
        std::string compressed;
        size_t cap;
        bool ok;
        bool toolarge;
        std::string expected;
    };
    std::string badsum = zlibcompress(big);
    badsum.back() ^= 1;
    const Tcase cases[] = {
        {"a page, cap far above", zlibcompress(knownpage(3)), szxmemorycap, true, false, knownpage(3)},
        {"big, cap far above", zlibcompress(big), szxmediacap, true, false, big},
        {"big, cap its size", zlibcompress(big), big.size(), true, false, big},
        {"big, cap one short", zlibcompress(big), big.size() - 1, false, true, ""},
        {"bytes after the stream", zlibcompress(big) + "trailing", szxmediacap, true, false, big},
        {"a wrong checksum", badsum, szxmediacap, false, false, ""},
        {"nothing packed", zlibcompress(""), 16384, true, false, ""},
    };
    for (const Tcase& c : cases) {
        std::string out = "stale";
        bool toolarge = !c.toolarge;
        EXPECT_EQ(szxinflate(c.compressed, c.cap, out, &toolarge), c.ok) << c.what;
        EXPECT_EQ(toolarge, c.toolarge) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_LE(out.capacity(), std::max<size_t>(out.size(), 15)) << c.what;
    }
    // The same through one inflater kept from stream to stream, as a file's
    // chunks are unpacked, its room left as the stream before filled it;
    // with room made at once for the whole cap as well.
    for (const bool exact : {false, true}) {
        Tszxinflater inflater;
        for (const Tcase& c : cases) {
            std::string out = "stale";
            bool toolarge = !c.toolarge;
            EXPECT_EQ(inflater.inflate(c.compressed, c.cap, out, &toolarge, exact), c.ok) << c.what << exact;
            EXPECT_EQ(toolarge, c.toolarge) << c.what << exact;
            EXPECT_EQ(out, c.expected) << c.what << exact;
            EXPECT_LE(out.capacity(), std::max<size_t>(out.size(), 15)) << c.what << exact;
        }
    }
}

TEST(SzxSnapshot, A48kSnapshotRecordByRecord)
{
    Tread read;
    readszx(read, szx48k());
    ASSERT_TRUE(read.ok);
    const std::vector<int> expected = {
        commonfiletypeinfo, commonfileinfo, commonversioninfo, hardwaretype, szxcreatorblock,
        reg1info, reg2info, reg3info, pcinfo, iminfo, iff1info, iff2info,
        szxswitch, szxswitch, szxswitch, szxswitch, szxswitch,
        borderinfo, out7ffdinfo, out1ffdinfo, szxoutfeinfo,
        rampage0block, rampage2block, rampage5block, standardblock, commonrambankinfo};
    EXPECT_EQ(blocktypesof(read.file), expected);
    EXPECT_EQ(infoof(read.file, commonversioninfo), "1.4");
    EXPECT_EQ(infoof(read.file, hardwaretype), "Spectrum 48k");
    EXPECT_EQ(infoof(read.file, szxcreatorblock), "Name:\"Tamsel tests\";  Version:1.2");
    EXPECT_EQ(infoof(read.file, commonrambankinfo), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 0");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Cycles start"), "12345");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Last instruction EI?"), "Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Last instruction HALT?"), "Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "bit x,(hl) register"), "9");
    EXPECT_EQ(infoof(read.file, szxoutfeinfo), "17");
    Tsnapshotregisters back;
    ASSERT_TRUE(read.file.getregisters(0, read.file.getblockcount() - 1, back));
    const Tsnapshotregisters r = knownregisters();
    EXPECT_EQ(back.a, r.a);
    EXPECT_EQ(back.f, r.f);
    EXPECT_EQ(back.a_, r.a_);
    EXPECT_EQ(back.hl_, r.hl_);
    EXPECT_EQ(back.pc, r.pc);
    EXPECT_EQ(back.sp, r.sp);
    EXPECT_EQ(back.r, r.r);
    std::string memory;
    int first, last;
    ASSERT_TRUE(read.file.getmemory48k(0, read.file.getblockcount() - 1, memory, first, last));
    EXPECT_EQ(memory, known48k());
}

TEST(SzxSnapshot, MemoryByMachine)
{
    // A 16K machine: page 5 becomes the memory at 16384, no page record stays.
    Tread sixteen;
    readszx(sixteen, szxheader(0) + szxregisters(knownregisters()) + szxrampage(5, knownpage(5), true));
    ASSERT_TRUE(sixteen.ok);
    EXPECT_EQ(countof(sixteen.file, rampage5block), 0);
    const int memory = sixteen.file.findblocktype(standardblock, true);
    ASSERT_GE(memory, 0);
    EXPECT_EQ(sixteen.file.getblockaddress(memory, false), 16384);
    EXPECT_EQ(sixteen.file.getblockdatastring(memory), knownpage(5));

    // 128K with 7FFDh = 17h: RAM 7 at C000h, all pages kept.
    Tread paged;
    readszx(paged, szx128k(0x17));
    ASSERT_TRUE(paged.ok);
    EXPECT_EQ(infoof(paged.file, commonrambankinfo), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 7");
    for (int bank = 0; bank < 8; ++bank)
        EXPECT_EQ(pageof(paged.file, bank), knownpage(bank)) << bank;
    std::string image;
    int first, last;
    ASSERT_TRUE(paged.file.getmemory48k(0, paged.file.getblockcount() - 1, image, first, last));
    EXPECT_EQ(image.substr(32768), knownpage(7));

    // +3 all-RAM paging (1FFDh = 7): a 64K image of banks 4, 7, 6, 3.
    Tread plus3;
    std::string file = szxheader(5) + szxspecregs(0, 0, 7, 0);
    for (int bank = 0; bank < 8; ++bank)
        file += szxrampage(bank, knownpage(bank), true);
    readszx(plus3, file);
    ASSERT_TRUE(plus3.ok);
    EXPECT_EQ(infoof(plus3.file, commonrambankinfo), "0000h:RAM 4;  4000h:RAM 7;  8000h:RAM 6;  C000h:RAM 3");
    const int whole = plus3.file.findblocktype(standardblock, true);
    EXPECT_EQ(plus3.file.getblocklength(whole), 65536);
    EXPECT_EQ(plus3.file.getblockaddress(whole, false), 0);

    // The Spectrum SE has no paging rule: its pages stay as they are.
    Tread se;
    readszx(se, szxheader(11) + szxrampage(0, knownpage(0), true));
    ASSERT_TRUE(se.ok);
    EXPECT_EQ(countof(se.file, commonrambankinfo), 0);
    EXPECT_EQ(countof(se.file, rampage0block), 1);
}

// A RAM page given twice made two records of the page, and the memory
// image took the first while a machine loading the file keeps the last (a
// flood of them made a record of each). The later page replaces the earlier
// in its record, stored or compressed, numbered 64 or more as well.
TEST(SzxSnapshot, APageGivenAgainReplacesTheOneBefore)
{
    Tread read;
    readszx(read, szx128k(0x10) + szxrampage(5, knownpage(9), false) + szxrampage(0, knownpage(8), true) +
                      szxrampage(70, knownpage(1), true) + szxrampage(70, knownpage(2), false));
    ASSERT_TRUE(read.ok);
    for (int bank = 0; bank < 8; ++bank)
        EXPECT_EQ(countof(read.file, rampage0block + bank), 1) << bank;
    EXPECT_EQ(pageof(read.file, 5), knownpage(9));
    EXPECT_EQ(pageof(read.file, 0), knownpage(8));
    EXPECT_EQ(pageof(read.file, 1), knownpage(1));
    // The memory image shows the pages that stand: RAM 5 at 4000h, RAM 0 at C000h.
    std::string image;
    int first, last;
    ASSERT_TRUE(read.file.getmemory48k(0, read.file.getblockcount() - 1, image, first, last));
    EXPECT_EQ(image.substr(0, 16384), knownpage(9));
    EXPECT_EQ(image.substr(32768), knownpage(8));
    // Page 70 has no page type: one record of no type, holding the later page.
    ASSERT_EQ(countof(read.file, noblock), 1);
    EXPECT_EQ(read.file.getblockdatastring(read.file.findblocktype(noblock, true)), knownpage(2));
}

TEST(SzxSnapshot, HeaderAndFraming)
{
    struct Tcase {
        const char* what;
        std::string bytes;
        bool ok;
    };
    const std::string good = szx48k();
    const Tcase cases[] = {
        {"machine id 17", szxheader(17), false},
        {"version 2.0", szxheader(1, 2, 0) + szxrampage(5, knownpage(5), false), true},
        {"another magic", "ZXSU" + szxheader(1).substr(4), false},
        {"seven bytes", szxheader(1).substr(0, 7), false},
        {"three bytes after the last chunk", good + "abc", false},
        // Was: a chunk's size was not held against the file before reading it.
        {"a chunk past the end of the file", good + szxchunk("CRTR", std::string(36, 'a')).substr(0, 30), false},
        {"a chunk size of 4 GB", good + "RAMP" + le32(0xFFFFFFFF) + std::string(10, '\0'), false},
        {"a chunk shorter than its fixed part", szxheader(1) + szxchunk("Z80R", std::string(36, '\0')), false},
        {"a stored page of 100 bytes", szxheader(1) + szxchunk("RAMP", le16(0) + char(5) + std::string(100, 'x')),
         false},
        {"a stored page one byte long", szxheader(1) + szxchunk("RAMP", le16(0) + char(5) + knownpage(5) + "x"),
         false},
        // Was: a compressed page of any size was taken.
        {"a page that inflates to 16383 bytes",
         szxheader(1) + szxchunk("RAMP", le16(1) + char(5) + zlibcompress(knownpage(5).substr(1))), false},
        {"a page that is an inflate bomb",
         szxheader(1) + szxchunk("RAMP", le16(1) + char(5) + inflatebomb()), false},
        {"a page that is no zlib data", szxheader(1) + szxchunk("RAMP", le16(1) + char(5) + "garbage"), false},
    };
    for (const Tcase& c : cases) {
        Tread read;
        readszx(read, c.bytes);
        EXPECT_EQ(read.ok, c.ok) << c.what;
    }
    // What was read before the failure stays.
    Tread partial;
    readszx(partial, good + "abc");
    EXPECT_EQ(countof(partial.file, rampage5block), 1);
    EXPECT_EQ(countof(partial.file, commonrambankinfo), 0);
}

TEST(SzxSnapshot, AnUnknownChunkIsNamedAndSkipped)
{
    Tread read;
    readszx(read, szxheader(1) + szxcreator("x", 1, 0) + szxchunk("XYZW", "0123456789") + szxchunk("AY", std::string(18, '\0')) +
                      szxchunk("Q", ""));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Unknown block"), "XYZW");
    EXPECT_EQ(countof(read.file, ayregsinfo), 1);
    EXPECT_EQ(countof(read.file, szxswitch), 2 + 2 + 1);  // the AY's three, the two unknowns
}

TEST(SzxSnapshot, TheChunkTableReachesEveryReader)
{
    std::set<std::string_view> ids;
    for (const Tszxchunkinfo& row : szxchunkids()) {
        EXPECT_EQ(row.id.size(), 4u) << row.id;
        EXPECT_TRUE(ids.insert(row.id).second) << "twice: " << row.id;
        // A payload of the fixed part's zeros reaches the chunk's own reader,
        // never the unknown-chunk record (which always reads): the reader
        // adds its records, or refuses what zeros cannot be (a page of no
        // bytes, a keyboard without its joystick, a ROM of no zlib data).
        Tread read;
        readszx(read, szxheader(1) + szxchunk(row.id, std::string(row.fixedsize, '\0')));
        EXPECT_EQ(switchvalue(read.file, szxswitch, "Unknown block"), "(none)") << row.id;
        EXPECT_TRUE(read.ok ? read.file.getblockcount() > 4 : read.file.getblockcount() == 4) << row.id;
        // One byte short of the fixed part is refused before the reader runs.
        if (row.fixedsize > 0) {
            Tread shortchunk;
            readszx(shortchunk, szxheader(1) + szxchunk(row.id, std::string(row.fixedsize - 1, '\0')));
            EXPECT_FALSE(shortchunk.ok) << row.id;
            EXPECT_EQ(shortchunk.file.getblockcount(), 4) << row.id;
        }
    }
    EXPECT_EQ(ids.size(), 34u);
    EXPECT_EQ(szxnames.size(), 48u);
    EXPECT_EQ(szxnames[szn_timexbank + 1], "DOCK bank");
    // Through the load dispatch by extension.
    TSpectrumFile f;
    TMemoryStream stream(szx48k());
    EXPECT_EQ(f.loadfromstream(stream, "game.SZX", 0, 0, nullptr, false, true, false, nullptr), ft_szx);
}

TEST(SzxSnapshot, MachineChunks)
{
    std::string palette;
    for (int i = 0; i < 64; ++i)
        palette += char(i * 3);
    std::string ay = bytes({3, 7});
    for (int i = 0; i < 16; ++i)
        ay += char(i + 0x10);
    Tread read;
    readszx(read, szxheader(2, 1, 4) + szxchunk("AY", ay) + szxchunk("KEYB", le32(1) + char(1)) +
                      szxchunk("JOY", le32(1) + bytes({0, 8})) + szxchunk("AMXM", bytes({1, 1, 2, 3, 4, 5, 6})) +
                      szxchunk("SCLD", bytes({0x80, 0x3F})) + szxchunk("+3", bytes({2, 1})) +
                      szxchunk("ZXPR", le16(1)) + szxchunk("USPE", bytes({1})) + szxchunk("DRUM", bytes({0xFD})) +
                      szxchunk("COVX", bytes({77, 0, 0, 0})) + szxchunk("SIDE", "") +
                      szxchunk("PLTT", bytes({1, 12}) + palette));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Fuller Box emulation?"), "Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Melodik Soundbox emulation?"), "Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "Selected AY register"), "7");
    EXPECT_EQ(infoof(read.file, ayregsinfo), "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
    EXPECT_EQ(infoof(read.file, szxkeyboardspecialinfo), "Issue 2?:Yes;  Joystick Emulation:Fuller");
    EXPECT_EQ(infoof(read.file, szxjoystickspecialinfo), "Type:Kempston;  Function:Player 1");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "- Always port 31?"), "Yes");
    EXPECT_EQ(infoof(read.file, szxmouseinfo), "Type:AMX;  CTRLA Regs:1, 2, 3; CTRLB Regs:4, 5, 6");
    EXPECT_EQ(infoof(read.file, szxtimexCLDregsinfo), "Port f4:128;  Port ff:63");
    EXPECT_EQ(infoof(read.file, szxplus3info), "Drives:2;  Motor on:Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "ZX Printer Emulation?"), "Yes");
    EXPECT_EQ(infoof(read.file, szxmicrospeechinfo), "Paged?:Yes");
    EXPECT_EQ(infoof(read.file, szxspecdruminfo), "Volume:-3");
    EXPECT_EQ(infoof(read.file, szxcovoxinfo), "Amplitude:77");
    EXPECT_EQ(countof(read.file, szxsimpleideinfo), 1);
    const int index = read.file.findblocktype(ulapluspalette, true);
    ASSERT_GE(index, 0);
    EXPECT_EQ(read.file.getblockdatastring(index), palette);
    EXPECT_EQ(read.file.getblocktype(index + 1), ulaplusreginfo);
    EXPECT_EQ(read.file.getblockinfo(index + 1), "Enabled?:Yes;  Current register:12");

    // Version 1.0 keyboards have no joystick byte, whatever follows.
    Tread old;
    readszx(old, szxheader(1, 1, 0) + szxchunk("KEYB", le32(0) + char(40)));
    ASSERT_TRUE(old.ok);
    EXPECT_EQ(infoof(old.file, szxkeyboardspecialinfo), "Issue 2?:No;  Joystick Emulation:Default");

    struct Tcase {
        const char* what;
        std::string chunk;
    };
    const Tcase refused[] = {
        {"a 1.1 keyboard without its joystick", szxchunk("KEYB", le32(0))},
        {"keyboard joystick 9", szxchunk("KEYB", le32(0) + char(9))},
        {"joystick kind 9", szxchunk("JOY", le32(0) + bytes({0, 9}))},
        {"mouse kind 3", szxchunk("AMXM", bytes({3, 0, 0, 0, 0, 0, 0}))},
        {"speech paged 2", szxchunk("USPE", bytes({2}))},
    };
    for (const Tcase& c : refused) {
        Tread bad;
        readszx(bad, szxheader(1, 1, 1) + c.chunk);
        EXPECT_FALSE(bad.ok) << c.what;
    }
}

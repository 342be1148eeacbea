// Machine state on the document: register and RAM page records, memory
// images built from pages, paging of the 128K-class machines, header kinds,
// screen layouts, and the disk description records with their read-back
// rules and the empty images the disk writers start from.
#include "model/machinestate.h"

#include "common/memorystream.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

namespace {

// One 16K page (16384 bytes) of a single fill character, so any byte of a memory image shows which
// page landed there.
std::string page(char fill) { return std::string(16384, fill); }

// Registers with distinct values in every field the test reads back, and IM 1. The IFFs and the
// port fields are left as constructed, so the record builder treats them as absent.
Tsnapshotregisters sampleregisters()
{
    Tsnapshotregisters r;
    r.a = 0x12, r.f = 0x34, r.bc = 0x1234, r.de = 0xABCD, r.hl = 0x0F00;
    r.a_ = 0x01, r.f_ = 0x02, r.bc_ = 0x0304, r.de_ = 0x0506, r.hl_ = 0x0708;
    r.ix = 0x5C3A, r.iy = 0x5C00, r.sp = 0xFFFE, r.pc = 0x8000;
    r.i = 0x3F, r.r = 0x7E;
    r.im = 1;
    return r;
}

}  // namespace

// Each case gives a machine kind and the 7FFDh and 1FFDh values, and expects the bank in each 16K
// slot from 0000h upward, with -1 where ROM sits. For example, kind 1 with 17h puts bank 7 at
// C000h. Kind 4 with 03h and bit 4 of 1FFDh set gives 3 + 8 = 11.
TEST(MachineState, PagingByKindAndPorts)
{
    struct Tcase {
        uint8_t kind, p7ffd, p1ffd;
        std::array<int32_t, 4> banks;
    };
    const Tcase cases[] = {
        {0, 0xFF, 0xFF, {-1, 5, 2, 0}},
        {3, 0xFF, 0xFF, {-1, 5, 2, 0}},   // Timex pages as the 48K
        {1, 0x17, 0, {-1, 5, 2, 7}},
        {5, 0x17, 0, {-1, 5, 2, 7}},      // Pentagon 128 as the 128K
        {0x81, 0x17, 0, {-1, 5, 2, 7}},   // the top bit of the kind is ignored
        {4, 0x03, 0x10, {-1, 5, 2, 11}},  // Scorpion: bit 4 of 1FFDh adds 8
        {6, 0xC7, 0, {-1, 5, 2, 31}},
        {7, 0xE7, 0, {-1, 5, 2, 63}},
        {2, 0x00, 0x05, {4, 5, 6, 3}},    // all-RAM set 2
        {2, 0x17, 0x07, {4, 7, 6, 3}},    // all-RAM set 3, 7FFDh ignored
        {2, 0x13, 0x04, {-1, 5, 2, 3}},   // bit 0 clear: pages like the 128K
    };
    for (const Tcase& c : cases) {
        Tpagedbanks b;
        ASSERT_TRUE(getpagedbanks(c.kind, c.p7ffd, c.p1ffd, b)) << int(c.kind);
        EXPECT_EQ(b.banks, c.banks) << int(c.kind) << " " << int(c.p7ffd);
    }
    // Kind 8 is in no table: the lookup must fail and leave the caller's pre-filled banks as they
    // were.
    Tpagedbanks untouched;
    setpagedbanks(untouched, 9, 9, 9, 9);
    EXPECT_FALSE(getpagedbanks(8, 0, 0, untouched));
    EXPECT_EQ(untouched.banks, (std::array<int32_t, 4>{9, 9, 9, 9}));
}

TEST(MachineState, HeaderKindsConvertBetweenGroups)
{
    // convertheadertype answers the same header kind in the target group, or 0 where that group
    // has none or the type is no header. Its third argument limits the kinds searched, so the
    // custom header reaches +3DOS only under allheaderkinds.
    EXPECT_EQ(convertheadertype(tapecustomheader, hg_microdrive, allheaderkinds), 0);  // no microdrive custom header
    EXPECT_EQ(convertheadertype(mgtscreensheader, hg_tape, allheaderkinds), tapescreensheader);
    EXPECT_EQ(convertheadertype(standardblock, hg_tape, allheaderkinds), 0);
    EXPECT_EQ(convertheadertype(tapecustomheader, hg_plus3dos, standardheaderkinds), 0);
    EXPECT_EQ(convertheadertype(tapecustomheader, hg_plus3dos, allheaderkinds), dskcustomheader);
    EXPECT_EQ(convertheadertype(trdprogramlineheader, hg_mgt, allheaderkinds), mgtprogramlineheader);
    EXPECT_EQ(getheadergroup(ft_hobetacode), hg_trdos);
    EXPECT_EQ(getheadergroup(ft_none), hg_none);
    EXPECT_EQ(getheadergroup(ft_img), hg_mgt);
    // Every row's type is a header of its kind in its group once.
    for (const Theaderkindrow& row : headerkinds)
        EXPECT_EQ(convertheadertype(row.blocktype, row.group, allheaderkinds), row.blocktype) << row.blocktype;
}

TEST(MachineState, ScreenLayoutsBySize)
{
    struct Tcase {
        int64_t size;
        bool mlt;
        int row;
    };
    // Row 0 means no layout and a false return. 6912 bytes matches only without the flag, 12288
    // gives row 3 or 7 by the flag, and 6913 matches nothing, though 12289 gives row 5.
    const Tcase cases[] = {{6912, false, 1}, {6976, false, 2}, {12288, false, 3}, {12288, true, 7},
                           {12352, true, 8}, {12289, false, 5}, {6144, false, 9}, {6913, false, 0},
                           {6912, true, 0}};
    for (const Tcase& c : cases) {
        // Starting at -1 proves that a failed lookup still writes 0 into row.
        int row = -1;
        EXPECT_EQ(getscreenformat(c.size, c.mlt, row), c.row != 0) << c.size;
        EXPECT_EQ(row, c.row) << c.size;
    }
}

TEST(MachineState, RegisterRecordsAndTheirReadBack)
{
    TSpectrumFile f;
    Tsnapshotregisters r = sampleregisters();
    f.addregisterblocks(r, false);
    // All five records share block number 0, so they form one group for the read-back and skip
    // walks.
    ASSERT_EQ(f.getblockcount(), 5);  // IM given, both IFFs absent
    EXPECT_EQ(f.getblockinfo(0), "A :12  F :34  BC :1234  DE :ABCD  HL :0F00");
    EXPECT_EQ(f.getblockinfo(2), "I :3F  R :7E  IX :5C3A  IY :5C00  SP :FFFE");
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(f.getblocknumber(i), f.getblocknumber(0));

    Tsnapshotregisters back;
    // Fields with no record, here iff1 and port7ffd, come back as -1 while the rest keep their
    // written values.
    ASSERT_TRUE(f.getregisters(0, f.getblockcount() - 1, back));
    EXPECT_EQ(back.hl, 0x0F00);
    EXPECT_EQ(back.de_, 0x0506);
    EXPECT_EQ(back.sp, 0xFFFE);
    EXPECT_EQ(back.pc, 0x8000);
    EXPECT_EQ(back.im, 1);
    EXPECT_EQ(back.iff1, -1);
    EXPECT_EQ(back.port7ffd, -1);

    // IM comes back as its template wrote it, in hexadecimal. Was: read as
    // decimal, so a stored 0Ch was absent and a stored 10h became 10.
    for (int32_t im : {2, 0x0C, 0x10, 0xFF}) {
        TSpectrumFile g;
        Tsnapshotregisters withim = sampleregisters();
        withim.im = im;
        g.addregisterblocks(withim, false);
        ASSERT_TRUE(g.getregisters(0, g.getblockcount() - 1, back));
        EXPECT_EQ(back.im, im);
    }

    TSpectrumFile all;
    // Setting both IFFs adds two records, 7 in all. skipregisterinfo over records 0 to 6 reports
    // 7, one past the last register record.
    r.iff1 = 1, r.iff2 = 0;
    all.addregisterblocks(r, false);
    EXPECT_EQ(all.getblockcount(), 7);
    int next;
    EXPECT_TRUE(all.skipregisterinfo(0, 6, 0, next));
    EXPECT_EQ(next, 7);

    // Without PC still complete; without reg3info not.
    TSpectrumFile nopc;
    nopc.addregisterblocks(sampleregisters(), false);
    // Record 3 is deleted here, the one the PC read depends on, and pc comes back as -1. Record 2
    // still holds I, R, IX, IY and SP, whose loss fails the whole read.
    nopc.deleteblock(3);
    ASSERT_TRUE(nopc.getregisters(0, 10, back));
    EXPECT_EQ(back.pc, -1);
    nopc.deleteblock(2);
    EXPECT_FALSE(nopc.getregisters(0, 10, back));
}

TEST(MachineState, RamPagesAndMemoryImages)
{
    TSpectrumFile f;
    f.addrampage(5, page('5'));
    f.addrampage(2, page('2'));
    f.addrampage(0, page('0'));
    f.addrampage(8, page('8'));
    f.addrampage(63, page('?'));
    // The record type follows the page number: page 8 and page 63 each get their own type, not a
    // shared one.
    EXPECT_EQ(f.getblocktype(0), rampage5block);
    EXPECT_EQ(f.getblocktype(3), rampage8block);
    EXPECT_EQ(f.getblocktype(4), rampage63block);

    // Pages 5, 2 and 0 are joined in that order into 49152 bytes. Their records get addresses
    // 16384, 32768 and 49152, and a standard block at 16384 holding the image is appended, which
    // marks the document modified.
    const std::string* memory = f.make48kmemory(5, 2, 0, false);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->size(), 49152u);
    EXPECT_EQ(memory->substr(0, 16384), page('5'));
    EXPECT_EQ(f.getblockaddress(0, false), 16384);
    EXPECT_EQ(f.getblockaddress(1, false), 32768);
    EXPECT_EQ(f.getblockaddress(2, false), 49152);
    const int last = f.getblockcount() - 1;
    EXPECT_EQ(f.getblocktype(last), standardblock);
    EXPECT_EQ(f.getblockaddress(last, false), 16384);
    EXPECT_TRUE(f.modified());

    // There is no page 7, so the build fails. The 16K build with true then uses up page 8, so it
    // is no longer found and index is -1.
    EXPECT_FALSE(f.make48kmemory(5, 2, 7, false));  // page 7 missing
    EXPECT_TRUE(f.make16kmemory(8, true));
    int index;
    EXPECT_FALSE(f.findrampage(8, index));
    EXPECT_EQ(index, -1);

    // The page record is renumbered from 63 to 7; its name and params must follow the new number.
    // A target of 64 is refused, so page 7 stays.
    f.setrampagenumber(63, 7);
    EXPECT_TRUE(f.findrampage(7, index));
    // Was: the record kept the name of page 63, so it no longer matched its
    // template and a register walk over it stopped there.
    EXPECT_EQ(f.getblockname(index), "  RAM page 7");
    int type;
    std::string params;
    EXPECT_TRUE(f.getblockparams(index, type, params));
    f.setrampagenumber(7, 64);  // outside 0..63: nothing
    EXPECT_TRUE(f.findrampage(7, index));

    // A stream too short for a page leaves the document alone.
    TMemoryStream shortstream(std::string(100, 'x'));
    // 100 bytes is less than one 16384-byte page, so the read fails and no record is added.
    const int count = f.getblockcount();
    EXPECT_FALSE(f.readrampage(shortstream, 1));
    EXPECT_EQ(f.getblockcount(), count);
}

TEST(MachineState, PagedMemoryAndTheFirst48kRun)
{
    TSpectrumFile f;
    // Pages 0, 2 and 5 are filled with 'a', 'c' and 'f'. The 48K paging puts bank 2 at 8000h, so
    // bytes 16384 onward of the image are 'c'.
    for (int p : {0, 2, 5})
        f.addrampage(p, page(char('a' + p)));
    Tpagedbanks b;
    ASSERT_TRUE(getpagedbanks(pk_48k, 0, 0, b));
    // The paged image is appended as a standard block with a commonrambankinfo record after it.
    // getmemory48k finds that single block, so first equals last.
    f.addpagedmemory(b);
    const int info = f.getblockcount() - 1;
    EXPECT_EQ(f.getblocktype(info), commonrambankinfo);
    EXPECT_EQ(f.getblockinfo(info), "0000h:ROM;  4000h:RAM 5;  8000h:RAM 2;  C000h:RAM 0");

    std::string memory;
    int first, last;
    ASSERT_TRUE(f.getmemory48k(0, f.getblockcount() - 1, memory, first, last));
    EXPECT_EQ(first, last);  // the one 48K standard block
    EXPECT_EQ(memory.substr(16384, 16384), page('c'));

    // Sections split by a header start the run again after it.
    TSpectrumFile s;
    // 6912 + 42240 = 49152, so the second screen and the code together fill 48K. The header at
    // record 1 restarts the run, giving first 2 and a memory image that starts with 'S'.
    s.addblock(screensblock, std::string(6912, 's'), 6912, -1, false);
    s.addblock(tapebyteheader, std::string(17, 'h'), 17, -1, false);
    s.addblock(screensblock, std::string(6912, 'S'), 6912, -1, false);
    s.addblock(mcodeblock, std::string(49152 - 6912, 'm'), 49152 - 6912, -1, true);
    ASSERT_TRUE(s.getmemory48k(0, 3, memory, first, last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(memory[0], 'S');
}

TEST(MachineState, DiskDescriptionsReadBackByTheirRules)
{
    Tdiskdescription d;
    d.sides = 2, d.tracks = 80, d.sectors = 16, d.sectorsize = 256;
    d.blocksize = 256, d.maxblocks = 2560, d.reservedsize = 4096, d.reservedtracks = 1;
    d.maxfatentries = 128;

    struct Tcase {
        int32_t fatsize;
        bool dsk, trd, mgt;
    };
    // Each row is one fatsize and whether the DSK, TRD and MGT read-backs accept it: 2048 passes
    // all three, 2064 only TRD, and 2080 DSK and TRD.
    const Tcase cases[] = {{2048, true, true, true}, {2064, false, true, false}, {2080, true, true, false}};
    for (const Tcase& c : cases) {
        d.fatsize = c.fatsize;
        TSpectrumFile dsk, trd, mgt;
        // The DSK record is written with kind 0 and format 3, the values the read-back must
        // return.
        dsk.adddskdiskinfo(0, 3, d);
        trd.addtrddiskinfo(1, d);
        mgt.addmgtdiskinfo(1, d);
        Tdiskdescription back;
        int format = -1, kind = -1;
        EXPECT_EQ(dsk.getdskdiskinfo(format, back, kind), c.dsk) << c.fatsize;
        if (c.dsk) {
            EXPECT_EQ(format, 3);
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(back.maxblocks, 2560);
        }
        EXPECT_EQ(trd.gettrddiskinfo(format, back), c.trd) << c.fatsize;
        EXPECT_EQ(mgt.getmgtdiskinfo(format, back), c.mgt) << c.fatsize;
    }

    // "Unknown" as the format fails every read-back.
    d.fatsize = 2048;
    TSpectrumFile unknown;
    // Format 0 is the unknown format, so neither the TRD nor the MGT read-back accepts it.
    unknown.addtrddiskinfo(0, d);
    Tdiskdescription back;
    int format, kind;
    EXPECT_FALSE(unknown.gettrddiskinfo(format, back));
    EXPECT_FALSE(unknown.getmgtdiskinfo(format, back));

    // The last DSK kind record wins.
    TSpectrumFile kinds;
    // A file-type record naming a DSK kind comes first, then a disk record with kind 1, which is
    // the kind read back. getdskkind matches "extended dsk" in lower case and refuses an unknown
    // name.
    kinds.addinfoblock(commonfiletypeinfo, {std::string("Standard DSK")}, false);
    kinds.adddskdiskinfo(1, 0, d);
    ASSERT_TRUE(kinds.getdskdiskinfo(format, back, kind));
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(getdskkind("extended dsk", kind));
    EXPECT_FALSE(getdskkind("Invalid", kind));
}

TEST(MachineState, EmptyImagesForTheWriters)
{
    TSpectrumFile f;
    // The image is 655360 bytes. The checks read fixed offsets past its first 2048 bytes, one of
    // them a little-endian 16-bit value from E5h and E6h.
    f.createtrdimage(1);
    auto* trd = dynamic_cast<TTRDimage*>(f.diskimage());
    ASSERT_NE(trd, nullptr);
    ASSERT_EQ(trd->imagedata.size(), 655360u);
    const auto at = [&](size_t i) { return uint8_t(trd->imagedata[2048 + i]); };
    EXPECT_EQ(at(0xE3), 0x16);
    EXPECT_EQ(at(0xE5) | (at(0xE6) << 8), 2544);
    EXPECT_EQ(at(0xE7), 0x10);
    EXPECT_EQ(trd->imagedata.substr(2048 + 0xF5, 8), "VORREKHA");

    // Each create call replaces the document's disk image, so diskimage() now yields the MGT image
    // of 819200 bytes.
    f.createmgtimage(2);
    auto* mgt = dynamic_cast<TMGTimage*>(f.diskimage());
    ASSERT_NE(mgt, nullptr);
    EXPECT_EQ(mgt->imagedata.size(), 819200u);

    // With arguments 0 and 1, the DSK image has kind 1, one side, 40 tracks and a formatted disk.
    f.createdskimage(0, 1);
    auto* dsk = dynamic_cast<TDSKImage*>(f.diskimage());
    ASSERT_NE(dsk, nullptr);
    EXPECT_EQ(dsk->kind, 1);
    EXPECT_EQ(dsk->creator, "Vorrekhaus");
    EXPECT_EQ(dsk->getsides(), 1);
    EXPECT_EQ(dsk->gettracks(), 40);
    EXPECT_TRUE(dsk->disk->isformatted());
}

TEST(MachineState, BorderAndMachineFromTheirRecords)
{
    struct Tcase {
        const char* hardware;  // nullptr: no hardware record
        bool known;
        int model;
    };
    // With no hardware record, getmachinetype accepts the default of 1 and returns it. The 48k
    // record gives 0, the +2 record gives 1, and the Pentagon record is refused.
    const Tcase cases[] = {{nullptr, true, 1}, {"Spectrum 48k", true, 0}, {"Spectrum 128k +2", true, 1},
                           {"Pentagon 128k", false, 0}};
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        if (c.hardware)
            f.addinfoblock(hardwaretype, {std::string(c.hardware)}, false);
        int model = -1;
        EXPECT_EQ(f.getmachinetype(1, model), c.known) << (c.hardware ? c.hardware : "none");
        if (c.known) {
            EXPECT_EQ(model, c.model);
        }
    }
    TSpectrumFile f;
    int colour = -1;
    // With no border record the read fails, a value of 9 is refused as well, and 3 reads back
    // unchanged.
    EXPECT_FALSE(f.getbordercolour(colour));
    f.addinfoblock(borderinfo, {int64_t(9)}, false);
    EXPECT_FALSE(f.getbordercolour(colour));
    TSpectrumFile g;
    g.addinfoblock(borderinfo, {int64_t(3)}, false);
    ASSERT_TRUE(g.getbordercolour(colour));
    EXPECT_EQ(colour, 3);
}

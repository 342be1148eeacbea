// The older snapshot formats (raw, PRG, ZX, SP, SNX, SEM, SIT, SNP, ACH): one
// file per format built here from its layout and read back, and a hostile
// set per reader: a size that is not the format's, a bad signature, a stack
// or code that does not fit, answered with the reader's code or false.
#include "common/memorystream.h"
#include "formats/snapshots/achfile.h"
#include "formats/snapshots/prgfile.h"
#include "formats/snapshots/rawfile.h"
#include "formats/snapshots/semfile.h"
#include "formats/snapshots/sitfile.h"
#include "formats/snapshots/snapshotlayout.h"
#include "formats/snapshots/snpfile.h"
#include "formats/snapshots/snxfile.h"
#include "formats/snapshots/spfile.h"
#include "formats/snapshots/zxfile.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

namespace {

// Every reader under one signature: 0 (or true) is success.
using Treader = int (*)(TSpectrumFile&, TMemoryStream&);

int raw(TSpectrumFile& f, TMemoryStream& s) { return readrawfile(f, s, "", int64_t(s.size())) ? 0 : 1; }
int prg(TSpectrumFile& f, TMemoryStream& s) { return readprgfile(f, s, "", false, int64_t(s.size())); }
int zx(TSpectrumFile& f, TMemoryStream& s) { return readzxfile(f, s, "1234ABCD", false, int64_t(s.size())); }
int sp(TSpectrumFile& f, TMemoryStream& s) { return readspfile(f, s, "", false, int64_t(s.size())); }
int snx(TSpectrumFile& f, TMemoryStream& s) { return readsnxfile(f, s, "", false, int64_t(s.size())); }
int sem(TSpectrumFile& f, TMemoryStream& s) { return readsemfile(f, s, "", false, int64_t(s.size())); }
int sit(TSpectrumFile& f, TMemoryStream& s) { return readsitfile(f, s, "", false, int64_t(s.size())); }
int snp(TSpectrumFile& f, TMemoryStream& s) { return readsnpfile(f, s, "", false, int64_t(s.size())); }
int ach(TSpectrumFile& f, TMemoryStream& s) { return readachfile(f, s, "", false, int64_t(s.size())); }

struct Tread {
    TSpectrumFile file;
    int code = -1;
};

void readwith(Treader reader, Tread& r, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    r.code = reader(r.file, stream);
}

std::string memory64()
{
    return std::string(16384, '\xC3') + known48k();
}

Tsnapshotregisters registersof(const TSpectrumFile& file)
{
    Tsnapshotregisters r;
    EXPECT_TRUE(file.getregisters(0, file.getblockcount() - 1, r));
    return r;
}

// The one memory block: its bytes and address.
void expectmemory(const TSpectrumFile& file, const std::string& bytes, int address, const char* what)
{
    const int index = file.findblocktype(standardblock, true);
    ASSERT_GE(index, 0) << what;
    EXPECT_TRUE(file.getblockdatastring(index) == bytes) << what;
    EXPECT_EQ(file.getblockaddress(index, false), address) << what;
}

void expectregisters(const Tsnapshotregisters& back, const Tsnapshotregisters& r, const char* what)
{
    EXPECT_EQ(back.a, r.a) << what;
    EXPECT_EQ(back.f, r.f) << what;
    EXPECT_EQ(back.bc, r.bc) << what;
    EXPECT_EQ(back.de, r.de) << what;
    EXPECT_EQ(back.hl, r.hl) << what;
    EXPECT_EQ(back.a_, r.a_) << what;
    EXPECT_EQ(back.f_, r.f_) << what;
    EXPECT_EQ(back.bc_, r.bc_) << what;
    EXPECT_EQ(back.de_, r.de_) << what;
    EXPECT_EQ(back.hl_, r.hl_) << what;
    EXPECT_EQ(back.ix, r.ix) << what;
    EXPECT_EQ(back.iy, r.iy) << what;
    EXPECT_EQ(back.sp, r.sp) << what;
    EXPECT_EQ(back.pc, r.pc) << what;
    EXPECT_EQ(back.i, r.i) << what;
    EXPECT_EQ(back.r, r.r) << what;
}

}  // namespace

TEST(OldSnapshots, EachFormatFromItsLayout)
{
    const Tsnapshotregisters r = knownregisters();
    const std::string zxmemory = std::string(132, '\x11') + known48k();
    struct Tcase {
        const char* what;
        Treader reader;
        std::string bytes;
        std::string memory;
        int address;
        int im, iff1, iff2;  // -1: the format does not hold it
    };
    const Tcase cases[] = {
        {"PRG", prg, prgfile(r, known48k()), "", 16384, -1, -1, 1},
        {"ZX", zx, zxfile(r, zxmemory, true, 1, 0), zxmemory, 0x3F7C, 1, 1, -1},
        {"SP", sp, spfile(r, known48k(), 16384, 2, 0x25), known48k(), 16384, 1, 1, 1},
        {"SNX", snx, snxfile(r, 5, known48k()), "", 16384, 1, 1, 1},
        {"SEM", sem, semfile(r, known48k(), 30000, 201, 3), known48k(), 16384, 1, 1, 1},
        {"SIT", sit, sitfile(r, 3, memory64()), memory64(), 0, 1, -1, -1},
        {"SNP", snp, snpfile(r, known48k()), known48k(), 16384, 1, 1, 1},
        {"ACH", ach, achfile(r, 6, memory64()), memory64(), 0, 1, -1, 1},
    };
    for (const Tcase& c : cases) {
        Tread read;
        readwith(c.reader, read, c.bytes);
        ASSERT_EQ(read.code, 0) << c.what;
        const Tsnapshotregisters back = registersof(read.file);
        expectregisters(back, r, c.what);
        EXPECT_EQ(back.im, c.im) << c.what;
        EXPECT_EQ(back.iff1, c.iff1) << c.what;
        EXPECT_EQ(back.iff2, c.iff2) << c.what;
        if (!c.memory.empty())
            expectmemory(read.file, c.memory, c.address, c.what);
        EXPECT_EQ(read.file.getblocktype(0), commonfiletypeinfo) << c.what;
    }
}

TEST(OldSnapshots, WhatEachFormatAddsBesideTheRegisters)
{
    const Tsnapshotregisters r = knownregisters();
    Tread read;
    // PRG: R, F, A and PC come from the stack, which holds them above SP.
    readwith(prg, read, prgfile(r, known48k()));
    EXPECT_EQ(countof(read.file, standardblock), 1);

    // ZX: FILE INFO names the variant; colour, sound and halt switches.
    Tread kgb, winspecem;
    readwith(zx, kgb, zxfile(r, std::string(49284, '\0'), true, 2, 1));
    ASSERT_EQ(kgb.code, 0);
    EXPECT_EQ(infoof(kgb.file, commonfileinfo), "Format:KGB,  CRC:1234ABCD,  Size:49486");
    EXPECT_EQ(kgb.file.getblocknumber(1), kgb.file.getblocknumber(0));
    EXPECT_EQ(switchvalue(kgb.file, zxswitch, "Sound mode"), "ROM only");
    EXPECT_EQ(switchvalue(kgb.file, zxswitch, "Colour mode?"), "Yes");
    EXPECT_EQ(switchvalue(kgb.file, zxswitch, "Halted?"), "Yes");
    EXPECT_EQ(registersof(kgb.file).im, 2);
    readwith(zx, winspecem, zxfile(r, std::string(49284, '\0'), false, 0, 7));
    ASSERT_EQ(winspecem.code, 0);
    EXPECT_EQ(infoof(winspecem.file, commonfileinfo), "Format:WinSpecEm,  CRC:1234ABCD,  Size:49478");
    EXPECT_EQ(registersof(winspecem.file).im, 0);

    // SP: a 16K snapshot says so; flags give IM 0 and flashing.
    Tread sixteen;
    readwith(sp, sixteen, spfile(r, knownpage(5), 16384, 1, 0x28));
    ASSERT_EQ(sixteen.code, sp_ok);
    EXPECT_EQ(infoof(sixteen.file, hardwaretype), "16k");
    EXPECT_EQ(infoof(sixteen.file, borderinfo), "1");
    EXPECT_EQ(switchvalue(sixteen.file, spswitch, "Flashing?"), "Yes");
    EXPECT_EQ(registersof(sixteen.file).im, 0);

    // SEM: the POKE and speed factor; a file without the speed factor.
    Tread full, noSpeed;
    readwith(sem, full, semfile(r, known48k(), 30000, 201, 3));
    EXPECT_EQ(infoof(full.file, sempokeinfo), "");
    EXPECT_EQ(full.file.getblockname(full.file.findblocktype(sempokeinfo, true)), "  POKE 30000 , 201");
    EXPECT_EQ(infoof(full.file, semswitch), "3");
    readwith(sem, noSpeed, semfile(r, known48k(), 1, 2, -1));
    ASSERT_EQ(noSpeed.code, sem_ok);
    EXPECT_EQ(countof(noSpeed.file, semswitch), 0);
    EXPECT_EQ(countof(noSpeed.file, standardblock), 1);

    // SNP: a byte 19 of 0 is IFF1 set.
    std::string snpbytes = snpfile(r, known48k());
    snpbytes[49152 + 19] = 0;
    snpbytes[49152 + 18] = 5;
    Tread inverted;
    readwith(snp, inverted, snpbytes);
    EXPECT_EQ(registersof(inverted.file).iff1, 1);
    EXPECT_EQ(registersof(inverted.file).iff2, 0);

    // Raw: the code at its address and the loader's registers.
    Tread code;
    readwith(raw, code, rawfile(3, "\x01\x02\x03", 32768));
    ASSERT_EQ(code.code, 0);
    EXPECT_EQ(switchvalue(code.file, rawswitch, "Save type"), "3");
    expectmemory(code.file, "\x01\x02\x03", 32768, "raw");
    EXPECT_EQ(registersof(code.file).pc, 7156);
    EXPECT_EQ(registersof(code.file).sp, 23730);
}

TEST(OldSnapshots, SnxCoding)
{
    struct Tcase {
        std::string coded;
        std::string decoded;
    };
    const Tcase cases[] = {
        {bytes({0xE2, 1, 2, 3}), bytes({1, 2, 3})},
        {bytes({0xF3, 0xAA}), std::string(4, '\xAA')},
        {bytes({0x00, 0x05, 0xFF, 0x07}), std::string(5, '\x07')},
        {bytes({0x00, 0x02, 0x00, 0x41, 0x42}), "AB"},
    };
    for (const Tcase& c : cases) {
        std::string out;
        EXPECT_TRUE(snxunpack(c.coded, 49152, out));
        EXPECT_EQ(out, c.decoded);
    }
    std::string out;
    EXPECT_FALSE(snxunpack(bytes({0xE3, 1, 2}), 49152, out));         // ends inside a literal run
    EXPECT_FALSE(snxunpack(bytes({0x00, 0x05}), 49152, out));          // ends inside a count
    EXPECT_FALSE(snxunpack(bytes({0xDF, 0xFF, 0xFF, 0}), 49152, out));  // 57343 bytes: past 48K
    out.clear();
    ASSERT_TRUE(snxunpack(snxcompress(known48k()), 49152, out));
    EXPECT_TRUE(out == known48k());
}

TEST(OldSnapshots, HostileFilesAnswerWithCodes)
{
    const Tsnapshotregisters r = knownregisters();
    Tsnapshotregisters lowsp = r;
    lowsp.sp = 0x4000;  // PRG: header SP 3FFAh; SNX: header SP 3FFEh
    std::string badsp = spfile(r, known48k(), 16384, 0, 0);
    badsp[0] = 'X';
    std::string badlength = spfile(r, known48k(), 16384, 0, 0);
    put16(badlength, 2, 32768);
    std::string badsem = semfile(r, known48k(), 0, 0, 0);
    badsem[0] = 4;
    const std::string snxgood = snxfile(r, 0, known48k());
    std::string badsnx = snxgood;
    badsnx[0] = 'Y';
    struct Tcase {
        const char* what;
        Treader reader;
        std::string bytes;
        int code;
    };
    const Tcase cases[] = {
        {"raw code past 64K", raw, rawfile(0, std::string(1000, 'x'), 65000), 1},
        {"raw code cut short", raw, rawfile(0, std::string(1000, 'x'), 30000).substr(0, 500), 1},
        {"raw header cut short", raw, "\x01\x02", 1},
        // Was: the older readers read their fields before knowing the file
        // was their format's size; a longer file was taken too.
        // Was: PRG and ZX refused these without a word (a load ended with
        // no reason of its own).
        {"PRG one byte long", prg, prgfile(r, known48k()) + "x", prg_badsize},
        {"PRG one byte short", prg, prgfile(r, known48k()).substr(1), prg_endoffile},
        {"PRG stack below 4000h", prg, prgfile(lowsp, known48k()), prg_badstack},
        {"ZX with 200 register bytes", zx, std::string(49284 + 200, '\0'), zx_badsize},
        {"ZX with 203 register bytes", zx, std::string(49284 + 203, '\0'), zx_badsize},
        {"ZX memory only", zx, std::string(49283, '\0'), zx_endoffile},
        {"ZX with 193 register bytes", zx, std::string(49284 + 193, '\0'), zx_endoffile},
        {"SP one byte long", sp, spfile(r, known48k(), 16384, 0, 0) + "x", sp_badfilesize},
        {"SP one byte short", sp, spfile(r, knownpage(1), 16384, 0, 0).substr(1), sp_endoffile},
        {"SP signature", sp, badsp, sp_badsignature},
        {"SP length 32K", sp, badlength, sp_badpagesize},
        {"SP 16K header on a 48K file", sp, spfile(r, known48k(), 16384, 0, 0).substr(0, 2) + le16(16384) +
                                                spfile(r, known48k(), 16384, 0, 0).substr(4),
         sp_badfilesize},
        {"SNX signature", snx, badsnx, snx_badheader},
        {"SNX header only", snx, snxgood.substr(0, 43), snx_endoffile},
        {"SNX 42 bytes", snx, snxgood.substr(0, 42), snx_endoffile},
        {"SNX memory one byte short", snx, snxgood.substr(0, 43) + snxcompress(known48k().substr(1)), snx_badsize},
        {"SNX coded past 48K", snx, snxgood + bytes({0xF0, 1}), snx_badsize},
        {"SNX stack below 4000h", snx, snxfile(lowsp, 0, known48k()).substr(0, 43) + snxcompress(known48k()),
         snx_badstackpointer},
        {"SEM header", sem, badsem, sem_badheader},
        {"SEM one byte long", sem, semfile(r, known48k(), 0, 0, 0) + "x", sem_badfilesize},
        {"SEM with half a speed factor", sem, semfile(r, known48k(), 0, 0, 0).substr(0, semshortsize + 1),
         sem_badfilesize},
        {"SEM without its POKE", sem, semfile(r, known48k(), 0, 0, -1).substr(0, semshortsize - 4), sem_endoffile},
        {"SIT one byte long", sit, sitfile(r, 0, memory64()) + "x", ps_badsize},
        {"SIT one byte short", sit, sitfile(r, 0, memory64()).substr(1), ps_endoffile},
        {"SNP one byte long", snp, snpfile(r, known48k()) + "x", ps_badsize},
        {"SNP one byte short", snp, snpfile(r, known48k()).substr(1), ps_endoffile},
        {"ACH one byte long", ach, achfile(r, 0, memory64()) + "x", ps_badsize},
        {"ACH empty", ach, "", ps_endoffile},
    };
    for (const Tcase& c : cases) {
        Tread read;
        readwith(c.reader, read, c.bytes);
        EXPECT_EQ(read.code, c.code) << c.what;
        // Nothing of a refused file beyond its file type (and raw's switch).
        EXPECT_EQ(countof(read.file, standardblock), 0) << c.what;
        EXPECT_EQ(countof(read.file, reg1info), 0) << c.what;
    }
    // The raw file's switch is in before the code is refused.
    Tread rawfar;
    readwith(raw, rawfar, rawfile(0, std::string(1000, 'x'), 65000));
    EXPECT_EQ(countof(rawfar.file, rawswitch), 1);
}

TEST(OldSnapshots, TheStackAtTheTopOfRam)
{
    // SNX: PC in the last two bytes of RAM is read, as in SNA.
    Tsnapshotregisters r = knownregisters();
    r.sp = 0;  // after the pop: the header holds FFFEh
    Tread read;
    readwith(snx, read, snxfile(r, 0, known48k()));
    ASSERT_EQ(read.code, snx_ok);
    EXPECT_EQ(registersof(read.file).pc, r.pc);
    EXPECT_EQ(registersof(read.file).sp, 0);
}

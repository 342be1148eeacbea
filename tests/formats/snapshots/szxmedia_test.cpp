// SZX media and interface chunks: tape, microdrive and disk references and
// images, interface ROMs and memory, each chunk built here from its layout;
// the size rules and the kind ranges refused; inflate bombs stopped.
#include "common/memorystream.h"
#include "formats/snapshots/szxfile.h"
#include "model/spectrumfile.h"
#include "snapshotfixtures.h"

#include <gtest/gtest.h>

using namespace snapshotfixtures;

namespace {

struct Tread {
    TSpectrumFile file;
    bool ok = false;
};

// A 48K file holding the chunks.
void readchunks(Tread& r, const std::string& chunks)
{
    const std::string bytes = szxheader(1) + chunks;
    TMemoryStream stream(bytes);
    r.ok = readszxfile(r.file, stream, "", nullptr, int64_t(bytes.size()));
}

std::string tapechunk(int flags, uint32_t uncompressed, const std::string& data, const std::string& extension = "tzx")
{
    std::string ext = extension;
    ext.resize(16, '\0');
    return szxchunk("TAPE", le16(7) + le16(uint32_t(flags)) + le32(uncompressed) + le32(uint32_t(data.size())) + ext + data);
}

std::string pattern(size_t size, int seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char((i * 13 + size_t(seed)) & 0xFF);
    return data;
}

// Chunks that must make the read fail, each in a file of its own.
struct Trefused {
    const char* what;
    std::string chunk;
};

template <size_t n>
void expectrefused(const Trefused (&cases)[n])
{
    for (const Trefused& c : cases) {
        Tread bad;
        readchunks(bad, c.chunk);
        EXPECT_FALSE(bad.ok) << c.what;
    }
}

// The data of the first record of the type.
std::string dataof(const TSpectrumFile& file, int type)
{
    const int index = file.findblocktype(type, true);
    return index < 0 ? std::string("(none)") : file.getblockdatastring(index);
}


}  // namespace

TEST(SzxMedia, Tapes)
{
    const std::string tape = pattern(5000, 1);
    Tread read;
    readchunks(read, tapechunk(0, 0, std::string("  game.tzx\0\0", 12)) + tapechunk(1, 0, tape, "tzx") +
                         tapechunk(3, 5000, zlibcompress(tape), "tap"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(infoof(read.file, szxlinkedtapeblock), "File:\"game.tzx\";  Current block:7");
    const int embedded = read.file.findblocktype(szxembeddedtapeblock, true);
    EXPECT_EQ(read.file.getblockinfo(embedded), "Ext:\"tzx\";  Current block:7");
    EXPECT_EQ(read.file.getblockdatastring(embedded), tape);
    EXPECT_EQ(read.file.getblockinfo(embedded + 1), "Ext:\"tap\";  Current block:7");
    EXPECT_EQ(read.file.getblockdatastring(embedded + 1), tape);

    std::string sizemismatch = tapechunk(1, 0, tape);
    sizemismatch[8 + 8] = char(1);  // data size no longer the rest
    const Trefused refused[] = {
        {"a tape that inflates one byte short", tapechunk(3, 5001, zlibcompress(tape))},
        {"a data size other than the rest", sizemismatch},
        {"an inflate bomb", tapechunk(3, 0xFFFFFFFF, inflatebomb())},
        {"a bomb that claims its size", tapechunk(3, uint32_t(80) << 20, inflatebomb())},
    };
    expectrefused(refused);
}

TEST(SzxMedia, LinkedMicrodrivesAndDisks)
{
    Tread read;
    readchunks(read, szxchunk("MDRV", le16(0) + bytes({2, 1}) + le16(300) + le16(12) + le32(0) + "cart.mdr ") +
                         szxchunk("DSK", le16(0) + bytes({1, 0, 0, 0, 0}) + "\tdisk.dsk") +
                         szxchunk("BDSK", le32(4) + bytes({1, 40, 2}) + std::string("beta.fdi\0junk", 13)) +
                         szxchunk("PDSK", le32(0) + bytes({0, 79, 1}) + "plusd.img"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(infoof(read.file, szxlinkedcartridgeblock),
              "File:\"cart.mdr\";  Cartridge no:2;  Drive running:Yes;  Drive position:300;  Preamble:12");
    EXPECT_EQ(infoof(read.file, szxlinkeddskblock), "File:\"disk.dsk\";  Drive no:1");
    EXPECT_EQ(infoof(read.file, szxlinkedbeta128diskblock),
              "File:\"beta.fdi\";  Drive:1;  Cylinder:40;  Type:FDI;  Writeprotected:Yes");
    EXPECT_EQ(infoof(read.file, szxlinkedplusdiskblock),
              "File:\"plusd.img\";  Drive:0;  Cylinder:79;  Type:IMG;  Writeprotected:No");

    const std::string image = pattern(20000, 2);
    Tread embedded;
    readchunks(embedded, szxchunk("BDSK", le32(3) + bytes({0, 0, 0}) + zlibcompress(image)) +
                             szxchunk("PDSK", le32(1) + bytes({1, 2, 3}) + image));
    ASSERT_TRUE(embedded.ok);
    EXPECT_EQ(dataof(embedded.file, szxembeddedbeta128diskblock), image);
    EXPECT_EQ(infoof(embedded.file, szxembeddedplusdiskblock),
              "Drive:1;  Cylinder:2;  Type:Real disk floppy B:;  Writeprotected?:No");
    EXPECT_EQ(dataof(embedded.file, szxembeddedplusdiskblock), image);

    for (const char* id : {"BDSK", "PDSK"}) {
        Tread kind4;
        readchunks(kind4, szxchunk(id, le32(0) + bytes({0, 0, 4}) + "x"));
        EXPECT_FALSE(kind4.ok) << id;
        Tread bombed;
        readchunks(bombed, szxchunk(id, le32(3) + bytes({0, 0, 0}) + inflatebomb()));
        EXPECT_FALSE(bombed.ok) << id;
    }
}

TEST(SzxMedia, InterfaceRoms)
{
    const std::string rom8 = pattern(8192, 3), rom16 = pattern(16384, 4);
    const std::string unused(35, '\0');
    Tread read;
    readchunks(read, szxchunk("IF1", le16(7) + char(4) + unused + le16(8192) + zlibcompress(rom8)) +
                         szxchunk("IF2R", le32(uint32_t(zlibcompress(rom16).size())) + zlibcompress(rom16)) +
                         szxchunk("ROM", le16(1) + le32(16384) + zlibcompress(rom16)) +
                         szxchunk("ROM", le16(0) + le32(99) + rom8));
    ASSERT_TRUE(read.ok);
    const int if1 = read.file.findblocktype(szxinterface1block, true);
    EXPECT_EQ(read.file.getblockinfo(if1), "Microdrives:4;  Paged:Yes;  Enabled:Yes");
    EXPECT_EQ(read.file.getblockdatastring(if1), rom8);
    EXPECT_EQ(dataof(read.file, szxinterface2block), rom16);
    const int rom = read.file.findblocktype(romblock, true);
    EXPECT_EQ(read.file.getblockdatastring(rom), rom16);
    EXPECT_EQ(read.file.getblockdatastring(rom + 1), rom8);  // stored: the rest, whatever the size says

    // ROM size 0: no data, whatever follows the fixed part.
    Tread norom;
    readchunks(norom, szxchunk("IF1", le16(1) + char(2) + unused + le16(0) + "stray bytes"));
    ASSERT_TRUE(norom.ok);
    EXPECT_EQ(norom.file.getblocklength(norom.file.findblocktype(szxinterface1block, true)), 0);

    const Trefused refused[] = {
        {"an IF1 ROM that inflates short", szxchunk("IF1", le16(2) + char(1) + unused + le16(8193) + zlibcompress(rom8))},
        {"an IF2 ROM size past the chunk", szxchunk("IF2R", le32(100) + "abc")},
        {"an IF2 ROM of 8K", szxchunk("IF2R", le32(uint32_t(zlibcompress(rom8).size())) + zlibcompress(rom8))},
        {"a ROM bomb", szxchunk("ROM", le16(1) + le32(0xFFFFFFFF) + inflatebomb())},
        {"a ROM that inflates past its size", szxchunk("ROM", le16(1) + le32(100) + zlibcompress(rom8))},
    };
    expectrefused(refused);
}

TEST(SzxMedia, MultifaceAndBeta128)
{
    const std::string ram = pattern(8192, 5), rom = pattern(16384, 6);
    Tread read;
    readchunks(read, szxchunk("MFCE", bytes({1, 0x3F}) + zlibcompress(ram)) +
                         szxchunk("B128", le32(0x2F) + bytes({4, 1, 2, 3, 4, 5}) + zlibcompress(rom)) +
                         szxchunk("B128", le32(0x01) + bytes({2, 0, 0, 0, 0, 0}) + "ignored"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(infoof(read.file, szxmultifaceblock),
              "Type:Multiface 128;  Paged:Yes;  Software lockout:Yes;  Red button disabled:Yes;  Disabled:Yes;  "
              "write over ROM:Yes");
    EXPECT_EQ(dataof(read.file, szxmultifaceblock), ram);
    const int beta = read.file.findblocktype(szxbeta128block, true);
    EXPECT_EQ(read.file.getblockinfo(beta),
              "Connected:Yes;  Custom ROM:Yes;  Paged:Yes;  Auto boot:Yes;  Seek direction:Towards lower "
              "cylinders;  Drives:4;  SysReg:1;  TrackReg:2;  SectorReg:3;  DataReg:4;  StatusReg:5");
    EXPECT_EQ(read.file.getblockdatastring(beta), rom);
    // Without the custom-ROM bit the bytes after the fixed part are passed over.
    EXPECT_EQ(read.file.getblocklength(beta + 1), 0);

    Tread model2;
    readchunks(model2, szxchunk("MFCE", bytes({2, 0})));
    EXPECT_FALSE(model2.ok);
    Tread bombed;
    readchunks(bombed, szxchunk("MFCE", bytes({0, 2}) + inflatebomb()));
    EXPECT_FALSE(bombed.ok);
    Tread shortrom;
    readchunks(shortrom, szxchunk("B128", le32(0x22) + std::string(6, '\0') + zlibcompress(rom.substr(1))));
    EXPECT_FALSE(shortrom.ok);
}

TEST(SzxMedia, GeneralSound)
{
    Tsnapshotregisters r = knownregisters();
    std::string gs = bytes({1, 3, 10, 11, 12, 13, 20, 21, 22, 23, 0x41});
    gs += le16(uint32_t((r.a << 8) | r.f)) + le16(uint32_t(r.bc)) + le16(uint32_t(r.de)) + le16(uint32_t(r.hl));
    gs += le16(uint32_t((r.a_ << 8) | r.f_)) + le16(uint32_t(r.bc_)) + le16(uint32_t(r.de_)) + le16(uint32_t(r.hl_));
    gs += le16(uint32_t(r.ix)) + le16(uint32_t(r.iy)) + le16(uint32_t(r.sp)) + le16(uint32_t(r.pc));
    gs += bytes({r.i, r.r, 1, 0, 2}) + le32(777) + bytes({5, 6});
    ASSERT_EQ(gs.size(), 46u);
    const std::string rom = pattern(32768, 7);
    Tread read;
    readchunks(read, szxchunk("GS", gs + rom) + szxchunk("GSRP", le16(1) + char(3) + zlibcompress(rom)));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(switchvalue(read.file, szxswitch, "GS Model"), "General Sound 512KB");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "- ROM/RAM page"), "3");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "- Cycles start"), "777");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "- Last instruction EI?"), "Yes");
    EXPECT_EQ(switchvalue(read.file, szxswitch, "- bit x,(hl) register"), "6");
    EXPECT_EQ(infoof(read.file, szxgschannelvolumes), "20, 21, 22, 23");
    EXPECT_EQ(infoof(read.file, szxgschanneloutputs), "10, 11, 12, 13");
    Tsnapshotregisters back;
    ASSERT_TRUE(read.file.getregisters(0, read.file.getblockcount() - 1, back));
    EXPECT_EQ(back.hl_, r.hl_);
    EXPECT_EQ(back.pc, r.pc);
    EXPECT_EQ(back.im, 2);
    EXPECT_EQ(dataof(read.file, szxgeneralsoundblock), rom);
    EXPECT_EQ(infoof(read.file, szxgeneralsoundrampage), "RAM page:3");
    EXPECT_EQ(dataof(read.file, szxgeneralsoundrampage), rom);

    // Without bit 6 there is no ROM record; model 2 is refused.
    std::string norom = gs;
    norom[10] = 0;
    Tread plain;
    readchunks(plain, szxchunk("GS", norom + "stray"));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(countof(plain.file, szxgeneralsoundblock), 0);
    std::string model2 = gs;
    model2[0] = 2;
    Tread bad;
    readchunks(bad, szxchunk("GS", model2));
    EXPECT_FALSE(bad.ok);
}

TEST(SzxMedia, PlusD)
{
    const std::string ram = pattern(8192, 8), rom = pattern(8192, 9);
    auto plsd = [](uint32_t flags, const std::string& ramdata, const std::string& romdata, int kind) {
        return szxchunk("PLSD", le32(flags) + le32(uint32_t(ramdata.size())) + le32(uint32_t(romdata.size())) +
                                    bytes({kind, 9, 2, 40, 5, 6, 7}) + ramdata + romdata);
    };
    Tread read;
    readchunks(read, plsd(7, zlibcompress(ram), zlibcompress(rom), 2) + plsd(0, ram, rom, 1) + plsd(1, ram, "", 5));
    ASSERT_TRUE(read.ok);
    const int first = read.file.findblocktype(szxplusdinfo, true);
    EXPECT_EQ(read.file.getblockinfo(first),
              "ROM/RAM paged?:Yes;  ROM type:Custom ROM;  Seek direction:Towards higher cylinders;  Drives:2;  "
              "CtrlReg:9;  TrackReg:40;  SectorReg:5;  DataReg:6;  StatusReg:7");
    EXPECT_EQ(read.file.getblockdatastring(first), ram);
    EXPECT_EQ(read.file.getblocktype(first + 1), szxplusdromblock);
    EXPECT_EQ(read.file.getblockdatastring(first + 1), rom);
    // Uni-DOS with ROM bytes: only the RAM is kept.
    EXPECT_EQ(read.file.getblocktype(first + 2), szxplusdinfo);
    EXPECT_EQ(read.file.getblocktype(first + 3), szxplusdinfo);
    EXPECT_EQ(countof(read.file, szxplusdromblock), 1);
    // A ROM kind past the three known ones is shown, not refused.
    EXPECT_NE(read.file.getblockinfo(first + 3).find("ROM type:Unknown"), std::string::npos);

    std::string sizes = plsd(0, ram, rom, 2);
    sizes.resize(sizes.size() - 1);  // the ROM one byte short of its size
    const Trefused refused[] = {
        {"sizes that do not add up to the rest", szxchunk("PLSD", sizes.substr(8, sizes.size() - 8))},
        {"compressed RAM that inflates to 8191", plsd(2, zlibcompress(ram.substr(1)), "", 0)},
        {"a compressed custom ROM bomb", plsd(2, zlibcompress(ram), inflatebomb(), 2)},
    };
    expectrefused(refused);
}

TEST(SzxMedia, AtaspCompactFlashAndTimexBanks)
{
    const std::string page = pattern(16384, 10), bank = pattern(8192, 11);
    Tread read;
    readchunks(read, szxchunk("ZXAT", le16(3) + bytes({0xA1, 0xB2, 0xC3, 0xD4, 8, 2})) +
                         szxchunk("ATRP", le16(1) + char(4) + zlibcompress(page)) +
                         szxchunk("ZXCF", le16(1) + bytes({0x81, 32})) +
                         szxchunk("CFRP", le16(0) + char(31) + page) +
                         szxchunk("DOCK", le16(7) + char(6) + zlibcompress(bank)) +
                         szxchunk("DOCK", le16(0) + char(1) + bank));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(infoof(read.file, szxZXATASPblock),
              "Upload jumper enabled?:Yes;  Writeprotected?:Yes;  Port A:A1;  Port B:B2;  Port C:C3;  Ctrl port:D4;  "
              "RAM pages:8;  Active page:2");
    EXPECT_EQ(dataof(read.file, szxZXATASPrampage), page);
    EXPECT_EQ(infoof(read.file, szxcompactflash), "Upload jumper enabled?:Yes;  Memory Ctrl reg:81;  RAM pages:32");
    EXPECT_EQ(infoof(read.file, szxcompactflashrampage), "RAM page:31");
    const int dock = read.file.findblocktype(szxtimexrampage, true);
    EXPECT_EQ(read.file.getblockinfo(dock), "Read and write?:Yes;  Bank:DOCK bank;  RAM page:6");
    EXPECT_EQ(read.file.getblockdatastring(dock), bank);
    EXPECT_EQ(read.file.getblockinfo(dock + 1), "Read and write?:No;  Bank:EXROM bank;  RAM page:1");

    for (const char* id : {"GSRP", "ATRP", "CFRP", "DOCK"}) {
        Tread bombed;
        readchunks(bombed, szxchunk(id, le16(1) + char(0) + inflatebomb()));
        EXPECT_FALSE(bombed.ok) << id;
    }
}

// Writes the seed files of the snapshot fuzz targets: small snapshots of
// every format made by our own writer or built from the formats' layouts
// (tests/formats/snapshots/snapshotfixtures.h), into
// tests/fuzz/seeds/<target>/; and meta files of several snapshots for the
// load and save dispatch targets.
// Memory is mostly zeros so the seeds stay small in the repository.
#include "seedgenerators.h"
#include "fuzzsupport.h"
#include "common/memorystream.h"
#include "formats/meta/metafile.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/snapshotlayout.h"
#include "model/filetypes.h"
#include "../formats/snapshots/snapshotfixtures.h"
#include "../formats/snapshots/snapshotmoves.h"
#include "../formats/snapshots/snapshotroads.h"
#include "../support/tapbuilder.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace snapshotfixtures;

namespace {

std::string folder;

void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    writeseed(folder, target, name, bytes);
}

// A page of zeros with a little of the page number at its start.
std::string quietpage(int page)
{
    std::string data(16384, '\0');
    for (size_t i = 0; i < 64; ++i)
        data[i] = char(page * 16 + int(i % 16));
    return data;
}

std::string quiet48k()
{
    return quietpage(5) + quietpage(2) + quietpage(0);
}

}  // namespace

int writesnapshotseeds(const std::string& seeds)
{
    folder = seeds;
    const Tsnapshotregisters r = knownregisters();

    // Z80: version 1 both ways, version 2 48K, version 3 128K with 1FFDh.
    seed("z80", "v1-stored.z80", z80v1(r, 2, quiet48k(), false));
    seed("z80", "v1-coded.z80", z80v1(r, 2, quiet48k(), true));
    seed("z80", "v2-48k.z80",
         z80v23header(r, 1, 23, 0, 0) + z80page(4, quietpage(2), true) + z80page(5, quietpage(0), true) +
             z80page(8, quietpage(5), false));
    std::string v3 = z80v23header(r, 1, 55, 7, 0x13, 0x04);
    for (int bank = 0; bank < 8; ++bank)
        v3 += z80page(bank + 3, quietpage(bank), true);
    seed("z80", "v3-plus3.z80", v3);

    // SLT: a version 3 snapshot, two levels, a screen and an entry passed over.
    const std::string slt48 = z80v23header(r, 0, 54, 0, 0) + z80page(4, quietpage(2), true) +
                              z80page(5, quietpage(0), true) + z80page(8, quietpage(5), true);
    seed("slt", "levels.slt",
         slt48 + slttable({{1, 1, z80compress(std::string(300, 'a') + "level one")},
                           {2, 0, "skip"},
                           {1, 2, z80compress("level two")},
                           {3, 4, z80compress(std::string(6912, '\0'))}}));

    // SNA: written by our writer, 48K and 128K.
    for (int port : {-1, 0x17}) {
        TSpectrumFile f;
        f.addregisterblocks(r, false);
        f.addinfoblock(borderinfo, {int64_t(3)}, false);
        if (port < 0) {
            f.addblock(standardblock, quiet48k(), 49152, -1, false);
        } else {
            f.addinfoblock(out7ffdinfo, {int64_t(port)}, false);
            f.addinfoblock(snaswitch, {std::string("TR-DOS paged?"), std::string("Yes")}, false);
            for (int bank = 0; bank < 8; ++bank)
                f.addrampage(bank, quietpage(bank));
            f.make48kmemory(5, 2, port & 7, false);
        }
        TMemoryStream out;
        bool skipped;
        if (writesnafile(f, out, skipped, false) == sna_ok)
            seed("sna", port < 0 ? "48k.sna" : "128k.sna", out.bytes());
    }

    // SZX: 48K and 128K, then one chunk of every kind the reader knows.
    seed("szx", "48k.szx",
         szxheader(1) + szxcreator("seeds", 1, 0) + szxregisters(r) + szxspecregs(1, 0, 0, 0) +
             szxrampage(0, quietpage(0), true) + szxrampage(2, quietpage(2), false) +
             szxrampage(5, quietpage(5), true));
    std::string szx128 = szxheader(2, 1, 5) + szxregisters(r) + szxspecregs(1, 0x17, 0, 0) +
                         szxchunk("AY", std::string(18, '\x01')) + szxchunk("KEYB", le32(1) + char(2)) +
                         szxchunk("JOY", le32(1) + bytes({0, 8}));
    for (int bank = 0; bank < 8; ++bank)
        szx128 += szxrampage(bank, quietpage(bank), true);
    seed("szx", "128k.szx", szx128);
    const std::string rom = zlibcompress(std::string(16384, '\x11'));
    const std::string tape = std::string("\0\0TAPE", 6);
    seed("szx", "media.szx",
         szxheader(1) + szxchunk("TAPE", le16(1) + le16(3) + le32(6) + le32(uint32_t(zlibcompress(tape).size())) +
                                             std::string("tzx\0\0\0\0\0\0\0\0\0\0\0\0\0", 16) + zlibcompress(tape)) +
             szxchunk("MDRV", std::string(12, '\0') + "cart.mdr") + szxchunk("DSK", std::string(7, '\0') + "a.dsk") +
             szxchunk("IF1", le16(3) + std::string(36, '\0') + le16(16384) + rom) +
             szxchunk("IF2R", le32(uint32_t(rom.size())) + rom) + szxchunk("ROM", le16(1) + le32(16384) + rom) +
             szxchunk("MFCE", bytes({1, 2}) + zlibcompress(std::string(8192, '\0'))) +
             szxchunk("B128", le32(0x23) + std::string(6, '\0') + rom) +
             szxchunk("BDSK", le32(3) + bytes({0, 0, 1}) + zlibcompress("disk image")) +
             szxchunk("PDSK", le32(0) + bytes({0, 0, 0}) + "plusd.mgt") +
             szxchunk("GSRP", le16(1) + char(1) + rom) + szxchunk("ATRP", le16(0) + char(1) + "page") +
             szxchunk("CFRP", le16(1) + char(2) + rom) + szxchunk("DOCK", le16(5) + char(3) + rom) +
             szxchunk("PLSD", le32(2) + le32(uint32_t(zlibcompress(std::string(8192, '\0')).size())) + le32(0) +
                                  std::string(7, '\0') + zlibcompress(std::string(8192, '\0'))) +
             szxchunk("ZXAT", std::string(8, '\0')) + szxchunk("ZXCF", std::string(4, '\0')) +
             szxchunk("AMXM", std::string(7, '\0')) + szxchunk("SCLD", std::string(2, '\0')) +
             szxchunk("+3", std::string(2, '\0')) + szxchunk("ZXPR", std::string(2, '\0')) +
             szxchunk("USPE", std::string(1, '\0')) + szxchunk("DRUM", std::string(1, '\0')) +
             szxchunk("COVX", std::string(4, '\0')) + szxchunk("SIDE", "") +
             szxchunk("PLTT", std::string(66, '\x05')) + szxchunk("XYZW", "unknown"));
    std::string gs(46, '\0');
    gs[10] = char(0xC0);
    seed("szx", "gs.szx", szxheader(3) + szxchunk("GS", gs + zlibcompress(std::string(1000, '\x22'))));

    // The older formats: the first byte picks the reader.
    const std::string memory64 = std::string(16384, '\0') + quiet48k();
    const std::pair<const char*, std::string> old[] = {
        {"raw", rawfile(3, "\x01\x02\x03", 32768)},
        {"prg", prgfile(r, quiet48k())},
        {"zx", zxfile(r, std::string(132, '\0') + quiet48k(), true, 1, 0)},
        {"sp", spfile(r, quietpage(5), 16384, 2, 0x25)},
        {"snx", snxfile(r, 5, quiet48k())},
        {"sem", semfile(r, quiet48k(), 30000, 201, 3)},
        {"sit", sitfile(r, 3, memory64)},
        {"snp", snpfile(r, quiet48k())},
        {"ach", achfile(r, 6, memory64)},
    };
    for (int i = 0; i < 9; ++i)
        seed("oldsnapshots", std::string(old[i].first) + ".bin", std::string(1, char(i)) + old[i].second);

    // Documents of several snapshot files as meta files that hold every
    // record (as the block clipboard does), each snapshot's file type record
    // among them, for the load dispatch and the save dispatch's SNA row: its
    // target saves them as SNA, then as a meta file that leaves the file
    // type records out, opened again and saved as SNA once more.
    auto metafile = [](std::initializer_list<std::pair<const char*, std::string>> files) {
        TSpectrumFile document;
        for (const auto& [name, bytes] : files) {
            TMemoryStream in(bytes);
            document.loadfromstream(in, name, int32_t(bytes.size()), 0, nullptr, false, true, false, nullptr);
        }
        TMemoryStream out;
        writemetafile(document, out, true, nullptr);
        return out.bytes();
    };
    Tsnapshotregisters a = r, b = r, c = r;
    a.pc = 0x1111, b.pc = 0x2222, c.pc = 0x3333;
    b.sp = 0xE000, c.bc = 0x4444;
    std::string sna128 = snaheader(c, c.sp, 2) + quietpage(5) + quietpage(2) + quietpage(3) + le16(uint32_t(c.pc)) +
                         char(0x13) + char(0);
    for (int bank : {0, 1, 4, 6, 7})
        sna128 += quietpage(bank);
    const std::pair<const char*, std::string> documents[] = {
        {"three-sna48.vrm",
         metafile({{"a.sna", sna48k(a, 1, std::string(49152, '\xAA'))},
                   {"b.sna", sna48k(b, 2, std::string(49152, '\xBB'))},
                   {"c.sna", sna48k(c, 3, std::string(49152, '\xCC'))}})},
        {"z80-tape-szx.vrm",
         metafile({{"a.z80", z80v1(a, 2, quiet48k(), true)},
                   {"b.tap", tapcode("code", 16384, std::string(6912, '\x47'))},
                   {"c.szx", szxheader(1) + szxregisters(b) + szxspecregs(4, 0, 0, 0) + szxrampage(0, quietpage(0), true) +
                                 szxrampage(2, quietpage(2), true) + szxrampage(5, quietpage(5), true)}})},
        {"sna128-z80v3.vrm",
         metafile({{"a.sna", sna128},
                   {"b.z80", z80v23header(a, 1, 54, 0, 0) + z80page(8, quietpage(5), true) +
                                 z80page(4, quietpage(2), true) + z80page(5, quietpage(0), true)}})},
    };
    for (const auto& [name, bytes] : documents) {
        seed("load", name, char(ft_vrm) + bytes);
        seed("save", name, std::string{char(ft_vrm), char(fuzzwriterrowbyte(ft_sna))} + bytes);
    }

    // The save target's document generator (a first byte of no file type):
    // the choices of the reported documents, then choices at random.
    const std::pair<const char*, std::vector<uint8_t>> generated[] = {
        // A TAP of one headerless block of 49,152 bytes, a 48K SNA.
        {"generated-tap49k-sna48", {1, 1, 0, 0, 0, 2, 0, 0, 1, 1}},
        // A TAP of three of 16,384 bytes, a Z80 file.
        {"generated-tap3x16k-z80", {1, 1, 0, 2, 0, 1, 0, 2, 1, 1}},
        // A TZX turbo block of 131,072 bytes, a 128K SNA, split into areas.
        {"generated-tzx128k-sna128", {1, 1, 1, 0, 0, 3, 0, 1, 1, 0}},
        // A 48K SNA, a screen, a 48K SNA.
        {"generated-sna48-screen-sna48", {2, 0, 0, 1, 3, 0, 0, 1, 1, 1}},
    };
    for (const auto& [name, choices] : generated)
        seed("save", name, std::string(1, char(ft_none)) + std::string(choices.begin(), choices.end()));
    std::mt19937 engine(20261216u);
    for (int n = 0; n < 6; ++n) {
        std::string choices(1, char(ft_none));
        for (int k = 0; k < 48; ++k)
            choices += char(engine() & 0xFF);
        seed("save", "generated-" + std::to_string(n), choices);
    }

    // Eight inputs of a first byte and choices at random after it.
    auto randomchoices = [&](const std::string& name, uint8_t first, uint32_t from, int length) {
        std::mt19937 bytes(from);
        for (int n = 0; n < 8; ++n) {
            std::string choices(1, char(first));
            for (int k = 0; k < length; ++k)
                choices += char(bytes() & 0xFF);
            seed("save", name + "-" + std::to_string(n), choices);
        }
    };
    // Its generator of documents whose records are moved over the files'
    // starts and pasted between them (a first byte of its own): choices long
    // enough for the document and four edits.
    randomchoices("moved", snapshotmoves::fuzzbyte, 20261217u, 72);
    // Its generator of documents taken along the roads out of their files:
    // long enough for the document, four roads and the damage to its meta
    // file.
    randomchoices("roads", snapshotroads::fuzzbyte, 20261218u, 80);
    return 0;
}

// Writes the seed inputs of the tape fuzz targets (tzx, csw, pok, text) with
// our own writers and codecs: small files of every block kind the readers
// know. Built and run by hand when the seeds change:
//   c++ -std=c++20 -Isrc tests/fuzz/seeds/tapeseeds.cpp <core objects> -lz -o tapeseeds
//   ./tapeseeds tests/fuzz/seeds
#include "common/memorystream.h"
#include "formats/tape/cswfile.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

bool save(const std::filesystem::path& folder, const std::string& target, const std::string& name,
          const std::string& bytes)
{
    std::filesystem::create_directories(folder / target);
    return writewholefile((folder / target / name).string(), bytes);
}

std::string tzx(const TSpectrumFile& file, Ttzxwriteversion version)
{
    TMemoryStream stream;
    Ttzxwriteflags flags;
    writetzxfile(file, stream, flags, nullptr, false, version);
    return stream.bytes();
}

std::string header17(uint8_t type, const std::string& name, unsigned length, unsigned p1,
                     unsigned p2)
{
    std::string n = name;
    n.resize(10, ' ');
    return char(type) + n + le16(length) + le16(p1) + le16(p2);
}

// Every data and pulse block kind.
void datablocks(TSpectrumFile& f)
{
    f.addblockparams(tapebyteheader, {"seed", int64_t(32768), int64_t(4)},
                     header17(3, "seed", 4, 32768, 0), 17, 1000, false);
    f.addblock(standardblock, std::string("\x01\x02\x03\x04", 4), 4, 500, false);
    f.addblock(fragmentblock, std::string("f"), 1, 0, false);
    f.addblockparams(brokenblock, {int64_t(7)}, std::string("bad"), 3, 100, false);
    f.addblock(standardblock, std::string("turbo"), 5, -1, false);
    f.addinfoblockpause(tzxturbodata,
                        {int64_t(2000), int64_t(600), int64_t(700), int64_t(800), int64_t(1600),
                         int64_t(500), int64_t(8)},
                        200, true);
    f.addblock(customblock, std::string("pure"), 4, -1, false);
    f.addinfoblockpause(tzxpuredata, {int64_t(900), int64_t(1800), int64_t(6)}, 0, true);
    f.addinfoblock(tzxpuretone, {int64_t(20), int64_t(2168)}, false);
    f.addinfoblock(tzxgenericpulses, {"667, 735, 1000 *3"}, false);
    f.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(5)}, std::string("\xF0\x0F\xAA"), 3,
                     50, false);
}

void oldblocks(TSpectrumFile& f)
{
    f.addblockparams(tzxc64block,
                     {int64_t(616), int64_t(2), int64_t(1176), int64_t(896), int64_t(616),
                      int64_t(896), int64_t(896), int64_t(616), "1", int64_t(1176), int64_t(896),
                      int64_t(1176), int64_t(616), int64_t(616), int64_t(0), int64_t(8),
                      "MS bit first"},
                     std::string("c64"), 3, 100, false);
    f.addblockparams(tzxc64turboblock,
                     {int64_t(300), int64_t(500), int64_t(2), "after the byte", int64_t(1),
                      int64_t(4), int64_t(170), int64_t(8), "LS bit first", int64_t(2),
                      int64_t(85)},
                     std::string("turbo"), 5, 0, false);
}

// Control, information and generalized-data blocks.
void controlblocks(TSpectrumFile& f)
{
    f.addinfoblockpause(tzxgeneralizedsync, {int64_t(2), int64_t(2)}, 100, false);
    f.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
    f.addinfoblock(tzxpilotsyncsymbols, {int64_t(1), "Force low", "667, 735"}, true);
    f.addinfoblock(tzxpilotsyncdatastream, {"#0 *20, #1"}, true);
    f.addinfoblockpause(tzxgeneralizeddata, {int64_t(8), int64_t(2), int64_t(8), int64_t(1)}, 100, true);
    f.addinfoblock(tzxdatasymbols, {int64_t(0), "Same as current", "855, 855"}, true);
    f.addinfoblock(tzxdatasymbols, {int64_t(1), "Force high", "1710, 1710"}, true);
    f.addblock(tzxdatastream, std::string("\xA5"), 1, -1, true);
    f.addinfoblock(tzxpauseblock, {int64_t(100)}, false);
    f.addemptyblock(tzxstopblock, false);
    f.addinfoblock(tzxgroupstartblock, {"group"}, false);
    const int loop = f.addinfoblock(tzxloopstartblock, {int64_t(2)}, false);
    f.addemptyblock(tzxloopendblock, false);
    f.addemptyblock(tzxgroupendblock, false);
    f.addinfoblock(tzxjumpblock, {int64_t(loop)}, false);
    f.addinfoblock(tzxcallblock, {int64_t(loop)}, false);
    f.addinfoblock(tzxcallblock, {int64_t(loop + 1)}, true);
    f.addemptyblock(tzxreturnblock, false);
    f.addinfoblock(tzxselectionblock, {int64_t(loop), "first"}, false);
    f.addinfoblock(tzxselectionblock, {int64_t(loop + 1), "second"}, true);
    f.addemptyblock(tzxstoptape48kblock, false);
    f.addinfoblock(cswsetsignallevel, {"high"}, false);
    f.addinfoblock(tzxtextblock, {"text"}, false);
    f.addinfoblock(tzxmessageblock, {"message", int64_t(3)}, false);
    f.addinfoblock(tzxarchiveblock, {"Title", "seed"}, false);
    f.addinfoblock(tzxarchiveblock, {"(09)", "nine"}, true);
    f.addinfoblock(tzxhardwareblock, {"Computer", "Pentagon 128", "runs & uses"}, false);
    f.addinfoblock(tzxhardwareblock, {"(14)", "(02)", ""}, true);
    f.addblockparams(tzxcustominfoblock, {"seed data"}, std::string("custom"), 6, -1, false);
}

// The information blocks only the 1.1x revisions know.
void oldinfoblocks(TSpectrumFile& f)
{
    f.addinfoblock(tzxemulationblock, {"R register emulation", "Yes"}, false);
    f.addinfoblock(tzxemulationblock, {"Video synchronisation", "High"}, true);
    f.addinfoblock(tzxemulationblock, {"Screen refresh delay", "2"}, true);
    f.addinfoblock(tzxpoketrainerlist, {"cheats"}, false);
    f.addinfoblock(tzxtrainerblock, {int64_t(1), "lives"}, true);
    f.addinfoblock(tzxpokeblock, {int64_t(35899), "0", "?", "53"}, true);
    f.addblock(tzxasciiblock, std::string("read me"), 7, -1, false);
    f.addblockparams(tzxdrovanblock, {"doc"}, std::string("words"), 5, -1, false);
    f.addblockparams(tzxpictureblock, {"Inlay Card", "GIF"}, std::string("GIF89a"), 6, -1, false);
    f.addblockparams(tzxseparatescreensblock, {"Loading Screen", int64_t(1)}, std::string(6912, '\x55'),
                     6912, -1, false);
    f.addblockparams(tzxsnapshotblock, {"Z80"}, std::string("z80"), 3, -1, false);
}

void cswrecording(TSpectrumFile& f)
{
    f.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(6)},
                     std::string("\x05\x09\x00\x10\x27\x00\x00\x03\x40\x41", 10), 10, 20, false);
}

std::string cswfile(int major, int compression, const std::string& rle)
{
    const std::string signature = "Compressed Square Wave\x1A";
    int packedkind;
    int64_t pulses;
    std::string packed;
    packcswdata(rle, packedkind, pulses, packed);
    if (major == 1)
        return signature + char(1) + char(1) + le16(22050) + char(1) + char(1) +
               std::string(3, '\0') + rle;
    std::string app = "tapeseeds";
    app.resize(16, '\0');
    return signature + char(2) + char(0) + le32(44100) + le32(uint32_t(pulses)) + char(compression) +
           char(0) + char(3) + app + "ext" + (compression == cswzrle ? packed : rle);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tapeseeds <seed folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    bool ok = true;

    TSpectrumFile data;
    datablocks(data);
    ok &= save(folder, "tzx", "datablocks.tzx", std::string(1, '\0') + tzx(data, tzxw_auto));
    TSpectrumFile old;
    oldblocks(old);
    datablocks(old);
    ok &= save(folder, "tzx", "oldblocks.tzx", std::string(1, '\0') + tzx(old, tzxw_113));
    TSpectrumFile recording;
    cswrecording(recording);
    datablocks(recording);
    ok &= save(folder, "tzx", "cswrecording.tzx", std::string(1, '\0') + tzx(recording, tzxw_120));

    TSpectrumFile control;
    controlblocks(control);
    ok &= save(folder, "tzx", "controlblocks.tzx", std::string(1, '\0') + tzx(control, tzxw_auto));
    ok &= save(folder, "tzx", "controlblocks-grouped.tzx", std::string(1, '\1') + tzx(control, tzxw_auto));
    TSpectrumFile oldinfo;
    oldinfoblocks(oldinfo);
    ok &= save(folder, "tzx", "oldinfoblocks.tzx", std::string(1, '\0') + tzx(oldinfo, tzxw_113));

    ok &= save(folder, "pok", "crlf.pok", "NInfinite lives\r\nM 8 35899 0 53\r\nZ 3 49152 256 0\r\n"
                                         "NTime\r\nZ 8 23000 9 0\r\nY\r\n");
    ok &= save(folder, "pok", "lf.pok", "NLives\nZ 8 35899 0 53\nY\n");
    ok &= save(folder, "text", "text.txt", std::string(1, '\0') + "A text\r\nof two lines\r\n");
    ok &= save(folder, "text", "drovan.dvn", std::string(1, '\3') + "\x01\x02 document");

    const std::string rle("\x05\x09\x00\x10\x27\x00\x00\x03\x40\x41\x20\x20", 12);
    ok &= save(folder, "csw", "v101.csw", cswfile(1, cswrle, rle));
    ok &= save(folder, "csw", "v200rle.csw", cswfile(2, cswrle, rle));
    ok &= save(folder, "csw", "v200zrle.csw", cswfile(2, cswzrle, rle));
    return ok ? 0 : 1;
}

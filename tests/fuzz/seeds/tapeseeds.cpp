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

    const std::string rle("\x05\x09\x00\x10\x27\x00\x00\x03\x40\x41\x20\x20", 12);
    ok &= save(folder, "csw", "v101.csw", cswfile(1, cswrle, rle));
    ok &= save(folder, "csw", "v200rle.csw", cswfile(2, cswrle, rle));
    ok &= save(folder, "csw", "v200zrle.csw", cswfile(2, cswzrle, rle));
    return ok ? 0 : 1;
}

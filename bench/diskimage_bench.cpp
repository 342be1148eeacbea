// Loading disk images and reading their directories: a full +3 double-sided
// DSK, a full TR-DOS catalogue and an M.G.T. disk of 80 files.
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a +3 image once, outside the timing. It sets the disk parameters and formats the disk,
// then writes 40 directory entries just past the reserved area and serializes the result.
std::string makedsk()
{
    TDSKImage image("bench");
    image.kind = 1;
    TDSKFormatPreset preset(3);
    TDSKDiskParameters& diskparams = image.diskparameters();
    diskparams.setformattype(3);
    diskparams.setsidedness(1);
    diskparams.setblocksize(2048);
    diskparams.setdirectoryblocks(4);
    diskparams.setreservedtracks(1);
    diskparams.setsectorspertrack(9);
    diskparams.setsectorsizecode(2);
    diskparams.setsectorsize(512);
    diskparams.settracks(80);
    diskparams.setdoubletrack(true);
    image.disk->formatdisk(preset);
    diskparams.writediskparameters();
    std::string logical;
    image.getimagedata(logical);
    const int32_t reserved = image.getreservedsize(1);
    std::string directory;
    int32_t block = 4;
    // Each file gets 8 consecutive blocks of 2048 bytes, which is 16384 bytes and matches its
    // content. Numbering starts at block 4, after the four directory blocks, so file f holds
    // blocks 4+8f to 11+8f.
    for (int f = 0; f < 40; ++f) {
        std::vector<int32_t> blocks;
        for (int i = 0; i < 8; ++i)
            blocks.push_back(block++);
        TDSKFile file("FILE" + std::to_string(1000 + f) + "BIN", std::string(16384, 'x'), dfs_intact, blocks);
        std::string entries;
        file.getdirectoryentries(2048, false, entries);
        directory += entries;
    }
    // The replace keeps the image's length because it overwrites exactly directory.size() bytes,
    // starting at the reserved offset.
    logical.replace(static_cast<size_t>(reserved), directory.size(), directory);
    image.setimagedata(logical);
    TMemoryStream out;
    image.savetostream(out, false, 1);
    return out.bytes();
}

void BM_DSKLoadAndRead(benchmark::State& state)
{
    // Only loading and reading the directory are timed; the bytes are built once.
    const std::string bytes = makedsk();
    for (auto _ : state) {
        TDSKImage image("x");
        TMemoryStream stream(bytes);
        image.loadfromstream(stream);
        image.readdirectory();
        benchmark::DoNotOptimize(image.getcount());
    }
    // Throughput is the whole image size counted once per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DSKLoadAndRead);

void BM_TRDLoadAndRead(benchmark::State& state)
{
    std::string bytes(655360, '\0');
    bytes[2048 + 0xE3] = 22;
    for (int k = 0; k < 128; ++k) {
        std::string entry = "file" + std::to_string(1000 + k) + "C";
        entry += std::string("\0\0\0\x10\x10", 5);
        // (16 + 16k) % 16 is 0 for every k.
        entry.push_back(static_cast<char>((16 + 16 * k) % 16));
        entry.push_back(static_cast<char>(1 + k));
        // Each entry is exactly 16 bytes: "file" plus four digits plus "C" makes 9, then 5 fixed
        // bytes and 2 pushed bytes. The 128 entries fill bytes 0 to 2047.
        bytes.replace(static_cast<size_t>(k) * 16, 16, entry);
    }
    for (auto _ : state) {
        TTRDimage image;
        TMemoryStream stream(bytes);
        image.loadfromstream(stream);
        image.readdirectory();
        image.joinmultipartfiles();
        benchmark::DoNotOptimize(image.getcount());
    }
}
BENCHMARK(BM_TRDLoadAndRead);

void BM_MGTLoadAndRead(benchmark::State& state)
{
    TMGTimage builder(1);
    builder.setimagedata(std::string(819200, '\0'));
    // The directory holds 80 entries of 256 bytes.
    std::string directory(20480, '\0');
    // File data starts at logical sector 40 and runs on without gaps: 80 files of 19 sectors
    // occupy sectors 40 to 1559.
    int32_t logical = 40;
    for (int k = 0; k < 80; ++k) {
        std::string entry(256, '\0');
        entry[0] = 6;
        entry.replace(1, 10, "file" + std::to_string(100000 + k));
        entry[12] = 19;
        for (int s = 0; s < 19; ++s) {
            std::string sector(512, 'x');
            uint8_t track = 0, number = 0;
            builder.getsectoraddress(builder.logicaltoimagesector(logical + 1), track, number);
            // The last two bytes of each sector hold the address of the next logical sector. The
            // file's 19th sector gets 0 and 0, which ends its chain.
            sector[510] = static_cast<char>(s + 1 < 19 ? track : 0);
            sector[511] = static_cast<char>(s + 1 < 19 ? number : 0);
            // The entry records the address of the file's first sector in bytes 13 and 14.
            if (s == 0) {
                builder.getsectoraddress(builder.logicaltoimagesector(logical), track, number);
                entry[13] = static_cast<char>(track);
                entry[14] = static_cast<char>(number);
            }
            // logical advances only after the write, so the next sector's address computed above
            // is the one written next.
            builder.writesector(builder.logicaltoimagesector(logical++), sector);
        }
        directory.replace(static_cast<size_t>(k) * 256, 256, entry);
    }
    builder.setdirectorydata(directory);
    for (auto _ : state) {
        TMGTimage image(1);
        TMemoryStream stream(builder.imagedata);
        image.loadfromstream(stream);
        image.readalldirectories();
        benchmark::DoNotOptimize(image.getcount());
    }
}
BENCHMARK(BM_MGTLoadAndRead);

// Blank images as other tools make them: filled with E5h or with zeros.
void BM_MGTBlankImage(benchmark::State& state)
{
    // The fill byte comes from the benchmark argument: E5h or zero.
    const std::string blank(819200, static_cast<char>(state.range(0)));
    for (auto _ : state) {
        TMGTimage image(1);
        TMemoryStream stream(blank);
        image.loadfromstream(stream);
        image.readalldirectories();
        benchmark::DoNotOptimize(image.getcount());
    }
}
BENCHMARK(BM_MGTBlankImage)->Arg(0xE5)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

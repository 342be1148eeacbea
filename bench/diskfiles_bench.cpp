// Disk images as files: reading a full disk into records and writing the
// records back, as opening and saving in the file window do. A +3 disk of
// 720K with 40 files, a TR-DOS disk with a full catalogue (also written as
// an SCL archive) and an M.G.T. disk with 60 files, a 48K snapshot and a
// subdirectory of 20 files.
#include "common/memorystream.h"
#include "formats/disks/dskfiles.h"
#include "formats/disks/mgtfiles.h"
#include "formats/disks/trdosfiles.h"
#include "model/disks/commondisk.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/spectrumfile.h"

#include <benchmark/benchmark.h>

namespace {

std::string word(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 253) & 0xFF);
    return s;
}

// Records of a disk read from an empty image of the format, then files added
// as records (so the writers lay out every file).
void readempty(TSpectrumFile& file, const std::string& bytes, int which)
{
    TMemoryStream in(bytes);
    switch (which) {
    case 0: readdskimage(file, in, "", int64_t(bytes.size()), false, nullptr); break;
    case 1: readtrdimage(file, in, "", int64_t(bytes.size()), false, nullptr); break;
    default: readmgtimage(1, file, in, "", int64_t(bytes.size()), false, nullptr); break;
    }
}

std::string plus3header(int type, int length, int param1)
{
    std::string h = "PLUS3DOS\x1A\x01";
    h += '\0';
    const uint32_t total = uint32_t(128 + length);
    h += word(total & 0xFFFF) + word(total >> 16);
    h += static_cast<char>(type) + word(uint32_t(length)) + word(uint32_t(param1)) + word(0);
    h.resize(127, '\0');
    h += static_cast<char>(plus3headerchecksum(h, 126));
    return h;
}

// A 720K +3 disk with 40 code files of 16000 bytes, written by our writer.
std::string plus3disk()
{
    auto image = TDSKImage::createempty(3, 1);
    TMemoryStream empty;
    image->savetostream(empty, false, 2);
    TSpectrumFile file;
    readempty(file, empty.bytes(), 0);
    for (int k = 0; k < 40; ++k) {
        const std::string name = "FILE" + std::to_string(1000 + k);
        std::string record = name + "    .BIN";
        record.resize(12, ' ');
        record += plus3header(3, 16000, 32768);
        file.addblockparams(dskbyteheader, {name + ".BIN", int64_t(32768), int64_t(16000), std::string("...")}, record,
                            140, -1, false);
        file.addblock(standardblock, pattern(16000, k), 16000, -1, false);
    }
    TMemoryStream out;
    bool skipped = false;
    writedskimage(file, out, skipped, false, nullptr);
    return out.bytes();
}

// A TR-DOS disk with 128 code files of 4000 bytes.
void trdosrecords(TSpectrumFile& file)
{
    auto image = TTRDimage::createempty(1);
    TMemoryStream empty;
    image->savetostream(empty);
    readempty(file, empty.bytes(), 1);
    for (int k = 0; k < 128; ++k) {
        Ttrdosrecord r;
        r.name = "file" + std::to_string(1000 + k);
        r.type = 'C';
        r.start = 32768;
        r.length = 4000;
        file.addblockparams(trdbyteheader, {r.name, int64_t(32768), int64_t(4000)}, r.encode(), 15, -1, false);
        file.addblock(standardblock, pattern(4000, k), 4000, -1, false);
    }
}

std::string mgtrecord(const std::string& name, int type, int headertype, int length, int start)
{
    std::string r = name;
    r.resize(10, ' ');
    r += static_cast<char>(type);
    r += std::string(3, '\0');
    r += static_cast<char>(headertype) + word(uint32_t(length)) + word(uint32_t(start));
    r.resize(59, '\0');
    return r;
}

// An M.G.T. disk: 60 code files of 9000 bytes, a 48K snapshot and a
// subdirectory of 20 files of 2000 bytes.
void mgtrecords(TSpectrumFile& file)
{
    auto image = TMGTimage::createempty(1);
    readempty(file, image->imagedata, 2);
    for (int k = 0; k < 60; ++k) {
        const std::string name = "code" + std::to_string(100 + k);
        file.addblockparams(mgtbyteheader, {name, int64_t(32768), int64_t(9000), std::string("..")},
                            mgtrecord(name, 4, 3, 9000, 32768), 59, -1, false);
        file.addblock(standardblock, pattern(9000, k), 9000, -1, false);
    }
    file.addblockparams(mgt48ksnapshotheader, {std::string("snap"), std::string("..")}, mgtrecord("snap", 5, 0, 0, 0),
                        59, -1, false);
    Tsnapshotregisters r;
    r.a = 1, r.f = 2, r.bc = 3, r.de = 4, r.hl = 5, r.a_ = 6, r.f_ = 7, r.bc_ = 8, r.de_ = 9, r.hl_ = 10;
    r.ix = 11, r.iy = 12, r.sp = 0xFF00, r.pc = 0x8000, r.i = 0x3F, r.r = 0x12, r.im = 1, r.iff1 = r.iff2 = 1;
    file.addregisterblocks(r, false);
    file.addblock(standardblock, pattern(49152, 3), 49152, -1, false);
    std::string dir = mgtrecord("SUB", 12, 0, 40 * 256, 0);
    file.addblockparams(mgtunidossubdir, {std::string("SUB"), int64_t(40), std::string("..")}, dir, 59, -1, false);
    for (int k = 0; k < 20; ++k) {
        const std::string name = "in" + std::to_string(100 + k);
        file.addblockparams(mgtbyteheader, {"SUB/" + name, int64_t(0), int64_t(2000), std::string("..")},
                            mgtrecord(name, 4, 3, 2000, 0), 59, -1, false);
        file.addblock(standardblock, pattern(2000, k), 2000, -1, false);
    }
}

void BM_DSKFileRead(benchmark::State& state)
{
    const std::string bytes = plus3disk();
    for (auto _ : state) {
        TSpectrumFile file;
        TMemoryStream in(bytes);
        benchmark::DoNotOptimize(readdskimage(file, in, "", int64_t(bytes.size()), false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DSKFileRead)->Unit(benchmark::kMillisecond);

// Written back over the image it was read from: every file keeps its blocks.
void BM_DSKFileWriteUnchanged(benchmark::State& state)
{
    const std::string bytes = plus3disk();
    TSpectrumFile file;
    TMemoryStream in(bytes);
    readdskimage(file, in, "", int64_t(bytes.size()), false, nullptr);
    for (auto _ : state) {
        TMemoryStream out;
        bool skipped = false;
        benchmark::DoNotOptimize(writedskimage(file, out, skipped, false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DSKFileWriteUnchanged)->Unit(benchmark::kMillisecond);

// Written as a new disk: every file is laid out.
void BM_DSKFileWriteNew(benchmark::State& state)
{
    const std::string bytes = plus3disk();
    TSpectrumFile file;
    TMemoryStream in(bytes);
    readdskimage(file, in, "", int64_t(bytes.size()), false, nullptr);
    file.freediskimage();
    for (auto _ : state) {
        TMemoryStream out;
        bool skipped = false;
        benchmark::DoNotOptimize(writedskimage(file, out, skipped, false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_DSKFileWriteNew)->Unit(benchmark::kMillisecond);

void BM_TRDFileWriteAndRead(benchmark::State& state)
{
    TSpectrumFile file;
    trdosrecords(file);
    for (auto _ : state) {
        TMemoryStream out;
        bool skipped = false;
        writetrdimage(file, out, skipped, false, nullptr);
        TSpectrumFile back;
        out.seek(0);
        benchmark::DoNotOptimize(readtrdimage(back, out, "", int64_t(out.size()), false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 655360);
}
BENCHMARK(BM_TRDFileWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_SCLFileWriteAndRead(benchmark::State& state)
{
    TSpectrumFile file;
    trdosrecords(file);
    for (auto _ : state) {
        TMemoryStream out;
        bool skipped = false;
        writesclfile(file, out, skipped, false, nullptr);
        TSpectrumFile back;
        out.seek(0);
        benchmark::DoNotOptimize(readsclfile(back, out, "", int64_t(out.size()), false, nullptr));
    }
}
BENCHMARK(BM_SCLFileWriteAndRead)->Unit(benchmark::kMillisecond);

void BM_MGTFileWrite(benchmark::State& state)
{
    TSpectrumFile file;
    mgtrecords(file);
    for (auto _ : state) {
        TMemoryStream out;
        bool skipped = false;
        benchmark::DoNotOptimize(writemgtimage(false, file, out, skipped, false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 819200);
}
BENCHMARK(BM_MGTFileWrite)->Unit(benchmark::kMillisecond);

void BM_MGTFileRead(benchmark::State& state)
{
    TSpectrumFile records;
    mgtrecords(records);
    TMemoryStream written;
    bool skipped = false;
    writemgtimage(false, records, written, skipped, false, nullptr);
    const std::string bytes = written.bytes();
    for (auto _ : state) {
        TSpectrumFile file;
        TMemoryStream in(bytes);
        benchmark::DoNotOptimize(readmgtimage(1, file, in, "", int64_t(bytes.size()), false, nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MGTFileRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

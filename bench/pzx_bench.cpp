// Saving a tape as PZX and opening it again, as the file window does: a
// tape of 200 programs, screens and code blocks (about 3.7 MB, shaped
// by the TAP generator) read through the load dispatch, written as PZX, and
// the PZX read back in compatibility mode. Reports the time per run and, as
// counters, the tape's data bytes, the PZX file's size and the process's
// peak memory.
#include "tapgenerator.h"

#include "common/memorystream.h"
#include "formats/tape/pzxfile.h"
#include "model/spectrumfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

namespace {

double peakmebibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

std::string sampletap()
{
    std::string tap;
    for (const std::string& file : generatetapfiles(200))
        tap += file;
    return tap;
}

void readtap(TSpectrumFile& file, const std::string& tap)
{
    TMemoryStream stream(tap);
    if (file.loadfromstream(stream, "tape.tap", int32_t(tap.size()), 0, nullptr, false, true,
                            false, nullptr) == 0)
        std::abort();
}

std::string writepzx(const TSpectrumFile& file)
{
    TMemoryStream stream;
    bool skipped = false;
    if (writepzxfile(file, stream, skipped, false, nullptr) != pzx_ok)
        std::abort();
    return stream.bytes();
}

void BM_PzxWrite(benchmark::State& state)
{
    const std::string tap = sampletap();
    TSpectrumFile file;
    readtap(file, tap);
    size_t written = 0;
    for (auto _ : state) {
        const std::string pzx = writepzx(file);
        written = pzx.size();
        benchmark::DoNotOptimize(pzx.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tap.size()));
    state.counters["tapbytes"] = double(tap.size());
    state.counters["pzxbytes"] = double(written);
    state.counters["peakMiB"] = peakmebibytes();
}
BENCHMARK(BM_PzxWrite)->Unit(benchmark::kMillisecond);

void BM_PzxRead(benchmark::State& state)
{
    TSpectrumFile source;
    readtap(source, sampletap());
    const std::string pzx = writepzx(source);
    for (auto _ : state) {
        TSpectrumFile file;
        TMemoryStream stream(pzx);
        if (readpzxfile(true, file, stream, nullptr, nullptr, false, int64_t(pzx.size()), "") !=
            pzx_ok)
            std::abort();
        benchmark::DoNotOptimize(file.getblockcount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pzx.size()));
    state.counters["pzxbytes"] = double(pzx.size());
    state.counters["peakMiB"] = peakmebibytes();
}
BENCHMARK(BM_PzxRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

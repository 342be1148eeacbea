// The visual block view's load: thumbnails of 120 x 96 drawn for 1,000
// screen records (standard screens, screens with a ULAplus palette record
// after them, hi-colour and multicolour screens, screen-sized data), and
// the same screens drawn at full size. Memory: the process's peak resident
// size after the run, and the size of the document the previews read.
#include "formats/pictures/blockpreview.h"
#include "model/spectrumfile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + size_t(seed) * 7 + i / 251) & 0xFF);
    return s;
}

double peakrssmegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// 1,000 screen records of five kinds in turn (with their palette records).
struct Tdocument {
    TSpectrumFile file;
    std::vector<int> screens;
    size_t bytes = 0;

    explicit Tdocument(bool mixed)
    {
        file.beginupdate();
        for (int i = 0; i < 1000; ++i) {
            const int kind = mixed ? i % 5 : 0;
            const int type = kind == 2   ? timexhicolorscreensblock
                             : kind == 3 ? mltscreensblock
                             : kind == 4 ? standardblock
                                         : screensblock;
            const int length = kind == 2 || kind == 3 ? 12288 : 6912;
            screens.push_back(file.getblockcount());
            file.addblock(type, pattern(size_t(length), i), length, -1, false);
            bytes += size_t(length);
            if (kind == 1) {
                file.addblock(ulapluspalette, pattern(64, i), 64, -1, true);
                bytes += 64;
            }
        }
        file.endupdate();
    }
};

void previewall(benchmark::State& state, bool mixed, bool fullsize)
{
    Tdocument document(mixed);
    int64_t drawn = 0;
    for (auto _ : state) {
        for (int index : document.screens) {
            TRgbaImage thumbnail(120, 96, makergba(255, 255, 255));
            drawn += drawblockpreview(thumbnail, document.file, index, nullptr, fullsize);
            benchmark::DoNotOptimize(thumbnail.bits());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    state.counters["drawn"] = double(drawn) / double(state.iterations());
    state.counters["documentMB"] = double(document.bytes) / (1024.0 * 1024.0);
    state.counters["peakrssMB"] = peakrssmegabytes();
}

}  // namespace

static void BM_ThumbnailsOf1000StandardScreens(benchmark::State& state)
{
    previewall(state, false, false);
}
BENCHMARK(BM_ThumbnailsOf1000StandardScreens)->Unit(benchmark::kMillisecond);

static void BM_ThumbnailsOf1000MixedScreens(benchmark::State& state)
{
    previewall(state, true, false);
}
BENCHMARK(BM_ThumbnailsOf1000MixedScreens)->Unit(benchmark::kMillisecond);

static void BM_FullSizeOf1000MixedScreens(benchmark::State& state)
{
    previewall(state, true, true);
}
BENCHMARK(BM_FullSizeOf1000MixedScreens)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

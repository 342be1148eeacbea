// How fast the checked cursor walks a buffer of 16-bit little-endian words.
#include "common/bytereader.h"

#include <benchmark/benchmark.h>
#include <random>

static void BM_ByteReaderWords(benchmark::State& state)
{
    std::string data(static_cast<size_t>(state.range(0)), '\0');
    std::mt19937 rng(1);
    for (char& c : data)
        c = static_cast<char>(rng());
    for (auto _ : state) {
        TByteReader r(data);
        uint32_t sum = 0;
        uint16_t w = 0;
        while (r.u16le(w))
            sum += w;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ByteReaderWords)->Arg(1 << 20);

BENCHMARK_MAIN();

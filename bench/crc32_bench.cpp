// How fast the CRC-32 of a block goes (libdeflate's), next to zlib's, for a
// block of a few bytes and for big ones, and how fast getfield walks a block
// record.
#include "common/crc32.h"
#include "common/utility.h"

#include <benchmark/benchmark.h>
#include <random>
#include <zlib.h>

static std::string randombytes(size_t n)
{
    std::string data(n, '\0');
    std::mt19937 rng(1);
    for (char& c : data)
        c = static_cast<char>(rng());
    return data;
}

static void BM_Crc32(benchmark::State& state)
{
    std::string data = randombytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(calculatecrc32(data.data(), static_cast<int64_t>(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(19)->Arg(6914)->Arg(1 << 20)->Arg(64 << 20);

static void BM_Crc32Zlib(benchmark::State& state)
{
    std::string data = randombytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Zlib)->Arg(19)->Arg(6914)->Arg(1 << 20)->Arg(64 << 20);

static void BM_GetFieldOfRecord(benchmark::State& state)
{
    std::string record;
    for (int i = 1; i <= 10; ++i) {
        if (i > 1)
            record.push_back('\0');
        record += "field" + std::to_string(i);
    }
    for (auto _ : state)
        for (int n = 1; n <= 10; ++n)
            benchmark::DoNotOptimize(getfield(record, n, '\0'));
    state.SetItemsProcessed(int64_t(state.iterations()) * 10);
}
BENCHMARK(BM_GetFieldOfRecord);

BENCHMARK_MAIN();

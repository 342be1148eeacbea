// How the document copes with many records: appending a tape's worth of
// blocks (each append looks for the next block number), inserting at the
// front (which renumbers the rest), parsing every record's values back, and
// copying a run of records into another document (what a paste does, and
// the file window's check whether the composer rebuilds a selection).
#include "model/spectrumfile.h"

#include <benchmark/benchmark.h>

static void BM_AppendRecords(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string data(256, '\x5A');
    for (auto _ : state) {
        TSpectrumFile file;
        file.beginupdate();
        for (int i = 0; i < count; ++i) {
            file.addblockparams(tapebyteheader, {"name", int64_t(32768), int64_t(256)},
                                std::string(17, '\0'), 17, 1000, false);
            file.addblock(mcodeblock, data, 256, 1000, true);
        }
        file.endupdate();
        benchmark::DoNotOptimize(file.getblockcount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count * 2);
}
BENCHMARK(BM_AppendRecords)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_InsertAtFront(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        TSpectrumFile file;
        for (int i = 0; i < count; ++i)
            file.insertblock(0, standardblock, std::string(16, 'a'), 16, -1);
        benchmark::DoNotOptimize(file.getblockcount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_InsertAtFront)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_CopyRecords(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string data(40, '\x5A');
    TSpectrumFile source;
    source.beginupdate();
    for (int i = 0; i < count / 2; ++i) {
        source.addblockparams(tapebyteheader, {"part" + std::to_string(i), int64_t(32768), int64_t(40)},
                              std::string(17, '\0'), 17, 1000, false);
        source.addblock(mcodeblock, data, 40, 1000, true);
    }
    source.endupdate();
    for (auto _ : state) {
        TSpectrumFile copy;
        copy.appendblocks(source, 0, source.getblockcount() - 1);
        benchmark::DoNotOptimize(copy.getblockcount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * source.getblockcount());
}
BENCHMARK(BM_CopyRecords)->Arg(250000)->Unit(benchmark::kMillisecond);

static void BM_ParseAllRecords(benchmark::State& state)
{
    TSpectrumFile file;
    for (int i = 0; i < 1000; ++i)
        file.addinfoblock(reg1info, {int64_t(1), int64_t(2), int64_t(3), int64_t(4), int64_t(5)},
                          false);
    for (auto _ : state) {
        int type;
        std::string params;
        for (int i = 0; i < file.getblockcount(); ++i)
            benchmark::DoNotOptimize(file.getblockparams(i, type, params));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_ParseAllRecords);

// A new document as the program opens one; its block icons are drawn only
// when a list shows them.
static void BM_NewDocument(benchmark::State& state)
{
    for (auto _ : state) {
        TSpectrumFile file;
        benchmark::DoNotOptimize(file.BlkImages().count());
    }
}
BENCHMARK(BM_NewDocument)->Unit(benchmark::kMicrosecond);

// A new document whose list shows a typical tape's ten block types.
static void BM_NewDocumentShowingTenTypes(benchmark::State& state)
{
    for (auto _ : state) {
        TSpectrumFile file;
        for (int type = 1; type <= 10; ++type)
            benchmark::DoNotOptimize(file.BlkImages().image(type).width());
    }
}
BENCHMARK(BM_NewDocumentShowingTenTypes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

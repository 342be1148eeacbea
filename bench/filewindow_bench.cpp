// The file window with a tape of 5,000 blocks (2,500 headers with their code
// of 100 to 6,912 bytes, as a compilation tape holds them): what opening it
// into the window costs in time and memory, and what painting one screen of
// its rows costs; and opening a tape of a call sequence that calls its own
// block thousands of times.
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"

#include <QApplication>
#include <QPixmap>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include "qtbenchmain.h"
#include "filewindowhost.h"
#include "tapgenerator.h"

#include <random>

namespace {

constexpr int groups = 2500;  // header and data: 5,000 tape blocks

const std::string& bigtape()
{
    static const std::string tape = [] {
        std::mt19937 random(1982);
        std::string bytes;
        for (int i = 0; i < groups; ++i) {
            const uint16_t length = uint16_t(100 + random() % 6813);
            const uint16_t start = uint16_t(24576 + random() % 16384);
            const std::string header = tapheaderbytes(3, "prog" + std::to_string(i), length, start, 32768);
            std::string code(length, '\0');
            for (char& c : code)
                c = char(random());
            bytes += tapblock(0, header) + tapblock(255, code);
        }
        return bytes;
    }();
    return tape;
}

void BM_OpenTape(benchmark::State& state)
{
    Tfilelistform form;
    wirebenchhost(form);
    form.resize(900, 400);
    form.show();
    // Memory is measured on the first open of the process: later ones reuse
    // what the one before freed.
    static int64_t grown = -1;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        form.clearfile();
        TMemoryStream stream{std::string(bigtape())};
        const int64_t before = residentbytes();
        state.ResumeTiming();
        if (!form.loadfromstream(stream, "big.tap", int64_t(bigtape().size()), false, false))
            state.SkipWithError("the tape did not open");
        QApplication::processEvents();
        state.PauseTiming();
        if (grown < 0)
            grown = residentbytes() - before;
        records = form.spectrumfile().getblockcount();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["tape_MB"] = double(bigtape().size()) / (1024 * 1024);
    state.counters["resident_growth_MB"] = double(grown) / (1024 * 1024);
}
BENCHMARK(BM_OpenTape)->Unit(benchmark::kMillisecond);

// A TZX of one call sequence of that many calls of its own block, as a
// tape can hold, and a data block the window can edit: its reading cost the
// square of its calls.
void BM_OpenSelfCallingTape(benchmark::State& state)
{
    const unsigned calls = unsigned(state.range(0));
    std::string tape("ZXTape!\x1A\x01\x14\x26", 11);
    tape += char(calls & 0xFF);
    tape += char(calls >> 8);
    tape.append(2 * size_t(calls), '\0');
    tape += std::string("\x10\xE8\x03\x03\x00\xFF\x01\xFE", 8);
    Tfilelistform form;
    wirebenchhost(form);
    form.resize(900, 400);
    form.show();
    for (auto _ : state) {
        state.PauseTiming();
        form.clearfile();
        TMemoryStream stream{tape};
        state.ResumeTiming();
        if (!form.loadfromstream(stream, "calls.tzx", int64_t(tape.size()), false, false))
            state.SkipWithError("the tape did not open");
        QApplication::processEvents();
    }
    state.counters["calls"] = calls;
}
BENCHMARK(BM_OpenSelfCallingTape)->Arg(4096)->Arg(16384)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_PaintOneScreenOfRows(benchmark::State& state)
{
    Tfilelistform form;
    wirebenchhost(form);
    form.resize(900, 400);
    form.show();
    TMemoryStream stream{std::string(bigtape())};
    form.loadfromstream(stream, "big.tap", int64_t(bigtape().size()), false, false);
    QTreeView* view = form.listview();
    view->scrollTo(view->model()->index(form.spectrumfile().getblockcount() / 2, 0));
    QApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(view->viewport()->grab());
}
BENCHMARK(BM_PaintOneScreenOfRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runqtbenchmarks(argc, argv);
}

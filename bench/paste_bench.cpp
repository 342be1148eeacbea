// Pasting records into the file window: a tape of N records (headers with
// their code) is shown, and N records of the same kind come from the block
// clipboard, inserted before the group of the second row (what a paste with
// a row near the top selected does) or appended without a selection. The
// cost should grow with what is pasted and what is there, not with their
// product: each doubling of N should cost about twice as much.
#include "blockwindows/filewindow/blockclipboard.h"
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include "qtbenchmain.h"
#include "filewindowhost.h"
#include "tapgenerator.h"

namespace {

// n records: n / 2 code headers, each with its block of 40 bytes.
std::string tapeofrecords(int n)
{
    std::string tape;
    const std::string code(40, '\x5A');
    for (int i = 0; i < n / 2; ++i) {
        const std::string header = tapheaderbytes(3, "part" + std::to_string(i), uint16_t(code.size()), 32768, 32768);
        tape += tapblock(0, header) + tapblock(255, code);
    }
    return tape;
}

bool opentape(Tfilelistform& form, const std::string& tape)
{
    form.clearfile();
    TMemoryStream stream{std::string(tape)};
    return form.loadfromstream(stream, "bench.tap", int64_t(tape.size()), false, false);
}

void paste(benchmark::State& state, bool intothemiddle)
{
    const int n = int(state.range(0));
    const std::string tape = tapeofrecords(n);
    Tfilelistform form;
    wirebenchhost(form);
    form.resize(900, 400);
    form.show();
    // The clipboard holds the records of the same tape.
    if (!opentape(form, tape)) {
        state.SkipWithError("the tape did not open");
        return;
    }
    copyblockstoclipboard(form.spectrumfile());
    const int loaded = form.spectrumfile().getblockcount();
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        opentape(form, tape);
        if (intothemiddle)
            form.spectrumfile().selectlistitem(1);
        else
            form.spectrumfile().selection().clear();
        QApplication::processEvents();
        state.ResumeTiming();
        form.EditPasteActionExecute();
        QApplication::processEvents();
        state.PauseTiming();
        records = form.spectrumfile().getblockcount();
        state.ResumeTiming();
    }
    if (records != 2 * loaded)
        state.SkipWithError("the records were not pasted");
    state.counters["records_after"] = records;
}

void BM_PasteBeforeTheSecondRow(benchmark::State& state)
{
    paste(state, true);
}
BENCHMARK(BM_PasteBeforeTheSecondRow)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PasteAppended(benchmark::State& state)
{
    paste(state, false);
}
BENCHMARK(BM_PasteAppended)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return runqtbenchmarks(argc, argv);
}

// Pasting records into the file window: a tape of N records (headers with
// their code) is shown, and N records of the same kind come from the block
// clipboard, inserted before the group of the second row (what a paste with
// a row near the top selected does) or appended without a selection. The
// cost should grow with what is pasted and what is there, not with their
// product: each doubling of N should cost about twice as much.
//
// And a big paste into a small tape: 249,995 records into a tape of two
// (what the limit of records in a document leaves room for): the time of
// the whole paste (paste_ms), and each of its two steps timed apart: the
// decoding of the clipboard (decode_ms) and the insert of the records into
// the list and the view (insert_ms), both under the load's display in the
// window, timed here without one.
#include "blockwindows/filewindow/blockclipboard.h"
#include "blockwindows/filewindow/filelistform.h"
#include "common/memorystream.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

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

void BM_PasteManyIntoASmallTape(benchmark::State& state)
{
    const int n = int(state.range(0));
    Tfilelistform form;
    wirebenchhost(form);
    form.resize(900, 400);
    form.show();
    // An odd count ends with a block without its header.
    const std::string big = tapeofrecords(n - n % 2) + (n % 2 ? tapblock(255, std::string(40, '\x5A')) : "");
    if (!opentape(form, big)) {
        state.SkipWithError("the tape did not open");
        return;
    }
    // The tape's records without the file's information records before them.
    TSpectrumFile clip;
    const int bigcount = form.spectrumfile().getblockcount();
    clip.appendblocks(form.spectrumfile(), bigcount - n, bigcount - 1);
    copyblockstoclipboard(clip);
    const std::string small = tapeofrecords(2);
    opentape(form, small);
    const int smallcount = form.spectrumfile().getblockcount();
    using Tclock = std::chrono::steady_clock;
    auto cputime = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    // Each paste is timed whole, and then again step by step: the decode
    // (under the load's display) and the insert into the list and the view
    // (with the window's commands brought up to date, as the event loop
    // does after a paste), each in its own time.
    std::vector<double> whole, decode, insert, decodecpu, insertcpu;
    int after = 0;
    const auto ms = [](Tclock::time_point from) {
        return std::chrono::duration<double, std::milli>(Tclock::now() - from).count();
    };
    for (auto _ : state) {
        state.PauseTiming();
        opentape(form, small);
        form.spectrumfile().selection().clear();
        QApplication::processEvents();
        state.ResumeTiming();
        const Tclock::time_point start = Tclock::now();
        form.EditPasteActionExecute();
        QApplication::processEvents();
        whole.push_back(ms(start));
        state.PauseTiming();
        after = form.spectrumfile().getblockcount();
        opentape(form, small);
        form.spectrumfile().selection().clear();
        QApplication::processEvents();
        TSpectrumFile records;
        Tclock::time_point step = Tclock::now();
        double cpu = cputime();
        const Tclipboardblockresult read = form.readpastedrecords(QApplication::clipboard()->mimeData(), records);
        decode.push_back(ms(step));
        decodecpu.push_back(cputime() - cpu);
        step = Tclock::now();
        cpu = cputime();
        form.insertpastedrecords(records, -1);
        QApplication::processEvents();
        insert.push_back(ms(step));
        insertcpu.push_back(cputime() - cpu);
        if (read != cb_ok || form.spectrumfile().getblockcount() != after)
            after = -1;
        state.ResumeTiming();
    }
    if (after != n + smallcount)
        state.SkipWithError("the records were not pasted");
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const auto slowest = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    state.counters["paste_ms"] = median(whole);
    state.counters["decode_ms"] = median(decode);
    state.counters["insert_ms"] = median(insert);
    state.counters["insert_max_ms"] = slowest(insert);
    // The same in processor time, which a busy machine does not stretch.
    state.counters["decode_cpu_ms"] = median(decodecpu);
    state.counters["insert_cpu_ms"] = median(insertcpu);
}
BENCHMARK(BM_PasteManyIntoASmallTape)->Arg(249995)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return runqtbenchmarks(argc, argv);
}

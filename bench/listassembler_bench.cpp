// How fast the list assembler runs a whole source: all passes over generated
// sources of 20,000 and 200,000 lines, the rows read through the line events
// and the results written back, as the editor does it. Two shapes: the plain
// one (instructions with expressions, labels, local labels, EQUs, DEFB and
// DEFW), also with the later passes' taking over of earlier bytes switched
// off, and one shaped like a large project (DEFINEs, MACROs, STRUCTs,
// modules, IF/REPEAT, long DEFB lists, several statements per line).
//
// And how soon a stop is taken: a loop of 65,000 turns over one DEFB of a
// sum of N ones (990, 3,960 and 31,680 terms), under a display that takes
// a click only inside its set, as the program's window does, clicked 1 s
// into the run. The counters give when the run ended (end_s) and how long
// after the click (after_click_ms).
#include "asmsource.h"

#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/cp1252.h"
#include "common/progress.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

void assemblerepeatedly(benchmark::State& state, bool reuse, bool real = false)
{
    const int count = static_cast<int>(state.range(0));
    TStringList lines;
    decodetext(real ? generaterealbenchsource(count) : generatebenchsource(count), lines);
    const Tbenchrows rows = splitbenchrows(lines);
    std::vector<std::string> out(rows.size());
    bool ok = true;
    for (auto _ : state) {
        TLabelList labels;
        Tz80listassembler a(&labels, true, 0, nullptr);
        a.reusebytes = reuse;
        feedbenchrows(a, rows);
        a.OnPutLine = [&](int32_t line, int32_t, const std::string& bytes, const std::string&, const Ttstatepair&,
                          const Tlengtharray&) { out[static_cast<size_t>(line - 1)] = bytes; };
        int32_t first = -1;
        ok = a.assemble(false, first, "") && ok;
        benchmark::DoNotOptimize(out.data());
    }
    if (!ok)
        state.SkipWithError("the generated source did not assemble");
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(rows.size()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ListAssembler(benchmark::State& state) { assemblerepeatedly(state, true); }
void BM_ListAssemblerWithoutReuse(benchmark::State& state) { assemblerepeatedly(state, false); }
void BM_ListAssemblerRealShaped(benchmark::State& state) { assemblerepeatedly(state, true, true); }

// Takes a click only inside set, the click coming at clickat after start.
class Tclickeddisplay final : public TProgress {
public:
    using Tclock = std::chrono::steady_clock;
    explicit Tclickeddisplay(Tclock::duration clickat) : clickat_(clickat) {}
    void start(const std::string&, int64_t, bool) override { started_ = Tclock::now(); }
    void set(int64_t) override { taken_ = taken_ || Tclock::now() - started_ >= clickat_; }
    void stop() override {}
    bool userbreak() const override { return taken_; }
    Tclock::time_point started() const { return started_; }

private:
    Tclock::duration clickat_;
    Tclock::time_point started_;
    bool taken_ = false;
};

void BM_StopInALongLoop(benchmark::State& state)
{
    std::string terms = "1";
    for (int64_t i = 1; i < state.range(0); ++i)
        terms += "+1";
    const Tbenchrows rows = splitbenchrows(std::string_view(" org 8000h\n dup 65000\n db (" + terms + ") & 255\n edup\n"));
    double ended = 0, worst = 0;
    bool stopped = true;
    for (auto _ : state) {
        TLabelList labels;
        Tz80listassembler a(&labels, true, 0, nullptr);
        Tclickeddisplay display(std::chrono::seconds(1));
        a.progress = &display;
        feedbenchrows(a, rows);
        a.OnPutLine = [](int32_t, int32_t, const std::string&, const std::string&, const Ttstatepair&,
                         const Tlengtharray&) {};
        int32_t first = -1;
        stopped = !a.assemble(false, first, "") && stopped;
        const double seconds = std::chrono::duration<double>(Tclickeddisplay::Tclock::now() - display.started()).count();
        ended += seconds;
        worst = std::max(worst, seconds);
    }
    if (!stopped)
        state.SkipWithError("a run ended before the click");
    state.counters["end_s"] = ended / static_cast<double>(state.iterations());
    state.counters["worst_end_s"] = worst;
    state.counters["after_click_ms"] = (ended / static_cast<double>(state.iterations()) - 1.0) * 1000;
}

} // namespace

BENCHMARK(BM_StopInALongLoop)->Arg(990)->Arg(3960)->Arg(31680)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssembler)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerWithoutReuse)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerRealShaped)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

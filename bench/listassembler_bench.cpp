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
//
// And how often the display is set where the position says little: the
// longest time between two sets (from the display's start to its stop,
// longest_gap_ms, and in processor time of the run, longest_gap_cpu_ms,
// which a loaded machine does not stretch) on a loop of 2,000 turns over
// one DEFB row of 500,000 values (1 MB), clicked 3 s into the run; on
// 3,000,000 NOP rows (the passes and the rows written back), unclicked and
// clicked 1 s in; and on a macro
// of DUP 250 called 2,000 times. after_click_ms is the time from the click
// to the end of everything the run made (the assembler and its statements
// gone), after_stop_ms the time from the display's close to that end.
#include "asmsource.h"

#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/cp1252.h"
#include "common/progress.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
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

// Takes a click only inside set, the click coming at clickat after start;
// keeps the longest time the display went without a set while it was up.
class Tclickeddisplay final : public TProgress {
public:
    using Tclock = std::chrono::steady_clock;
    explicit Tclickeddisplay(Tclock::duration clickat) : clickat_(clickat) {}
    void start(const std::string&, int64_t, bool) override
    {
        started_ = last_ = Tclock::now();
        lastwork_ = workseconds();
    }
    void set(int64_t) override
    {
        const Tclock::time_point now = Tclock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        const double work = workseconds();
        longestwork_ = std::max(longestwork_, work - lastwork_);
        lastwork_ = work;
        ++sets_;
        taken_ = taken_ || now - started_ >= clickat_;
    }
    void stop() override
    {
        stopped_ = Tclock::now();
        longest_ = std::max(longest_, stopped_ - last_);
        longestwork_ = std::max(longestwork_, workseconds() - lastwork_);
    }
    // The processor time of the run's thread: the work between two sets,
    // whatever else the machine does meanwhile.
    static double workseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double longestwork() const { return longestwork_; }
    bool userbreak() const override { return taken_; }
    Tclock::time_point started() const { return started_; }
    Tclock::time_point stopped() const { return stopped_; }
    Tclock::duration longest() const { return longest_; }
    int64_t sets() const { return sets_; }

private:
    Tclock::duration clickat_;
    Tclock::time_point started_, last_, stopped_;
    Tclock::duration longest_{};
    double lastwork_ = 0, longestwork_ = 0;
    int64_t sets_ = 0;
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

std::string displaygapsource(int64_t shape)
{
    std::string text;
    switch (shape) {
    case 0: { // a loop over one DEFB row of 500,000 values
        text = " org 8000h\n dup 2000\n db 1";
        for (int i = 1; i < 500000; ++i)
            text += ",1";
        text += "\n edup\n";
        break;
    }
    case 1: // 3,000,000 rows
        for (int i = 0; i < 3000000; ++i)
            text += " nop\n";
        break;
    default: // a macro of DUP 250, called 2,000 times
        text = " macro m\n dup 250\n ld a,(ix+1)\n jr nz,$\n edup\n endm\n";
        for (int i = 0; i < 2000; ++i)
            text += " m\n";
        break;
    }
    return text;
}

// Arguments: the source (0: the 1 MB row in a loop, 1: 3,000,000 rows, 2:
// the macro of DUP 250) and the click in milliseconds (0: none).
void BM_DisplayGaps(benchmark::State& state)
{
    const Tbenchrows rows = splitbenchrows(std::string_view(displaygapsource(state.range(0))));
    const int64_t clickms = state.range(1);
    std::vector<std::string> out(rows.size());
    using Tclock = Tclickeddisplay::Tclock;
    double longest = 0, longestwork = 0, ended = 0, afterstop = 0, sets = 0;
    for (auto _ : state) {
        Tclickeddisplay display(clickms > 0 ? std::chrono::milliseconds(clickms) : Tclock::duration::max());
        {
            TLabelList labels;
            Tz80listassembler a(&labels, true, 0, nullptr);
            a.progress = &display;
            feedbenchrows(a, rows);
            a.OnPutLine = [&](int32_t line, int32_t, const std::string& bytes, const std::string&,
                              const Ttstatepair&, const Tlengtharray&) { out[static_cast<size_t>(line - 1)] = bytes; };
            int32_t first = -1;
            a.assemble(false, first, "");
        }
        const Tclock::time_point end = Tclock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(display.longest()).count());
        longestwork = std::max(longestwork, display.longestwork() * 1000);
        ended += std::chrono::duration<double>(end - display.started()).count();
        afterstop = std::max(afterstop, std::chrono::duration<double, std::milli>(end - display.stopped()).count());
        sets += static_cast<double>(display.sets());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_gap_cpu_ms"] = longestwork;
    state.counters["end_s"] = ended / iterations;
    state.counters["sets"] = sets / iterations;
    state.counters["after_stop_ms"] = afterstop;
    if (clickms > 0)
        state.counters["after_click_ms"] = ended / iterations * 1000 - static_cast<double>(clickms);
}

} // namespace

BENCHMARK(BM_DisplayGaps)
    ->Args({0, 3000})
    ->Args({1, 0})
    ->Args({1, 1000})
    ->Args({2, 0})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopInALongLoop)->Arg(990)->Arg(3960)->Arg(31680)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssembler)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerWithoutReuse)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerRealShaped)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

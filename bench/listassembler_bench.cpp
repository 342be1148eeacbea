// How fast the list assembler runs a whole source: all passes over generated
// sources of 20,000 and 200,000 lines, the rows read through the line events
// and the results written back, as the editor does it. Two shapes: the plain
// one (instructions with expressions, labels, local labels, EQUs, DEFB and
// DEFW), also with the later passes' taking over of earlier bytes switched
// off, and one shaped like a large project (DEFINEs, MACROs, STRUCTs,
// modules, IF/REPEAT, long DEFB lists, several statements per line).
#include "asmsource.h"

#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/cp1252.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_ListAssembler)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerWithoutReuse)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAssemblerRealShaped)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

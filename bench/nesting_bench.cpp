// How the assembler's run grows with the nesting of its structures: IFs
// nested deep inside a loop, DEFINEs and macros defined inside a loop, and
// IFs nested thousands deep, each beside its equivalent (the same
// statements flat, or the definitions made before the loop). A source
// should cost about what its equivalent costs, and twice as much when its
// size doubles (the nested IFs in a loop: when their depth doubles).
//
// And a file that includes itself K times, its nesting spanning a number of
// levels before it reaches the limit of nested files (files that include
// the next once lead to it): the inclusion stops there, so the run should
// cost about the same whatever K. The counters give the bytes the row made
// (one a copy of the file) and the process's peak memory (run one case
// alone to read it).
#include "asmsource.h"

#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/messages.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Tquietsink final : public TMessageSink {
public:
    void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer answer, const std::string&) override
    {
        return answer;
    }
};

// Assembles the source in full (all passes) in each iteration. errorsexpected:
// the source is meant to fail (IFs nested past the open structures allowed).
void assemblesource(benchmark::State& state, const std::string& text, bool errorsexpected = false)
{
    Tquietsink sink;
    TMessageSink* previous = installmessagesink(&sink);
    const Tbenchrows rows = splitbenchrows(std::string_view(text));
    bool ok = true;
    size_t bytes = 0;
    for (auto _ : state) {
        TLabelList labels;
        Tz80listassembler a(&labels, true, 0, nullptr);
        feedbenchrows(a, rows);
        bytes = 0;
        a.OnPutLine = [&bytes](int32_t, int32_t, const std::string& out, const std::string&, const Ttstatepair&,
                               const Tlengtharray&) { bytes += out.size(); };
        int32_t first = -1;
        ok = a.assemble(false, first, "") && ok;
        benchmark::DoNotOptimize(bytes);
    }
    installmessagesink(previous);
    if (!ok && !errorsexpected)
        state.SkipWithError("the source did not assemble");
    state.SetComplexityN(state.range(0));
}

// 256 rounds of a loop around IFs nested depth deep, or as many flat pairs.
void BM_NestedIfsInLoop(benchmark::State& state)
{
    assemblesource(state, generateloopedifs(256, static_cast<int>(state.range(0)), true));
}
void BM_FlatIfsInLoop(benchmark::State& state)
{
    assemblesource(state, generateloopedifs(256, static_cast<int>(state.range(0)), false));
}

void BM_DefinesInLoop(benchmark::State& state)
{
    assemblesource(state, generateloopeddefines(static_cast<int>(state.range(0)), false));
}
void BM_DefinesBeforeLoop(benchmark::State& state)
{
    assemblesource(state, generateloopeddefines(static_cast<int>(state.range(0)), true));
}

void BM_MacrosInLoop(benchmark::State& state)
{
    assemblesource(state, generateloopedmacros(static_cast<int>(state.range(0)), false));
}
void BM_MacrosBeforeLoop(benchmark::State& state)
{
    assemblesource(state, generateloopedmacros(static_cast<int>(state.range(0)), true));
}

// Past 256 open structures each further IF is refused with an error.
void BM_DeepIfs(benchmark::State& state)
{
    assemblesource(state, generatedeepifs(static_cast<int>(state.range(0)), true), true);
}
void BM_FlatIfs(benchmark::State& state)
{
    assemblesource(state, generatedeepifs(static_cast<int>(state.range(0)), false));
}

void BM_SelfIncludingFile(benchmark::State& state)
{
    const int64_t branches = state.range(0), levels = state.range(1);
    char pattern[] = "/tmp/selfincludeXXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder(pattern);
    auto write = [&folder](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    std::string self = " inc sp\n";
    for (int64_t k = 0; k < branches; ++k)
        self += " include \"./s.asm\"\n";
    write("s.asm", self + " nop\n");
    // The grid's row is the first level, the file's first copy the
    // 21 - levels'th.
    const int64_t leads = 19 - levels;
    for (int64_t n = 1; n <= leads; ++n)
        write("w" + std::to_string(n) + ".asm",
              " include \"./" + (n < leads ? "w" + std::to_string(n + 1) : std::string("s")) + ".asm\"\n");
    const Tbenchrows rows = {{"", "org 8000h"}, {"", "include \"./" + std::string(leads > 0 ? "w1" : "s") + ".asm\""}};
    Tquietsink sink;
    TMessageSink* previous = installmessagesink(&sink);
    int32_t first = -1;
    bool failed = true;
    size_t bytes = 0;
    for (auto _ : state) {
        TLabelList labels;
        Tfiledropbox dropbox;
        Tz80listassembler a(&labels, true, 0, &dropbox);
        a.sourcefile = (folder / "main.asm").string();
        feedbenchrows(a, rows);
        bytes = 0;
        a.OnPutLine = [&bytes](int32_t, int32_t, const std::string& out, const std::string&, const Ttstatepair&,
                               const Tlengtharray&) { bytes += out.size(); };
        failed = !a.assemble(false, first, "") && failed;
    }
    installmessagesink(previous);
    std::filesystem::remove_all(folder);
    // One INC SP from each copy of the file, the first of each level.
    if (!failed || first != 2 || bytes != static_cast<size_t>(levels))
        state.SkipWithError("the run did not stop at the limit with an error on the INCLUDE row");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// Four sizes, each twice the one before.
void doublings(benchmark::internal::Benchmark* b, int64_t first)
{
    for (int64_t n = first; n <= 8 * first; n *= 2)
        b->Arg(n);
    b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_NestedIfsInLoop)->Apply([](auto* b) { doublings(b, 30); });
BENCHMARK(BM_FlatIfsInLoop)->Apply([](auto* b) { doublings(b, 30); });
BENCHMARK(BM_DefinesInLoop)->Apply([](auto* b) { doublings(b, 2500); });
BENCHMARK(BM_DefinesBeforeLoop)->Apply([](auto* b) { doublings(b, 2500); });
BENCHMARK(BM_MacrosInLoop)->Apply([](auto* b) { doublings(b, 2500); });
BENCHMARK(BM_MacrosBeforeLoop)->Apply([](auto* b) { doublings(b, 2500); });
BENCHMARK(BM_DeepIfs)->Apply([](auto* b) { doublings(b, 5000); });
BENCHMARK(BM_FlatIfs)->Apply([](auto* b) { doublings(b, 5000); });

BENCHMARK(BM_SelfIncludingFile)
    ->Args({2, 19})
    ->Args({3, 14})
    ->Args({3, 19})
    ->Args({8, 19})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

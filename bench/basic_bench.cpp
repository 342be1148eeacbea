// Tokenising and listing a 9,999-line BASIC program (every line number the
// Spectrum allows), with statements of the kind real programs hold: keywords,
// numbers with their hidden forms, strings, colour codes, REM text. Also the
// BASIC text file written and read back, which runs both with the escapes.
#include "common/bytereader.h"
#include "common/memorystream.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basiclister.h"
#include "formats/basic/basictokeniser.h"
#include "formats/basic/bastextfile.h"
#include "formats/tape/tapfile.h"
#include "model/spectrumfile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const statements[] = {
    "LET a=a+1: LET b$=\"score \"+STR$ a: PRINT AT 10,5;INK 2;b$",
    "IF a>=100 AND b<>0 THEN GO TO 9999",
    "FOR i=1 TO 32 STEP 2: POKE 23300+i,PEEK (23400+i): NEXT i",
    "BORDER 0: PAPER 0: INK 7: CLS: PRINT \"Press any key\": PAUSE 0",
    "REM The main loop starts here, all of it in text",
    "LET x=INT (RND*256): LET y=INT (RND*176): PLOT x,y: DRAW 10,-5",
    "DIM a(10,10): READ n: DATA 3.14159,2.71828,1E-5,65535,123456.789",
    "RANDOMIZE USR 32768: GO SUB 1000: RETURN",
};

TStringList programtext()
{
    TStringList lines;
    lines.reserve(9999);
    for (int n = 1; n <= 9999; ++n)
        lines.push_back(std::to_string(n) + " " + statements[n % std::size(statements)]);
    return lines;
}

std::string tokenisedprogram()
{
    TStringList lines = programtext();
    std::string program, message;
    tokenisebasic(lines, program, dl_basic128, message);
    return program;
}

void BM_TokeniseProgram(benchmark::State& state)
{
    const TStringList text = programtext();
    size_t bytes = 0;
    for (auto _ : state) {
        TStringList lines = text;
        std::string program, message;
        if (tokenisebasic(lines, program, dl_basic128, message) != bt_ok)
            state.SkipWithError(message.c_str());
        bytes = program.size();
        benchmark::DoNotOptimize(program);
    }
    state.counters["lines"] = 9999;
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TokeniseProgram)->Unit(benchmark::kMillisecond);

void BM_ListProgram(benchmark::State& state)
{
    const std::string program = tokenisedprogram();
    Tbasiclistoptions options;
    options.dialect = dl_basic128;
    options.escape = int(state.range(0));
    options.colourmode = int(state.range(1));
    for (auto _ : state) {
        TStringList lines, attributes;
        listbasicprogram(program, &lines, options.colourmode ? &attributes : nullptr, options);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["bytes"] = double(program.size());
}
BENCHMARK(BM_ListProgram)
    ->Args({es_none, cm_none})
    ->Args({es_backslash, cm_none})
    ->Args({es_none, cm_syntax})
    ->Unit(benchmark::kMillisecond);

// The first lines of the program that fit a Spectrum's 64K (a program block
// holds at most 65535 bytes): about a thousand lines.
std::string programblock()
{
    const std::string whole = tokenisedprogram();
    TByteReader reader(whole);
    Tbasicline line;
    size_t end = 0;
    while (readbasicline(reader, line) && reader.position() <= 60000)
        end = reader.position();
    return whole.substr(0, end);
}

void BM_TextFileRoundTrip(benchmark::State& state)
{
    const std::string program = programblock();
    TSpectrumFile file;
    auto le = [](size_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    addtapeprogramheader(file, true, 0, -1,
                         std::string(1, '\0') + "bench     " + le(program.size()) + le(32768) +
                             le(program.size()));
    addtapestandarddata(file, true, program, int32_t(program.size()), 0, -1);
    for (auto _ : state) {
        TMemoryStream text;
        bool skipped;
        writebasfile(file, text, skipped, false);
        TSpectrumFile back;
        TMemoryStream in(text.bytes());
        std::string error;
        if (!readbasfile("bench.bas", back, in, error, false, "", 0))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(back);
    }
    state.counters["bytes"] = double(program.size());
}
BENCHMARK(BM_TextFileRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

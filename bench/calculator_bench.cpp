// How fast the calculator evaluates a mix of 100,000 typical assembler
// expressions: numbers in every form, arithmetic, brackets and labels resolved
// through the identifier callback from a table of 500 labels, character
// literals made numbers through the string-token callback; how one long
// run of names grows; and how one row's expression of 1,000, 10,000 and
// 100,000 terms of each shape of asmsource.h costs in the assembler (a
// DEFD in a loop of two rounds, all passes), which should grow with the
// terms, not their square. The run fails when the bytes are not the ones
// the shape gives.
#include "asmsource.h"

#include "assembler/calculator.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/cp1252.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Tworkload {
    std::vector<std::string> expressions;
    std::unordered_map<std::string, int64_t> labels;
    std::vector<std::string> names;
};

std::string cat(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& p : parts)
        out.append(p);
    return out;
}

Tworkload makeworkload(size_t count)
{
    Tworkload w;
    std::mt19937 rng(42);
    const char* stems[] = {"loop", "table", "screen", "buffer", "print_char", "next_row", "attr", "sprite", "data"};
    for (int i = 0; i < 500; ++i) {
        std::string name = std::string(stems[i % 9]) + std::to_string(i);
        w.labels[name] = 0x8000 + i * 37;
        w.names.push_back(name);
    }
    auto label = [&] { return w.names[rng() % w.names.size()]; };
    auto number = [&]() -> std::string {
        std::string n;
        switch (rng() % 6) {
        case 0: n.append(std::to_string(rng() % 256)); break;
        case 1: n.append(1, '0').append(std::to_string(rng() % 10)).append("Ah"); break;
        case 2: n.append(1, '$').append(std::to_string(4000 + rng() % 1000)); break;
        case 3: n.append("%1010").append(std::to_string(rng() % 2)); break;
        case 4: n.append(1, '\'').append(1, static_cast<char>('A' + rng() % 26)).append(1, '\''); break;
        default: n.append(std::to_string(rng() % 65536)); break;
        }
        return n;
    };
    for (size_t i = 0; i < count; ++i) {
        std::string e;
        switch (rng() % 10) {
        case 0: e = cat({number()}); break;
        case 1: e = cat({label()}); break;
        case 2: e = cat({label(), "+", number()}); break;
        case 3: e = cat({label(), "-", label()}); break;
        case 4: e = cat({"(", label(), "+", number(), ")*2"}); break;
        case 5: e = cat({label(), "+32*", number(), "+", number()}); break;
        case 6: e = cat({number(), " AND 0FFh"}); break;
        case 7: e = cat({"-", label(), " MOD 256"}); break;
        case 8: e = cat({"1 SHL ", std::to_string(rng() % 8), " OR ", number()}); break;
        default: e = cat({label(), " DIV 256 + (", label(), " - 4000h) / 8"}); break;
        }
        w.expressions.push_back(e);
    }
    return w;
}

void BM_CalculatorAssemblerExpressions(benchmark::State& state)
{
    const Tworkload w = makeworkload(100000);
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    calc.OnIdentifier = [&w](Ttoken& token, bool&) -> uint8_t {
        auto it = w.labels.find(token.gettext());
        if (it == w.labels.end())
            return ce_unknownidentifier;
        token.setinteger(it->second);
        return ce_ok;
    };
    // Short single-quoted literals are numbers in assembler source ('A' = 65).
    calc.OnStringToken = [](Ttoken& token) {
        const std::string& text = token.gettext();
        if (token.quote() != '\'' || text.empty() || text.size() > 4)
            return;
        int64_t v = 0;
        for (size_t i = text.size(); i-- > 0;)
            v = (v << 8) | static_cast<unsigned char>(text[i]);
        token.setinteger(v);
    };
    int64_t errors = 0;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& e : w.expressions) {
            if (calc.calculate(ops, e) != ce_ok)
                ++errors;
            else
                sum += calc.gettoken(0)->getinteger();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["errors"] = static_cast<double>(errors);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.expressions.size()));
}
BENCHMARK(BM_CalculatorAssemblerExpressions)->Unit(benchmark::kMillisecond);

// One long list of names, N of them ("a0,a1,...", as a DEFB list or a text
// a macro grew may hold), each resolved by a handler that looks at the
// token's neighbours as the assembler's does. The time per name should stay
// flat as N grows.
void BM_CalculatorLongNameRun(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < count; ++i)
        text.append(i ? ",a" : "a").append(std::to_string(i % 100));
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    int64_t neighbours = 0;
    calc.OnIdentifier = [&neighbours](Ttoken& token, bool&) -> uint8_t {
        neighbours += (token.previous() != nullptr) + (token.next() != nullptr);
        token.setinteger(1);
        return ce_ok;
    };
    for (auto _ : state) {
        if (calc.calculate(ops, text) != ce_ok || calc.count() != count)
            state.SkipWithError("the list did not come out whole");
        benchmark::DoNotOptimize(neighbours);
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_CalculatorLongNameRun)->Arg(2000)->Arg(8000)->Arg(32000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_ExpressionShape(benchmark::State& state)
{
    const int shape = static_cast<int>(state.range(0));
    const int terms = static_cast<int>(state.range(1));
    const Texpressionsource source = generateexpressionsource(shape, terms);
    TStringList lines;
    decodetext(source.text, lines);
    const Tbenchrows rows = splitbenchrows(lines);
    std::string bytes;
    for (auto _ : state) {
        TLabelList labels;
        Tz80listassembler a(&labels, true, 0, nullptr);
        feedbenchrows(a, rows);
        bytes.clear();
        a.OnPutLine = [&](int32_t, int32_t, const std::string& out, const std::string&, const Ttstatepair&,
                          const Tlengtharray&) { bytes += out; };
        int32_t first = -1;
        a.assemble(false, first, "");
    }
    if (bytes != source.bytes)
        state.SkipWithError("the expression did not give its bytes");
    state.SetLabel(expressionshapename(shape));
    state.SetItemsProcessed(int64_t(state.iterations()) * terms);
}
BENCHMARK(BM_ExpressionShape)
    ->ArgsProduct({{es_sum, es_globalname, es_counter, es_complements, es_brackets, es_mixed}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

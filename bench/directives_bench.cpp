// How the assembler's run grows with a source made mostly of macro calls
// and REPEAT loops: 2,500 to 10,000 rows (a few macro definitions, then
// calls with arguments, labels and REPEAT blocks), each assembled in full
// over its three passes. The time per row should stay flat.
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/messages.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> makesource(int lines)
{
    std::vector<std::string> rows = {
        " org 8000h",
        " MACRO fill v, w=2",
        " ld a,v",
        " ld (hl),w",
        " inc hl",
        " ENDMACRO",
        " MACRO pair x, y",
        " fill x",
        " fill y, 3",
        " ENDMACRO",
        " MACRO many *",
        " db @0, @1",
        " ENDMACRO",
    };
    int n = 0;
    while (static_cast<int>(rows.size()) < lines - 4) {
        switch (n % 5) {
        case 0: rows.push_back("l" + std::to_string(n) + " pair " + std::to_string(n % 200) + ", 7"); break;
        case 1: rows.push_back(" fill " + std::to_string(n % 100)); break;
        case 2:
            rows.push_back(" REPEAT 3");
            rows.push_back(" many 1, 2, 3");
            rows.push_back(" ENDREPEAT");
            break;
        case 3: rows.push_back(" many 4"); break;
        default: rows.push_back(" nop"); break;
        }
        ++n;
    }
    return rows;
}

class Tquietsink final : public TMessageSink {
public:
    void showmessage(const std::string&, Tmessagekind, const std::string&) override {}
    Tquestionanswer askquestion(const std::string&, Tquestionbuttons, Tquestionanswer answer, const std::string&) override
    {
        return answer;
    }
};

void BM_MacroRepeatSource(benchmark::State& state)
{
    Tquietsink sink;
    TMessageSink* previous = installmessagesink(&sink);
    const std::vector<std::string> rows = makesource(static_cast<int>(state.range(0)));
    bool ok = true;
    for (auto _ : state) {
        TLabelList labels;
        Tz80listassembler a(&labels, true, 0, nullptr);
        a.OnLineCount = [&rows] { return static_cast<int32_t>(rows.size()); };
        a.OnGetLine = [&rows](int32_t line, std::string& label, int32_t& address, std::string& bytes,
                              std::string& commands, Tlengtharray& lengths) {
            const std::string& row = rows[static_cast<size_t>(line - 1)];
            const size_t blank = row.find(' ');
            label = row.substr(0, blank);
            commands = row.substr(blank + 1);
            address = -1;
            bytes.clear();
            lengths.clear();
            return true;
        };
        a.OnPutLine = [](int32_t, int32_t, const std::string&, const std::string&, const Ttstatepair&,
                         const Tlengtharray&) {};
        a.OnMessage = [&ok](Tz80listassembler&, const std::string&) { ok = false; };
        int32_t first = -1;
        ok = a.assemble(false, first, "") && ok;
    }
    installmessagesink(previous);
    if (!ok)
        state.SkipWithError("the source did not assemble");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MacroRepeatSource)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

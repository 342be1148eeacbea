// How fast the encoder assembles a generated mix of 200,000 instruction
// statements, and how fast the disassembler walks 1 MiB of random bytes.
#include "assembler/labellist.h"
#include "assembler/z80assembler.h"
#include "assembler/z80encoder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Tstatement {
    std::string mnemonic;
    std::string operands;
};

// A mix in the proportions of ordinary code: loads, arithmetic, jumps and
// calls, index registers, bit operations and a few pseudo instructions.
std::vector<Tstatement> generatemix(size_t count)
{
    static const char* const templates[] = {
        "LD A,%n",      "LD HL,%w",       "LD (IX+%d),A",   "LD A,(IY-%d)", "LD B,C",        "LD (HL),%n",
        "LD DE,(%w)",   "LD (%w),HL",     "ADD A,B",        "ADD HL,DE",    "SUB %n",        "AND 0Fh",
        "XOR A",        "OR (HL)",        "CP %n",          "INC HL",       "DEC B",         "INC (IX+%d)",
        "JR NZ,%r",     "DJNZ %r",        "JP %w",          "JP Z,%w",      "CALL %w",       "CALL NC,%w",
        "RET",          "RET Z",          "PUSH BC",        "POP IX",       "EX DE,HL",      "BIT 3,(HL)",
        "SET 7,(IX+%d)", "RES 0,A",       "RLC B",          "SRL A",        "IM 1",          "OUT (254),A",
        "IN A,(C)",     "LDIR",           "NOP",            "LD BC,DE",     "LD HL,(IX+%d)", "SUB HL,DE",
    };
    std::mt19937 rng(7);
    std::vector<Tstatement> mix;
    mix.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string text = templates[rng() % std::size(templates)];
        for (size_t at; (at = text.find('%')) != std::string::npos;) {
            const char kind = text[at + 1];
            std::string value;
            switch (kind) {
            case 'n': value = std::to_string(rng() % 256); break;
            case 'w': value = std::to_string(rng() % 65536); break;
            case 'd': value = std::to_string(rng() % 100); break;
            default: value = "$+" + std::to_string(rng() % 100); break; // a relative target
            }
            text.replace(at, 2, value);
        }
        const size_t blank = text.find(' ');
        mix.push_back({text.substr(0, blank), blank == std::string::npos ? "" : text.substr(blank + 1)});
    }
    return mix;
}

const std::vector<Tstatement>& mix()
{
    static const std::vector<Tstatement> statements = generatemix(200000);
    return statements;
}

// The register names reserved once for the whole run.
void BM_EncodeMix(benchmark::State& state)
{
    TLabelList labels;
    Tz80assembler assembler(&labels, true, 0x8000);
    std::vector<int32_t> ids;
    for (const auto& s : mix())
        ids.push_back(findmnemonic(s.mnemonic));
    reservez80registers(*assembler.operators);
    size_t bytes = 0, errors = 0;
    for (auto _ : state) {
        assembler.setaddress(0x8000);
        for (size_t i = 0; i < mix().size(); ++i) {
            errors += encodez80mnemonic(assembler, ids[i], mix()[i].operands) != 0;
            bytes += assembler.codebytes.size();
            assembler.advanceaddress();
            if (assembler.address > 0xF000)
                assembler.setaddress(0x8000);
        }
    }
    releasez80registers(*assembler.operators);
    state.counters["errors"] = static_cast<double>(errors);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mix().size()));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_EncodeMix)->Unit(benchmark::kMillisecond);

// As the statement level does it: the names reserved and released around
// every statement.
void BM_EncodeMixReservingEach(benchmark::State& state)
{
    TLabelList labels;
    Tz80assembler assembler(&labels, true, 0x8000);
    size_t bytes = 0;
    for (auto _ : state) {
        assembler.setaddress(0x8000);
        for (const auto& s : mix()) {
            encodez80instruction(assembler, s.mnemonic, s.operands);
            bytes += assembler.codebytes.size();
            assembler.advanceaddress();
            if (assembler.address > 0xF000)
                assembler.setaddress(0x8000);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mix().size()));
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_EncodeMixReservingEach)->Unit(benchmark::kMillisecond);

void BM_DisassembleRandom(benchmark::State& state)
{
    std::string data(static_cast<size_t>(state.range(0)), '\0');
    std::mt19937 rng(1);
    for (char& c : data)
        c = static_cast<char>(rng());
    TLabelList labels;
    Tz80assembler assembler(&labels, true, 0);
    size_t instructions = 0;
    for (auto _ : state) {
        assembler.setaddress(0);
        assembler.setdisassemblydata(data);
        std::string text;
        Ttstatepair t;
        while (assembler.disassemble(text, t, true, false, false)) {
            ++instructions;
            assembler.advanceaddress();
        }
    }
    state.counters["instructions"] = static_cast<double>(instructions) / state.iterations();
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DisassembleRandom)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

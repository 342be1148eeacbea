// The calculator's quick way reads the common operand texts (numbers, label
// and register names, arithmetic, brackets) itself and hands the rest to
// the full calculation. It is a shortcut only: sources full of expressions
// of every kind, the quick way's and the others mixed, give the same rows,
// bytes, T-states, messages and labels with it switched on and off; and the
// texts it is meant for do take it.
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Tsource = std::vector<std::pair<std::string, std::string>>;

// Labels every source below defines: values, a module's label, a local one,
// one defined at the end (a forward reference in pass 0).
Tsource definitions()
{
    return {{"", "ORG 8000h"},      {"lab1", "EQU 1234h"}, {"lab2", "EQU 7"},  {"big", "EQU 40000"},
            {"", "MODULE unit"},       {"entry", "nop"},      {"", "ENDMODULE"}, {"main", "nop"},
            {".loc", "nop"}};
}

Tasmrun assemble(const Tsource& source, bool quick)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.quickway = quick;
    host.setsource(source);
    return recordrun(host);
}

// Known bytes (Z80 opcodes), with the way each operand text takes: the
// quick one for numbers, names and arithmetic, the full one for anything
// else, both giving the same.
TEST(QuickCalculation, GivesTheBytesOfBothWays)
{
    struct Tcase {
        const char* statement;
        std::string bytes;
        bool quick;
    };
    const Tcase cases[] = {
        {"ld hl,lab1+2*3", asmbytes({0x21, 0x3A, 0x12}), true},
        {"ld a,(lab1)", asmbytes({0x3A, 0x34, 0x12}), true},
        {"ld hl,(lab1)", asmbytes({0x2A, 0x34, 0x12}), true},
        {"ld a,(5)+1", asmbytes({0x3E, 0x06}), true},
        {"ld a,(lab1 + 1) & 0FFh", asmbytes({0x3E, 0x35}), true},
        {"ld a,7 & 3 | 8", asmbytes({0x3E, 0x0B}), true},
        {"ld a,1 + 2 * 3 - 4", asmbytes({0x3E, 0x03}), true},
        {"ld a,10 - 4 - 3", asmbytes({0x3E, 0x03}), true},
        {"ld a,6 ^ 3", asmbytes({0x3E, 0x05}), true},
        {"ld a,1 << 4", asmbytes({0x3E, 0x10}), true},
        {"ld a,((2+3)*(4-1))", asmbytes({0x3A, 0x0F, 0x00}), true},
        {"ld bc,0FFh*0100h", asmbytes({0x01, 0x00, 0xFF}), true},
        {"ld de,$10+ABh", asmbytes({0x11, 0xBB, 0x00}), true},
        {"jp nz,unit.entry", asmbytes({0xC2, 0x00, 0x80}), true},
        {"ld hl,.loc", asmbytes({0x21, 0x02, 0x80}), true},
        {"jp fwd", asmbytes({0xC3, 0x06, 0x80}), true},
        {"ld a,lab2 == 7", asmbytes({0x3E, 0xFF}), true},
        {"db 1,lab2,lab1&255", asmbytes({0x01, 0x07, 0x34}), true},
        {"dw main.loc", asmbytes({0x02, 0x80}), true},
        {"out (lab2),a", asmbytes({0xD3, 0x07}), true},
        {"ld a,(ix+5)", asmbytes({0xDD, 0x7E, 0x05}), false},
        {"ld a,-1", asmbytes({0x3E, 0xFF}), false},
        {"ld a,'A'", asmbytes({0x3E, 0x41}), true},
        {"ld hl,'AB'", asmbytes({0x21, 0x41, 0x42}), true},
        {"ld a,high lab1", asmbytes({0x3E, 0x12}), false},
        {"ld hl,$", asmbytes({0x21, 0x03, 0x80}), false},
        {"ld a,lab2 MOD 4", asmbytes({0x3E, 0x03}), false},
        {"db \"ok\",lab2,\"a\"+\"b\"", asmbytes({0x6F, 0x6B, 0x07, 0x61, 0x62}), true},
        {"db \"x\\n\"", asmbytes({0x78, 0x0A}), true},
    };
    const Tsource base = definitions();
    Tsource closing = {{"fwd", "nop"}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.statement);
        Tsource without = base, with = base;
        with.push_back({"", c.statement});
        without.insert(without.end(), closing.begin(), closing.end());
        with.insert(with.end(), closing.begin(), closing.end());
        const Tasmrun on = assemble(with, true), off = assemble(with, false), plain = assemble(without, true);
        ASSERT_TRUE(on.result) << (on.messages.empty() ? "" : on.messages[0]);
        expectsameruns(with, on, off);
        EXPECT_EQ(on.rows[base.size()].out, c.bytes);
        EXPECT_EQ(on.quicktaken > plain.quicktaken, c.quick);
        EXPECT_EQ(off.quicktaken, 0u);
    }
}

// Expressions drawn at random from the pieces the quick way reads and those
// it leaves: number forms, names of every kind, an unknown name, "$",
// strings, functions, signs, operators of every priority, brackets and
// blanks, in instructions, data, conditions and EQUs; with errors among them
// (a value out of range, a division by 0, an unknown label).
std::string expression(std::mt19937& random, int depth);

std::string atom(std::mt19937& random, int depth)
{
    auto draw = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
    static const char* const names[] = {"lab1", "lab2", "big",  "unit.entry", ".loc",
                                        "main", "fwd",  "main.loc", "nowhere", "unit"};
    static const char* const numbers[] = {"0",     "1",      "7",    "255",        "65535",       "70000",
                                          "0FFh",  "1234h",  "$1F",  "0x10",       "101b",        "%101",
                                          "ABh",   "0AAh",   "12o",  "2147483647", "4294967296",  "1.5",
                                          "1e3",   "10d"};
    switch (draw(depth > 2 ? 6 : 10)) {
    case 0:
    case 1:
        return numbers[draw(std::size(numbers))];
    case 2:
    case 3:
    case 4:
        return names[draw(std::size(names))];
    case 5:
        return std::to_string(draw(300));
    case 6:
        return "(" + expression(random, depth + 1) + ")";
    case 7: {
        static const char* const prefixes[] = {"-", "+", "~", "!", "high ", "low ", "NOT "};
        return prefixes[draw(std::size(prefixes))] + atom(random, depth + 1);
    }
    case 8: {
        static const char* const others[] = {"$", "'A'", "'AB'", "\"ok\"", "\"a\\\"b\"", "\"\"", "'x", "\"\\q\""};
        return others[draw(std::size(others))];
    }
    default:
        return "[" + expression(random, depth + 1) + "]";
    }
}

std::string expression(std::mt19937& random, int depth)
{
    auto draw = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
    static const char* const operators[] = {"+", "-", "*",  "/",  "&",  "|",  "^",  "<<",   ">>",   "%",
                                            "==", "!=", "<", ">", "<=", ">=", "&&", "||", " MOD ", " AND ",
                                            "**", "+",  "-", "*", "&",  "."};
    std::string text = atom(random, depth);
    const int more = draw(4);
    for (int i = 0; i < more; ++i) {
        const std::string blank = draw(3) == 0 ? " " : "";
        text += blank + operators[draw(std::size(operators))] + blank + atom(random, depth);
    }
    return text;
}

class QuickCalculationMatches : public ::testing::TestWithParam<uint32_t> {};

TEST_P(QuickCalculationMatches, TheFullCalculation)
{
    std::mt19937 random(GetParam());
    auto draw = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
    auto e = [&] { return expression(random, 0); };
    Tsource source = definitions();
    for (int n = 0; n < 60; ++n) {
        switch (draw(13)) {
        case 0: source.push_back({"", "ld a,(" + e() + ")&255"}); break;
        case 1: source.push_back({"", "ld hl," + e()}); break;
        case 2: source.push_back({"", "ld (" + e() + "),a"}); break;
        case 3: source.push_back({"", "ld a,(" + e() + ")"}); break;
        case 4: source.push_back({"", "db " + e() + "," + e()}); break;
        case 5: source.push_back({"", "dw " + e()}); break;
        case 6: source.push_back({"", "jp " + e()}); break;
        case 7: source.push_back({"", "call nz," + e()}); break;
        case 8: source.push_back({"", "ld (ix+" + e() + "),a"}); break;
        case 9:
            source.push_back({"", "IF " + e()});
            source.push_back({"", "nop"});
            source.push_back({"", "ENDIF"});
            break;
        case 10: source.push_back({"k" + std::to_string(n), "EQU " + e()}); break;
        case 11: source.push_back({"", "ld de," + e() + " : ld a," + e()}); break;
        default: source.push_back({"", "ld a," + e()}); break;
        }
    }
    source.push_back({"fwd", "nop"});
    const Tasmrun on = assemble(source, true);
    const Tasmrun off = assemble(source, false);
    expectsameruns(source, on, off);
    EXPECT_GT(on.quicktaken, 0u);
    EXPECT_EQ(off.quicktaken, 0u);
}

INSTANTIATE_TEST_SUITE_P(GeneratedExpressions, QuickCalculationMatches, ::testing::Range<uint32_t>(1, 81));

} // namespace

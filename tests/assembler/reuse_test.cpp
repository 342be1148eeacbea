// Taking over the bytes of an earlier pass is a shortcut only: generated
// sources with forward EQU chains, DS of a forward size, modules, macros,
// loops, DEFINEs (one taking a name that was read as a label before), jumps
// and a few errors give the same rows, bytes, T-states, messages and labels
// with the shortcut switched on and off.
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>


namespace {

using Tsource = std::vector<std::pair<std::string, std::string>>;

// A source made of pieces drawn at random; every name carries the piece's
// number, so pieces never clash unless a piece means to.
Tsource generatesource(uint32_t seed)
{
    std::mt19937 random(seed);
    auto draw = [&](int below) { return static_cast<int>(random() % static_cast<uint32_t>(below)); };
    Tsource rows;
    auto row = [&](const std::string& label, const std::string& commands) { rows.push_back({label, commands}); };
    row("", "ORG " + std::to_string(0x6000 + draw(0x2000)));
    // Half the sources define a macro and DEFINEs: with any of them known a
    // statement's text may change, and nothing is taken over.
    const bool expansions = seed % 2 == 0;
    if (expansions) {
        row("", "MACRO fill where, count");
        row("", "ld hl,where");
        row("", "ld b,count");
        row(".again", "ld (hl),b");
        row("", "inc hl");
        row("", "djnz .again");
        row("", "ENDM");
    }
    row("piece0", "nop");
    const int pieces = 20 + draw(40);
    for (int n = 0; n < pieces; ++n) {
        const std::string k = std::to_string(n), next = std::to_string(n + 1 + draw(3));
        int kind = draw(14);
        if ((!expansions && (kind == 3 || kind == 5)) || (kind == 12 && draw(3) != 0))
            kind = 9;
        switch (kind) {
        case 0: // a forward EQU chain
            row("", "ld a,chain" + k + "a & 255");
            row("chain" + k + "a", "EQU chain" + k + "b+" + std::to_string(draw(9)));
            row("chain" + k + "b", "EQU chain" + k + "c*2");
            row("chain" + k + "c", "EQU piece" + next + "-piece" + k);
            break;
        case 1: // DS of a size given later
            row("", "DS size" + k + "," + std::to_string(draw(256)));
            row("size" + k, "EQU " + std::to_string(draw(5)) + "+(piece" + next + " & 3)");
            break;
        case 2: // a module with a local routine and a call from outside
            row("", "MODULE mod" + k);
            row("routine", "ld a,(ix+" + std::to_string(draw(100)) + ")");
            row("", "jr routine");
            row("", "ENDMODULE");
            row("", "call mod" + k + ".routine");
            break;
        case 3: // a macro call
            row("", "fill piece" + next + "," + std::to_string(1 + draw(8)));
            break;
        case 4: // loops of both kinds
            row("", "REPT " + std::to_string(1 + draw(4)));
            row("", "db @#, piece" + k + " & 255");
            row("", "ENDR");
            row("", "[" + std::to_string(1 + draw(3)) + "] nop");
            break;
        case 5: // a DEFINE used later
            row("", "DEFINE value" + k + " " + std::to_string(draw(200)));
            row("", "ld b,value" + k);
            row("", "ASSIGN counter" + k + " 3");
            row("", "db counter" + k);
            // A name read as a label until a DEFINE takes it, in a loop.
            row("late" + k, "EQU " + std::to_string(draw(200)));
            row("", "REPT 2");
            row("", "db late" + k);
            row("", "DEFINE late" + k + " " + std::to_string(draw(200)));
            row("", "ENDR");
            row("", "UNDEFINE late" + k);
            break;
        case 6: // jumps forward and back; a label sharing the next piece's address
            row("", "jp nz,piece" + next);
            row("", "jr piece" + k);
            row("", "djnz piece" + k);
            row("", "call c,piece" + next);
            row("", "call twin" + k);
            row("twin" + k, "");
            break;
        case 7: // data with labels
            row("", "db 1,piece" + next + " & 255,\"x\"");
            row("", "dw piece" + next + ",$,piece" + k);
            row("", "dd piece" + next + "*65536");
            break;
        case 8: // a condition on a label defined later
            row("", "IF piece" + next + " > piece" + k + "+3");
            row("", "db 1");
            row("", "ELSE");
            row("", "db 2,3");
            row("", "ENDIF");
            break;
        case 9: // instructions whose bytes never change
            row("", "ld a,5");
            row("", "ld (hl),a: inc hl: ex de,hl");
            row("", "add a,(12+3)*2");
            break;
        case 10: // alignment and a new origin
            row("", "ALIGN " + std::to_string(2 << draw(4)));
            if (draw(4) == 0)
                row("", "ORG $+" + std::to_string(draw(300)));
            break;
        case 11: // a relative jump that may end out of range
            row("", "jr piece" + next);
            row("", "DS " + std::to_string(draw(200)));
            break;
        case 12: // a few errors: unknown labels, a range, a duplicate
            if (draw(3) == 0)
                row("", "ld a,nowhere" + k);
            else if (draw(2) == 0)
                row("", "ld a,piece" + next + "*1000");
            else
                row("piece" + std::to_string(std::max(0, n - 1)), "nop");
            break;
        default: // a local label of the piece and a reference to it
            row(".inner", "ld de,.inner");
            row("", "ld hl,(piece" + k + ".inner)");
            break;
        }
        row("piece" + std::to_string(n + 1), "nop");
    }
    for (int n = pieces + 1; n <= pieces + 4; ++n)
        row("piece" + std::to_string(n), "ret");
    return rows;
}

Tasmrun assemble(const Tsource& source, bool reuse, bool replacejumps)
{
    TRecordedMessages recorded;
    if (replacejumps)
        recorded.sink.answers.push_back(qa_yes);
    Ttesthost host;
    host.reusebytes = reuse;
    host.setsource(source);
    return recordrun(host);
}

class ReuseSwitch : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ReuseSwitch, ChangesNothingButTheWork)
{
    const Tsource source = generatesource(GetParam());
    // Every third source answers yes to the relative-jump question, so the
    // passes also start over.
    const bool replacejumps = GetParam() % 3 == 0;
    expectsameruns(source, assemble(source, true, replacejumps), assemble(source, false, replacejumps));
}

INSTANTIATE_TEST_SUITE_P(GeneratedSources, ReuseSwitch, ::testing::Range<uint32_t>(1, 61));

// The shortcut is taken at all, else the sources above would prove nothing:
// a constant instruction in passes 1 and 2 (and in pass 0 where its text
// was made before), instructions reading labels
// defined before them in pass 1, and everything in pass 2 when pass 1
// changed no label. A structure instance makes no bytes in pass 0, so every
// statement after it stands elsewhere in pass 1: those whose bytes read no
// address are taken over in passes 1 and 2 all the same (macros and DEFINEs
// being known), "$" and a relative jump are made again where they stand now;
// "db K,D", which a DEFINE changes, too while such texts are taken over;
// the relative jump to its own label too while jumps that moved with their
// target are. Switched off, nothing is taken over.
TEST(ReuseSwitchTakesEffect, CountsWhatWasTakenOver)
{
    struct Tcase {
        const char* what;
        Tsource source;
        std::vector<std::pair<size_t, std::string>> bytes; // row (from 1), bytes
        std::vector<std::pair<size_t, int32_t>> addresses;
        size_t takenover;
        size_t takenoverexpanded; // with texts a DEFINE changed taken over too
        size_t shiftedjumps;      // taken over besides with jumps moved with their target
    };
    const Tcase cases[] = {
        {"labels defined before",
         {{"", "ORG 8000h"}, {"start", "ld hl,start"}, {"", "ld a,5"}, {"", "jp start"}},
         {{2, asmbytes({0x21, 0x00, 0x80})}, {4, asmbytes({0xC3, 0x00, 0x80})}},
         {},
         6,
         6,
         0},
        // The same constant text made once: pass 0 hands it to the two
        // statements after, passes 1 and 2 take over all three.
        {"a constant text met again",
         {{"", "ORG 8000h"}, {"", "ld a,5"}, {"", "ld a,5"}, {"", "ld a,5"}},
         {{2, asmbytes({0x3E, 0x05})}, {4, asmbytes({0x3E, 0x05})}},
         {{4, 0x8004}},
         8,
         8,
         0},
        // "ld a,K" in passes 1 and 2 (K's EQU runs in every pass); "dw $" in
        // pass 2, where it stands as in pass 1 (the jump's label moved after
        // pass 0 read it).
        {"statements moved by a structure instance",
         {{"", "ORG 8000h"}, {"", "STRUCT s"}, {"f", "BYTE 1"}, {"", "ENDSTRUCT"}, {"", "MACRO m"}, {"", "nop"},
          {"", "ENDM"}, {"", "DEFINE D 1"}, {"", "s"}, {"K", "EQU 5"}, {"", "ld a,K"}, {"", "dw $"},
          {"back", "jr back"}, {"", "db K,D"}},
         {{9, asmbytes({0x01})},
          {11, asmbytes({0x3E, 0x05})},
          {12, asmbytes({0x03, 0x80})},
          {13, asmbytes({0x18, 0xFE})},
          {14, asmbytes({0x05, 0x01})}},
         {{13, 0x8005}},
         3,
         5,
         2},
    };
    struct Tways {
        bool reuse, expanded, shifted;
    };
    for (const Tcase& c : cases)
        for (const auto& [reuse, expanded, shifted] :
             {Tways{true, true, true}, {true, false, true}, {true, true, false}, {true, false, false},
              {false, true, true}}) {
            SCOPED_TRACE(std::string(c.what) + (reuse ? ", reuse on" : ", reuse off") +
                         (expanded ? ", changed texts too" : "") + (shifted ? ", moved jumps too" : ""));
            TRecordedMessages recorded;
            Ttesthost host;
            host.reusebytes = reuse;
            host.reuseexpanded = expanded;
            host.reuseshifted = shifted;
            host.setsource(c.source);
            ASSERT_TRUE(host.assemble());
            for (const auto& [row, bytes] : c.bytes)
                EXPECT_EQ(host.rows[row - 1].out, bytes) << "row " << row;
            for (const auto& [row, address] : c.addresses)
                EXPECT_EQ(host.rows[row - 1].address, address) << "row " << row;
            EXPECT_EQ(host.takenover,
                      !reuse ? 0u : (expanded ? c.takenoverexpanded : c.takenover) + (shifted ? c.shiftedjumps : 0u));
        }
}

// The rows of one source and then those of another.
Tsource joined(Tsource source, const Tsource& rows)
{
    source.insert(source.end(), rows.begin(), rows.end());
    return source;
}

// A source of a test of one takeover: the bytes and addresses some rows
// must hold, and how many statements a run takes over with the takeover and
// without it (the others on).
struct Tswitchcase {
    const char* what;
    Tsource source;
    std::vector<std::pair<size_t, std::string>> bytes; // row (from 1), bytes
    std::vector<std::pair<size_t, int32_t>> addresses;
    size_t takenover;        // with the takeover
    size_t takenoverwithout; // without it
};

// Each case three ways: every shortcut on, all but the takeover that
// choice switches, and none. Every way gives the rows their bytes and
// addresses, and the first two the same as the third.
void expecttakeover(const std::vector<Tswitchcase>& cases, bool Ttesthost::* choice, const char* name)
{
    for (const Tswitchcase& c : cases) {
        std::vector<Tasmrun> runs;
        for (const auto& [reuse, on] : {std::pair{true, true}, {true, false}, {false, false}}) {
            SCOPED_TRACE(std::string(c.what) + (reuse ? ", reuse on" : ", reuse off") + (on ? name : ""));
            TRecordedMessages recorded;
            Ttesthost host;
            host.reusebytes = reuse;
            host.*choice = on;
            host.setsource(c.source);
            runs.push_back(recordrun(host));
            EXPECT_TRUE(runs.back().result);
            for (const auto& [row, bytes] : c.bytes)
                EXPECT_EQ(host.rows[row - 1].out, bytes) << "row " << row;
            for (const auto& [row, address] : c.addresses)
                EXPECT_EQ(host.rows[row - 1].address, address) << "row " << row;
            if (reuse) {
                EXPECT_EQ(runs.back().takenover, on ? c.takenover : c.takenoverwithout);
            }
        }
        SCOPED_TRACE(c.what);
        expectsameruns(c.source, runs[0], runs[2]);
        expectsameruns(c.source, runs[1], runs[2]);
    }
}

// A relative jump to a label named alone encodes only how far its target
// lies: where a structure instance (making its bytes from pass 1 on) moved
// the jump and its target alike, passes 1 and 2 take its bytes over. A jump
// that moved apart from its target, one to an expression or to a label not
// yet defined, or one in a macro body is made again; every way gives the
// same rows as with the shortcut off and as with none.
TEST(ReuseSwitchTakesEffect, RelativeJumpsMovedWithTheirTarget)
{
    // Rows 2-5: a structure instance of two bytes; the rows after it stand
    // two bytes further on from pass 1.
    const Tsource moved = {{"", "ORG 8000h"}, {"", "STRUCT s"}, {"f", "WORD 1"}, {"", "ENDSTRUCT"}};
    auto with = [&](const Tsource& rows) { return joined(moved, rows); };
    const std::vector<Tswitchcase> cases = {
        {"a loop after the instance",
         with({{"", "s"}, {"main", "ld b,3"}, {".loop", "nop"}, {"", "djnz .loop"}, {"", "jr nz,main"},
               {"", "JR C , .loop"}}),
         {{5, asmbytes({0x01, 0x00})},
          {7, asmbytes({0x00})},
          {8, asmbytes({0x10, 0xFD})},
          {9, asmbytes({0x20, 0xF9})},
          {10, asmbytes({0x38, 0xF9})}},
         {{8, 0x8005}, {10, 0x8009}},
         // ld b,3 and nop are constant: taken over in passes 1 and 2 as
         // before; the three jumps in passes 1 and 2 with the shortcut.
         10, 4},
        {"a jump back across the instance",
         with({{"top", "nop"}, {"", "s"}, {"", "jr top"}, {"", "djnz top"}}),
         {{7, asmbytes({0x18, 0xFB})}, {8, asmbytes({0x10, 0xF9})}},
         {{7, 0x8003}},
         // nop in passes 1 and 2; the jumps, made again in pass 1, in pass 2
         // where they stand as in pass 1.
         4, 4},
        {"a jump to an expression and one forward",
         with({{"", "s"}, {"back", "nop"}, {"", "jr back+1"}, {"", "jr ahead"}, {"ahead", "nop"}}),
         {{7, asmbytes({0x18, 0xFE})}, {8, asmbytes({0x18, 0x00})}},
         {{8, 0x8005}},
         // The second nop from the first in pass 0, both in passes 1 and 2.
         5, 5},
        {"a jump in a macro body",
         with({{"", "MACRO m"}, {".again", "nop"}, {"", "djnz .again"}, {"", "ENDM"}, {"", "s"}, {"", "m"}}),
         {{10, asmbytes({0x00, 0x10, 0xFD})}},
         {{10, 0x8002}},
         // The call's nop in passes 1 and 2 (pass 0 made it first).
         2, 2},
    };
    expecttakeover(cases, &Ttesthost::reuseshifted, ", moved jumps too");
}

// A statement of the source whose text a DEFINE changed is taken over as
// one written so while it expands to what it expanded to in pass 0: made
// again where the DEFINE reads otherwise in a later pass (one set in a
// branch that a structure instance, making no bytes in pass 0, turns), where
// it is no longer changed at all or only changed now, where it reads a
// label moved since, its address or a random number. Every way gives the
// same rows as with the shortcut off and as with none.
TEST(ReuseSwitchTakesEffect, DefineChangedTextsWhileTheyReadAlike)
{
    // Rows 2-6: a structure instance, then "mark" stands 1 byte further on
    // from pass 1.
    const Tsource moved = {{"", "ORG 8000h"}, {"", "STRUCT s"}, {"f", "BYTE 1"},
                           {"", "ENDSTRUCT"}, {"", "s"},        {"mark", "nop"}};
    auto with = [&](const Tsource& rows) { return joined(moved, rows); };
    const std::vector<Tswitchcase> cases = {
        {"the same expansion in every pass",
         with({{"", "DEFINE V 5"}, {"K", "EQU 3"}, {"", "ld a,V+K"}, {"", "db V,K"}}),
         {{9, asmbytes({0x3E, 0x08})}, {10, asmbytes({0x05, 0x03})}},
         {},
         6, 2},
        {"another expansion from pass 1 on",
         with({{"", "IF mark = 8000h"}, {"", "DEFINE V 5"}, {"", "ELSE"}, {"", "DEFINE V 6"}, {"", "ENDIF"},
               {"", "ld a,V"}}),
         {{12, asmbytes({0x3E, 0x06})}},
         {},
         3, 3},
        {"no longer changed from pass 1 on",
         with({{"V", "EQU 7"}, {"", "IF mark = 8000h"}, {"", "DEFINE V 5"}, {"", "ENDIF"}, {"", "ld a,V"}}),
         {{11, asmbytes({0x3E, 0x07})}},
         {},
         2, 2},
        {"changed only from pass 1 on",
         with({{"V", "EQU 7"}, {"", "IF mark = 8001h"}, {"", "DEFINE V 5"}, {"", "ENDIF"}, {"", "ld a,V"}}),
         {{11, asmbytes({0x3E, 0x05})}},
         {},
         3, 3},
        {"a moved label, the address, a random number",
         with({{"", "DEFINE M mark"}, {"", "DEFINE H $"}, {"", "DEFINE R rnd & 0"}, {"", "dw M"}, {"", "dw H"},
               {"", "db R"}}),
         {{10, asmbytes({0x01, 0x80})}, {11, asmbytes({0x04, 0x80})}, {12, asmbytes({0x00})}},
         {},
         3, 2},
    };
    expecttakeover(cases, &Ttesthost::reuseexpanded, ", changed texts too");
}

// A constant instruction's bytes are kept for the run and handed to every
// statement of the same text, in a macro body and a loop too; not where a
// DEFINE changes the text, a macro has taken the mnemonic's name since, or
// a STRUCT body makes it a field.
TEST(ReuseSwitchTakesEffect, ConstantInstructionsFollowTheirContext)
{
    const Tsource source = {{"", "ORG 8000h"},   {"", "MACRO twice"}, {"", "ld a,(hl)"},   {"", "inc hl"},
                            {"", "ENDM"},        {"", "ld a,(hl)"},   {"", "twice"},       {"", "REPT 2"},
                            {"", "ld a,(hl)"},   {"", "ENDR"},        {"", "DEFINE hl de"}, {"", "ld a,(hl)"},
                            {"", "twice"},       {"", "UNDEFINE hl"}, {"", "twice"},       {"", "nop"},
                            {"", "MACRO nop"},   {"", "db 1"},        {"", "ENDM"},        {"", "nop"},
                            {"", "STRUCT s"},    {"", "inc hl"},      {"", "ENDSTRUCT"},   {"", "inc hl"}};
    const Tasmrun on = assemble(source, true, false);
    const Tasmrun off = assemble(source, false, false);
    EXPECT_FALSE(on.result);
    EXPECT_EQ(on.messages, off.messages);
    ASSERT_EQ(on.messages.size(), 1u);
    EXPECT_EQ(on.messages[0], "Error in line 22, statement 1: Illegal instruction within STRUCT!");
    const std::vector<std::pair<size_t, std::string>> expected = {
        {6, asmbytes({0x7E})},        {7, asmbytes({0x7E, 0x23})}, {10, asmbytes({0x7E, 0x7E})},
        {12, asmbytes({0x1A})},       {13, asmbytes({0x1A, 0x13})}, {15, asmbytes({0x7E, 0x23})},
        {16, asmbytes({0x01})},       {20, asmbytes({0x01})},       {24, asmbytes({0x23})}};
    for (const auto& [row, bytes] : expected) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(on.rows[row - 1].out, bytes);
        EXPECT_EQ(off.rows[row - 1].out, bytes);
        EXPECT_EQ(on.rows[row - 1].tstates, off.rows[row - 1].tstates);
    }
}

// Texts that a DEFINE or a macro parameter makes are kept and looked up as
// they read at each visit: a DEFINE given a new value, a macro called with
// other numbers, a parameter that is an instruction in one call and a
// directive in the next, and a mnemonic that a macro defined later takes
// over (in the later passes the first use calls it too).
TEST(ReuseSwitchTakesEffect, ChangedTextsAreKeptAsTheyRead)
{
    const Tsource source = {{"", "ORG 8000h"},      {"", "MACRO put p, q"}, {"", "ld a,p&7|q"},
                            {"", "ENDM"},           {"", "MACRO run op"},   {"", "op"},
                            {"", "ENDM"},           {"", "DEFINE V 3"},     {"", "ld b,V"},
                            {"", "put 1, 8"},       {"", "put 2, 16"},      {"", "UNDEFINE V"},
                            {"", "DEFINE V 4"},     {"", "ld b,V"},         {"", "put V, 0"},
                            {"", "run nop"},        {"", "run db 5"},       {"", "run nop"},
                            {"", "ld a,~0&0Fh"},    {"", "ld a,1<<2"},      {"", "ld a,6/2"},
                            {"", "ld a,!0"},        {"", "DEFINE OP inc"},  {"", "OP a"},
                            {"", "MACRO inc r"},    {"", "db 7"},           {"", "ENDM"},
                            {"", "OP a"},           {"", "ld b,V"}};
    const Tasmrun on = assemble(source, true, false);
    const Tasmrun off = assemble(source, false, false);
    EXPECT_TRUE(on.result);
    EXPECT_EQ(on.messages, off.messages);
    const std::vector<std::pair<size_t, std::string>> expected = {
        {9, asmbytes({0x06, 0x03})},  {10, asmbytes({0x3E, 0x09})}, {11, asmbytes({0x3E, 0x12})},
        {14, asmbytes({0x06, 0x04})}, {15, asmbytes({0x3E, 0x04})}, {16, asmbytes({0x00})},
        {17, asmbytes({0x05})},       {18, asmbytes({0x00})},       {19, asmbytes({0x3E, 0x0F})},
        {20, asmbytes({0x3E, 0x04})}, {21, asmbytes({0x3E, 0x03})}, {22, asmbytes({0x3E, 0xFF})},
        {24, asmbytes({0x07})},       {28, asmbytes({0x07})},       {29, asmbytes({0x06, 0x04})}};
    for (const auto& [row, bytes] : expected) {
        SCOPED_TRACE("row " + std::to_string(row) + ": " + source[row - 1].second);
        EXPECT_EQ(on.rows[row - 1].out, bytes);
        EXPECT_EQ(off.rows[row - 1].out, bytes);
        EXPECT_EQ(on.rows[row - 1].tstates, off.rows[row - 1].tstates);
    }
}

} // namespace

namespace {

// Assembles the source with the results of earlier passes taken over and
// without, and hands each host and what its run returned to the check.
template <typename Tcheck>
void eachway(const std::string& what, const std::string& source, Tcheck check)
{
    for (const bool reuse : {true, false}) {
        SCOPED_TRACE(what + (reuse ? ", reuse on" : ", reuse off"));
        TRecordedMessages recorded;
        Ttesthost host;
        host.reusebytes = reuse;
        host.quickway = reuse;
        host.settext(source);
        const bool result = host.assemble();
        check(host, result);
    }
}

// A label set more than once in a pass (by "=", EQU or ":=", in a loop or
// around a condition) reads, at each statement, the value its last
// assignment before it gave: taking over an assignment of an earlier pass
// once set the label to its value at the end of that pass instead, so every
// statement between two assignments read the wrong value, with no message.
// The bytes are written out by hand; with and without the shortcuts alike.
TEST(ReuseSwitch, LabelsSetAgainKeepTheirValueAtEachStatement)
{
    const std::string hundrednops(100, '\0');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x = 1\n db x\nx = 2\n", asmbytes({0x01})},
        {"base = 4000h\n ld hl,base\nbase = base + 20h\n ld de,base\n",
         asmbytes({0x21, 0x00, 0x40, 0x11, 0x20, 0x40})},
        {"cnt = 0\n DUP 3\n db cnt\ncnt = cnt+1\n EDUP\n", asmbytes({0x00, 0x01, 0x02})},
        {"cnt = 0\n DUP 2\n DUP 3\n db cnt\ncnt = cnt+1\n EDUP\n EDUP\n",
         asmbytes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05})},
        {"x = 0\n IF x == 0\n nop\n ENDIF\nx = 1\nlbl: jp lbl\n", asmbytes({0x00, 0xC3, 0x01, 0x00})},
        {"cnt = 0\n WHILE cnt < 100\n nop\ncnt = cnt+1\n ENDW\n ld a,cnt\n", hundrednops + asmbytes({0x3E, 0x64})},
        // The same with EQU and ":=", and a macro defined (which once hid the fault).
        {"x EQU 1\n db x\nx EQU 2\n db x\n", asmbytes({0x01, 0x02})},
        {"v := 7\n db v\nv := v*2\n db v\n", asmbytes({0x07, 0x0E})},
        {" MACRO m\n nop\n ENDM\nx = 1\n db x\nx = 2\n", asmbytes({0x01})},
    };
    for (const auto& [source, bytes] : cases)
        eachway(source, source, [&bytes](const Ttesthost& host, bool result) {
            EXPECT_TRUE(result);
            EXPECT_EQ(host.allbytes(), bytes);
            EXPECT_EQ(host.messages, std::vector<std::string>());
        });
}

// Found by fuzzing: a row made once inside a loop (or passed by there) and
// then once more on its own in the same pass, each pass alike. What the
// loop left in the row is not what an earlier pass made of it on its own,
// so the visit on its own has nothing to take over. Taken over, the row
// came out with no byte and every address after it lower.
// - A WHILE that a stray end closes keeps its body going round: the NOP is
//   made in the loop and then on its own.
// - The first time round the REPEAT the condition is false and its branch
//   is passed by, which forgets what the rows in it made; the second time
//   the loop ends inside the branch and the rows after its end are made on
//   their own: the DB keeps its byte and the label after it its address.
TEST(ReuseSwitch, ARowMadeOrPassedByInALoopAndThenMadeOnItsOwnKeepsItsBytes)
{
    struct Tcase {
        const char* what;
        std::string source;
        std::vector<std::pair<size_t, std::string>> bytes; // row (from 1), bytes
        std::vector<std::pair<size_t, int32_t>> addresses;
        std::vector<size_t> loopstarts; // rows told "Missing loop start"
    };
    const Tcase cases[] = {
        {"made in a loop", " assign n 0\n while n < 4\n assign n n+1\n repeat 2\n endw\n endr\n nop\n endr\n",
         {{6, asmbytes({0x00, 0x00, 0x00})}, {7, asmbytes({0x00})}},
         {{7, 3}, {8, 4}},
         {5, 8}},
        {"passed by in a loop", " repeat 2\n if @# == 1\n endr\n db 7\n ld a,after\n endif\n continue\nafter nop\n",
         {{4, asmbytes({0x07})}, {5, asmbytes({0x3E, 0x03})}, {8, asmbytes({0x00})}},
         {{4, 0}, {8, 3}},
         {7}},
    };
    for (const Tcase& c : cases)
        eachway(c.what, c.source, [&c](const Ttesthost& host, bool result) {
            EXPECT_FALSE(result);
            ASSERT_EQ(host.rows.size(), 8u);
            for (const auto& [row, bytes] : c.bytes)
                EXPECT_EQ(host.rows[row - 1].out, bytes) << "row " << row;
            for (const auto& [row, address] : c.addresses)
                EXPECT_EQ(host.rows[row - 1].address, address) << "row " << row;
            std::vector<std::string> messages;
            for (const size_t row : c.loopstarts)
                messages.push_back("Error in line " + std::to_string(row) +
                                   ", statement 1: " + assemblermessage(ae_missingloopstart));
            EXPECT_EQ(host.messages, messages);
        });
}

// Found by fuzzing: a name read in its qualified form (".here" as the major
// label's, "start" as the module's) names another label where a later pass
// meets the statement under another major label or module: here a
// condition on a label defined after it reads otherwise in pass 0. Taken
// over, the statement kept the label pass 0 read: a JP to the wrong address
// and the label it reaches not marked as a jump target, with no message.
// (The label pass 0 reached keeps its mark, with the shortcuts or without.)
TEST(ReuseSwitch, ANameQualifiedOtherwiseInALaterPassReadsItsOwnLabel)
{
    struct Tcase {
        const char* what;
        std::string source;
        size_t jumprow;          // from 1
        std::string jumpbytes;
        const char* target;      // marked as a jump target
    };
    const Tcase cases[] = {
        {"major label",
         " org 8000h\nfirst: nop\n.here nop\n IF late == 0\nsecond: nop\n.here nop\n ENDIF\n jp .here\nlate EQU 0\n",
         8, asmbytes({0xC3, 0x03, 0x80}), "second.here"},
        {"module",
         " org 8000h\n module one\nstart: nop\n endmodule\n module two\nstart: nop\n endmodule\n"
         " IF late == 0\n module two\n ELSE\n module one\n ENDIF\n jp start\n endmodule\nlate EQU 0\n",
         13, asmbytes({0xC3, 0x01, 0x80}), "two.start"},
    };
    for (const Tcase& c : cases)
        eachway(c.what, c.source, [&c](const Ttesthost& host, bool result) {
            EXPECT_TRUE(result);
            EXPECT_EQ(host.messages, std::vector<std::string>());
            ASSERT_GE(host.rows.size(), c.jumprow);
            EXPECT_EQ(host.rows[c.jumprow - 1].out, c.jumpbytes);
            const int32_t n = host.labels.indexofname(c.target);
            ASSERT_GE(n, 0);
            EXPECT_EQ(int(host.labels.getentry(n)->kind), int(lk_jump));
        });
}

// A jump that pass 1 made again at another address than pass 0, and pass 2
// takes over, marks the target pass 1 met. Here "b" is never defined: pass 0
// reads it as its own address and makes a byte of it, the later passes
// none, so "jp $" stands at 1 in pass 0 and at 0, where "x" is, after.
// Found by fuzzing: with the shortcuts pass 2 marked pass 0's target, and
// "x" stayed unmarked.
TEST(ReuseSwitch, AJumpMadeAgainInPass1MarksTheTargetPass1Met)
{
    for (const char* source : {"x db b:jp $\n", "x db b:call $\n", "x db b\n jr x\n"}) {
        eachway(source, source, [&](const Ttesthost& host, bool) {
            EXPECT_EQ(host.messages, std::vector<std::string>{"Error in line 1, statement 1: Calculation error!"});
            const int32_t n = host.labels.indexofname("x");
            ASSERT_GE(n, 0);
            EXPECT_EQ(labelkindtext(host.labels.getentry(n)->kind),
                      std::string(source).find("call") != std::string::npos ? "romcall" : "romjump");
        });
    }
}

// Labels on one address are marked by the names the code gives them, also
// where a later pass takes the jump or the call over from an earlier one
// (targets behind it, known in pass 0) or repeats pass 1 (targets ahead of
// it), and in a macro's body: each label its own kind, alike with the
// shortcuts on and off. A target given as a number marks the first label
// of its address.
TEST(ReuseSwitch, LabelsOnOneAddressAreMarkedByTheirNames)
{
    const std::string source = " org 8000h\n"
                               "entry:\n"
                               "body: ret\n"
                               " call entry\n"
                               " jp body\n"
                               " call ahead\n"
                               " jr later\n"
                               " macro both\n"
                               " call .a\n"
                               " jp .b\n"
                               ".a:\n"
                               ".b: ret\n"
                               " endm\n"
                               " both\n"
                               "ahead:\n"
                               "later: nop\n"
                               "first:\n"
                               "second: nop\n"
                               " jp 8014h\n";
    struct Tlabel {
        const char* name;
        int32_t value;
        labelkind kind;
    };
    const Tlabel labels[] = {{"entry", 0x8000, lk_call},  {"body", 0x8000, lk_jump},   {"ahead", 0x8013, lk_call},
                             {"later", 0x8013, lk_jump},  {"first", 0x8014, lk_jump},  {"second", 0x8014, lk_none}};
    std::vector<Tasmrun> runs;
    eachway("labels on one address", source, [&](const Ttesthost& host, bool result) {
        EXPECT_TRUE(result);
        EXPECT_EQ(host.messages, std::vector<std::string>());
        if (host.reusebytes) {
            EXPECT_GT(host.takenover, 0u);
        }
        for (const Tlabel& label : labels) {
            const int32_t n = host.labels.indexofname(label.name);
            ASSERT_GE(n, 0) << label.name;
            EXPECT_EQ(host.labels.getentry(n)->value(), label.value) << label.name;
            EXPECT_EQ(labelkindtext(host.labels.getentry(n)->kind), labelkindtext(label.kind)) << label.name;
        }
        // The macro's two labels, one called and one jumped to.
        std::vector<std::string> macrokinds;
        for (int32_t i = 0; i < host.labels.count(); ++i) {
            const std::string name(host.labels.getentry(i)->name());
            if (name.ends_with(">a") || name.ends_with(">b"))
                macrokinds.push_back(name.substr(name.size() - 1) + " " + labelkindtext(host.labels.getentry(i)->kind));
        }
        std::sort(macrokinds.begin(), macrokinds.end());
        EXPECT_EQ(macrokinds, (std::vector<std::string>{"a call", "b jump"}));
        Tasmrun run;
        recordlabels(host.labels, run);
        runs.push_back(run);
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(firstdifference(runs[0], runs[1]), "");
}

// Found by fuzzing: "start" in module mod is read as "mod.start" in pass 0,
// where no label "start" exists yet; pass 1 defines "start" outside the
// module before the jump, which then reads it as written. Pass 1 took the
// jump's bytes of pass 0 over all the same and marked the label at pass 0's
// target again: "mod.start" (in the ROM's range) became a ROM jump (or
// call) target with the shortcuts and stayed unmarked without them. Every
// later pass marks "start", the label the jump names now, and not "first"
// beside it on the same address. Each case with the shortcuts on and off
// alike.
TEST(ReuseSwitch, ANameDefinedAsWrittenLaterInThePassMarksTheLabelItReadsNow)
{
    auto source = [](const std::string& jump) {
        return " org 100\n IF late == 0\n nop\n nop\n ENDIF\nfirst:\n IF late == 0\n ELSE\n module mod\n ENDIF\n"
               "start: nop\n IF late == 0\n ELSE\n endmodule\n ENDIF\nmain:\n module mod\n " +
               jump + " start\n endmodule\nlate EQU 0\n";
    };
    struct Tcase {
        const char* what;
        std::string source;
        std::string jumpbytes; // row 18
        std::vector<std::pair<const char*, labelkind>> kinds;
    };
    const Tcase cases[] = {
        {"jump", source("jp"), asmbytes({0xC3, 0x66, 0x00}),
         {{"first", lk_none}, {"mod.start", lk_none}, {"start", lk_romjump}}},
        {"call", source("call"), asmbytes({0xCD, 0x66, 0x00}),
         {{"first", lk_none}, {"mod.start", lk_none}, {"start", lk_romcall}}},
    };
    for (const Tcase& c : cases) {
        std::vector<Tasmrun> runs;
        eachway(c.what, c.source, [&c, &runs](const Ttesthost& host, bool result) {
            EXPECT_TRUE(result);
            EXPECT_EQ(host.messages, std::vector<std::string>());
            ASSERT_GE(host.rows.size(), 18u);
            EXPECT_EQ(host.rows[17].out, c.jumpbytes);
            for (const auto& [name, kind] : c.kinds) {
                const int32_t n = host.labels.indexofname(name);
                ASSERT_GE(n, 0) << name;
                EXPECT_EQ(labelkindtext(host.labels.getentry(n)->kind), labelkindtext(kind)) << name;
            }
            Tasmrun run;
            recordlabels(host.labels, run);
            runs.push_back(run);
        });
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(firstdifference(runs[0], runs[1]), "") << c.what;
    }
}

} // namespace

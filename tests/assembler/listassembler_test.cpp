// Whole sources through the list assembler: the rows the host gets back,
// labels across passes, the relative-jump question and block editing.
#include "assembler/calculator.h"
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/progress.h"
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ListAssembler, RowsGetAddressBytesLengthsAndTStates)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ORG 8000h"},
                    {"start", "ld a,1: inc a"},
                    {"", "jr nz,start"},
                    {"", ""},
                    {"data", "DEFB 1,2"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.rows[0].address, 0x8000);
    EXPECT_TRUE(host.rows[0].out.empty());
    EXPECT_EQ(host.rows[1].address, 0x8000);
    EXPECT_EQ(host.rows[1].out, asmbytes({0x3E, 0x01, 0x3C}));
    EXPECT_EQ(host.rows[1].outlengths, (Tlengtharray{2, 1}));
    EXPECT_EQ(host.rows[1].tstates, (Ttstatepair{11, 0}));
    EXPECT_EQ(host.rows[1].outcommands, "ld a,1: inc a");
    EXPECT_EQ(host.rows[2].address, 0x8003);
    EXPECT_EQ(host.rows[2].out, asmbytes({0x20, 0xFB}));
    EXPECT_EQ(host.rows[2].tstates, (Ttstatepair{7, 12}));
    EXPECT_EQ(host.rows[3].address, -2); // an empty row gives no statement and is not written
    EXPECT_EQ(host.rows[4].address, 0x8005);
    EXPECT_EQ(host.rows[4].out, asmbytes({1, 2}));
    EXPECT_EQ(host.label("start"), 0x8000);
    EXPECT_EQ(host.label("data"), 0x8005);
}

TEST(ListAssembler, ForwardReferencesResolve)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ORG 100"}, {"", "jp later"}, {"", "ld hl,later+1"}, {"later", "ret"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[1].out, asmbytes({0xC3, 106, 0}));
    EXPECT_EQ(host.rows[2].out, asmbytes({0x21, 107, 0}));
}

// A local label before any major label is kept as written (".x"); a local
// name is looked for as written first, then under the major label, so
// ".x" after "main" still names it although "main.x" exists too. Without
// such a label the name is only looked for under the major label.
TEST(ListAssembler, LocalNamesAsWrittenComeFirst)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ORG 8000h"}, {".x", "nop"}, {"main", "nop"}, {"", "jp .x"}, {"", "jp .y"},
                    {"main.x", "nop"}, {".y", "nop"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[3].out, asmbytes({0xC3, 0x00, 0x80}));
    EXPECT_EQ(host.rows[4].out, asmbytes({0xC3, 0x09, 0x80}));
    EXPECT_EQ(host.label(".x"), 0x8000);
    EXPECT_EQ(host.label("main.y"), 0x8009);
}

// Later passes take over bytes only when nothing they depend on can have
// changed: constant operands, labels read in pass 0 that kept their values
// at an address that stayed, or a pass 1 that left every label as it was.
TEST(ListAssembler, LaterPassesReencodeWhatLabelsChanged)
{
    struct Tcase {
        std::vector<std::pair<std::string, std::string>> source;
        int row;
        std::string bytes;
    };
    const Tcase cases[] = {
        // Pass 1 moves K (its EQU follows the use): pass 2 must encode again.
        {{{"", "ORG 100"}, {"", "ld a,K"}, {"K", "EQU L"}, {"L", "EQU 5"}}, 1, asmbytes({0x3E, 5})},
        {{{"", "ORG 100"}, {"", "ld hl,K*2+1"}, {"K", "EQU L+1"}, {"L", "EQU 7"}}, 1, asmbytes({0x21, 17, 0})},
        {{{"", "ORG 100"}, {"", "DEFW K,K+1"}, {"K", "EQU L"}, {"L", "EQU 300"}}, 1,
         asmbytes({0x2C, 1, 0x2D, 1})},
        // Stable labels: the bytes of pass 1 stand, the address still advances.
        {{{"", "ORG 100"}, {"", "ld a,(hl)"}, {"", "ld bc,there"}, {"there", "add a,10h"}}, 2,
         asmbytes({0x01, 104, 0})},
        {{{"", "ORG 100"}, {"", "ld a,(hl)"}, {"", "ld bc,there"}, {"there", "add a,10h"}}, 3,
         asmbytes({0xC6, 0x10})},
        // $ depends on the address, which a DS of a forward size moves.
        {{{"", "ORG 100"}, {"", "DS N"}, {"", "ld hl,$"}, {"N", "EQU 3"}}, 2, asmbytes({0x21, 103, 0})},
        // Pass 0 read a label that moves later, at an address that stays.
        {{{"", "ORG 100"}, {"x", "EQU y+1"}, {"", "ld a,x"}, {"y", "EQU 5"}}, 2, asmbytes({0x3E, 6})},
        {{{"", "ORG 100"}, {"here", "EQU $+N"}, {"", "DEFW here,1"}, {"N", "EQU 3"}}, 2,
         asmbytes({103, 0, 1, 0})},
        // A label read before a DS of a forward size moves with its address.
        {{{"", "ORG 100"}, {"", "DS N"}, {"here", "nop"}, {"", "ld hl,here"}, {"N", "EQU 3"}}, 3,
         asmbytes({0x21, 103, 0})},
        // Pass 0 found "foo" only as "m.foo"; a plain "foo" defined later is
        // what the later passes read.
        {{{"", "ORG 100"}, {"", "MODULE m"}, {"foo", "EQU 1"}, {"", "ld a,foo"}, {"", "ENDMODULE"},
          {"foo", "EQU 2"}},
         3, asmbytes({0x3E, 2})},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource(c.source);
        ASSERT_TRUE(host.assemble());
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.rows[static_cast<size_t>(c.row)].out, c.bytes) << c.source[1].second;
    }
}

// A label both called and jumped to is a call target, in whichever order
// the two come and whichever statements the later passes take over: a jump
// in a loop runs again in every pass, and a jump whose pass-0 bytes pass 1
// keeps marks its target again after the forward call before it. Jumps
// alone, made again or taken over, make a jump target.
TEST(ListAssembler, TargetMarksKeepTheirOrder)
{
    struct Tcase {
        std::vector<std::pair<std::string, std::string>> source;
        labelkind kind;
    };
    const Tcase cases[] = {
        {{{"", "ORG 8000h"}, {"", "REPEAT 1"}, {"", "jp there"}, {"", "ENDR"}, {"", "call there"},
          {"there", "ret"}},
         lk_call},
        {{{"", "ORG 8000h"}, {"", "call there"}, {"there", "ret"}, {"", "jp there"}}, lk_call},
        {{{"", "ORG 8000h"}, {"", "jp there"}, {"there", "ret"}, {"", "djnz there"}, {"", "call there"}}, lk_call},
        {{{"", "ORG 8000h"}, {"", "call there"}, {"there", "ret"}, {"", "jr there"}}, lk_call},
        {{{"", "ORG 8000h"}, {"", "REPEAT 1"}, {"", "jp there"}, {"", "ENDR"}, {"there", "ret"}}, lk_jump},
        {{{"", "ORG 8000h"}, {"", "jp there"}, {"there", "ret"}, {"", "djnz there"}}, lk_jump},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource(c.source);
        ASSERT_TRUE(host.assemble());
        EXPECT_TRUE(host.messages.empty());
        const int32_t n = host.labels.indexofname("there");
        ASSERT_GE(n, 0);
        EXPECT_EQ(static_cast<int>(host.labels.getentry(n)->kind), static_cast<int>(c.kind)) << c.source[1].second << " / " << c.source.back().second;
    }
}

TEST(ListAssembler, UndefinedLabelReportedOnceInTheLastPass)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "nop"}, {"", "jp nowhere"}});
    int32_t first = 0;
    EXPECT_FALSE(host.assemble(false, nullptr, "", &first));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].rfind("Error in line 2, statement 1: ", 0), 0u) << host.messages[0];
    EXPECT_EQ(first, 2);
    EXPECT_EQ(host.rows[1].outcommands, "\x05jp nowhere"); // the row is marked
    EXPECT_TRUE(host.rows[1].out.empty());
}

TEST(ListAssembler, DuplicateLabelReportedOnce)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"twice", "nop"}, {"", "nop"}, {"twice", "nop"}});
    int32_t first = 0;
    EXPECT_FALSE(host.assemble(false, nullptr, "", &first));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Duplicate label \"twice\" in line 3 !");
    EXPECT_EQ(first, 3);
}

TEST(ListAssembler, PlainLabelAfterEquClashes)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"x", "EQU 5"}, {"x", "nop"}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Duplicate label \"x\" in line 2 !");
}

TEST(ListAssembler, EquMaySetALabelAgain)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"v", "EQU 5"}, {"v", "EQU 6"}, {"w", "= v*2"}, {"x", ":= 1"}, {"x", ":= x+1"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.label("v"), 6);
    EXPECT_EQ(host.label("w"), 12);
    EXPECT_EQ(host.label("x"), 2);
}

struct Tjrcase {
    const char* what;
    Tquestionanswer answer;
    bool result;
};

TEST(ListAssembler, FarRelativeJumpQuestion)
{
    for (const Tjrcase& c : {Tjrcase{"yes", qa_yes, true}, Tjrcase{"no", qa_no, false},
                             Tjrcase{"cancel", qa_cancel, false}}) {
        TRecordedMessages recorded;
        recorded.sink.answers = {c.answer};
        Ttesthost host;
        host.setsource({{"back", "nop"}, {"", "BLOCK 200"}, {"", "jr back"}, {"", "djnz back"},
                        {"", "jr back"}});
        int32_t first = 0;
        EXPECT_EQ(host.assemble(false, nullptr, "", &first), c.result) << c.what;
        ASSERT_EQ(recorded.sink.questions.size(), 1u) << c.what; // asked once for the whole run
        if (c.answer == qa_yes) {
            EXPECT_TRUE(host.messages.empty()) << c.what;
            EXPECT_EQ(host.rows[2].outcommands, "JP back");
            EXPECT_EQ(host.rows[2].out, asmbytes({0xC3, 0, 0}));
            EXPECT_EQ(host.rows[3].outcommands, "DEC b: JP NZ, back");
            EXPECT_EQ(host.rows[3].out, asmbytes({0x05, 0xC2, 0, 0}));
            EXPECT_EQ(host.rows[3].outlengths, (Tlengtharray{1, 3}));
            EXPECT_EQ(host.rows[4].address, 201 + 3 + 4);
        } else {
            ASSERT_EQ(host.messages.size(), 3u) << c.what;
            EXPECT_EQ(host.messages[0], "Too far relative jump in line 3 !");
            EXPECT_EQ(host.messages[1], "Too far relative jump in line 4 !");
            EXPECT_EQ(first, 3);
            EXPECT_EQ(host.rows[2].out, asmbytes({0, 0}));
            EXPECT_EQ(host.rows[2].outcommands, "\x05jr back");
        }
    }
}

// A relative jump reaches what it names, not the address the program
// counter wraps to: a target past the top of memory or below 0000h is too
// far when the offset to it is (these gave 18 13 and 10 80 without a word),
// and a target below 0000h within reach is a jump like any other.
TEST(ListAssembler, RelativeJumpsDoNotWrapAtTheEndsOfMemory)
{
    struct Tcase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> source;
        std::string bytes; // of the second row
        bool far;
    };
    const Tcase cases[] = {
        {"JR across the top", {{"", " org 0FFF0h"}, {"", " jr 5"}}, asmbytes({0, 0}), true},
        {"DJNZ across the bottom", {{"", " org 64"}, {"", " djnz $+65410"}}, asmbytes({0, 0}), true},
        {"JR NZ to a label across the top", {{"", " org 0FFFEh"}, {"", " jr nz,low"}, {"low", "equ 2"}},
         asmbytes({0, 0}), true},
        {"DJNZ below 0000h, in reach", {{"", " org 64"}, {"", " djnz $-126"}}, asmbytes({0x10, 0x80}), false},
        {"JR to the last byte", {{"", " org 0FFF0h"}, {"", " jr 0FFFFh"}}, asmbytes({0x18, 0x0D}), false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        recorded.sink.answers = {qa_no};
        Ttesthost host;
        host.setsource(c.source);
        EXPECT_EQ(host.assemble(), !c.far);
        EXPECT_EQ(recorded.sink.questions.size(), c.far ? 1u : 0u);
        EXPECT_EQ(host.messages,
                  c.far ? std::vector<std::string>{"Too far relative jump in line 2 !"} : std::vector<std::string>{});
        EXPECT_EQ(host.rows[1].out, c.bytes);
    }
}

TEST(ListAssembler, BlockEditingKeepsStoredBytes)
{
    TRecordedMessages recorded;
    Ttesthost host;
    // ED 77 is an undocumented NOP: the encoder would write 00.
    host.setsource({{"", "NOP"}, {"", "LD A,1"}, {"", "NOP"}});
    host.rows[0].bytes = asmbytes({0xED, 0x77});
    host.rows[0].lengths = {2};
    host.rows[1].bytes = asmbytes({0x3E, 0x02}); // the row no longer says what its bytes do
    host.rows[1].lengths = {2};
    ASSERT_TRUE(host.assemble(true));
    EXPECT_EQ(host.rows[0].out, asmbytes({0xED, 0x77}));
    EXPECT_EQ(host.rows[0].tstates.normal, 8);
    EXPECT_EQ(host.rows[1].out, asmbytes({0x3E, 0x01}));
    EXPECT_EQ(host.rows[2].out, asmbytes({0x00}));
    EXPECT_EQ(host.rows[2].address, 4);
    // Outside block editing the stored bytes play no part.
    ASSERT_TRUE(host.assemble(false));
    EXPECT_EQ(host.rows[0].out, asmbytes({0x00}));
}

TEST(ListAssembler, EndStopsThePass)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "nop"}, {"", "END"}, {"", "nop"}, {"after", "garbage here"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[2].address, -1);
    EXPECT_TRUE(host.rows[2].out.empty());
    EXPECT_EQ(host.label("after"), -1);
}

TEST(ListAssembler, UnsupportedDirectivesReportAnError)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "DEFPAGE"}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error in line 1, statement 1: Instruction is not yet supported!");
}

TEST(ListAssembler, MissingLineEventsLeaveEverythingAlone)
{
    TLabelList labels;
    labels.addlabel(lk_none, "kept", 1, false, false, "");
    Tz80listassembler a(&labels, false, 0, nullptr);
    int32_t first = 0;
    EXPECT_FALSE(a.assemble(false, first, ""));
    EXPECT_EQ(labels.count(), 1);
}

TEST(ListAssembler, CarriageReturnsInRows)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ld a,1\r"}, {"", "ld\rb,2\r\n"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[0].out, asmbytes({0x3E, 1}));
    EXPECT_EQ(host.rows[1].out, asmbytes({0x06, 2}));
}

TEST(ListAssembler, DisplayGoesThroughItsEvent)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "DISPLAY \"x=\",/D,10,/H,10,/A,255"}, {"", "DISPLAY.CLEAR"}});
    ASSERT_TRUE(host.assemble()) << (host.messages.empty() ? "" : host.messages[0]);
    ASSERT_EQ(host.display.size(), 1u); // pass 2 only
    EXPECT_EQ(host.display[0], "x=100x000A0x00FF,255");
    EXPECT_EQ(host.clears, 3); // every pass
}

TEST(ListAssembler, FailingAssertReportsInTheLastPass)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ASSERT 1, \"fine\""}, {"", "ASSERT 0"}, {"", "ASSERT 0, \"too big\""}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], "ASSERT (line 2, statement 1): Assertion failed: 0");
    EXPECT_EQ(host.messages[1], "ASSERT (line 3, statement 1): too big");
}

TEST(ListAssembler, StringEscapes)
{
    TLabelList labels;
    Tz80listassembler a(&labels, false, 0, nullptr);
    struct Tcase {
        std::string in;
        char delimiter;
        uint8_t result;
        std::string out;
    } cases[] = {
        {"a\\nb", '"', ce_ok, "a\nb"},
        {"\\\\n", '"', ce_ok, "\\n"},
        {"\\x", '"', ce_illegalsymbol, ""},
        {"end\\", '"', ce_ok, "end\\"},
        {"a\\nb", '\'', ce_ok, "a\\nb"},
        {"\\\"\\'\\?\\a\\B\\d\\e\\f\\r\\t\\v", '"', ce_ok, "\"'?\x07\x08\x7F\x1B\x0C\x0D\x09\x0B"},
    };
    for (auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(a.unescapestring(a, text, c.delimiter), c.result) << c.in;
        if (c.result == ce_ok) {
            EXPECT_EQ(text, c.out) << c.in;
        }
    }
    a.escapesenabled = false;
    std::string path = "C:\\new\\file";
    EXPECT_EQ(a.unescapestring(a, path, '"'), 0);
    EXPECT_EQ(path, "C:\\new\\file");
}

TEST(ListAssembler, TargetsAndNames)
{
    TLabelList labels;
    Tz80listassembler a(&labels, true, 0, nullptr);
    labels.addlabel(lk_none, "rst38", 0x38, false, false, "");
    labels.addlabel(lk_none, "screen", 0x4000, false, false, "");
    labels.addlabel(lk_none, "ram", 0x8000, false, false, "");
    int32_t t = 0x38;
    a.marktarget(a, &labels, tm_call, t);
    EXPECT_EQ(labels.getentry(0)->kind, lk_romcall);
    t = 0x4000;
    a.marktarget(a, &labels, tm_call, t);
    EXPECT_EQ(labels.getentry(1)->kind, lk_romcall); // the target decides: 4000h still counts as ROM
    t = 0x8000;
    a.marktarget(a, &labels, tm_jump, t);
    EXPECT_EQ(labels.getentry(2)->kind, lk_jump);

    std::string text;
    a.namelabel(a, &labels, 1, 0x8000, 0x1234, text);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(labels.getentry(labels.indexofname(text))->kind, lk_call); // the instruction address decides
    a.namelabel(a, &labels, 4, 0, 65, text);
    EXPECT_EQ(text, "\"A\"");
    a.namelabel(a, &labels, 4, 0, 32, text);
    EXPECT_EQ(text, "");
    a.labelmode = 2;
    a.namelabel(a, &labels, 3, 0x9000, 0x9010, text);
    EXPECT_EQ(text, "$+10h");
    a.namelabel(a, &labels, 3, 0x9000, 0x8FF0, text);
    EXPECT_EQ(text, "$-10h");
    a.hexmode = false;
    a.namelabel(a, &labels, 3, 0x9000, 0x8FF0, text);
    EXPECT_EQ(text, "$-16");
    a.labelmode = 1;
    a.namelabel(a, &labels, 2, 0x9000, 0x1111, text);
    EXPECT_EQ(text, "<4369>");
}

} // namespace

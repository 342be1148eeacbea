// Whole sources through the list assembler: the rows the host gets back,
// labels across passes, the relative-jump question, block editing, INCLUDE
// files and the ROM labels file.
#include "assembler/calculator.h"
#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/progress.h"
#include "asmhost.h"
#include "support/testsupport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <fstream>

namespace {

void writefile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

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

// A label's kind is the last jump or call that targets it, whichever
// statements the later passes take over: a jump in a loop runs again in
// every pass, and a jump whose pass-0 bytes pass 1 keeps marks its target
// again after the forward call before it.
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
        {{{"", "ORG 8000h"}, {"", "call there"}, {"there", "ret"}, {"", "jp there"}}, lk_jump},
        {{{"", "ORG 8000h"}, {"", "jp there"}, {"there", "ret"}, {"", "djnz there"}, {"", "call there"}}, lk_call},
        {{{"", "ORG 8000h"}, {"", "call there"}, {"there", "ret"}, {"", "jr there"}}, lk_jump},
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

// ---- INCLUDE files ------------------------------------------------------------

TEST(ListAssemblerInclude, NamesResolveLikeThePlatformExpects)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    std::filesystem::create_directories(folder.file("Sub/Deeper"));
    writefile(folder.file("Sub/Part.asm"), "part: DEFB 1\r\n INCLUDE \"Deeper/inner.ASM\"\r\n");
    writefile(folder.file("Sub/Deeper/inner.asm"), "inner: DEFB 2\r DEFB 3\r");
    writefile(folder.file("main.asm"), "");
    writefile(folder.file("Amb.asm"), " DEFB 5\n");
    writefile(folder.file("AMB.asm"), " DEFB 6\n");
    Tfiledropbox dropbox;
    struct Tcase {
        const char* what;
        std::string row;
        bool result;
        std::string bytes;
    } cases[] = {
        {"relative with a slash", "INCLUDE \"sub/part.asm\"", true, asmbytes({1, 2, 3})},
        {"relative with a backslash", "INCLUDE \"Sub\\Part.asm\"", true, asmbytes({1, 2, 3})},
        {"absolute", "INCLUDE \"" + folder.file("Sub/Part.asm") + "\"", true, asmbytes({1, 2, 3})},
        {"drive letter", "INCLUDE \"C:\\Sub\\Part.asm\"", false, ""},
        {"missing", "INCLUDE \"Sub/none.asm\"", false, ""},
        {"exact name among two that differ in case", "INCLUDE \"./AMB.asm\"", true, asmbytes({6})},
        // Two names that differ only in case: guessing one would be arbitrary.
        {"ambiguous case", "INCLUDE \"./amb.asm\"", false, ""},
        {"two operands", "INCLUDE \"Sub/Part.asm\",1", false, ""},
    };
    for (const auto& c : cases) {
        Ttesthost host;
        host.setsource({{"", c.row}});
        EXPECT_EQ(host.assemble(false, &dropbox, folder.file("main.asm")), c.result) << c.what;
        EXPECT_EQ(host.rows[0].out, c.bytes) << c.what;
        if (c.result && c.bytes.size() == 3) {
            EXPECT_EQ(host.label("part"), 0) << c.what;
            EXPECT_EQ(host.label("inner"), 1) << c.what;
        }
    }
}

TEST(ListAssemblerInclude, TooDeepIsReportedOnTheIncludeRow)
{
    TRecordedMessages recorded;
    TTempFolder folder;
    writefile(folder.file("self.asm"), " DEFB 1\n INCLUDE \"./self.asm\"\n DEFB 2\n");
    Tfiledropbox dropbox;
    Ttesthost host;
    host.setsource({{"", "INCLUDE \"./self.asm\": DEFB 9"}, {"", "DEFB 7"}});
    int32_t first = 0;
    EXPECT_FALSE(host.assemble(false, &dropbox, folder.file("main.asm"), &first));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error in line 1, statement 1: Recursion not allowed!");
    EXPECT_EQ(first, 1);
    // Nothing after the deepest INCLUDE is dropped: 19 levels of "1 ... 2",
    // then the row's own DEFB 9; the next row follows.
    std::string expected = std::string(19, '\x01') + std::string(19, '\x02') + '\x09';
    EXPECT_EQ(host.rows[0].out, expected);
    EXPECT_EQ(host.rows[1].out, asmbytes({7}));
}

TEST(ListAssemblerInclude, DropboxEntries)
{
    TRecordedMessages recorded;
    Tfiledropbox dropbox;
    TMemoryStream stream;
    stream.write(std::string(" DEFW 1234h\n"));
    dropbox.addstream("lib.asm", stream, false);
    Ttesthost host;
    host.setsource({{"", "INCLUDE LIB.ASM"}});
    ASSERT_TRUE(host.assemble(false, &dropbox));
    EXPECT_EQ(host.rows[0].out, asmbytes({0x34, 0x12}));
}

// ---- the ROM labels file ---------------------------------------------------------

TEST(RomLabels, ShippedFileAssemblesAndIsFound)
{
    TRecordedMessages recorded;
    const std::string file = std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm";
    TLabelList labels;
    loadromlabels(&labels, file);
    EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    struct Tcase {
        const char* name;
        int32_t value;
    } cases[] = {{"PRINT_A_1", 0x10}, {"PR_STRING", 0x203C}, {"CLS", 0x0D6B}, {"LD_BYTES", 0x0556},
                 {"LAST_K", 0x5C08}, {"ERR_SP", 0x5C3D}, {"P_RAMT", 0x5CB4}, {"CHAR_SET", 0x3D00}};
    for (const auto& c : cases) {
        const int32_t n = labels.indexofname(c.name);
        ASSERT_GE(n, 0) << c.name;
        EXPECT_EQ(labels.getentry(n)->value(), c.value) << c.name;
        EXPECT_EQ(labels.getentry(n)->getsourcefile(), file) << c.name;
    }
}

TEST(RomLabels, SourceUsesThemAndMayRedefineThem)
{
    TRecordedMessages recorded;
    const std::string file = std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm";
    Ttesthost host;
    host.setsource({{"", "call PR_STRING"}, {"CLS", "ret"}});
    Tz80listassembler a(&host.labels, true, 0, nullptr);
    host.connect(a);
    int32_t first = 0;
    ASSERT_TRUE(a.assemble(false, first, file));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.rows[0].out, asmbytes({0xCD, 0x3C, 0x20}));
    EXPECT_EQ(host.label("CLS"), 3); // the source's value wins, without a clash
}

// A ROM label the source defines again after using it: pass 0 read the ROM's
// value, the later passes read the source's, and no label changes in them.
TEST(RomLabels, UseBeforeTheSourceDefinesThemAgain)
{
    TRecordedMessages recorded;
    const std::string file = std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm";
    Ttesthost host;
    host.setsource({{"", "ld hl,CLS"}, {"", "DEFW CLS+1"}, {"CLS", "ret"}});
    Tz80listassembler a(&host.labels, true, 0, nullptr);
    host.connect(a);
    int32_t first = 0;
    ASSERT_TRUE(a.assemble(false, first, file));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.rows[0].out, asmbytes({0x21, 5, 0}));
    EXPECT_EQ(host.rows[1].out, asmbytes({6, 0}));
}

TEST(RomLabels, MissingOrBrokenFiles)
{
    TRecordedMessages recorded;
    TLabelList labels;
    loadromlabels(&labels, "/nonexistent/rom.asm");
    loadromlabels(&labels, "");
    EXPECT_EQ(labels.count(), 0);
    EXPECT_TRUE(recorded.sink.messages.empty());
    TTempFolder folder;
    writefile(folder.file("bad.asm"), "a EQU 1\nb EQU nowhere\n");
    loadromlabels(&labels, folder.file("bad.asm"));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Error in ROM labels file\r" + folder.file("bad.asm") + "\rin line 2!");
    EXPECT_GE(labels.indexofname("a"), 0);
}

} // namespace

namespace {

// A progress display whose stop button is pressed after a number of steps.
class Tbreakingprogress final : public TProgress {
public:
    explicit Tbreakingprogress(int after) : after_(after) {}
    int starts = 0, stops = 0, sets = 0;
    int64_t maximum = 0, last = -1;
    bool monotonic = true;
    void start(const std::string&, int64_t m, bool) override
    {
        ++starts;
        maximum = m;
    }
    void set(int64_t position) override
    {
        monotonic = monotonic && position >= last;
        last = position;
        ++sets;
    }
    void stop() override { ++stops; }
    bool userbreak() const override { return after_ >= 0 && sets >= after_; }

private:
    int after_;
};

TEST(ListAssembler, StopButtonEndsTheRun)
{
    for (int after : {1, 5, 7}) { // in pass 0, 1 and 2 of a four-statement list
        TRecordedMessages recorded;
        Tbreakingprogress display(after);
        Ttesthost host;
        host.progress = &display;
        host.setsource({{"", "nop"}, {"", "nop"}, {"", "nop"}});
        EXPECT_FALSE(host.assemble()) << after;
        ASSERT_FALSE(host.messages.empty()) << after;
        EXPECT_EQ(host.messages.back(), "Assembling interrupted by user!") << after;
        EXPECT_EQ(display.starts, 1);
        EXPECT_EQ(display.stops, 1); // the window closes however the run ends
        EXPECT_EQ(display.maximum, 12);
        EXPECT_TRUE(display.monotonic);
        EXPECT_NE(host.rows[0].address, -2); // the rows are still written back
    }
}

// A long source moves the display in a thousand steps or so, not once per
// statement and pass, and still reaches the last pass's end.
TEST(ListAssembler, ProgressOfALongSourceMovesInLimitedSteps)
{
    TRecordedMessages recorded;
    Tbreakingprogress display(-1);
    Ttesthost host;
    host.progress = &display;
    host.setsource(std::vector<std::pair<std::string, std::string>>(20000, {"", "nop"}));
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(display.maximum, 3 * 20001);
    EXPECT_TRUE(display.monotonic);
    EXPECT_GE(display.sets, 900);
    EXPECT_LE(display.sets, 1100);
    EXPECT_GE(display.last, display.maximum - display.maximum / 1000);
}

TEST(ListAssembler, AtForcesAnInstruction)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "@ORG 8000h"}, {"", "@LD A,B"}, {"", "LENGTH 4"}});
    EXPECT_FALSE(host.assemble());
    EXPECT_EQ(host.rows[1].address, 0x8000); // "@" before a directive changes nothing
    EXPECT_EQ(host.rows[1].out, asmbytes({0x78}));
    ASSERT_EQ(host.messages.size(), 1u); // LENGTH outside a structure is no directive
    EXPECT_EQ(host.messages[0], "Error in line 3, statement 1: " + assemblermessage(ae_unknowncommand));
}

TEST(ListAssembler, RepeaterRowKeepsItsText)
{
    // A line repeater assembles its statements twice and the row's text comes
    // back exactly as it was written.
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "[2] ld a,1: inc a"}});
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[0].outcommands, "[2] ld a,1: inc a");
    EXPECT_EQ(host.rows[0].out, asmbytes({0x3E, 0x01, 0x3C, 0x3E, 0x01, 0x3C}));
    EXPECT_TRUE(host.messages.empty());
}

} // namespace

namespace {

TEST(ListAssembler, BreakInTheLastPassStillTellsItsErrors)
{
    TRecordedMessages recorded;
    Tbreakingprogress display(7);
    Ttesthost host;
    host.progress = &display;
    host.setsource({{"", "jp nowhere"}, {"", "nop"}, {"", "nop"}});
    EXPECT_FALSE(host.assemble());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].rfind("Error in line 1, statement 1: ", 0), 0u);
    EXPECT_EQ(host.messages[1], "Assembling interrupted by user!");
}

} // namespace

namespace {

TEST(ListAssembler, RunawaySourceIsStopped)
{
    // 300 rows of BLOCK 65535 would keep some 19 MB of zeros: past the
    // limit of a run, the rows report an error instead of growing memory.
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource(std::vector<std::pair<std::string, std::string>>(300, {"", "BLOCK 65535"}));
    EXPECT_FALSE(host.assemble());
    EXPECT_EQ(firsterrormessage(host.messages), "Error in line 257, statement 1: File too big!");
    EXPECT_EQ(host.rows[255].out.size(), 65535u);
    EXPECT_TRUE(host.rows[256].out.empty());
}

} // namespace

namespace {

// A source as Spectrum programmers write it today: tabs between label,
// mnemonic and operands, and EX AF,AF' with an apostrophe (before a comment
// that holds one too, and before a second statement). Its 200 lines
// assemble to the bytes of the same source written with blanks and the
// acute accent; a tab inside quotes stays a byte of the string.
TEST(ListAssembler, TabsAndThePrimeOfAfAsSourcesWriteThem)
{
    auto source = [](bool today) {
        const std::string tab = today ? "\t" : " ", prime = today ? "af'" : "AF\xB4";
        std::string text = today ? "\torg\t8000h\n" : " org 8000h\n";
        for (int block = 0; block < 20; ++block) {
            const std::string n = std::to_string(block), next = std::to_string(block + 1);
            text += "block" + n + ":" + tab + "ld" + tab + "hl,table" + n + tab + "; the table's start\n";
            text += tab + "ld" + tab + "b,8\n";
            text += "loop" + n + ":" + tab + "ld" + tab + "a,(hl)\n";
            text += tab + "ex" + tab + "af," + prime + tab + "; keep it, it's needed\n";
            text += tab + "add" + tab + "a,(ix+" + n + ")\n";
            text += tab + "ex af," + prime + " : inc" + tab + "hl\n";
            text += tab + "djnz" + tab + "loop" + n + "\n";
            text += tab + "jr" + tab + "nz,block" + next + "\n";
            text += "table" + n + tab + "defb" + tab + "1,'x',\"a\tb\"\n";
            text += tab + "IF" + tab + n + " & 1" + tab + ": nop : ENDIF\n";
        }
        text += "block20:" + tab + "ret\n";
        return text;
    };
    TRecordedMessages recorded;
    Ttesthost today, plain;
    today.settext(source(true));
    plain.settext(source(false));
    ASSERT_EQ(today.rows.size(), 202u);
    EXPECT_TRUE(today.assemble());
    EXPECT_EQ(today.messages, std::vector<std::string>());
    EXPECT_TRUE(plain.assemble());
    EXPECT_EQ(plain.messages, std::vector<std::string>());
    EXPECT_EQ(today.allbytes(), plain.allbytes());
    // Row by row as well: the EX rows make 08h, the table keeps its tab.
    for (size_t i = 0; i < today.rows.size(); ++i) {
        EXPECT_EQ(today.rows[i].out, plain.rows[i].out) << "row " << i + 1;
        EXPECT_EQ(today.rows[i].address, plain.rows[i].address) << "row " << i + 1;
    }
    EXPECT_EQ(today.rows[4].out, asmbytes({0x08}));
    EXPECT_EQ(today.rows[6].out, asmbytes({0x08, 0x23}));
    EXPECT_EQ(today.rows[9].out, asmbytes({0x01, 'x', 'a', '\t', 'b'}));
    EXPECT_EQ(today.rows[1].out, asmbytes({0x21, 0x10, 0x80}));
}

// EX AF,AF' in any case, with or without blanks, is EX AF,AF´ (08h); an
// apostrophe anywhere else still opens a character.
TEST(ListAssembler, PrimeOfAfInEveryCase)
{
    expectsourcebytes({
        {"lower", {{"", "ex af,af'"}}, asmbytes({0x08})},
        {"upper", {{"", "EX AF,AF'"}}, asmbytes({0x08})},
        {"mixed, blanks", {{"", "Ex  aF , Af'"}}, asmbytes({0x08})},
        {"tabs", {{"", "ex\taf,\taf'"}}, asmbytes({0x08})},
        {"acute", {{"", "EX AF,AF\xB4"}}, asmbytes({0x08})},
        {"then a character", {{"", "ex af,af' : ld a,'f'"}}, asmbytes({0x08, 0x3E, 'f'})},
        {"tab after a directive", {{"", "org\t100"}, {"x", "defw\t$"}}, asmbytes({100, 0})},
        {"line repeater with a tab", {{"", ".2\tnop"}}, asmbytes({0, 0})},
    });
}

} // namespace

namespace {

// Warnings fail nothing and are told in the last pass with the errors: a
// label that ends the last pass with another value than the pass before (a
// statement before it read the old one) is named with both values; bytes
// that run past FFFFh name their line once (a macro's at its call), also
// when the bytes before ended exactly at FFFFh; an ORG in between is none.
TEST(ListAssembler, WarningsNameTheLabelOrTheLine)
{
    const std::string wrap = "the address runs past FFFFh and wraps to 0000h!";
    expectsourcebytes({
        {"a forward chain one pass too long",
         {{"", "ld a,b2"}, {"b2", "equ b1+1"}, {"b1", "equ b0+1"}, {"b0", "equ 5"}},
         asmbytes({0x3E, 0x04}),
         {"Warning: label \"b2\" has another value in the last pass (7 (0007h)) than in the pass before (4 (0004h))!"}},
        {"a module's label, read before its chain",
         {{"", "MODULE m"}, {"", "ld hl,top"}, {"top", "equ mid+100h"}, {"mid", "equ bottom*2"}, {"bottom", "equ 1"},
          {"", "ENDMODULE"}},
         asmbytes({0x21, 0x06, 0x01}),
         {"Warning: label \"m.top\" has another value in the last pass (258 (0102h)) than in the pass before "
          "(262 (0106h))!"}},
        {"a chain that settles in time", {{"", "ld a,b1"}, {"b1", "equ b0+1"}, {"b0", "equ 5"}}, asmbytes({0x3E, 0x06})},
        // A structure instance makes no bytes in the first pass, so the
        // labels after it move in the last pass; an EQU of one of them set
        // before anything reads it gives right bytes, and once warned.
        {"labels moved by an instance, read only after they were set",
         {{"", " STRUCT S"}, {"a", "BYTE 1"}, {"", " ENDS"}, {"ins", "S"}, {"e1", "equ lab1"}, {"lab1", "nop"},
          {"", " dw e1"}},
         asmbytes({0x01, 0x00, 0x01, 0x00})},
        {"labels moved by an instance, one read before it was set",
         {{"", " STRUCT S"}, {"a", "BYTE 1"}, {"", " ENDS"}, {"", "db v"}, {"ins", "S"}, {"v", "= lab1"},
          {"lab1", "nop"}},
         asmbytes({0x01, 0x01, 0x00}),
         {"Warning: label \"v\" has another value in the last pass (2 (0002h)) than in the pass before (1 (0001h))!"}},
        {"a word at FFFFh", {{"", "ORG 0FFFFh"}, {"", "DEFW 1"}}, asmbytes({0x01, 0x00}), {"Warning in line 2: " + wrap}},
        {"a byte after the last one", {{"", "ORG 0FFFFh"}, {"", "DB 1"}, {"", "DB 2"}}, asmbytes({0x01, 0x02}),
         {"Warning in line 3: " + wrap}},
        {"the top filled, then an ORG", {{"", "ORG 0FFFFh"}, {"", "DB 1"}, {"", "ORG 0"}, {"", "DB 2"}},
         asmbytes({0x01, 0x02})},
        {"a loop over the top, once", {{"", "ORG 0FFFEh"}, {"", "DUP 4"}, {"", "nop"}, {"", "EDUP"}},
         std::string(4, '\0'), {"Warning in line 3: " + wrap}},
        {"a macro's bytes, at the call",
         {{"", "MACRO fill"}, {"", "DS 3"}, {"", "ENDM"}, {"", "ORG 0FFFEh"}, {"", "fill"}}, std::string(3, '\0'),
         {"Warning in line 5: " + wrap}},
        {"a block across", {{"", "ORG 8000h"}, {"", "DS 8001h,1"}}, std::string(0x8001, '\1'),
         {"Warning in line 2: " + wrap}},
    });
}

// The row of a loop whose bytes ran past FFFFh keeps the address the loop
// started at (it was once below zero), and a label after it the address
// after the wrap.
TEST(ListAssembler, LoopOverTheTopKeepsItsAddress)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ORG 0FFF0h"}, {"", "DUP 20h"}, {"", "nop"}, {"", "EDUP"}, {"after", "ld hl,after"}});
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[3].address, 0xFFF0);
    EXPECT_EQ(host.rows[3].out, std::string(0x20, '\0'));
    EXPECT_EQ(host.rows[4].address, 0x0010);
    EXPECT_EQ(host.rows[4].out, asmbytes({0x21, 0x10, 0x00}));
}

} // namespace

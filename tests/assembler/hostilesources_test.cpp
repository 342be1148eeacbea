// Hostile sources: each must end, with or without errors, without a crash,
// a hang or unbounded memory.
#include "asmhost.h"
#include "assembler/filedropbox.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

namespace {

struct Thostile {
    const char* what;
    std::vector<std::pair<std::string, std::string>> source;
    bool succeeds = false;
    // The bounds of a pass: a case that is about a bound itself meets a
    // lower one sooner, all else alike (at the usual bounds such a case is
    // seconds of work under the sanitizers).
    int64_t steplimit = maxpasssteps;
    int64_t expansionlimit = maxpassexpansion; // with a share of a sixty-fourth of the usual one
    size_t collectlimit = maxcollectedbytes;
};

void PrintTo(const Thostile& c, std::ostream* out)
{
    *out << c.what;
}

std::vector<std::pair<std::string, std::string>> manylines(const std::string& text, int count)
{
    return std::vector<std::pair<std::string, std::string>>(static_cast<size_t>(count), {"", text});
}

// Every case of the table: a name that says what it tries, its rows, and
// whether it assembles (the others fail with a message).
const std::vector<Thostile>& hostilecases()
{
    static const std::vector<Thostile> cases = [] {
        std::vector<Thostile> list = {
            {"macro calling itself", {{"", "macro m"}, {"", "nop"}, {"", "m"}, {"", "endm"}, {"", "m"}}},
            {"macro defined in itself", {{"", "macro m"}, {"", "macro m"}, {"", "endm"}, {"", "endm"}, {"", "m"}}},
            {"two macros calling each other", {{"", "macro a"}, {"", "b"}, {"", "endm"}, {"", "macro b"}, {"", "a"}, {"", "endm"}, {"", "a"}}},
            {"nested repeats without bytes", {{"", "repeat 60000"}, {"", "repeat 60000"}, {"", "endr"}, {"", "endr"}}},
            {"while 1 without bytes", {{"", "while 1"}, {"", "endw"}}},
            {"endm alone", {{"", "endm"}, {"", "ends"}, {"", "endif"}, {"", "endr"}, {"", "endw"}, {"", "endmodule"}, {"", "dephase"}, {"", "endmap"}}},
            {"else twice", {{"", "if 1"}, {"", "else"}, {"", "else"}, {"", "endif"}}},
            {"struct in itself", {{"", "struct s"}, {"a", "byte 1"}, {"", "s"}, {"", "ends"}, {"", "s"}}},
            {"struct instance recursion", {{"", "struct s"}, {"a", "s"}, {"", "ends"}, {"x", "s"}}},
            {"huge block", {{"", "block 7fffffffh"}, {"", "block -1"}, {"", "ds 80000000h,1"}}},
            {"align extremes", {{"", "align 0"}, {"", "align -1"}, {"", "align 80000000h"}, {"", "align 7fffffffh"}}},
            {"map extremes", {{"", "map 7fffffffh"}, {"", "# 7fffffffh"}, {"", "# 7fffffffh"}, {"", "## 0"}, {"", "## -1"}, {"", "mapalign 80000000h"}}},
            {"phase extremes", {{"", "phase -1"}, {"", "phase 7fffffffh"}, {"", "nop"}, {"", "dephase"}, {"", "dephase"}}},
            {"org extremes", {{"", "org 0ffffh"}, {"", "ld hl,1234h"}, {"", "org -5"}, {"", "nop"}, {"", "org 7fffffffh"}, {"", "nop"}}},
            {"fpos and size extremes", {{"", "fpos -1"}, {"", "fpos 7fffffffh"}, {"", "size 7fffffffh"}, {"", "size -1"}}},
            {"rotate extremes", {{"", "macro m *"}, {"", "rotate 7fffffffh"}, {"", "rotate -80000000h"}, {"", "db @1"}, {"", "endm"}, {"", "m 1,2,3"}}},
            {"define chains", {{"", "define a b"}, {"", "define b a"}, {"", "db a"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}, {"", "xdefine c c c c c c c c"}}},
            {"assign chain", {{"", "assign n 1"}, {"", "while n < 100000"}, {"", "assign n n*2"}, {"", "endw"}}},
            {"undefine star", {{"", "define a 1"}, {"", "undefine *"}, {"", "undefine *"}, {"", "undefine a"}}},
            {"module nesting", manylines("module m", 1000)},
            {"if nesting", manylines("if 1", 2000)},
            {"repeat nesting", manylines("repeat 2", 200)},
            {"macro header extremes", {{"", "macro m a, b, c, 0..255"}, {"", "db @255, @-1, @0, @256"}, {"", "endm"}, {"", "m"}, {"", "m 1,2,3,4,5,6,7,8,9"}}},
            {"ifb and friends without macro", {{"", "ifb"}, {"", "endif"}, {"", "ifidn a"}, {"", "endif"}, {"", "ifnum"}, {"", "endif"}, {"", "ifexists"}, {"", "endif"}}},
            {"elseif after else", {{"", "if 0"}, {"", "else"}, {"", "elseif 1"}, {"", "endif"}}},
            {"break outside loops", {{"", "break"}, {"", "continue"}, {"", "if 1"}, {"", "break"}, {"", "endif"}}},
            {"line repeater extremes", {{"", "[65535] [65535] nop"}, {"", "[-1] nop"}, {"", "[7fffffffh] "}, {"", ".(100000) db 0"}}},
            {"data extremes", {{"", "abyte 7fffffffh, 1, \"abc\""}, {"", "dd -80000000h, 0ffffffffh"}, {"", "dt 1000000h"}, {"", "db \"\", '', \"\\\""}, {"", "dc \"\""}, {"", "dz"}}},
            {"assert and display", {{"", "assert"}, {"", "assert 0, "}, {"", "display"}, {"", "display \"x\", 1/0"}, {"", "display.clear 1"}}},
            {"blockstart extremes", {{"", "blockstart -1"}, {"", "blockstart 7fffffffh"}, {"", "nop"}}},
            {"export and field outside", {{"", "export x"}, {"", "field 5"}, {"", "mapalign 2"}}},
            {"repeat in macro in repeat", {{"", "macro m"}, {"", "repeat 300"}, {"", "repeat 300"}, {"", "endr"}, {"", "endr"}, {"", "endm"}, {"", "repeat 300"}, {"", "m"}, {"", "endr"}}},
            {"macro ended inside if", {{"", "macro m"}, {"", "if 1"}, {"", "endm"}, {"", "endif"}, {"", "m"}}},
            {"loop ended inside if", {{"", "repeat 3"}, {"", "if 1"}, {"", "endr"}, {"", "endif"}}},
            {"struct with fields out of range", {{"", "struct s, 7fffffffh, 7fffffffh"}, {"a", "block 7fffffffh"}, {"", "ends"}, {"x", "s"}}},
            {"macro with many args", {{"", "macro m *"}, {"", "rotate 1"}, {"", "db @1"}, {"", "endm"}, {"", "m " + std::string(20000, '1') }}},
            {"macro with 1000 commas", {{"", "macro m *"}, {"", "db @0"}, {"", "endm"}, {"", "m " + [] { std::string t; for (int i = 0; i < 1000; ++i) t += "1,"; return t + "1"; }()}}},
            // the loop stops at the bytes it may collect (here a 256th of the usual bound)
            {"struct with many fields", {{"", "struct s"}, {"a", "block 1000h"}, {"b", "block 1000h"}, {"", "ends"}, {"", "repeat 4000"}, {"", "s"}, {"", "endr"}},
             false, maxpasssteps, maxpassexpansion, maxcollectedbytes / 256},
            {"struct instance in struct", {{"", "struct s"}, {"a", "byte 1"}, {"", "ends"}, {"", "struct t"}, {"x", "s"}, {"y", "s"}, {"", "ends"}, {"z", "t 1,2"}}},
            {"struct init values", {{"", "struct s"}, {"a", "byte 1"}, {"b", "word 2"}, {"", "ends"}, {"z", "s {1,{2}},,,,,"}, {"w", "s \"abc\""}}},
            {"define with args", {{"", "define f(x) f(x)"}, {"", "db f(1)"}, {"", "define g(x,y,z) x y z"}, {"", "db g(1)"}, {"", "db g(1,2,3,4)"}, {"", "db g((,"}}},
            {"module names", {{"", "module"}, {"", "module 1a"}, {"", "module a.b"}, {"", "endmodule x"}, {"", "endmodule"}}},
            {"map fields", {{"", "map 0"}, {"a", "#"}, {"b", "# -5"}, {"c", "## 3"}, {"d", "field 80000000h"}, {"", "endmap"}, {"", "endmap"}}},
            {"phase nesting", manylines("phase 100h", 2000)},
            {"map nesting", manylines("map 1", 2000)},
            {"define flood", manylines("xdefine a a a", 40)},
            {"instance numbers", {{"", "repeat 3"}, {"", "repeat 3"}, {".n", "nop"}, {"", "jr .n"}, {"", "endr"}, {"", "endr"}}},
            {"while with error", {{"", "while undefined"}, {"", "nop"}, {"", "endw"}}},
            {"while changing", {{"", "assign n 0"}, {"", "while n < 3"}, {"", "assign n n+1"}, {"", "db @#, %"}, {"", "endw"}}},
            {"loop counters outside", {{"", "db @#, @@#, %, %%, @@@@@@@@@@@@#"}}},
            {"incbin odd names", {{"", "incbin"}, {"", "incbin \"\""}, {"", "incbin \"/\""}, {"", "incbin \"/dev/zero\""}, {"", "incbin \"/proc/self/mem\""}, {"", "incbin x,,,"}, {"", "inctrd a"}, {"", "inchob \"/dev/null\""}}},
            {"include odd names", {{"", "include \"/dev/zero\""}, {"", "include \"/\""}, {"", "include"}, {"", "include \"/proc/self/fd/0\""}}},
            {"output odd", {{"", "output \"/\""}, {"", "output x, q"}, {"", "output x, t"}, {"", "fpos 0ffffffh"}, {"", "size 0ffffffh"}, {"", "db 1"}, {"", "fpos 1000000h"}}},
            // a loop body opening entries it never closes piled up 65,536 of them,
            // which every statement searched: minutes of work; now refused past
            // 256 (the OUTPUT of one name opens that file again rather than piling up)
            {"loop opening outputs", {{"", "repeat 5000"}, {"", "output \"o.bin\""}, {"", "module a"}, {"", "endr"}}},
            {"ifexists odd", {{"", "ifexists \"/dev/zero\""}, {"", "endif"}, {"", "ifexists"}, {"", "endif"}, {"", "ifnexists 1+"}, {"", "endif"}}},
            // unterminated definitions whose body loops or holds an instance of
            // itself were reported by fuzzing as never ending
            {"unterminated macro called after its loops", {{"", "MACRO xxx"}, {"", "DUP 2"}, {"", "EDUP"}, {"", "DUP 2"}, {"", "xxx"}}},
            {"unterminated macro called in a loop", {{"", "MACRO xxx"}, {"", "DUP 2"}, {"", "xxx"}, {"", "EDUP"}}},
            {"unterminated struct with an instance in a loop", {{"", "STRUCT s"}, {"", "DUP 2"}, {"x", "s"}, {"", "EDUP"}}},
            {"unterminated struct with an instance of itself", {{"", "STRUCT s"}, {"a", "BYTE 1"}, {"x", "s"}}},
            // loops bounded one by one, but so many in a row that a pass would
            // take hours: the pass stops at its step limit (here a
            // sixty-fourth of the usual one, past two of the loops)
            {"endless run of loops", manylines("repeat 65535: endr", 300), false, maxpasssteps / 64},
            // an ASSIGN whose text cannot be evaluated keeps it, two characters
            // longer at each turn of the loop, up to the length bound; every
            // turn after expanded 64K characters: seconds for four lines (found
            // by fuzzing); the pass stops at its share of replacement text
            {"assign growing in a loop", {{"", "assign n \xAB" "0"}, {"", "while 1"}, {"", "assign n n+1"}, {"", "endw"}},
             false, maxpasssteps, maxpassexpansion / 64},
            {"assign of itself in a loop", {{"", "while 1"}, {"", "assign n n+1"}, {"", "endw"}}, false, maxpasssteps,
             maxpassexpansion / 64},
            // loops that each hand a body of nearly the most a loop may
            // collect to one pass of an outer loop: the outer loop took them
            // all in before its end refused them (17 GB for an 834-byte
            // source found by fuzzing); now it keeps no more past the bound
            // (here a 256th of the usual one, the bodies as much smaller)
            {"loops handing full bodies to one pass of a loop", [] {
                 std::vector<std::pair<std::string, std::string>> rows = {{"", "repeat 2"}};
                 for (int i = 0; i < 2; ++i)
                     rows.insert(rows.end(), {{"", "repeat 16"}, {"", "block 4095"}, {"", "endr"}});
                 rows.push_back({"", "endr"});
                 return rows;
             }(), false, maxpasssteps, maxpassexpansion, maxcollectedbytes / 256},
        };
        const std::set<std::string> succeeding = {"else twice",           "phase extremes",
                                                  "assign chain",         "elseif after else",
                                                  "loop ended inside if", "instance numbers"};
        for (Thostile& c : list)
            c.succeeds = succeeding.count(c.what) > 0;
        return list;
    }();
    return cases;
}

// The test's name: the case's words joined.
std::string casename(const ::testing::TestParamInfo<Thostile>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        const char c = *p;
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    }
    return name;
}

class HostileSource : public ::testing::TestWithParam<Thostile> {};

// Sources with an error fail with a message; the rest assemble.
TEST_P(HostileSource, EndsWithAMessageOrAssembles)
{
    const Thostile& c = GetParam();
    TRecordedMessages recorded;
    Ttesthost host;
    host.steplimit = c.steplimit;
    host.expansionlimit = c.expansionlimit;
    if (c.expansionlimit != maxpassexpansion)
        host.expansionshare = expansionperstatement / 64;
    host.collectlimit = c.collectlimit;
    host.setsource(c.source);
    const bool result = host.assemble();
    EXPECT_EQ(result, c.succeeds);
    EXPECT_EQ(host.messages.empty(), result);
    // A case given its own bound ends there.
    std::string endsat;
    if (c.steplimit != maxpasssteps)
        endsat = "a pass took more than " + std::to_string(c.steplimit) + " statements";
    else if (c.expansionlimit != maxpassexpansion)
        endsat = "DEFINE replacements took more than";
    else if (c.collectlimit != maxcollectedbytes)
        endsat = assemblermessage(ae_toomanyloopsteps);
    if (!endsat.empty()) {
        ASSERT_FALSE(host.messages.empty());
        EXPECT_NE(host.messages.back().find(endsat), std::string::npos) << host.messages.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSource, ::testing::ValuesIn(hostilecases()), casename);

// An unterminated macro or structure fails with its own message; a call of
// it (which has nowhere to return from) expands nothing, and the run ends.
TEST(HostileSources, UnterminatedDefinitionsEndWithTheirFault)
{
    expectfirsterror({
        {"macro", {{"", "MACRO xxx"}, {"", "DUP 2"}, {"", "EDUP"}, {"", "DUP 2"}, {"", "xxx"}}, ae_macrowithoutend},
        {"macro in a loop", {{"", "MACRO xxx"}, {"", "DUP 2"}, {"", "xxx"}, {"", "EDUP"}}, ae_macrowithoutend},
        {"structure", {{"", "STRUCT s"}, {"a", "BYTE 1"}, {"x", "s"}}, ae_structwithoutend},
    });
}

// A pass over its step limit ends the run with a message naming the line it
// stopped at; the rows are written back all the same.
TEST(HostileSources, APassStopsAtItsStepLimit)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.steplimit = 1000;
    host.setsource({{"", "nop"}, {"", "repeat 600"}, {"", "endr"}, {"", "repeat 600"}, {"", "endr"}});
    int32_t firsterror = -1;
    EXPECT_FALSE(host.assemble(false, nullptr, "", &firsterror));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Assembling stopped in line 5: a pass took more than 1000 statements!");
    EXPECT_FALSE(host.stopped); // by its limit, not by the user
    EXPECT_EQ(firsterror, 5);
    EXPECT_EQ(host.rows[0].out, asmbytes({0x00}));
}

// The step limit bounds a pass's work, not only its statements: a statement
// finds its loop, its block's end and its IF's branch in a few steps however
// many entries and statements lie between. In the loops below every
// statement faces up to 12,000 definitions opened since the loop began (a
// walk over them cost each statement thousands of steps, a 14 KB source
// half a minute before the limit stopped it), or IFs as deep as they may
// nest; the pass stops at the limit in about what as many plain statements
// cost.
TEST(HostileSources, TheStepLimitBoundsTheWorkOfEachStatement)
{
    constexpr int count = 12000;
    constexpr int64_t limit = 30000;
    auto rowsof = [](const std::string& head, const std::function<std::string(int)>& line, const std::string& tail) {
        std::vector<std::pair<std::string, std::string>> rows = {{"", head}};
        for (int k = 0; k < count; ++k)
            rows.push_back({"", line(k)});
        if (!tail.empty())
            rows.push_back({"", tail});
        return rows;
    };
    struct Tcase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> source;
    } cases[] = {
        {"DEFINEs made in a loop",
         rowsof("dup 65535", [](int k) { return "define D" + std::to_string(k) + " " + std::to_string(k); }, "edup")},
        {"macros defined in a loop",
         rowsof("dup 65535", [](int k) { return k % 3 == 0 ? "macro m" + std::to_string(k) : k % 3 == 1 ? "nop" : "endm"; },
                "edup")},
        // as deep as IFs may nest, again and again
        {"IFs nested in a loop",
         rowsof("dup 65535", [](int k) { return k % 500 < 250 ? "if 1" : "endif"; }, "edup")},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Ttesthost host;
        host.steplimit = limit;
        host.setsource(c.source);
        EXPECT_FALSE(host.assemble());
        ASSERT_FALSE(host.messages.empty());
        EXPECT_NE(host.messages.back().find("a pass took more than " + std::to_string(limit) + " statements"),
                  std::string::npos)
            << host.messages.back();
    }
}

// A pass that looks at more DEFINE replacement text than its allowance (a
// base and a share for each statement taken) ends the run with a message
// naming the line it stopped at; with a share, a longer source may look at
// more.
TEST(HostileSources, APassStopsAtItsShareOfReplacementText)
{
    const std::vector<std::pair<std::string, std::string>> source = {
        {"", "define T 1+2+3+4+5"}, {"", "repeat 100"}, {"", "db T"}, {"", "endr"}};
    {
        TRecordedMessages recorded;
        Ttesthost host;
        host.expansionlimit = 100;
        host.expansionshare = 0;
        host.setsource(source);
        int32_t firsterror = -1;
        EXPECT_FALSE(host.assemble(false, nullptr, "", &firsterror));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0],
                  "Assembling stopped in line 3: DEFINE replacements took more than 100 characters in one pass!");
        EXPECT_EQ(firsterror, 3);
    }
    TRecordedMessages recorded;
    Ttesthost host;
    host.expansionlimit = 100;
    host.expansionshare = 100;
    host.setsource(source);
    EXPECT_TRUE(host.assemble());
    EXPECT_EQ(host.rows[3].out, std::string(100, char(15)));
}

// The bytes a pass may make and a loop may collect, lowered: a statement
// past them fails as it fails past the usual bounds (the file too big, the
// loop stopped), and up to them the source assembles.
TEST(HostileSources, LoweredByteBoundsStopSooner)
{
    struct Tcase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> source;
        size_t passbytes, collected;
        Tasmerror error; // ae_ok: it assembles
    } cases[] = {
        {"a pass's bytes", {{"", "ds 100"}, {"", "ds 100"}}, 150, maxcollectedbytes, ae_filetoobig},
        {"a pass's bytes, up to the bound", {{"", "ds 100"}, {"", "ds 50"}}, 150, maxcollectedbytes, ae_ok},
        {"a loop's bytes", {{"", "repeat 30"}, {"", "db 1,2,3,4"}, {"", "endr"}}, maxrunbytes, 100, ae_toomanyloopsteps},
        {"a loop's bytes, up to the bound", {{"", "repeat 25"}, {"", "db 1,2,3,4"}, {"", "endr"}}, maxrunbytes, 100,
         ae_ok},
        {"a macro's bytes", {{"", "macro m"}, {"", "ds 200"}, {"", "endm"}, {"", "m"}}, maxrunbytes, 100,
         ae_toomanyloopsteps},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Ttesthost host;
        host.passbytelimit = c.passbytes;
        host.collectlimit = c.collected;
        host.setsource(c.source);
        EXPECT_EQ(host.assemble(), c.error == ae_ok);
        if (c.error != ae_ok) {
            ASSERT_FALSE(host.messages.empty());
            EXPECT_NE(host.messages[0].find(assemblermessage(c.error)), std::string::npos) << host.messages[0];
        }
    }
}

} // namespace

// Found by fuzzing: a WHILE whose condition never changes (its ASSIGN fails)
// beside nested REPEATs ran to its step limit with a message for every pass
// through the loop, 65,535 of the same line. A statement tells its error
// once per pass.
TEST(HostileSources, AnErrorInALoopIsToldOncePerPass)
{
    TRecordedMessages recorded;
    Ttesthost host;
    static constexpr char source[] = " assign n 1\n while n < 4\n db n\n assign & n+1\n endw\n repeat 2\n"
                                     " repeat\0\0\0\x01 n n 0\n while\n endr\n [3] nop\n output \"out.bin\"\n"
                                     " db 1,2,3\n incbin \"out.bin\"\n";
    host.settext(std::string(source, sizeof source - 1));
    Tfiledropbox dropbox;
    EXPECT_FALSE(host.assemble(false, &dropbox));
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Error in line 4, statement 1: " + assemblermessage(ae_syntax),
                                 "Error in line 5, statement 1: " + assemblermessage(ae_toomanyloopsteps),
                                 "Error in line 7, statement 1: " + assemblermessage(ae_unknowncommand),
                                 "Error in line 8, statement 1: " + assemblermessage(ae_syntax),
                                 "Error in line 13, statement 1: " + assemblermessage(ae_filenotfound),
                             }));
}

// A row longer than the bound is refused whole, at once, on its own line:
// its label is still defined, its text comes back as it was, the rows
// after it assemble. A row of exactly the bound is assembled.
TEST(HostileSources, RowBeyondTheLineBoundIsRefusedWhole)
{
    const std::string longest = "ld a," + std::string(maxlinelength - 6, ' ') + "1";
    ASSERT_EQ(longest.size(), maxlinelength);
    const std::string refused = "ld a," + std::string(maxlinelength - 5, ' ') + "1";
    Ttesthost host;
    host.setsource({{"", "ORG 8000h"}, {"", longest}, {"over", refused}, {"after", "nop"}});
    EXPECT_FALSE(host.assemble());
    EXPECT_EQ(host.rows[1].out, asmbytes({0x3E, 0x01}));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error in line 3, statement 1: " + assemblermessage(ae_linetoolong));
    EXPECT_EQ(host.rows[2].out, "");
    EXPECT_EQ(host.rows[2].outcommands, "\x05" + refused); // marked in error, text kept
    EXPECT_EQ(host.label("over"), 0x8002);
    EXPECT_EQ(host.label("after"), 0x8002);
    EXPECT_EQ(host.rows[3].out, asmbytes({0x00}));
    // the message names the bound
    EXPECT_NE(assemblermessage(ae_linetoolong).find("1,048,576"), std::string::npos);
    EXPECT_EQ(maxlinelength, 1048576u);
}

// MACRO and STRUCT as whole sources: parameters with defaults, greedy
// parameters, extra arguments with @n, @0 and ROTATE, the header parser's
// accepted counts, structure fields and instances, and the errors.
#include "asmhost.h"
#include "assembler/directivearguments.h"
#include "support/testsupport.h"

#include <cstdint>

#include <gtest/gtest.h>

TEST(MacroDirectives, HeaderAcceptedCounts)
{
    struct Tcase {
        const char* header;
        std::vector<int> accepted;
        std::vector<int> refused;
        int greedy;
    };
    const std::vector<Tcase> cases = {
        {"a, b=2", {1, 2}, {0, 3}, 0},
        {"1..3", {1, 2, 3}, {0, 4}, 0},
        {"a+", {1}, {0, 2}, 1},
        {"", {0}, {1}, 0},
        {"a, *", {1, 2, 200}, {0}, 0},
        {"a, 2..*", {3, 4, 255, 256, 70000}, {1, 2}, 0},
        // Counts go past 255: as many as a row can pass.
        {"300", {300}, {0, 299, 301}, 0},
        {"a, 1, 3..5, 1000..*", {2, 4, 5, 6, 1001, maxmacroarguments}, {0, 1, 3, 7, 1000}, 0},
        {"a, b=1, 2", {4}, {1, 2, 3, 5}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<std::string> parameters;
        Tacceptedcounts counts;
        int32_t greedy = -1;
        ASSERT_EQ(parsemacroheader(c.header, parameters, counts, greedy), 0);
        for (int n : c.accepted)
            EXPECT_TRUE(counts.test(static_cast<size_t>(n))) << n;
        for (int n : c.refused)
            EXPECT_FALSE(counts.test(static_cast<size_t>(n))) << n;
        EXPECT_EQ(greedy, c.greedy);
    }
    struct Terror {
        const char* header;
        Tasmerror code;
    };
    const Terror errors[] = {{"a+, b+", ae_invalidmacroparameters}, {"a=", ae_missingdefault},
                             {"a b", ae_invalidmacroparameters},  {"3, a", ae_invalidmacroparameters},
                             {"2000000", ae_invalidmacroparameters},  {"a,", ae_invalidmacroparameters},
                             {"a, 1048576", ae_invalidmacroparameters}, {"5..4", ae_invalidmacroparameters}};
    for (const Terror& e : errors) {
        std::vector<std::string> parameters;
        Tacceptedcounts counts;
        int32_t greedy = 0;
        EXPECT_EQ(parsemacroheader(e.header, parameters, counts, greedy), e.code) << e.header;
    }
}

// Headers of 255 named parameters and more, each called with all its
// arguments; and a macro of counted arguments called with as many.
TEST(MacroDirectives, WideHeadersAndLongArgumentLists)
{
    for (const int n : {255, 256, 5000}) {
        SCOPED_TRACE(n);
        std::string header, arguments;
        for (int k = 0; k < n; ++k) {
            header += (k ? ",p" : "p") + std::to_string(k);
            arguments += (k ? "," : "") + std::to_string(k % 251);
        }
        const std::string last = "p" + std::to_string(n - 1);
        TRecordedMessages recorded;
        Ttesthost host;
        host.setsource({{"", "macro mp " + header},
                        {"", "db p0, p1, " + last},
                        {"", "endm"},
                        // one parameter fewer: another macro of the same name
                        {"", "macro mp " + header.substr(0, header.rfind(','))},
                        {"", "db 0FFh"},
                        {"", "endm"},
                        {"", "macro me *"},
                        {"", "dw @0"},
                        {"", "db @" + std::to_string(n)},
                        {"", "endm"},
                        {"", "mp " + arguments},
                        {"", "me " + arguments},
                        {"", "mp " + arguments.substr(0, arguments.rfind(','))}});
        ASSERT_TRUE(host.assemble()) << host.messages.at(0);
        EXPECT_EQ(host.rows[10].out, asmbytes({0, 1, (n - 1) % 251}));
        EXPECT_EQ(host.rows[11].out, asmbytes({n & 255, n >> 8, (n - 1) % 251}));
        EXPECT_EQ(host.rows[12].out, asmbytes({0xFF}));
        // A call that no header takes is no instruction either.
        host.setsource({{"", "macro mp " + header}, {"", "endm"}, {"", "mp " + arguments + ",1"}});
        EXPECT_FALSE(host.assemble());
        EXPECT_NE(firsterrormessage(host.messages).find(assemblermessage(ae_unknowncommand)), std::string::npos);
    }
}

// ROTATE adds to a 32-bit offset (wrapping as such), and @n takes the
// argument at that offset modulo the number of arguments. The offset was
// kept modulo 65,536, so over 70,000 arguments "rotate 65536" gave the first
// one. The arguments are i mod 251 for i = 0..69,999: the byte @1 gives is
// the offset mod 70,000, mod 251. One call runs the rotations in turn.
TEST(MacroDirectives, RotateOverMoreThan65536Arguments)
{
    std::string arguments;
    for (int i = 0; i < 70000; ++i)
        arguments += (i ? "," : "") + std::to_string(i % 251);
    struct Tstep {
        const char* rotation;
        int offset;   // the sum so far
        int expected; // @1 then
    };
    const Tstep steps[] = {
        {"0", 0, 0x00},
        {"65536", 65536, 0x19},        // 65536 mod 251 = 25 (the first argument by 65,536)
        {"4463", 69999, 0xDD},         // the last argument, 69999 mod 251 = 221
        {"1", 70000, 0x00},            // once round
        {"10000", 80000, 0xD3},        // 10,000 on: 211
        {"-80001", -1, 0xDD},          // right of the first: the last
        {"7FFFFFFFh", 2147483646, 0x34},
        // the sum wraps to -80000000h, which is 46,352 mod 70,000
        {"2", INT32_MIN, 0xA8},
    };
    std::vector<std::pair<std::string, std::string>> source = {{"", "macro me *"}};
    std::string expected;
    for (const Tstep& step : steps) {
        source.push_back({"", std::string("rotate ") + step.rotation});
        source.push_back({"", "db @1"});
        expected.push_back(static_cast<char>(step.expected));
    }
    source.push_back({"", "endm"});
    source.push_back({"", "me " + arguments});
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource(source);
    ASSERT_TRUE(host.assemble()) << host.messages.at(0);
    const std::string out = host.rows.back().out;
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(out[i]), static_cast<uint8_t>(expected[i]))
            << "after rotate " << steps[i].rotation << " (offset " << steps[i].offset << ")";
}

TEST(MacroDirectives, ArgumentSplitting)
{
    EXPECT_EQ(countarguments(""), 0);
    EXPECT_EQ(countarguments("1, \"a,b\", (2,3), {4,5}"), 4);
    EXPECT_EQ(countarguments("  "), 0);
    const std::string wrapped = "1, {4,5}", bracketed = "(1)+(2)", three = "1, 2, 3", one = "1";
    EXPECT_EQ(Targumentlist(wrapped).text(2), "4,5");
    EXPECT_EQ(Targumentlist(bracketed).text(1), "(1)+(2)");
    EXPECT_EQ(Targumentlist(three).rest(2), "2, 3");
    EXPECT_EQ(Targumentlist(three).text(3), "3");
    EXPECT_EQ(Targumentlist(three).rest(4), "");
    EXPECT_EQ(Targumentlist(one).text(2), "");
    EXPECT_EQ(Targumentlist(one).text(0), "");
}

TEST(MacroDirectives, WholeSources)
{
    expectsourcebytes({
        {"defaults", {{"", "MACRO m a, b=2"}, {"", "db a, b"}, {"", "ENDMACRO"}, {"", "m 1"}, {"", "m 3, 4"}}, "\x01\x02\x03\x04"},
        {"a default after a call that gave the argument",
         {{"", "MACRO m a, b=2"}, {"", "db a, b"}, {"", "ENDMACRO"}, {"", "m 3, 4"}, {"", "m 1"}, {"", "m 5,"}},
         "\x03\x04\x01\x02\x05\x02"},
        {"greedy parameter takes the commas", {{"", "MACRO m a+"}, {"", "db a"}, {"", "ENDMACRO"}, {"", "m 1,2,3"}}, "\x01\x02\x03"},
        {"@0 and @n", {{"", "MACRO m 1..3"}, {"", "db @0, @1"}, {"", "ENDMACRO"}, {"", "m 7"}, {"", "m 8, 9, 10"}}, "\x01\x07\x03\x08"},
        {"ROTATE turns the extra arguments",
         {{"", "MACRO m *"}, {"", "db @1"}, {"", "ROTATE 1"}, {"", "db @1"}, {"", "ROTATE -2"}, {"", "db @1"}, {"", "ENDMACRO"}, {"", "m 1, 2, 3"}},
         "\x01\x02\x03"},
        {"overloads by count", {{"", "MACRO m a"}, {"", "db a"}, {"", "ENDMACRO"}, {"", "MACRO m a, b"}, {"", "db b, a"}, {"", "ENDMACRO"}, {"", "m 1"}, {"", "m 1, 2"}}, "\x01\x02\x01"},
        {"a macro calling another", {{"", "MACRO inner x"}, {"", "db x"}, {"", "ENDMACRO"}, {"", "MACRO outer"}, {"", "inner 5"}, {"", "inner 6"}, {"", "ENDMACRO"}, {"", "outer"}}, "\x05\x06"},
        {"IFB on a missing extra argument", {{"", "MACRO m *"}, {"", "IFB @3"}, {"", "db 1"}, {"", "ENDIF"}, {"", "ENDMACRO"}, {"", "m 1, 2"}}, "\x01"},
        {"IFIDN and IFNUM", {{"", "MACRO m a, b"}, {"", "IFIDN a, b"}, {"", "db 1"}, {"", "ENDIF"}, {"", "IFNUM a"}, {"", "db 2"}, {"", "ENDIF"}, {"", "ENDMACRO"}, {"", "m x, x"}, {"", "m 4, y"}}, "\x01\x02"},
        // The body is read once before any call: its parameters and tests
        // then have no running expansion to ask.
        {"parameters in a body read before its call",
         {{"", "MACRO m p"}, {"", "IFB p"}, {"", "db 1"}, {"", "ENDIF"}, {"", "db p+1, p"}, {"", "ENDMACRO"}, {"", "m 5"}},
         "\x06\x05"},
        // A body line is what its arguments make of it in each call: a
        // directive in one, an instruction or a DEFINE's text in the next.
        {"a parameter that is a whole statement",
         {{"", "MACRO run op"}, {"", "op"}, {"", "ENDMACRO"}, {"", "DEFINE DIRECTIVE db"}, {"", "run db 5"},
          {"", "run nop"}, {"", "run DIRECTIVE 6"}, {"", "run halt"}, {"", "run dw 1"}},
         std::string("\x05\x00\x06\x76\x01\x00", 6)},
        // A row that names its directive keeps it whatever a DEFINE makes of
        // the word: the loop still ends at its ENDR.
        {"a DEFINE named like the row's directive",
         {{"", "DEFINE ENDR nop"}, {"", "REPT 2"}, {"", "db 1"}, {"", "ENDR"}, {"", "db 2"}},
         "\x01\x01\x02"},
    });
}

TEST(MacroDirectives, CallRowGetsTheBytesAtItsAddress)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 100h"}, {"", "MACRO two"}, {"", "nop"}, {"", "nop"}, {"", "ENDMACRO"}, {"first", "two"}, {"after", "two"}});
    ASSERT_TRUE(host.assemble()) << host.messages.at(0);
    EXPECT_EQ(host.rows[5].out, asmbytes({0, 0}));
    EXPECT_EQ(host.rows[5].address, 0x100);
    EXPECT_EQ(host.rows[6].address, 0x102);
    EXPECT_EQ(host.label("first"), 0x100);
    EXPECT_EQ(host.label("after"), 0x102);
    EXPECT_TRUE(host.rows[2].out.empty());
}

TEST(MacroDirectives, StructExample)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 8000h"},
                    {"", "STRUCT pt, 0, 2"},
                    {"x", "BYTE 1"},
                    {"y", "WORD 2"},
                    {"", "ENDSTRUCT"},
                    {"p1", "pt"},
                    {"p2", "pt 5,6"},
                    {"after", "nop"}});
    ASSERT_TRUE(host.assemble()) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_EQ(host.label("pt"), 4);
    EXPECT_EQ(host.label("pt.x"), 0);
    EXPECT_EQ(host.label("pt.y"), 2);
    EXPECT_EQ(host.rows[5].out, asmbytes({1, 0, 2, 0}));
    EXPECT_EQ(host.rows[6].out, asmbytes({5, 0, 6, 0}));
    EXPECT_EQ(host.label("p1"), 0x8000);
    EXPECT_EQ(host.label("p1.x"), 0x8000);
    EXPECT_EQ(host.label("p1.y"), 0x8002);
    EXPECT_EQ(host.label("p2.y"), 0x8006);
    EXPECT_EQ(host.label("after"), 0x8008);
}

TEST(MacroDirectives, Errors)
{
    expectfirsterror({
        {"second macro with the same counts", {{"", "MACRO m a"}, {"", "ENDMACRO"}, {"", "MACRO m b"}, {"", "ENDMACRO"}}, ae_duplicatemacro},
        {"macro calling itself", {{"", "MACRO m"}, {"", "m"}, {"", "ENDMACRO"}, {"", "m"}}, ae_recursion},
        // A calls B, B calls A: the inner A is not A's recorded call, so it is
        // recursion, never the return of the running expansion
        {"macros calling each other",
         {{"", "MACRO a"}, {"", "b"}, {"", "ENDMACRO"}, {"", "MACRO b"}, {"", "a"}, {"", "ENDMACRO"}, {"", "a"}}, ae_recursion},
        {"MACRO without ENDMACRO", {{"", "MACRO m"}, {"", "nop"}}, ae_macrowithoutend},
        {"ENDMACRO alone", {{"", "ENDMACRO"}}, ae_endmacrowithoutmacro},
        {"nested definition", {{"", "MACRO m"}, {"", "MACRO n"}, {"", "ENDMACRO"}, {"", "ENDMACRO"}, {"", "m"}}, ae_nestedmacro},
        {"ROTATE outside", {{"", "ROTATE 1"}}, ae_parameterwithoutmacro},
        {"IFNUM of a missing argument", {{"", "MACRO m *"}, {"", "IFNUM @3"}, {"", "ENDIF"}, {"", "ENDMACRO"}, {"", "m 1, 2"}}, ae_syntax},
        {"instruction inside STRUCT", {{"", "STRUCT s"}, {"", "nop"}, {"", "ENDSTRUCT"}}, ae_structillegal},
        {"ENDSTRUCT alone", {{"", "ENDSTRUCT"}}, ae_endstructwithoutstruct},
        {"STRUCT without end", {{"", "STRUCT s"}, {"a", "BYTE 1"}}, ae_structwithoutend},
        {"second structure", {{"", "STRUCT s"}, {"", "ENDSTRUCT"}, {"", "STRUCT s"}, {"", "ENDSTRUCT"}}, ae_duplicatestruct},
        {"BLOCK field too small for its values",
         {{"", "STRUCT s"}, {"b", "BLOCK 4"}, {"", "ENDSTRUCT"}, {"i", "s {1,2,3,4,5}"}}, ae_defaulttoolong},
        {"STRUCT offset out of range", {{"", "STRUCT s, 70000"}, {"", "ENDSTRUCT"}}, ae_invalidnumber},
        // calls inside a STRUCT body were reported as unknown commands
        {"structure naming itself in its body", {{"", "STRUCT s"}, {"a", "BYTE 1"}, {"", "s"}, {"", "ENDSTRUCT"}}, ae_recursion},
        {"structure call inside another STRUCT",
         {{"", "STRUCT s"}, {"a", "BYTE 1"}, {"", "ENDSTRUCT"}, {"", "STRUCT t"}, {"x", "s"}, {"", "ENDSTRUCT"}}, ae_structillegal},
        {"macro call inside a STRUCT",
         {{"", "MACRO m"}, {"", "db 1"}, {"", "ENDMACRO"}, {"", "STRUCT t"}, {"x", "m"}, {"", "ENDSTRUCT"}}, ae_structillegal},
    });
}

TEST(MacroDirectives, StructInstanceInsideAModuleKeepsTheModule)
{
    // the instance label names its fields as the module qualifies it
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 100h"}, {"", "STRUCT s"}, {"a", "BYTE 3"}, {"b", "WORD 4"}, {"", "ENDSTRUCT"},
                    {"", "MODULE m"}, {"inst", "s"}, {"", "ENDMODULE"}, {"", "dw m.inst.b, s.b, s"}});
    ASSERT_TRUE(host.assemble()) << host.messages.at(0);
    EXPECT_EQ(host.label("m.inst"), 0x100);
    EXPECT_EQ(host.label("m.inst.a"), 0x100);
    EXPECT_EQ(host.label("m.inst.b"), 0x101);
    EXPECT_EQ(host.rows[6].out, asmbytes({3, 4, 0}));
    EXPECT_EQ(host.rows[8].out, asmbytes({0x01, 0x01, 1, 0, 3, 0}));
}

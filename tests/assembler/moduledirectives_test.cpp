// MODULE, PHASE, MAP with FIELD and MAPALIGN, the DEFINE family with ASSIGN
// and UNDEFINE, EXPORT, the unsupported keywords and BLOCKSTART.
#include "asmhost.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

TEST(ModuleDirectives, PhaseExample)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 100h"}, {"", "PHASE 8000h"}, {"start", "nop"}, {"", "jp start"}, {"", "DEPHASE"}, {"after", "nop"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.label("start"), 0x8000);
    EXPECT_EQ(host.rows[3].out, asmbytes({0xC3, 0x00, 0x80}));
    EXPECT_EQ(host.label("after"), 0x104);
}

TEST(ModuleDirectives, MapExample)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "MAP 10"}, {"a", "FIELD 2"}, {"b", "FIELD"}, {"c", "# 1"}, {"d", "FIELD"}, {"", "MAPALIGN"}, {"e", "FIELD"}, {"", "ENDMAP"}});
    ASSERT_TRUE(host.assemble()) << host.messages.at(0);
    EXPECT_EQ(host.label("a"), 10);
    EXPECT_EQ(host.label("b"), 12);
    EXPECT_EQ(host.label("c"), 12);
    EXPECT_EQ(host.label("d"), 13);
    EXPECT_EQ(host.label("e"), 16);
}

TEST(ModuleDirectives, DefinesAndAssign)
{
    expectsourcebytes({
        {"XDEFINE takes the value now", {{"", "DEFINE A 5"}, {"", "XDEFINE B A"}, {"", "DEFINE A 6"}, {"", "db B"}}, "\x05"},
        {"DEFINE expands when used", {{"", "DEFINE A 5"}, {"", "DEFINE B A"}, {"", "DEFINE A 6"}, {"", "db B"}}, "\x06"},
        {"ASSIGN stores the value", {{"", "ASSIGN V 2*3"}, {"", "db V"}, {"", "ASSIGN V V+1"}, {"", "db V"}}, "\x06\x07"},
        {"parameters", {{"", "DEFINE SUM(x,y) x+y"}, {"", "db SUM(1,2)"}}, "\x03"},
        {"IDEFINE ignores case", {{"", "IDEFINE Val 9"}, {"", "db VAL"}}, "\x09"},
        {"UNDEFINE", {{"", "DEFINE Q 1"}, {"", "UNDEFINE Q"}, {"", "IFNDEF Q"}, {"", "db 4"}, {"", "ENDIF"}}, "\x04"},
        // The first pass through the loop reads the label, the second the
        // DEFINE the first made; each pass starts without it. (Z makes the
        // texts be looked into at all.)
        {"a DEFINE made after a text read the name",
         {{"", "DEFINE Z 0"}, {"X", "EQU 3"}, {"", "REPEAT 2"}, {"", "db X"}, {"", "DEFINE X 7"}, {"", "ENDREPEAT"},
          {"", "db X"}},
         "\x03\x07\x07"},
        {"a name undefined and defined again",
         {{"", "DEFINE Y 1"}, {"", "UNDEFINE Y"}, {"Y", "EQU 2"}, {"", "REPEAT 2"}, {"", "db Y"}, {"", "DEFINE Y 5"},
          {"", "ENDREPEAT"}},
         "\x02\x05"},
    });
}

// The digits of a number are passed one by one, so a DEFINE whose name
// follows them directly replaces it: the number reads otherwise. Each row's
// bytes are those sjasmplus 1.23.1 makes of the same source. (Numbers with
// their base letters were kept whole: 12h stayed 12h with DEFINE h 5.)
TEST(ModuleDirectives, DefineNamesAfterDigits)
{
    expectsourcebytes({
        {"$6DF4 with DEFINE DF4 1 reads $61", {{"", "DEFINE DF4 1"}, {"", "db $6DF4 & 255"}}, "\x61"},
        {"#6DF4 alike", {{"", "DEFINE DF4 1"}, {"", "db #6DF4 & 255"}}, "\x61"},
        {"ORG $6DF4 alike", {{"", "DEFINE DF4 1"}, {"", "org $6DF4"}, {"", "db low $"}}, "\x61"},
        {"12h with DEFINE h 5 reads 125", {{"", "DEFINE h 5"}, {"", "db 12h"}}, "\x7D"},
        {"1E3 with DEFINE E3 0 reads 10", {{"", "DEFINE E3 0"}, {"", "db 1E3 & 255"}}, "\x0A"},
        {"0FFh names FFh, not FF", {{"", "DEFINE FF 7"}, {"", "db 0FFh"}}, "\xFF"},
        // a number that could not be read gave "Calculation error!"
        {"1AB with DEFINE AB 2 reads 12", {{"", "DEFINE AB 2"}, {"", "db 1AB & 255"}}, "\x0C"},
        {"0x6DF4 names x6DF4", {{"", "DEFINE DF4 1"}, {"", "db 0x6DF4 & 255"}}, "\xF4"},
        {"0x6DF4 with DEFINE x6DF4 9 reads 09", {{"", "DEFINE x6DF4 9"}, {"", "db 0x6DF4 & 255"}}, "\x09"},
        {"2_1 with DEFINE _1 3 reads 23", {{"", "DEFINE _1 3"}, {"", "db 2_1"}}, "\x17"},
        {"101b with DEFINE b 1 reads 1011", {{"", "DEFINE b 1"}, {"", "db 101b & 255"}}, "\xF3"},
        {"9L1 with DEFINE L1 4 reads 94", {{"", "DEFINE L1 4"}, {"", "db 9L1"}}, "\x5E"},
        {"3h+1 with DEFINE h 5 reads 35+1", {{"", "DEFINE h 5"}, {"", "db 3h+1"}}, "\x24"},
        {"a string is left alone", {{"", "DEFINE h 5"}, {"", "db \"12h\""}}, "12h"},
        {"the issue's row", {{"", "DEFINE DF4 1"}, {"", "DEFINE h 5"}, {"", "DEFINE E3 0"}, {"", "DEFINE FF 7"},
                             {"", "db $6DF4 & 255, #6DF4 & 255, 12h, 1E3 & 255, 0FFh"}},
         "\x61\x61\x7D\x0A\xFF"},
    });
}

TEST(ModuleDirectives, ModulesQualifyLabels)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "org 10"}, {"", "MODULE io"}, {"put", "nop"}, {"", "ENDMODULE"}, {"put", "nop"}});
    ASSERT_TRUE(host.assemble()) << host.messages.at(0);
    EXPECT_EQ(host.label("io.put"), 10);
    EXPECT_EQ(host.label("put"), 11);
}

TEST(ModuleDirectives, BlockstartSetsTheAddress)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "BLOCKSTART 8000h"}, {"here", "nop"}});
    ASSERT_TRUE(host.assemble());
    EXPECT_EQ(host.label("here"), 0x8000);
}

TEST(ModuleDirectives, Errors)
{
    expectfirsterror({
        {"second BLOCKSTART", {{"", "BLOCKSTART 8000h"}, {"", "BLOCKSTART 8000h"}}, ae_duplicateblockstart},
        {"DEPHASE alone", {{"", "DEPHASE"}}, ae_dephasewithoutphase},
        {"ENDMAP alone", {{"", "ENDMAP"}}, ae_endmapwithoutmap},
        {"FIELD without MAP", {{"a", "FIELD 1"}}, ae_missingmap},
        {"FIELD without label", {{"", "MAP 0"}, {"", "FIELD 1"}}, ae_missinglabel},
        {"MAPALIGN out of range", {{"", "MAP 0"}, {"", "MAPALIGN 1"}}, ae_invalidnumber},
        {"ENDMODULE alone", {{"", "ENDMODULE"}}, ae_endmodulewithoutmodule},
        {"MODULE with two words", {{"", "MODULE a b"}}, ae_invalidlabel},
        {"UNDEFINE unknown", {{"", "UNDEFINE nothing"}}, ae_unknownidentifier},
        {"DEFINE without closing bracket", {{"", "DEFINE F(x 1"}}, ae_invalidparameters},
        {"EXPORT of a known label", {{"x", "nop"}, {"", "EXPORT x"}}, ae_notsupported},
        {"PAGE", {{"", "PAGE 3"}}, ae_notsupported},
        // XDEFINE A A A doubles A on every pass through the loop; the text
        // stops at the expansion limit with an error instead of growing on
        {"doubling DEFINE", {{"", "DEFINE A 1"}, {"", "REPEAT 40"}, {"", "XDEFINE A A A"}, {"", "ENDREPEAT"}}, ae_recursion},
    });
}

TEST(ModuleDirectives, AssignFormsOfValues)
{
    TRecordedMessages recorded;
    Ttesthost host;
    host.setsource({{"", "ASSIGN F 3/8.0"}, {"", "ASSIGN S \"a\"+\"b\""}, {"", "db S"}, {"", "ASSIGN T F*8"}, {"", "db T"}});
    EXPECT_TRUE(host.assemble()) << (host.messages.empty() ? "" : host.messages[0]);
    EXPECT_EQ(host.rows[2].out, "ab");
    EXPECT_EQ(host.rows[4].out, "\x03");
}

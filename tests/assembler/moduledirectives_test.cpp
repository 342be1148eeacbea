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

// A module named like a condition or a register: its labels are read by
// their qualified names wherever an operand may be a value, as sjasmplus
// reads them ("jp m.x" is C3 ..). Mended: the name before the "." was taken
// for the condition or register, and the row was a syntax error. A local
// label of such a name (".z") and a label of such a name in a module
// ("io.c") are read alike; the register and condition operands stay.
TEST(ModuleDirectives, AModuleNamedLikeAConditionOrARegisterQualifiesItsLabels)
{
    // x in MODULE name at 8000h, then the statement.
    auto inmodule = [](const std::string& name, const std::string& statement) {
        return std::vector<std::pair<std::string, std::string>>{
            {"", "org 8000h"}, {"", "MODULE " + name}, {"x", "ret"}, {"", "ENDMODULE"}, {"", statement}};
    };
    auto bytes = [](std::initializer_list<int> values) { return asmbytes({0xC9}) + asmbytes(values); };
    expectsourcebytes({
        {"jp m.x", inmodule("m", "jp m.x"), bytes({0xC3, 0x00, 0x80})},
        {"jp p.x", inmodule("p", "jp p.x"), bytes({0xC3, 0x00, 0x80})},
        {"jp z.x", inmodule("z", "jp z.x"), bytes({0xC3, 0x00, 0x80})},
        {"jp nc.x", inmodule("nc", "JP nc.x"), bytes({0xC3, 0x00, 0x80})},
        {"jp pe.x", inmodule("pe", "jp pe.x"), bytes({0xC3, 0x00, 0x80})},
        {"a condition before it", inmodule("nz", "jp z,nz.x"), bytes({0xCA, 0x00, 0x80})},
        {"call c,m.x", inmodule("m", "call c,m.x"), bytes({0xDC, 0x00, 0x80})},
        {"jr c.x", inmodule("c", "jr c.x"), bytes({0x18, 0xFD})},
        {"jr nc,z.x", inmodule("z", "jr nc,z.x"), bytes({0x30, 0xFD})},
        {"ld hl,a.x", inmodule("a", "ld hl,a.x"), bytes({0x21, 0x00, 0x80})},
        {"ld a,(hl.x)", inmodule("hl", "ld a,(hl.x)"), bytes({0x3A, 0x00, 0x80})},
        {"ld (ix.x),a", inmodule("ix", "ld (ix.x),a"), bytes({0x32, 0x00, 0x80})},
        {"in an expression", inmodule("sp", "ld de,sp.x+2"), bytes({0x11, 0x02, 0x80})},
        {"the label named like a condition", {{"", "org 8000h"}, {"", "MODULE io"}, {"c", "ret"}, {"", "ENDMODULE"},
                                              {"", "call io.c"}},
         bytes({0xCD, 0x00, 0x80})},
        {"a local label named like a condition", {{"", "org 8000h"}, {"main", "ret"}, {".z", "jr .z"}, {"", "jr z,.z"}},
         asmbytes({0xC9, 0x18, 0xFE, 0x28, 0xFC})},
        {"the operands stay", inmodule("m", "jp m,m.x : ld a,b : jp (hl) : ex af,af'"),
         bytes({0xFA, 0x00, 0x80, 0x78, 0xE9, 0x08})},
    });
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

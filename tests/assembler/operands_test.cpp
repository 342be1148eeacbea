// The operand matcher of the assembler's calculator: registers and their
// spellings, conditions with "!", index registers with displacements, and
// the range checks of byte, word, displacement and relative operands.
#include "assembler/z80calculator.h"

#include "z80testing.h"

#include <gtest/gtest.h>

using namespace z80testing;

namespace {

struct Toperandcase {
    const char* statement;
    Tasmerror error;
    const char* bytes; // when error is 0
};

// Each statement encodes at 8000h with its error, and without one into those bytes.
template <size_t N>
void expectoperands(const Toperandcase (&cases)[N])
{
    Tz80bench bench;
    for (const Toperandcase& c : cases) {
        SCOPED_TRACE(c.statement);
        const Tencoded e = bench.encode(c.statement, 0x8000);
        EXPECT_EQ(e.error, c.error);
        if (c.error == ae_ok) {
            EXPECT_EQ(hexbytes(e.bytes), c.bytes);
        }
    }
}

TEST(Z80Operands, RangesOfDisplacementsBytesAndWords)
{
    const Toperandcase cases[] = {
        {"LD A,(IX+127)", ae_ok, "DD 7E 7F"},
        {"LD A,(IX+128)", ae_displacementrange, ""},
        {"LD A,(IX-128)", ae_ok, "DD 7E 80"},
        {"LD A,(IX-129)", ae_displacementrange, ""},
        {"LD A,(IY-5+3)", ae_ok, "FD 7E F8"}, // the sign takes the whole rest of the bracket
        {"LD A,(IX+2*3)", ae_ok, "DD 7E 06"},
        {"LD A,(IX)", ae_ok, "DD 7E 00"},
        {"JP (IX)", ae_ok, "DD E9"},
        {"LD A,-1", ae_ok, "3E FF"},
        {"LD A,-128", ae_ok, "3E 80"},
        {"LD A,-129", ae_byterange, ""},
        {"LD A,255", ae_ok, "3E FF"},
        {"LD A,256", ae_byterange, ""},
        {"LD HL,-1", ae_ok, "21 FF FF"},
        {"LD HL,-32768", ae_ok, "21 00 80"},
        {"LD HL,-32769", ae_wordrange, ""},
        {"LD HL,65535", ae_ok, "21 FF FF"},
        {"LD HL,65536", ae_wordrange, ""},
        {"LD A,(65536)", ae_wordrange, ""},
        {"LD A,\"x\"", ae_ok, "3E 78"},
        {"LD HL,\"AB\"", ae_ok, "21 41 42"},
        {"LD A,\"xyz\"", ae_byterange, ""},
        {"LD HL,\"xyz\"", ae_wordrange, ""},
        {"LD A,2.5", ae_ok, "3E 02"}, // halves go to the even neighbour
        {"LD A,3.5", ae_ok, "3E 04"},
        {"LD HL,70000.5", ae_wordrange, ""},
        {"LD A,(2)+3", ae_ok, "3E 05"}, // a bracket next to an operator is arithmetic
        {"LD A,(2)", ae_ok, "3A 02 00"},
        {"LD A,((2))", ae_ok, "3A 02 00"},
        {"JR 8081h", ae_ok, "18 7F"},
        {"JR 8082h", ae_relativejump, ""},
        {"JR 7F82h", ae_ok, "18 80"},
        {"JR 7F81h", ae_relativejump, ""},
        {"JR 70000", ae_wordrange, ""},
    };
    expectoperands(cases);
}

TEST(Z80Operands, RegisterSpellingsConditionsAndIndexPairs)
{
    const Toperandcase cases[] = {
        {"LD A,XL", ae_ok, "DD 7D"},
        {"LD A,LX", ae_ok, "DD 7D"},
        {"LD A,IXL", ae_ok, "DD 7D"},
        {"LD A,HX", ae_ok, "DD 7C"},
        {"LD A,YH", ae_ok, "FD 7C"},
        {"LD A,HY", ae_ok, "FD 7C"},
        {"LD A,LY", ae_ok, "FD 7D"},
        {"LD XH,YL", ae_syntax, ""},
        {"LD H,IXL", ae_syntax, ""},
        {"LD IXL,H", ae_syntax, ""},
        {"JP !Z,1234h", ae_ok, "C2 34 12"},
        {"JP !PO,1234h", ae_ok, "EA 34 12"},
        {"JR !C,8000h", ae_ok, "30 FE"},
        {"RET !PE", ae_ok, "E0"},
        {"RET !M", ae_ok, "F0"},
        {"ADD IX,HL", ae_syntax, ""},
        {"ADD IX,IX", ae_ok, "DD 29"},
        {"ADD IY,IY", ae_ok, "FD 29"},
        {"ADD IY,SP", ae_ok, "FD 39"},
        {"ADD IX,IY", ae_syntax, ""},
        {"ADD IY,DE", ae_ok, "FD 19"},
        {"Ld b,ixh", ae_ok, "DD 44"},
        {"PUSH af", ae_ok, "F5"},
    };
    expectoperands(cases);
}

// The matcher's fields after a statement, read straight from the calculator.
TEST(Z80Operands, FieldsOfTheLastMatch)
{
    Tz80bench bench;
    Tz80calculator& calc = *bench.assembler.calculator;
    bench.encode("LD A,(IX+127)");
    EXPECT_EQ(calc.displacement, 127);
    EXPECT_TRUE(calc.displacementpresent);
    EXPECT_EQ(calc.indexkind, 1);
    bench.encode("LD A,(IY-128)");
    EXPECT_EQ(calc.displacement, -128);
    EXPECT_EQ(calc.indexkind, 2);
    bench.encode("JP (IY)");
    EXPECT_FALSE(calc.displacementpresent);
    bench.encode("LD BC,1234h");
    EXPECT_EQ(calc.immediatevalue, 0x1234);
    EXPECT_EQ(calc.target, 0x1234);
    EXPECT_EQ(calc.targetkind, 1);
    EXPECT_EQ(calc.poverride, 0);
    bench.encode("CALL 8000h");
    EXPECT_EQ(calc.targetkind, 2);
    bench.encode("LD A,-1");
    EXPECT_EQ(calc.immediatevalue, -1);
    EXPECT_EQ(calc.immediatebytes, std::string(1, '\xFF'));
    calc.resetoperands();
    EXPECT_EQ(calc.target, -1);
    EXPECT_EQ(calc.cursor, 0);
    EXPECT_TRUE(calc.immediatebytes.empty());
}

TEST(Z80Operands, CombineIndex)
{
    Tz80bench bench;
    Tz80calculator& calc = *bench.assembler.calculator;
    const struct {
        uint8_t first, second;
        bool ok;
        uint8_t result;
    } cases[] = {{0, 1, true, 1}, {1, 0, true, 1}, {1, 1, true, 1}, {2, 0, true, 2}, {0, 2, true, 2},
                 {2, 2, true, 2}, {0, 0, false, 0}, {1, 2, false, 0}, {2, 1, false, 0}};
    for (const auto& c : cases) {
        calc.resetoperands();
        EXPECT_EQ(calc.combineindex(c.first, c.second), c.ok) << int(c.first) << int(c.second);
        if (c.ok) {
            EXPECT_EQ(calc.indexkind, c.result);
        }
    }
}

} // namespace

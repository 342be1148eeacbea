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
    uint8_t error;
    const char* bytes; // when error is 0
};

TEST(Z80Operands, RangesOfDisplacementsBytesAndWords)
{
    const Toperandcase cases[] = {
        {"LD A,(IX+127)", 0, "DD 7E 7F"},
        {"LD A,(IX+128)", 8, ""},
        {"LD A,(IX-128)", 0, "DD 7E 80"},
        {"LD A,(IX-129)", 8, ""},
        {"LD A,(IY-5+3)", 0, "FD 7E F8"}, // the sign takes the whole rest of the bracket
        {"LD A,(IX+2*3)", 0, "DD 7E 06"},
        {"LD A,(IX)", 0, "DD 7E 00"},
        {"JP (IX)", 0, "DD E9"},
        {"LD A,-1", 0, "3E FF"},
        {"LD A,-128", 0, "3E 80"},
        {"LD A,-129", 4, ""},
        {"LD A,255", 0, "3E FF"},
        {"LD A,256", 4, ""},
        {"LD HL,-1", 0, "21 FF FF"},
        {"LD HL,-32768", 0, "21 00 80"},
        {"LD HL,-32769", 5, ""},
        {"LD HL,65535", 0, "21 FF FF"},
        {"LD HL,65536", 5, ""},
        {"LD A,(65536)", 5, ""},
        {"LD A,\"x\"", 0, "3E 78"},
        {"LD HL,\"AB\"", 0, "21 41 42"},
        {"LD A,\"xyz\"", 4, ""},
        {"LD HL,\"xyz\"", 5, ""},
        {"LD A,2.5", 0, "3E 02"}, // halves go to the even neighbour
        {"LD A,3.5", 0, "3E 04"},
        {"LD HL,70000.5", 5, ""},
        {"LD A,(2)+3", 0, "3E 05"}, // a bracket next to an operator is arithmetic
        {"LD A,(2)", 0, "3A 02 00"},
        {"LD A,((2))", 0, "3A 02 00"},
        {"JR 8081h", 0, "18 7F"},
        {"JR 8082h", 1, ""},
        {"JR 7F82h", 0, "18 80"},
        {"JR 7F81h", 1, ""},
        {"JR 70000", 5, ""},
    };
    Tz80bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Tencoded e = bench.encode(c.statement, 0x8000);
        EXPECT_EQ(e.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(hexbytes(e.bytes), c.bytes);
        }
    }
}

TEST(Z80Operands, RegisterSpellingsConditionsAndIndexPairs)
{
    const Toperandcase cases[] = {
        {"LD A,XL", 0, "DD 7D"},
        {"LD A,LX", 0, "DD 7D"},
        {"LD A,IXL", 0, "DD 7D"},
        {"LD A,HX", 0, "DD 7C"},
        {"LD A,YH", 0, "FD 7C"},
        {"LD A,HY", 0, "FD 7C"},
        {"LD A,LY", 0, "FD 7D"},
        {"LD XH,YL", 2, ""},
        {"LD H,IXL", 2, ""},
        {"LD IXL,H", 2, ""},
        {"JP !Z,1234h", 0, "C2 34 12"},
        {"JP !PO,1234h", 0, "EA 34 12"},
        {"JR !C,8000h", 0, "30 FE"},
        {"RET !PE", 0, "E0"},
        {"RET !M", 0, "F0"},
        {"ADD IX,HL", 2, ""},
        {"ADD IX,IX", 0, "DD 29"},
        {"ADD IY,IY", 0, "FD 29"},
        {"ADD IY,SP", 0, "FD 39"},
        {"ADD IX,IY", 2, ""},
        {"ADD IY,DE", 0, "FD 19"},
        {"Ld b,ixh", 0, "DD 44"},
        {"PUSH af", 0, "F5"},
    };
    Tz80bench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const Tencoded e = bench.encode(c.statement, 0x8000);
        EXPECT_EQ(e.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(hexbytes(e.bytes), c.bytes);
        }
    }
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

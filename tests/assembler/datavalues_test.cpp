// Range checks and packing of data values: each check against integer, float
// and string tokens at and beyond its bounds, and the packers against bytes
// written out by hand.
#include "assembler/calculator.h"
#include "assembler/datavalues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum Tcheck { byte, word, triple, dword };

struct Tcase {
    Tcheck check;
    char kind;  // 'i' integer, 'f' float, 's' string, 'o' operator, 'p' separator
    long double number;
    const char* text;
    Tasmerror error;
    int64_t value;
};

Tasmerror runcheck(Tcheck check, const Ttoken& token, int64_t& value)
{
    switch (check) {
    case byte: return bytevalue(token, value);
    case word: return wordvalue(token, value);
    case triple: return triplevalue(token, value);
    default: return dwordvalue(token, value);
    }
}

TEST(DataValues, ChecksAcceptTheirRangeAndRefuseTheRest)
{
    const Tcase cases[] = {
        {byte, 'i', 0, "", ae_ok, 0},
        {byte, 'i', 255, "", ae_ok, 255},
        {byte, 'i', -1, "", ae_ok, 255},
        {byte, 'i', -200, "", ae_ok, 56},
        {byte, 'i', -256, "", ae_ok, 0},
        {byte, 'i', -257, "", ae_byterange, 0},
        {byte, 'i', 256, "", ae_byterange, 0},
        {byte, 'f', 255.6L, "", ae_byterange, 0},
        {byte, 'f', 254.5L, "", ae_ok, 254},
        {byte, 'f', 253.5L, "", ae_ok, 254},
        {byte, 'f', -0.6L, "", ae_ok, 255},
        {byte, 's', 0, "A", ae_ok, 65},
        {byte, 's', 0, "AB", ae_byterange, 0},
        {byte, 's', 0, "", ae_byterange, 0},
        {byte, 'o', 0, "", ae_calculation, 0},
        {byte, 'p', 0, "", ae_calculation, 0},
        {word, 'i', 65535, "", ae_ok, 65535},
        {word, 'i', -1, "", ae_ok, 65535},
        {word, 'i', -65536, "", ae_ok, 0},
        {word, 'i', -65537, "", ae_wordrange, 0},
        {word, 'i', 65536, "", ae_wordrange, 0},
        {word, 'f', 1000.4L, "", ae_ok, 1000},
        {word, 'f', 65535.5L, "", ae_wordrange, 0},
        {word, 's', 0, "A", ae_ok, 65},
        {word, 's', 0, "AB", ae_ok, 16961},
        {word, 's', 0, "ABC", ae_wordrange, 0},
        {word, 'o', 0, "", ae_calculation, 0},
        {triple, 'i', -1, "", ae_ok, -1},
        {triple, 'i', 16777215, "", ae_ok, 16777215},
        {triple, 'i', -16777216, "", ae_ok, -16777216},
        {triple, 'i', 16777216, "", ae_24bitrange, 0},
        {triple, 'f', 1.5L, "", ae_ok, 2},
        {triple, 'f', 16777215.6L, "", ae_24bitrange, 0},
        {triple, 's', 0, "ABC", ae_ok, 0x434241},
        {triple, 's', 0, "ABCD", ae_24bitrange, 0},
        {triple, 'p', 0, "", ae_calculation, 0},
        {dword, 'i', 2147483647, "", ae_ok, 2147483647},
        {dword, 'i', -2147483648.0L, "", ae_ok, -2147483648LL},
        {dword, 'f', 4294967295.0L, "", ae_ok, 4294967295LL},
        {dword, 'f', 4294967296.0L, "", ae_32bitrange, 0},
        {dword, 'f', -4294967296.0L, "", ae_ok, -4294967296LL},
        {dword, 'f', -4294967297.0L, "", ae_32bitrange, 0},
        {dword, 'f', 2.5L, "", ae_ok, 2},
        {dword, 's', 0, "ABCD", ae_ok, 0x44434241},
        {dword, 's', 0, "\xFF\xFF\xFF\xFF", ae_ok, 0xFFFFFFFFLL},
        {dword, 's', 0, "ABCDE", ae_32bitrange, 0},
        {dword, 'o', 0, "", ae_calculation, 0},
    };
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    for (const Tcase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "check " << c.check << " kind " << c.kind << " number "
                                          << static_cast<double>(c.number) << " text " << c.text);
        calc.clear();
        Ttoken* token = nullptr;
        switch (c.kind) {
        case 'i': token = &calc.addinteger(static_cast<int64_t>(c.number)); break;
        case 'f': token = &calc.addfloat(c.number); break;
        case 's': token = &calc.addstring(c.text, '"'); break;
        case 'o': token = &calc.addoperator(ops.findoperator("+", ok_infix)); break;
        default: token = &calc.addseparator(','); break;
        }
        int64_t value = 0;
        EXPECT_EQ(runcheck(c.check, *token, value), c.error);
        if (c.error == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(DataValues, IntegerBeyond32BitsIsRefusedNotCut)
{
    // An integer token of 2^32 + 5 made by a handler must not pass as 5.
    Tcalculator calc;
    Ttoken& t = calc.addinteger((int64_t(1) << 32) + 5);
    int64_t value = 0;
    EXPECT_EQ(bytevalue(t, value), 4);
    EXPECT_EQ(wordvalue(t, value), 5);
    EXPECT_EQ(triplevalue(t, value), 6);
}

TEST(DataValues, PackersWriteLowByteFirst)
{
    struct Tpack {
        int size;
        long double value;
        Tasmerror error;
        std::string bytes;
    };
    const Tpack cases[] = {
        {1, 0x7F, ae_ok, "\x7F"},
        {1, -1, ae_ok, "\xFF"},
        {1, -256, ae_ok, std::string(1, '\0')},
        {1, 256, ae_byterange, ""},
        {2, 0x1234, ae_ok, "\x34\x12"},
        {2, -2, ae_ok, "\xFE\xFF"},
        {2, -65537, ae_wordrange, ""},
        {3, 0x123456, ae_ok, "\x56\x34\x12"},
        {3, -1, ae_ok, "\xFF\xFF\xFF"},
        {3, 16777216, ae_24bitrange, ""},
        {4, 0x12345678, ae_ok, "\x78\x56\x34\x12"},
        {4, 4294967295.0L, ae_ok, "\xFF\xFF\xFF\xFF"},
        {4, -1, ae_ok, "\xFF\xFF\xFF\xFF"},
        {4, 2.5L, ae_ok, std::string("\x02\x00\x00\x00", 4)},
        {4, 3.5L, ae_ok, std::string("\x04\x00\x00\x00", 4)},
        {4, 4294967296.0L, ae_32bitrange, ""},
    };
    for (const Tpack& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << static_cast<double>(c.value));
        std::string bytes = "old";
        Tasmerror err;
        int64_t v = static_cast<int64_t>(c.value);
        switch (c.size) {
        case 1: err = bytetostring(v, bytes); break;
        case 2: err = wordtobytes(v, bytes); break;
        case 3: err = tripletobytes(v, bytes); break;
        default: err = dwordtobytes(c.value, bytes); break;
        }
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(bytes, c.error ? std::string("old") : c.bytes);
    }
}

TEST(DataValues, CalculatedTokensPassTheChecks)
{
    Toperatorlist ops;
    ops.adddefaults();
    Tcalculator calc;
    int64_t value = 0;
    ASSERT_EQ(calc.calculate(ops, "-1"), ce_ok);
    EXPECT_EQ(bytevalue(*calc.gettoken(0), value), ae_ok);
    EXPECT_EQ(value, 255);
    ASSERT_EQ(calc.calculate(ops, "4000h+1"), ce_ok);
    EXPECT_EQ(wordvalue(*calc.gettoken(0), value), ae_ok);
    EXPECT_EQ(value, 0x4001);
    ASSERT_EQ(calc.calculate(ops, "65535*65537"), ce_ok);  // a float beyond 32 bits
    EXPECT_EQ(dwordvalue(*calc.gettoken(0), value), ae_ok);
    EXPECT_EQ(value, 4294967295LL);
}

} // namespace

// The variables area: records written out by hand from the ROM's layout,
// listed in each style; damaged areas stopped with their reason; the
// encoders against the same hand-written bytes.
#include "formats/basic/basicvariables.h"

#include "basictesting.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/spectrumnumber.h"

#include <gtest/gtest.h>

namespace {

using basictest::bytes;
using basictest::hex;
using basictest::smallint;

const std::string stringa = bytes({0x41, 2, 0}) + "hi";
const std::string numberx = bytes({0x78}) + smallint(5);
// c(2,2) = 1, 2, 3, 4: rest 4 x 5 + 2 x 2 + 1 = 25.
const std::string arrayc = bytes({0x83, 25, 0, 2, 2, 0, 2, 0}) + smallint(1) + smallint(2) +
                           smallint(3) + smallint(4);
// ab1 = 1.5: a in the kind byte, b, then 1 with bit 7.
const std::string longab1 = bytes({0xA1, 'b', '1' | 0x80, 0x81, 0x40, 0, 0, 0});
// b$(2,3) = "abcdef": rest 6 + 2 x 2 + 1 = 11.
const std::string charsb = bytes({0xC2, 11, 0, 2, 2, 0, 3, 0}) + "abcdef";
// FOR i = 1 TO 10 STEP 1, loop line 20, statement 2.
const std::string fori = bytes({0xE9}) + smallint(1) + smallint(10) + smallint(1) + bytes({20, 0, 2});

TStringList listarea(const std::string& area, int style, Tvariablesresult expected = vr_ok,
                     int index = 1, int dialect = dl_basic128)
{
    TStringList lines;
    EXPECT_EQ(listbasicvariables(dialect, area, &lines, nullptr, false, style, index), expected);
    return lines;
}

TEST(BasicVariables, EveryKindListsInTheTextFileForm)
{
    const std::string area = stringa + numberx + arrayc + longab1 + charsb + fori + "\x80";
    size_t used = 0;
    TStringList lines;
    EXPECT_EQ(listbasicvariables(dl_basic128, area, &lines, nullptr, false, variablesstyletext, 1,
                                 &used),
              vr_ok);
    EXPECT_EQ(used, area.size());
    EXPECT_EQ(lines, (TStringList{
                         "Var a$: Str = \"hi\"",
                         "Var x: Num = 5",
                         "Var c: NumArray(2,2) = 1,2,3,4",
                         "Var ab1: Num = 1.5",
                         "Var b$: StrArray(2,3) = \"abcdef\"",
                         "Var i: NumFOR = 1, 10, 1, 20, 2",
                     }));
}

TEST(BasicVariables, StatementStyles)
{
    const std::string area = stringa + charsb + arrayc + fori;
    EXPECT_EQ(listarea(area, 0), (TStringList{
                                     "LET a$ = \"hi\"",
                                     "DIM b$(2,3) = \"abc\", \"def\"",
                                     "DIM c(2,2) = 1,2,3,4",
                                     "FOR i = 1 ( TO 10 STEP 1 IN LINE 20:2)",
                                 }));
    // Keyword index 0 writes the tokens.
    EXPECT_EQ(listarea(numberx + fori, 0, vr_ok, 0),
              (TStringList{"\xF1" "x = 5", "\xEB" "i = 1 (\xCC" "10\xCD" "1 \xBF\xCA" "20:2)"}));
}

TEST(BasicVariables, StringCharactersInEachStyle)
{
    const std::string chars = bytes({'"', 200, 7, '[', ']', 96, 127, '@', '\\', 0x81, 0x90, 0xA4, 'z'});
    const std::string area = bytes({0x41, int(chars.size()), 0}) + chars;
    EXPECT_EQ(listarea(area, variablesstyletext),
              (TStringList{"Var a$: Str = \"\"\"\\#200\\#007[]\\`\\*\\@\\\\\\ '\\a\\uz\""}));
    EXPECT_EQ(listarea(area, variablesstylebrackets),
              (TStringList{"LET a$ = \"\"\"[200][7][(][)]\xA3\xA9@\\[ '][a][u]z\""}));
    // Statements with keywords: the code 200 is >=, 164 PLAY in 128K BASIC.
    EXPECT_EQ(listarea(area, 0),
              (TStringList{std::string("LET a$ = \"\"\">=\x07[]`\x7F@\\\x81\x90 PLAY z\"")}));
}

TEST(BasicVariables, DamagedAreasStopWithTheirReason)
{
    const struct {
        std::string_view fault;
        std::string area;
        Tvariablesresult code;
        size_t lines;
    } rows[] = {
        {"a byte that starts no record", stringa + bytes({0x20, 1, 2}), vr_unknownrecord, 1},
        {"an area that starts below 40h", bytes({0x01}) + stringa, vr_unknownrecord, 0},
        {"a string longer than the area", bytes({0x41, 10, 0}) + "abc", vr_truncated, 0},
        {"a number cut short", numberx.substr(0, 4), vr_truncated, 0},
        {"letter 0", bytes({0x60}) + smallint(1), vr_badname, 0},
        {"letter 27", bytes({0x7B}) + smallint(1), vr_badname, 0},
        {"a long name with a blank", bytes({0xA1, ' ', 'b' | 0x80}) + smallint(1), vr_badname, 0},
        {"a long name without its end", bytes({0xA1, 'b', 'c'}), vr_truncated, 0},
        {"a FOR record cut short", fori.substr(0, 17), vr_truncated, 0},
        // Dimensions used to be multiplied and their elements read without a
        // check: 255 dimensions of 65535 claim 65535^255 elements.
        {"dimensions whose product overflows",
         [] {
             std::string a = bytes({0x83, 0, 0, 255});
             for (int d = 0; d < 255; ++d)
                 a += bytes({0xFF, 0xFF});
             return a + smallint(1);
         }(),
         vr_dimensions, 0},
        {"dimensions that claim more bytes than the area has",
         bytes({0xC2, 11, 0, 2, 2, 0, 3, 0}) + "abcde", vr_dimensions, 0},
        {"no dimension", bytes({0x83, 1, 0, 0}) + smallint(1), vr_dimensions, 0},
        {"a dimension of 0", bytes({0xC2, 3, 0, 1, 0, 0}), vr_dimensions, 0},
        {"dimensions cut short", bytes({0xC2, 3, 0, 2, 1}), vr_truncated, 0},
    };
    for (const auto& row : rows) {
        TStringList lines;
        EXPECT_EQ(listbasicvariables(dl_basic128, row.area, &lines, nullptr, false,
                                     variablesstyletext, 1),
                  row.code)
            << row.fault;
        EXPECT_EQ(lines.size(), row.lines) << row.fault;
    }
    // The bytes after the end marker are not listed.
    size_t used;
    EXPECT_EQ(listbasicvariables(dl_basic128, stringa + "\x80" + stringa, nullptr, nullptr, false,
                                 variablesstyletext, 1, &used),
              vr_ok);
    EXPECT_EQ(used, stringa.size() + 1);
}

TEST(BasicVariables, AttributeLines)
{
    TStringList lines, attributes;
    listbasicvariables(dl_basic128, stringa + numberx, &lines, &attributes, true, variablesstyletext, 1);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0], std::string(lines[0].size(), char(56)));
    attributes.clear();
    lines.clear();
    listbasicvariables(dl_basic128, stringa, &lines, &attributes, false, variablesstyletext, 1);
    EXPECT_EQ(attributes[0], std::string(lines[0].size(), '\0'));
}

TEST(BasicVariables, EncodersBuildTheRomRecords)
{
    EXPECT_EQ(hex(encodestringvariable("A$", "hi")), hex(stringa));
    EXPECT_EQ(hex(encodenumvariable("x", smallint(5))), hex(numberx));
    EXPECT_EQ(hex(encodenumberarray("c", " 2, 2", 4, smallint(1) + smallint(2) + smallint(3) + smallint(4))),
              hex(arrayc));
    EXPECT_EQ(hex(encodelongnumvariable("AB1", bytes({0x81, 0x40, 0, 0, 0}))), hex(longab1));
    // The ROM keeps no blanks in a name; the listing could not read them.
    EXPECT_EQ(hex(encodelongnumvariable("a b 1", bytes({0x81, 0x40, 0, 0, 0}))), hex(longab1));
    EXPECT_EQ(hex(encodelongnumvariable("x ", smallint(5))), hex(numberx));
    EXPECT_EQ(hex(encodechararray("b$", "2,3", 6, "abcdef")), hex(charsb));
    EXPECT_EQ(hex(encodeforvariable("i", smallint(1) + smallint(10) + smallint(1) + smallint(20) +
                                             smallint(2))),
              hex(fori));
}

TEST(BasicVariables, EncodersRefuseInvalidArguments)
{
    const std::string five = smallint(1);
    const struct {
        std::string_view why;
        std::string record;
    } rows[] = {
        {"string name without $", encodestringvariable("a", "x")},
        {"string of 65536 characters", encodestringvariable("a$", std::string(65536, 'x'))},
        {"number name of two letters", encodenumvariable("ab", five)},
        {"number of four bytes", encodenumvariable("a", "\0\0\0\0")},
        {"long name beginning with a digit", encodelongnumvariable("1a", five)},
        {"long name with a $", encodelongnumvariable("ab$", five)},
        {"no elements", encodechararray("b$", "1", 0, "")},
        {"count and bytes apart", encodechararray("b$", "3", 3, "ab")},
        {"count not the product of the dimensions", encodechararray("b$", "2,2", 3, "abc")},
        {"dimension 0", encodechararray("b$", "0", 1, "a")},
        {"dimension 65536", encodechararray("b$", "65536", 1, "a")},
        {"256 dimensions", encodechararray("b$", [] {
             std::string d = "1";
             for (int k = 1; k < 256; ++k)
                 d += ",1";
             return d;
         }(), 1, "a")},
        {"number array over 65535 bytes", encodenumberarray("c", "13107", 13107, std::string(65535, '\0'))},
        {"number array with a string name", encodenumberarray("c$", "1", 1, five)},
        {"FOR loop line in the floating form",
         encodeforvariable("i", five + five + five + encodespectrumfloat(20.5) + five)},
        {"FOR statement above 255", encodeforvariable("i", five + five + five + five + smallint(256))},
        {"FOR of 24 bytes", encodeforvariable("i", std::string(24, '\0'))},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.record, "") << row.why;

    bool one;
    EXPECT_TRUE(isvariablename("a b1", one));
    EXPECT_FALSE(one);
    EXPECT_TRUE(isvariablename("Z", one));
    EXPECT_TRUE(one);
    EXPECT_FALSE(isvariablename("", one));
    EXPECT_FALSE(isvariablename("a_b", one));
    EXPECT_TRUE(isstringvariablename("Q$"));
    EXPECT_FALSE(isstringvariablename("ab$"));
}

TEST(BasicVariables, DimensionTexts)
{
    const struct {
        std::string_view text;
        Tdimensionsresult code;
        size_t count;
    } rows[] = {
        {"2,3", dim_ok, 2}, {" 7 ", dim_ok, 1}, {"", dim_none, 0}, {"  ", dim_none, 0},
        {"2 3", dim_missingcomma, 0}, {"2,,3", dim_illegal, 0}, {"0", dim_illegal, 0},
        {"65536", dim_illegal, 0}, {"x", dim_illegal, 0}, {"1.5", dim_illegal, 0},
    };
    for (const auto& row : rows) {
        std::vector<uint16_t> sizes;
        EXPECT_EQ(parsedimensions(row.text, sizes), row.code) << row.text;
        if (row.code == dim_ok) {
            EXPECT_EQ(sizes.size(), row.count) << row.text;
        }
    }
    std::string many = "1";
    for (int k = 1; k < 256; ++k)
        many += ",1";
    std::vector<uint16_t> sizes;
    EXPECT_EQ(parsedimensions(many, sizes), dim_toomany);
}

}  // namespace

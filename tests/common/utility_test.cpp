// Separated fields, lists, numbers, paths and the byte-string text forms.
#include "common/utility.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

using namespace std::string_literals;

// Pins down, table by table, how the common text utilities behave. Fields between separators are
// counted and addressed from 1, lists are split and joined, texts are fitted and quote-blanked,
// and integer, hex, binary and float conversions are checked along with path trimming. Byte
// strings get three text forms, each with its reader. Every test checks only returned results, so
// each row states an input and the exact output expected, and the shared default -777 marks
// rejected integer texts. The byte-text tests end by round-tripping all 256 byte values and random
// strings from a fixed seed, so any failure repeats exactly.
TEST(Fields, CountGetAndPosition)
{
    // An empty text has no field, but a lone separator already makes two empty fields, so a
    // nonempty text holds one field more than it has separators.
    EXPECT_EQ(getfieldcount("", '|'), 0);
    EXPECT_EQ(getfieldcount("a", '|'), 1);
    EXPECT_EQ(getfieldcount("|", '|'), 2);
    // Fields are numbered from 1; index 0 and an index past the count give an empty string, the
    // same as a real empty field such as field 2 here.
    EXPECT_EQ(getfield("a||b", 3, '|'), "b");
    EXPECT_EQ(getfield("a||b", 2, '|'), "");
    EXPECT_EQ(getfield("a||b", 1, '|'), "a");
    EXPECT_EQ(getfield("a||b", 0, '|'), "");
    EXPECT_EQ(getfield("a||b", 4, '|'), "");
    EXPECT_EQ(getfield("", 1, '|'), "");

    // Positions are 1-based and 0 means no such field: in "ab|cde|f" field 2 begins at character 4
    // with length 3, and field 3 at 8.
    struct Row { const char* text; int n; int position; int length; };
    const Row rows[] = {
        {"a|", 2, 3, 0},  // empty last field: where it would begin
        {"a|", 3, 0, 0},
        {"ab|cde|f", 2, 4, 3},
        {"ab|cde|f", 3, 8, 1},
        {"|x", 1, 1, 0},
        {"", 1, 0, 0},
        {"abc", 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Both start at -1 so that a call leaving them unwritten fails; rows for missing fields
        // expect 0, 0.
        int p = -1, l = -1;
        getfieldposition(r.text, r.n, '|', p, l);
        EXPECT_EQ(p, r.position) << r.text << " n=" << r.n;
        EXPECT_EQ(l, r.length) << r.text << " n=" << r.n;
        // The standalone length function must agree with the length that getfieldposition reports.
        EXPECT_EQ(getfieldlength(r.text, r.n, '|'), r.length);
        // The field read in place is the field copied.
        EXPECT_EQ(getfieldview(r.text, r.n, '|'), getfield(r.text, r.n, '|')) << r.text << " n=" << r.n;
    }
}

TEST(Fields, SetFieldNeverAddsAField)
{
    std::string t;
    // An empty text has no field 1 either, so every index from -1 to 2 is refused and the text
    // stays empty.
    for (int n = -1; n <= 2; ++n)
        EXPECT_FALSE(setfield(t, n, '|', "x"));
    EXPECT_EQ(t, "");

    t = "a|b";
    // The new value goes in verbatim, so a separator inside it splits it: "a|b" with field 2 set
    // to "x|y" now counts three fields.
    EXPECT_TRUE(setfield(t, 2, '|', "x|y"));
    EXPECT_EQ(t, "a|x|y");
    EXPECT_EQ(getfieldcount(t, '|'), 3);
    // Field 4 lies past the three fields, so the call fails and nothing is padded on.
    EXPECT_FALSE(setfield(t, 4, '|', "z"));
    EXPECT_EQ(t, "a|x|y");
    // Emptying field 1 keeps its separator, which leaves a leading empty field.
    EXPECT_TRUE(setfield(t, 1, '|', ""));
    EXPECT_EQ(t, "|x|y");

    // replacefield returns a changed copy; an index past the end returns the text unchanged.
    EXPECT_EQ(replacefield("a|b|c", 2, '|', "BB"), "a|BB|c");
    EXPECT_EQ(replacefield("a|b|c", 5, '|', "BB"), "a|b|c");
}

TEST(Fields, NulAndCodeOneSeparatorsWorkLikeAnyOther)
{
    for (char sep : {'\0', '\1'}) {
        // The s suffix makes each piece a std::string, so a '\0' separator is kept as a byte
        // instead of ending a C string.
        std::string t = "type"s + sep + "12" + sep + "" + sep + "name";
        EXPECT_EQ(getfieldcount(t, sep), 4);
        EXPECT_EQ(getfield(t, 2, sep), "12");
        EXPECT_EQ(getfield(t, 4, sep), "name");
        EXPECT_TRUE(setfield(t, 3, sep, "info"));
        EXPECT_EQ(t, "type"s + sep + "12" + sep + "info" + sep + "name");
    }
    // Code 0 inside a field is an ordinary character with another separator.
    std::string t = "a\0b|c"s;
    EXPECT_EQ(getfield(t, 1, '|'), "a\0b"s);
}

TEST(Fields, FindFieldCaseAndMiss)
{
    // n starts at 99 so a hit is seen to overwrite it and a miss to keep it.
    int n = 99;
    // With the flag false the match ignores case and finds "Two" as field 2; with it true the same
    // search misses.
    EXPECT_TRUE(findfield("one|Two|three", "two", n, false, '|'));
    EXPECT_EQ(n, 2);
    n = 99;
    EXPECT_FALSE(findfield("one|Two|three", "two", n, true, '|'));
    EXPECT_EQ(n, 99);  // untouched when not found
    // An empty sought text matches the first empty field, field 2 of "a||b".
    EXPECT_TRUE(findfield("a||b", "", n, true, '|'));
    EXPECT_EQ(n, 2);
    // Case folding is ASCII-only: E9 and C9 are different bytes.
    EXPECT_FALSE(findfield("caf\xE9", "CAF\xC9", n, false, '|'));
}

TEST(Lists, SplitStringsTable)
{
    struct Row { std::string text; TStringList items; };
    // A leading empty item is kept, but the part after a final separator is dropped: "a|" gives
    // one item, "a||" gives "a" plus one empty item, and "|" gives a single empty item.
    const Row rows[] = {
        {"|a", {"", "a"}},
        {"a|", {"a"}},
        {"a||", {"a", ""}},
        {"|", {""}},
        {"", {}},
        {"a|b|c", {"a", "b", "c"}},
        {"a|b\0|c"s, {"a", "b"}},  // stops at the first code 0
    };
    for (const Row& r : rows)
        EXPECT_EQ(splitstrings(r.text, '|'), r.items) << r.text;
    // The overload taking a list replaces what it held; "old" does not survive.
    TStringList list{"old"};
    splitstrings(list, "x|y", '|');
    EXPECT_EQ(list, (TStringList{"x", "y"}));
}

TEST(Lists, SplitLinesAtCrWithOptionalLf)
{
    // A line ends at CR and a following LF is swallowed with it; a final CR adds no empty line.
    EXPECT_EQ(splitlines("a\r\nb\r"), (TStringList{"a", "b"}));
    EXPECT_EQ(splitlines("a\nb"), (TStringList{"a\nb"}));
    // Two CRs in a row leave an empty line between them.
    EXPECT_EQ(splitlines("a\r\rb"), (TStringList{"a", "", "b"}));
    EXPECT_EQ(splitlines(""), TStringList{});
}

TEST(Lists, JoinAndJoinedLength)
{
    TStringList l{"ab", "", "c"};
    EXPECT_EQ(joinstrings(l, ", "), "ab, , c");
    // With '\0' as separator, the empty middle item shows as two adjacent zero bytes.
    EXPECT_EQ(joinstringswithchar(l, '\0'), "ab\0\0c"s);
    // Item lengths plus one separator between each pair: 2 + 0 + 1 + 2 × 2 = 7.
    EXPECT_EQ(getjoinedlength(l, 2), 7u);
    EXPECT_EQ(getjoinedlength({}, 2), 0u);
    EXPECT_EQ(joinstrings({}, "|"), "");
    EXPECT_EQ(joinstringswithchar({"x"}, '|'), "x");
    // Splitting and joining are inverse for a text without a separator at its end.
    std::string t = "|a||b";
    // "|a||b" splits into "", "a", "", "b" and joins back to the same text.
    EXPECT_EQ(joinstringswithchar(splitstrings(t, '|'), '|'), t);
}

TEST(Texts, FittedString)
{
    struct Row { int width; int alignment; const char* result; };
    // Alignment 0 pads on the right, 1 on the left, and 2 centres with the odd pad going right
    // (width 6 leaves three dots: one before, two after). An unknown value such as 7 acts like 0.
    // A width below the text length keeps the first characters whatever the alignment, and zero or
    // negative widths give an empty result.
    const Row rows[] = {
        {6, 0, "abc..."}, {6, 1, "...abc"}, {6, 2, ".abc.."}, {6, 7, "abc..."},
        {2, 0, "ab"},     {2, 1, "ab"},     {0, 0, ""},       {-3, 0, ""},
        {3, 2, "abc"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fittedstring("abc", r.width, '.', r.alignment), r.result) << r.width << "/" << r.alignment;
    std::string s = "ab";
    // fitstring edits in place, and fit_right pads on the left like alignment 1.
    fitstring(s, 4, ' ', fit_right);
    EXPECT_EQ(s, "  ab");
}

TEST(Texts, BlankQuotedText)
{
    std::string stmt = "ld a,\";\" ; comment";
    std::string b = blankquotedtext(stmt, false);
    // Blanking keeps the length, so positions in the result map straight back to the original.
    ASSERT_EQ(b.size(), stmt.size());
    EXPECT_EQ(b, "ld a,\"\0\" ; comment"s);
    // With the quoted ';' blanked, the first ';' found is the comment's, the last one in the
    // original.
    EXPECT_EQ(b.find(';'), stmt.rfind(';'));
    // A lone apostrophe leaves the rest untouched (AF' style).
    EXPECT_EQ(blankquotedtext("ex af,af' ; x", false), "ex af,af' ; x");
    // The true flag also uppercases text outside quotes ("db" to "DB"). Inside either quote kind
    // every character becomes code 0, including a double quote inside apostrophes; the quote marks
    // themselves stay.
    EXPECT_EQ(blankquotedtext("db 'a\"b' , \"c\"", true), "DB '\0\0\0' , \"\0\""s);
    EXPECT_EQ(blankquotedtext("\"\"x", false), "\"\"x");
    // Uppercasing leaves byte E9 as it is, like the case functions further down.
    EXPECT_EQ(blankquotedtext("caf\xE9 'q'", true), "CAF\xE9 '\0'"s);
}

TEST(Texts, CollapseLastPosIdentifierCase)
{
    // Runs of the character shrink to one, and it is stripped at both ends: "//a///b//" becomes
    // "a/b", and a lone "/" becomes empty.
    std::string s = "//a///b//";
    collapsechar(s, '/');
    EXPECT_EQ(s, "a/b");
    s = "/";
    collapsechar(s, '/');
    EXPECT_EQ(s, "");
    s = "x  y";
    collapsechar(s, ' ');
    EXPECT_EQ(s, "x y");

    // lastpos gives the 1-based start of the last occurrence of the first text in the second, or 0
    // when absent or either text is empty; "ab" last starts at 4 in "abcab".
    EXPECT_EQ(lastpos("ab", "abcab"), 4);
    EXPECT_EQ(lastpos("ab", "xyz"), 0);
    EXPECT_EQ(lastpos("", "abc"), 0);
    EXPECT_EQ(lastpos("a", ""), 0);

    // Blanks become underscores, and other characters such as '-', '!' and bytes above 127 are
    // dropped; a leading digit stays.
    EXPECT_EQ(makeidentifier("Demo Tool-2"), "Demo_Tool2");
    EXPECT_EQ(makeidentifier("3D \xC4rger!"), "3D_rger");

    // Case changes touch only ASCII letters, so bytes E9 and C9 pass through and compare unequal.
    EXPECT_EQ(uppercase("abc\xE9xyz"), "ABC\xE9XYZ");
    EXPECT_EQ(lowercase("ABC\xC9XYZ"), "abc\xC9xyz");
    EXPECT_TRUE(sametext("AsDialog", "ASDIALOG"));
    EXPECT_FALSE(sametext("\xE9", "\xC9"));
    EXPECT_FALSE(sametext("ab", "abc"));
    // Code 1 is stripped along with blanks, tabs and line ends.
    EXPECT_EQ(trim(" \t\r\n x y \x01"), "x y");
    EXPECT_EQ(trimleft("  x "), "x ");
    EXPECT_EQ(trimright("  x "), "  x");
    EXPECT_EQ(trim("   "), "");
}

TEST(Numbers, TextToIntegerTable)
{
    struct Row { std::string text; int32_t result; };
    // Every rejected text returns this default, so a row expecting d means the text was refused.
    const int32_t d = -777;
    // Blanks are allowed around a number but not inside it. Hex comes with $, 0x, 0X or a bare x
    // or X, and a sign may only come before the prefix. Hex may use all 32 bits ("$FFFFFFFF" is
    // -1), while decimal must fit the signed range.
    const Row rows[] = {
        {" 12 ", 12},
        {"\t12\r\n", 12},
        {"$1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"x10", 16},
        {"X10", 16},
        {"$ff", 255},
        {"-$10", -16},
        {"+7", 7},
        {"-0", 0},
        {"$FFFFFFFF", -1},
        {"$000000000001", 1},  // leading zeros are not significant
        {"$100000000", d},     // nine significant hex digits
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", d},
        {"-2147483649", d},
        {"99999999999999999999", d},
        {"12a", d},
        {"-", d},
        {"+", d},
        {"$", d},
        {"0x", d},
        {"-$", d},
        {"", d},
        {"   ", d},
        {"1 2", d},
        {"--1", d},
        {"$-1", d},
        {"0010", 10},
        // Plain digits, read at once up to nine of them.
        {"0", 0},
        {"000000000", 0},
        {"999999999", 999999999},
        {"1000000000", 1000000000},
        {"1.5", d},
        {"1,5", d},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(texttointeger(r.text, d), r.result) << "'" << r.text << "'";
        // Both entry points are held to the same table.
        EXPECT_EQ(texttointegervalue(r.text, d), r.result) << "'" << r.text << "'";
    }
}

// A number too large for 32 bits is told apart from a text that is no
// number: a grid column says "too large", not "not a number".
TEST(Numbers, IntegersOutOfRangeAreToldFromTextsThatAreNoNumber)
{
    // Each row gives a text, whether it is a number too large for 32 bits, and, if so, its sign.
    struct Row { const char* text; bool outside, negative; };
    const Row rows[] = {
        {"9999999999", true, false},
        {"2147483648", true, false},
        {" +2147483648 ", true, false},
        {"-2147483649", true, true},
        {"99999999999999999999999999", true, false},
        {"$100000000", true, false},
        {"-0x123456789", true, true},
        {"2147483647", false, false},   // fits
        {"-2147483648", false, false},
        {"$FFFFFFFF", false, false},
        {"12a", false, false},          // no number at all
        {"99999999999x", false, false},
        {"", false, false},
        {"-", false, false},
        {"$", false, false},
        {"1.5", false, false},
    };
    for (const Row& r : rows) {
        // negative starts opposite to the expected sign, so a call that never sets it fails; it is
        // checked only for out-of-range rows.
        bool negative = !r.negative;
        EXPECT_EQ(isintegeroutofrange(r.text, negative), r.outside) << "'" << r.text << "'";
        if (r.outside) {
            EXPECT_EQ(negative, r.negative) << "'" << r.text << "'";
        }
    }
}

TEST(Numbers, HexAndBinaryToValue)
{
    // -1 marks invalid text and an empty text reads as 0; prefixes and blanks are rejected.
    // Leading zeros do not count toward the limit of 16 significant hex or 64 binary digits.
    struct Row { const char* text; int64_t hex; int64_t bin; };
    const Row rows[] = {
        {"", 0, 0},
        {"1g", -1, -1},
        {"ff", 255, -1},
        {"FF", 255, -1},
        {"102", 0x102, -1},
        {"101", 0x101, 5},
        {"0", 0, 0},
        {"$1", -1, -1},
        {" 1", -1, -1},
        {"7FFFFFFFFFFFFFFF", INT64_MAX, -1},
        {"0000000000000000001", 1, 1},  // leading zeros are not significant
        {"10000000000000000", -1, 65536},  // 17 significant digits: invalid, not truncated
    };
    for (const Row& r : rows) {
        EXPECT_EQ(hextovalue(r.text), r.hex) << r.text;
        EXPECT_EQ(binarytovalue(r.text), r.bin) << r.text;
    }
    EXPECT_EQ(binarytovalue(std::string(64, '1')), -1);  // 64 ones: all bits set
    EXPECT_EQ(binarytovalue("1" + std::string(64, '0')), -1);  // 65 digits: invalid

    // Output is zero-padded to the digit count but never cut: 0x12345 with 2 digits keeps all
    // five.
    EXPECT_EQ(inttohex(0xCBF43926u, 8), "CBF43926");
    EXPECT_EQ(inttohex(0x1F, 4), "001F");
    EXPECT_EQ(inttohex(0, 0), "0");
    EXPECT_EQ(inttohex(0x12345, 2), "12345");
}

TEST(Numbers, FloatToText)
{
    struct Row { double value; const char* text; };
    // At most ten significant digits are kept, trailing zeros are dropped, and -0 prints as "0".
    // 12345678901 rounds to 1.234567890E10 and sheds its zero; 9999999999 still fits plain, while
    // 99999999999 rounds up to 1E11. Below 0.00001 the exponent form takes over, with no plus sign
    // or padding.
    const Row rows[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333"},
        {2.0 / 3.0, "0.6666666667"},
        {123456.789, "123456.789"},
        {1234567890.0, "1234567890"},
        {12345678901.0, "1.23456789E10"},
        {9999999999.0, "9999999999"},
        {99999999999.0, "1E11"},
        {1e20, "1E20"},
        {1.5e20, "1.5E20"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "1E-6"},
        {-1.25e-7, "-1.25E-7"},
        {3.14159265358979, "3.141592654"},
        {100.0, "100"},
        {1e300, "1E300"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(floattotext(r.value), r.text) << r.value;
    // The second argument sets the decimal character, which the exponent form uses too.
    EXPECT_EQ(floattotext(-2.5, ','), "-2,5");
    EXPECT_EQ(floattotext(1.5e20, ','), "1,5E20");
}

// A comma-decimal locale must change nothing in the number texts.
TEST(Numbers, LocaleChangesNothing)
{
    // The locale name is copied before switching and restored before any check runs, so a failing
    // expectation cannot leave later tests in the comma locale.
    std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    std::string f1 = floattotext(1234.5);
    std::string f2 = floattotext(1.5e20);
    std::string f3 = floattotext(-0.000015);
    int32_t i1 = texttointeger("1234", 0);
    int32_t i2 = texttointeger("$FFFF", 0);
    // "1.234" must still be refused rather than read with a grouping dot as 1234.
    int32_t i3 = texttointeger("1.234", -1);
    std::string d = bytestodecimalstring("\x01\xAB\xFF");
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(f1, "1234.5");
    EXPECT_EQ(f2, "1.5E20");
    EXPECT_EQ(f3, "-0.000015");
    EXPECT_EQ(i1, 1234);
    EXPECT_EQ(i2, 65535);
    EXPECT_EQ(i3, -1);
    EXPECT_EQ(d, "1 171 255");
}

TEST(Paths, RemoveExtensionAndTrailingSlashes)
{
    struct Row { const char* name; const char* result; };
    // Only '/' separates folders, the extension is what follows the last dot of the final name,
    // and a name beginning with a dot has none.
    const Row rows[] = {
        {"game.tap", "game"},
        {"/home/u/game.tap", "/home/u/game"},
        {"/home/u/my.games/game", "/home/u/my.games/game"},  // dot in a folder: no extension
        {"/home/u/archive.tar.gz", "/home/u/archive.tar"},
        {"/home/u/.hidden", "/home/u/.hidden"},
        {"dir\\name.z80", "dir\\name"},  // a backslash is a name character here
        {"noext", "noext"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(removefileextension(r.name), r.result) << r.name;

    // Trailing '/' characters go, but a root of only slashes keeps one.
    EXPECT_EQ(removetrailingbackslashes("/home/u///"), "/home/u");
    EXPECT_EQ(removetrailingbackslashes("/home/u"), "/home/u");
    EXPECT_EQ(removetrailingbackslashes("/"), "/");
    EXPECT_EQ(removetrailingbackslashes("///"), "/");
    EXPECT_EQ(removetrailingbackslashes(""), "");
}

TEST(Paths, ShortenPathCutsFoldersFromTheFront)
{
    // Width counts characters, so the limits below are character counts.
    auto width = [](const std::string& s) { return static_cast<int>(s.size()); };
    const std::string p = "/home/user/games/spectrum/manic.tap";
    EXPECT_EQ(shortenpath(p, width, 100), p);
    // Folders are dropped from the front and replaced by "..." after the root slash, while the
    // file name stays whole: at 32 the result is 29 characters. At 5 even "/.../manic.tap" is too
    // wide, so only the name is returned, though it exceeds the limit.
    EXPECT_EQ(shortenpath(p, width, 32), "/.../games/spectrum/manic.tap");
    EXPECT_EQ(shortenpath(p, width, 24), "/.../spectrum/manic.tap");
    EXPECT_EQ(shortenpath(p, width, 16), "/.../manic.tap");
    EXPECT_EQ(shortenpath(p, width, 5), "manic.tap");
    // A trailing slash stays with the last folder, and a relative path gets "..." with no leading
    // slash.
    EXPECT_EQ(shortenpath("/home/user/games/", width, 12), "/.../games/");
    EXPECT_EQ(shortenpath("rel/dir/x", width, 8), ".../x");
}

TEST(ByteTexts, ForwardForms)
{
    // Hex uses two uppercase digits per byte, and decimal has no padding; single blanks separate
    // items in both.
    std::string b = "\x01\xAB\xFF";
    EXPECT_EQ(bytestohexstring(b), "01 AB FF");
    EXPECT_EQ(bytestodecimalstring(b), "1 171 255");
    // Printable runs go inside double quotes, while other bytes, including 127 and the double
    // quote, become bracketed decimals.
    EXPECT_EQ(bytestoquotedstring("Hi\r\""), "\"Hi\" [13] [34]");
    EXPECT_EQ(bytestoquotedstring("a b\x7F" "c"), "\"a b\" [127] \"c\"");
    EXPECT_EQ(bytestoquotedstring("\0"s), "[0]");
    for (auto f : {bytestohexstring, bytestodecimalstring, bytestoquotedstring})
        EXPECT_EQ(f(""), "");
}

TEST(ByteTexts, HexReaderTable)
{
    struct Row { const char* text; std::string bytes; };
    // Comma, blank and semicolon all end an item, so two in a row make an empty item read as 0.
    // Items with non-hex characters or values above FF are dropped one by one.
    const Row rows[] = {
        {"01,02", "\x01\x02"},
        {"01, 02", "\x01\0\x02"s},  // comma + blank: an empty item gives a byte 0
        {" 01", "\0\x01"s},         // leading separator adds a 0 in front
        {"01 ", "\x01"},            // one trailing separator adds nothing
        {"01;02", "\x01\x02"},
        {"$FF 0x10 F 0FF", "\x0F\xFF"},  // prefixes are bad characters here
        {"100 1FF", ""},            // outside 0..255
        {"ab Cd", "\xAB\xCD"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(hexstringtobytes(r.text), r.bytes) << r.text;
}

TEST(ByteTexts, DecimalReaderTable)
{
    struct Row { const char* text; std::string bytes; };
    // Unlike the hex reader, empty items are skipped, and $ or 0x hex is accepted; values outside
    // 0..255 and non-numbers are dropped.
    const Row rows[] = {
        {"1, 2", "\x01\x02"},      // empty items give nothing
        {" 1", "\x01"},
        {"256 -1 x", ""},
        {"$10 0x10 16", "\x10\x10\x10"},
        {"0;255", "\0\xFF"s},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(decimalstringtobytes(r.text), r.bytes) << r.text;
}

TEST(ByteTexts, QuotedReaderTable)
{
    struct Row { std::string text; std::string bytes; };
    // Separators outside double quotes split items, which are then joined with nothing between
    // them. A double-quoted item gives its inside, and [n] gives byte n. A bracket whose content
    // is no byte value gives that content as text, and any other item is kept as it is.
    const Row rows[] = {
        {"\"a, b;c\"", "a, b;c"},          // separators inside quotes stay bytes
        {"'a b'", "'a b'"},                // apostrophes hold together but stay
        {"\"ab\"cd", "\"ab\"cd"},          // does not end in a quote: taken as it is
        {"\"ab\"cd\"", "ab\"cd"},          // begins and ends in one: the inside
        {"[65]", "A"},
        {"[300]", "300"},
        {"[]", ""},
        {"[ 65 ]", "[65]"},                // splits into [ 65 ] as items
        {"[$41] [0x42]", "AB"},
        {"x", "x"},
        {"\"", "\""},
        {"\"\"", ""},
        {"\"Hi\" [13] [34]", "Hi\r\""},
        {"\"a\",[0];\"b\"", "a\0b"s},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(quotedstringtobytes(r.text), r.bytes) << r.text;
}

TEST(ByteTexts, AllFormsRoundTripEveryByteValue)
{
    // Builds all 256 byte values in order.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    EXPECT_EQ(hexstringtobytes(bytestohexstring(all)), all);
    EXPECT_EQ(decimalstringtobytes(bytestodecimalstring(all)), all);
    EXPECT_EQ(quotedstringtobytes(bytestoquotedstring(all)), all);

    std::string quoted = bytestoquotedstring(all);
    for (int i = 0; i < 256; ++i) {
        // Exactly control codes below 32, codes above 126 and the double quote must appear as
        // bracketed numbers.
        bool bracketed = i < 32 || i > 126 || i == '"';
        EXPECT_EQ(quoted.find("[" + std::to_string(i) + "]") != std::string::npos, bracketed) << i;
    }

    // The fixed seed gives the same strings every run: lengths 0 to 39, about a third of the bytes
    // of any value and the rest printable 32 to 126.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::string b(rng() % 40, '\0');
        for (char& c : b)
            c = static_cast<char>(rng() % 3 == 0 ? rng() % 256 : ' ' + rng() % 95);
        // On failure the hex form of the input is printed so the bytes can be read.
        EXPECT_EQ(quotedstringtobytes(bytestoquotedstring(b)), b) << bytestohexstring(b);
        EXPECT_EQ(hexstringtobytes(bytestohexstring(b)), b);
        EXPECT_EQ(decimalstringtobytes(bytestodecimalstring(b)), b);
    }
}

// The tokeniser: program lines built byte by byte for each rule, the mended
// faults one row each, and zmakebas giving the same program bytes for the
// same text.
#include "formats/basic/basictokeniser.h"

#include "basictesting.h"
#include "common/memorystream.h"
#include "formats/basic/basickeywords.h"

#include <gtest/gtest.h>

namespace {

using basictest::bytes;
using basictest::hex;
using basictest::hiddennumber;
using basictest::number;
using basictest::programline;
using basictest::smallint;

TEST(BasicTokeniser, StatementsBecomeProgramLines)
{
    const struct {
        std::string_view why;
        std::vector<std::string> text;
        int dialect;
        std::string program;
    } rows[] = {
        {"the blank before a keyword goes, the one after it is part of it",
         {"10 PRINT a"}, dl_basic48, programline(10, "\xF5" "a")},
        {"GOTO and GO TO are one token; a number gets its hidden form",
         {"10 GOTO 20", "20 GO TO 20"}, dl_basic48,
         programline(10, "\xEC" + number(20)) + programline(20, "\xEC" + number(20))},
        {"keywords are sought where a run of letters begins",
         {"10 LET PRINTER=1", "20 PRINT a1PRINT"}, dl_basic48,
         programline(10, "\xF1" "PRINTER=" + number(1)) + programline(20, "\xF5" "a1\xF5")},
        {"% keeps the letters after it from being a keyword",
         {"10 PRINT%PRINT"}, dl_basic48, programline(10, "\xF5" "PRINT")},
        {"a line without a number continues the line before it",
         {"10 PRINT 1", "CLS", "20"}, dl_basic48,
         programline(10, "\xF5" + number(1) + ":\xFB:" + number(20))},
        {"keywords in strings and REM text stay text",
         {"10 PRINT \"GO TO 1\": REM PRINT 2"}, dl_basic48,
         programline(10, "\xF5\"GO TO 1\":\xEA" "PRINT 2")},
        {"1E before a letter and BIN with a digit above 1 get no hidden number",
         {"10 PRINT 1Ex;BIN 102"}, dl_basic48, programline(10, "\xF5" "1Ex;\xC4" "102")},
        {"BIN is read in binary",
         {"10 PRINT BIN 101"}, dl_basic48, programline(10, "\xF5\xC4" "101" + hiddennumber(smallint(5)))},
        {"BIN of more than 16 bits gets no hidden number",
         {"10 PRINT BIN 11111111111111111"}, dl_basic48,
         programline(10, "\xF5\xC4" "11111111111111111")},
        {"a DEF FN parameter gets room for its value",
         {"10 DEF FN f(x,y$)=x"}, dl_basic48,
         programline(10, "\xCE" "f(x" + hiddennumber(std::string(5, '\0')) + ",y$" +
                             hiddennumber(std::string(5, '\0')) + ")=x")},
        {"a hidden number already there stays and is not doubled",
         {"10 PRINT 7" + hiddennumber(smallint(9))}, dl_basic48,
         programline(10, "\xF5" "7" + hiddennumber(smallint(9)))},
        {"a marker without its five bytes goes with the rest of the line",
         {"10 PRINT a\x0E\x01\x02"}, dl_basic48, programline(10, "\xF5" "a")},
        {"the literal prefix lets a byte through as it stands",
         {"10 PRINT \x0F\x16\x0F\x01\x0F\x02" "\"x\""}, dl_basic48,
         programline(10, "\xF5\x16\x01\x02\"x\"")},
        {"colour codes keep their value",
         {"10 PRINT \"\x10\x02" "a\""}, dl_basic48, programline(10, "\xF5\"\x10\x02" "a\"")},
        {"-5 is a minus and the number 5",
         {"10 PRINT -5"}, dl_basic48, programline(10, "\xF5-" + number(5))},
        {"in Beta BASIC BLANK is 151 and AND( a function",
         {"10 BLANK: PRINT AND(3,1)"}, dl_betabasic,
         programline(10, "\x97:\xF5\xA8" "a(" + number(3) + "," + number(1) + ")")},
        {"in 48K BASIC BLANK is letters and AND( the AND token",
         {"10 BLANK: PRINT AND(3,1)"}, dl_basic48,
         programline(10, "BLANK:\xF5\xC6(" + number(3) + "," + number(1) + ")")},
        {"128K BASIC has PLAY and SPECTRUM", {"10 PLAY \"a\": SPECTRUM"}, dl_basic128,
         programline(10, "\xA4\"a\":\xA3")},
        {"plain text has no keywords", {"10 PRINT 1"}, dl_plaintext,
         programline(10, "PRINT " + number(1))},
        {"Beta BASIC text holding the ON token before ERROR becomes ON ERROR",
         {"10 \x9E" "ERROR GO TO 5"}, dl_betabasic, programline(10, "\x9D\xEC" + number(5))},
    };
    for (const auto& row : rows) {
        TStringList lines(row.text.begin(), row.text.end());
        std::string out, message;
        EXPECT_EQ(tokenisebasic(lines, out, row.dialect, message), bt_ok) << row.why << ": " << message;
        EXPECT_EQ(hex(out), hex(row.program)) << row.why;
    }
}

TEST(BasicTokeniser, MendedFaults)
{
    const struct {
        std::string_view fault;
        std::vector<std::string> text;
        Ttokeniseresult code;
        std::string program;   // what is written (before the failing line)
        std::string message;
        int dialect = dl_basic48;
    } rows[] = {
        // A first line that is blank used to end the program before it began.
        {"blank first line", {"", "10 PRINT 1", "  ", "20 CLS"}, bt_ok,
         programline(10, "\xF5" + number(1)) + programline(20, "\xFB"), ""},
        // Text before the first numbered line was written as line -1.
        {"statements before any line number", {"PRINT 1", "10 CLS"}, bt_nolinenumber, "",
         "Text line 1 holds statements before the first line number!"},
        // Lines above 9999 were accepted up to 65535, which the ROM cannot run.
        {"line number above 9999", {"10 CLS", "10000 CLS"}, bt_linenumber,
         programline(10, "\xFB"), "Line number (10000) must be between 0 and 9999!"},
        {"line number beyond 65535", {"10 CLS", "99999 CLS"}, bt_linenumber,
         programline(10, "\xFB"), "Line number (99999) must be between 0 and 9999!"},
        // A number out of the five-byte range would have left a marker
        // without its bytes.
        {"number too big", {"10 CLS", "20 PRINT 1E39"}, bt_numbertoobig, programline(10, "\xFB"),
         "Number too big (1E39) in line 20!"},
        // The blank after the line number stayed as a byte of every line
        // that does not begin with a keyword.
        {"blank after the line number", {"10 a=1", "20 \xA4\"x\""}, bt_ok,
         programline(10, "a=" + number(1)) + programline(20, "\xA4\"x\""), "", dl_basic128},
    };
    for (const auto& row : rows) {
        TStringList lines(row.text.begin(), row.text.end());
        std::string out, message;
        EXPECT_EQ(tokenisebasic(lines, out, row.dialect, message), row.code) << row.fault;
        EXPECT_EQ(hex(out), hex(row.program)) << row.fault;
        EXPECT_EQ(message, row.message) << row.fault;
    }
}

TEST(BasicTokeniser, LineLengthLimit)
{
    // 48152 bytes with the final 13: REM, 48150 letters, 13.
    TStringList fits = {"10 REM " + std::string(48150, 'x')};
    std::string out, message;
    EXPECT_EQ(tokenisebasic(fits, out, dl_basic48, message), bt_ok);
    EXPECT_EQ(out.size(), 4u + 48152u);

    TStringList over = {"5 CLS", "10 REM " + std::string(48151, 'x')};
    out.clear();
    EXPECT_EQ(tokenisebasic(over, out, dl_basic48, message), bt_linetoolong);
    EXPECT_EQ(message, "Line 10 uses 48153 bytes. Max. 48152 bytes allowed!");
    EXPECT_EQ(hex(out), hex(programline(5, "\xFB")));
}

TEST(BasicTokeniser, StreamAndStringForms)
{
    TRecordedMessages recorded;
    TStringList lines = {"10 CLS", "70000 CLS"};
    TMemoryStream stream;
    EXPECT_FALSE(tokenisebasictext(lines, stream, dl_basic48));
    EXPECT_EQ(hex(stream.bytes()), hex(programline(10, "\xFB")));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Line number (70000) must be between 0 and 9999!");

    std::string out = "old";
    lines = {"10 CLS", "70000 CLS"};
    EXPECT_FALSE(tokenisebasictostring(lines, out, dl_basic48));
    EXPECT_EQ(out, "");
    lines = {"10 CLS"};
    EXPECT_TRUE(tokenisebasictostring(lines, out, dl_basic48));
    EXPECT_EQ(hex(out), hex(programline(10, "\xFB")));
}

// Every 48K and 128K keyword zmakebas reads as we do, and numbers of every kind.
const std::string oracleprogram =
    "10 REM all keywords\n" + basictest::keywordlines +
    "150 PRINT BIN 101;0.1;1E38;1E-38;.5;1e5;7E-3;123456.789;3.141592653589793;65535;65536\n"
    "160 PRINT \"a\";\"\";\"say \"\"hi\"\"\": GO TO 9999\n"
    "9999 STOP\n";

TEST(BasicTokeniser, SameBytesAsZmakebas)
{
    if (!toolavailable("zmakebas"))
        GTEST_SKIP() << "zmakebas is not installed";
    TTempFolder folder;
    std::string expected, error;
    ASSERT_TRUE(basictest::zmakebasprogram(folder, oracleprogram, expected, error)) << error;
    TStringList lines = splitstrings(oracleprogram, '\n');
    std::string out, message;
    ASSERT_EQ(tokenisebasic(lines, out, dl_basic128, message), bt_ok) << message;
    EXPECT_EQ(hex(out), hex(expected));
}

TEST(BasicTokeniser, SameNumbersAsZmakebas)
{
    if (!toolavailable("zmakebas"))
        GTEST_SKIP() << "zmakebas is not installed";
    // Numbers across the whole range, each on a line of its own.
    std::string text;
    uint32_t seed = 7;
    for (int n = 1; n <= 600; ++n) {
        seed = seed * 1103515245 + 12345;
        const int exponent = int(seed % 59) - 30;
        const uint32_t digits = (seed >> 8) % 100000000;
        std::string literal = std::to_string(digits);
        if (n % 3)
            literal.insert(literal.size() / 2, ".");
        if (n % 2)
            literal += "E" + std::to_string(exponent);
        text += std::to_string(n) + " PRINT " + literal + "\n";
    }
    TTempFolder folder;
    std::string expected, error;
    ASSERT_TRUE(basictest::zmakebasprogram(folder, text, expected, error)) << error;
    TStringList lines = splitstrings(text, '\n');
    std::string out, message;
    ASSERT_EQ(tokenisebasic(lines, out, dl_basic128, message), bt_ok) << message;
    EXPECT_EQ(hex(out), hex(expected));
}

}  // namespace

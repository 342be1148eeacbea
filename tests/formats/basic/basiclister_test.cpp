// The lister: program bytes built here listed in each escape style and
// colour mode, listbasic listing the same lines, and text -> tokens -> text
// for every keyword of every dialect.
#include "formats/basic/basiclister.h"

#include "basictesting.h"
#include "formats/basic/basickeywords.h"
#include "formats/basic/basictokeniser.h"

#include <gtest/gtest.h>

namespace {

using basictest::bytes;
using basictest::hiddennumber;
using basictest::programline;
using basictest::smallint;

TStringList listed(const std::string& program, int dialect, int escape,
                   TStringList* attributes = nullptr, int colourmode = cm_none)
{
    Tbasiclistoptions options;
    options.dialect = dialect;
    options.escape = escape;
    options.colourmode = colourmode;
    TStringList lines;
    listbasicprogram(program, &lines, attributes, options);
    return lines;
}

std::string one(const std::string& body, int dialect, int escape)
{
    const TStringList lines = listed(programline(10, body), dialect, escape);
    return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
}

TEST(BasicLister, CharactersInEachEscapeStyle)
{
    const struct {
        std::string body;
        int dialect;
        int escape;
        std::string text;
    } rows[] = {
        // Backslash style: colour codes as a control sequence, other codes as
        // three digits, graphics as drawings and letters, quotes doubled.
        {"\xF5\"\x10\x02" "a\"", dl_basic128, es_backslash, "  10 PRINT \"\\{i2}a\""},
        {"\xF5\"\x07\"", dl_basic128, es_backslash, "  10 PRINT \"\\#007\""},
        {"\xF5\"\x90\x81\"", dl_basic128, es_backslash, "  10 PRINT \"\\a\\ '\""},
        {"\xF5\"a\"\"b\"", dl_basic128, es_backslash, "  10 PRINT \"a\"\"b\""},
        {"\xF5\"`\x7F@\\\"", dl_basic128, es_backslash, "  10 PRINT \"\\`\\*\\@\\\\\""},
        {"\xF5\x10\x02\x11\x07\x16\x03\x0A;1", dl_basic128, es_backslash,
         "  10 PRINT \\{i2p7a3,10};1"},
        // INVERSE 5 has no letter: the codes stand as codes, which read back.
        {"\xF5\x14\x05;1", dl_basic128, es_backslash, "  10 PRINT \\#020\\#005;1"},
        {bytes({0xF5, 0x17, 0x05, 0x00}), dl_basic128, es_backslash, "  10 PRINT \\{t5}\\#000"},
        // A control code as the last byte of the line.
        {"\xF5\x10", dl_basic128, es_backslash, "  10 PRINT \\#016"},
        // Inside REM text the codes are not read as a sequence.
        {"\xEA\x10\x02", dl_basic128, es_backslash, "  10 REM \\#016\\#002"},
        // Blanks a text file would lose are written as codes in this style.
        {" \xF5" "a \xC5" "b ", dl_basic128, es_backslash, "  10\\#032 PRINT a\\#032 OR b\\#032"},
        {"\xEA" "x\x88", dl_basic128, es_backslash, "  10 REM x\\#136"},
        // A digit after the line number would join it when read back.
        {"7\xEA", dl_basic128, es_backslash, "  10 7 REM "},
        {"7\xEA", dl_basic128, es_none, "  107 REM "},
        {bytes({14, 1, 2, 3, 4, 5, '7'}), dl_basic128, es_backslash, "  10 7"},
        {"\xEA" "x\x88y", dl_basic128, es_backslash, "  10 REM x\\. y"},
        {" \xF5" "a \xC5" "b ", dl_basic128, es_none, "  10 PRINT a OR b "},
        // Bracket style.
        {"\xF5\"\x90\x8E`\x7F\x07\"", dl_basic48, es_brackets,
         "  10 PRINT \"[A][:.]\xA3\xA9[7]\""},
        // Characters as they are.
        {"\xF5\"\x90\"", dl_basic48, es_none, "  10 PRINT \"\x90\""},
        // Tokens in strings and REM text list as keywords.
        {"\xF5\"\xEC\":\xEA\xF5", dl_basic48, es_none, "  10 PRINT \" GO TO \": REM PRINT "},
        // The hidden number is not listed.
        {"\xF5" "12" + hiddennumber(smallint(12)), dl_basic48, es_none, "  10 PRINT 12"},
        // Plain text: every code outside 32..126 as CHR$.
        {"\xF5" "a", dl_plaintext, es_none, "  10 CHR$ 245a"},
        // 163 and 164: graphics in 48K BASIC, keywords in 128K BASIC.
        {"\xA3\xA4", dl_basic48, es_backslash, "  10\\t\\u"},
        {"\xA4\"a\":\xA3", dl_basic128, es_backslash, "  10 PLAY \"a\": SPECTRUM "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(one(row.body, row.dialect, row.escape), row.text) << basictest::hex(row.body);
}

TEST(BasicLister, BetaBasicFunctionsAndPlay)
{
    // FN a( is AND(; 164 is PLAY where a statement starts and USING elsewhere.
    EXPECT_EQ(one("\xF5\xA8" "a(1,2)", dl_betabasic, es_none), "  10 PRINT AND(1,2)");
    EXPECT_EQ(one("\xF5\xA8" "H$ 255", dl_betabasic, es_none), "  10 PRINT HEX$ 255");
    EXPECT_EQ(one("\xF5\xA8" "Y$ 1", dl_betabasic, es_none), "  10 PRINT FN Y$ 1");
    EXPECT_EQ(one("\xF5\xA8" "Y$ 1", dl_betabasic128, es_none), "  10 PRINT CAT$ 1");
    EXPECT_EQ(one("\xA4\"a\"", dl_betabasic, es_none), "  10 PLAY \"a\"");
    EXPECT_EQ(one("\xF5\xA4\"a\"", dl_betabasic, es_none), "  10 PRINT USING \"a\"");
    EXPECT_EQ(one("\xFA" "a\xCB\xA4\"a\"", dl_betabasic, es_none), "  10 IF a THEN PLAY \"a\"");
    // After a colon a statement starts: 164 is PLAY there too (it was listed
    // as USING, which Beta BASIC has no statement of).
    EXPECT_EQ(one("\xF5" "1:\xA4\"a\"", dl_betabasic, es_none), "  10 PRINT 1: PLAY \"a\"");
    // With the backslash style Beta BASIC is listed as 48K BASIC.
    EXPECT_EQ(one("\xF5\xA8" "a(1)", dl_betabasic, es_backslash), "  10 PRINT FN a(1)");
}

TEST(BasicLister, LineSelection)
{
    const std::string program = programline(0, "\xEA" "x") + programline(10, "") +
                                programline(20, "\xFB") + bytes({0, 30, 50, 0}) + "short";
    Tbasiclistoptions options;
    TStringList lines;
    listbasicprogram(program, &lines, nullptr, options);
    EXPECT_EQ(lines, (TStringList{"   0 REM x", "  10", "  20 CLS "}));

    options.linezero = false;
    lines.clear();
    listbasicprogram(program, &lines, nullptr, options);
    EXPECT_EQ(lines, (TStringList{"  10", "  20 CLS "}));

    options.linezero = true;
    options.everyline = false;
    lines.clear();
    listbasicprogram(program, &lines, nullptr, options);
    EXPECT_EQ(lines, (TStringList{"  20 CLS "}));
}

TEST(BasicLister, SplitStatementsWithIndent)
{
    const std::string program =
        programline(10, "\xEB" "i=1\xCC" "2:\xFA" "i\xCB\xF5" "i:\xF3" "i") +
        programline(20, "\xFB");
    Tbasiclistoptions options;
    options.split = true;
    options.indent = true;
    options.indentwidth = 2;
    TStringList lines;
    listbasicprogram(program, &lines, nullptr, options);
    // NEXT lowers the loop depth; the IF depth holds to the end of the line.
    EXPECT_EQ(lines, (TStringList{"  10 FOR i=1 TO 2", "       IF i THEN PRINT i",
                                  "       NEXT i", "  20 CLS "}));
    // The backslash style ends a split line in ":\", so a reader joins it.
    options.escape = es_backslash;
    options.indent = false;
    lines.clear();
    listbasicprogram(programline(10, "\xFB:\xFB"), &lines, nullptr, options);
    EXPECT_EQ(lines, (TStringList{"  10 CLS :\\", "     CLS "}));
}

TEST(BasicLister, ColourAttributes)
{
    // INK 2 then PAPER 6: the attribute carries to the next line; INVERSE
    // swaps ink and paper until the line ends.
    const std::string program =
        programline(10, "\xF5\"\x10\x02" "a\x11\x06" "b\"") +
        programline(20, "\xF5\"\x14\x01" "c\"");
    TStringList attributes;
    const TStringList lines = listed(program, dl_basic48, es_none, &attributes, cm_spectrum);
    ASSERT_EQ(lines, (TStringList{"  10 PRINT \"ab\"", "  20 PRINT \"c\""}));
    ASSERT_EQ(attributes.size(), 2u);
    ASSERT_EQ(attributes[0].size(), lines[0].size());
    EXPECT_EQ(uint8_t(attributes[0][12]), 56 - 0 + 2 - 0);  // ink 2 on white
    EXPECT_EQ(uint8_t(attributes[0][13]), (6 << 3) | 2);    // ink 2 on yellow
    EXPECT_EQ(uint8_t(attributes[1][0]), (6 << 3) | 2);
    EXPECT_EQ(uint8_t(attributes[1][12]), (2 << 3) | 6);    // inverse

    // Syntax flags: keyword, number, name, string contents, REM text.
    attributes.clear();
    const TStringList syntax =
        listed(programline(10, "\xF5" "12" + hiddennumber(smallint(12)) + ";a$;\"x\":\xEA" "y"),
               dl_basic48, es_none, &attributes, cm_syntax);
    ASSERT_EQ(syntax, (TStringList{"  10 PRINT 12;a$;\"x\": REM y"}));
    const std::string& a = attributes[0];
    EXPECT_EQ(uint8_t(a[6]), sy_keyword);
    EXPECT_EQ(uint8_t(a[11]), sy_number);
    EXPECT_EQ(uint8_t(a[13]), 0);          // ;
    EXPECT_EQ(uint8_t(a[14]), sy_name);    // a
    EXPECT_EQ(uint8_t(a[15]), sy_name);    // $
    EXPECT_EQ(uint8_t(a[17]), 0);          // the opening quote
    EXPECT_EQ(uint8_t(a[18]), sy_string);  // x
    EXPECT_EQ(uint8_t(a[19]), 0);          // the closing quote
    EXPECT_EQ(uint8_t(a[22]), sy_rem | sy_keyword);
    EXPECT_EQ(uint8_t(a[26]), sy_rem);
}

// Every keyword of a dialect in a statement: tokenised, listed, tokenised
// again gives the same bytes, and the listing holds the keyword.
TEST(BasicLister, EveryKeywordRoundTrips)
{
    for (int dialect = dl_basic48; dialect <= dl_betabasic128; ++dialect) {
        std::vector<std::pair<int, std::string>> keywords;
        for (int code = 128; code <= 255; ++code) {
            const std::string_view text = keywordtext(uint8_t(code), dialect);
            // The two BLANKs are one text: 145 reads back as 151.
            if (!text.empty() && code != 145)
                keywords.push_back({code, std::string(text)});
        }
        if (dialect == dl_betabasic128)
            keywords.push_back({164, "PLAY "});
        const std::vector<Tbetafunction> functions(betabasicfunctions.begin(),
                                                   betabasicfunctions.end());
        if (dialect >= dl_betabasic)
            for (const Tbetafunction& f : functions)
                keywords.push_back({-f.letter, std::string(f.name)});
        for (const auto& [code, text] : keywords) {
            TStringList source = {"10 PRINT " + text + "1"};
            std::string tokens, message;
            ASSERT_EQ(tokenisebasic(source, tokens, dialect, message), bt_ok) << text;
            const std::string expected =
                code > 0 ? std::string(1, char(code))
                         : std::string{char(fntoken), lowcasechar(char(-code)), '('};
            EXPECT_EQ(tokens.substr(5, expected.size()), expected) << text << " dialect " << dialect;

            Tbasiclistoptions options;
            options.dialect = dialect;
            TStringList text2;
            listbasicprogram(tokens, &text2, nullptr, options);
            ASSERT_EQ(text2.size(), 1u);
            // Beta BASIC's 164 is USING after PRINT, whether typed as PLAY or USING.
            const std::string shown = dialect >= dl_betabasic && code == 164 ? "USING" : trim(text);
            EXPECT_NE(text2[0].find(shown), std::string::npos) << text2[0] << " dialect " << dialect;
            std::string again;
            ASSERT_EQ(tokenisebasic(text2, again, dialect, message), bt_ok) << text2[0];
            EXPECT_EQ(basictest::hex(again), basictest::hex(tokens)) << text2[0];
        }
    }
}

// The keyword lines of the tokeniser's oracle with VAL$, DEF FN, graphics,
// numbers and REM text added; listbasic lists 128K BASIC (but 163 and 164 in
// strings as graphics, so none stand there).
const std::string listedprogram =
    "10 REM all keywords: \\a\\b\\:.\\ ' and @\n" + basictest::keywordlines +
    "145 LET e$=VAL$ \"1\": DEF FN f(x)=x*2\n"
    "150 PRINT BIN 101;0.1;1E38;1E-38;.5;1e5;7E-3;123456.789;\"\\*\\\\\"\n"
    "160 PRINT \"a\";\"\";\"say \"\"hi\"\"\";\"\\c\\s\\::\\. \": GO TO 9999\n"
    "9999 STOP\n";

TEST(BasicLister, SameLinesAsListbasic)
{
    if (!toolavailable("listbasic"))
        GTEST_SKIP() << "listbasic is not installed";
    // The graphics escapes are the lister's own: put their bytes in.
    TStringList source = splitstrings(listedprogram, '\n');
    for (std::string& line : source) {
        for (size_t p; (p = line.find("\\a")) != line.npos;)
            line.replace(p, 2, "\x90");
        for (const auto& [escape, byte] :
             std::initializer_list<std::pair<std::string, char>>{
                 {"\\b", '\x91'}, {"\\c", '\x92'}, {"\\s", '\xA2'}, {"\\:.", '\x8E'},
                 {"\\::", '\x8F'}, {"\\. ", '\x88'}, {"\\ '", '\x81'}, {"\\*", '\x7F'},
                 {"\\\\", '\\'}})
            for (size_t p; (p = line.find(escape)) != line.npos;)
                line.replace(p, escape.size(), std::string(1, byte));
    }
    std::string program, message;
    ASSERT_EQ(tokenisebasic(source, program, dl_basic128, message), bt_ok) << message;

    TTempFolder folder;
    TStringList expected;
    std::string error;
    ASSERT_TRUE(basictest::listbasiclines(folder, program, expected, error)) << error;
    const TStringList lines = listed(program, dl_basic128, es_backslash);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // listbasic writes "@" as it stands, where the backslash style
        // escapes it, and gives line numbers five places, not four.
        std::string line = lines[i];
        for (size_t p; (p = line.find("\\@")) != line.npos;)
            line.erase(p, 1);
        EXPECT_EQ(trimleft(line), trimleft(expected[i]));
    }
}

TEST(BasicLister, SameBetaBasicLinesAsListbasic)
{
    if (!toolavailable("listbasic"))
        GTEST_SKIP() << "listbasic is not installed";
    // Every Beta BASIC keyword but the functions (listbasic lists FN calls as
    // FN) and the two BLANKs (listed without a blank before them, and
    // listbasic calls 151 ENDIF), each after PRINT and at a statement start.
    std::string program;
    int number = 10;
    for (int code = 128; code <= 164; ++code) {
        if (code == 145 || code == 151)
            continue;
        program += programline(number, std::string(1, char(code)) + "1:\xF5" + char(code) + "2");
        number += 10;
    }
    TTempFolder folder;
    TStringList expected;
    std::string error;
    ASSERT_TRUE(basictest::listbasiclines(folder, program, expected, error, true)) << error;
    const TStringList lines = listed(program, dl_betabasic, es_none);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(trimleft(lines[i]), trimleft(expected[i]));
}

}  // namespace

// The keyword tables against the published Spectrum character set, the
// sorted keyword list and the keyword search in each dialect.
#include "formats/basic/basickeywords.h"

#include "basictesting.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(BasicKeywords, TablesHoldTheCharacterSetTokens)
{
    // Spot rows of the character set, one per group of the table.
    const struct {
        int code;
        std::string_view text;
    } rows[] = {
        {165, "RND"},     {166, "INKEY$"}, {167, "PI"},        {168, "FN "},    {170, "SCREEN$ "},
        {174, "VAL$ "},   {191, "IN "},    {196, "BIN "},      {199, "<="},     {201, "<>"},
        {202, "LINE "},   {206, "DEF FN "}, {211, "OPEN #"},   {212, "CLOSE #"}, {217, "INK "},
        {232, "CONTINUE "}, {234, "REM "}, {236, "GO TO "},    {237, "GO SUB "}, {245, "PRINT "},
        {249, "RANDOMIZE "}, {255, "COPY "},
    };
    for (const auto& row : rows)
        EXPECT_EQ(basickeywords[size_t(row.code - firstbasic48token)], row.text) << row.code;
    EXPECT_EQ(basic128keywords[0], "SPECTRUM ");
    EXPECT_EQ(basic128keywords[1], "PLAY ");
    EXPECT_EQ(betabasickeywords[0], "KEYWORDS ");
    EXPECT_EQ(betabasickeywords[157 - 128], "ON ERROR ");
    EXPECT_EQ(betabasickeywords[164 - 128], "USING ");
    EXPECT_EQ(betabasickeywords[145 - 128], betabasickeywords[151 - 128]);

    // Every text ends in one blank but these eight, and no two are alike.
    const std::set<std::string_view> unspaced = {"RND", "INKEY$", "PI", "<=", ">=", "<>", "OPEN #",
                                                 "CLOSE #"};
    std::set<std::string_view> seen;
    for (std::string_view text : basickeywords) {
        EXPECT_TRUE(seen.insert(text).second) << text;
        EXPECT_EQ(text.back() == ' ', !unspaced.count(text)) << text;
    }
}

TEST(BasicKeywords, EveryKeywordIsFoundInItsDialects)
{
    struct Tcase {
        std::string_view text;
        int code;
        std::set<int> dialects;
    };
    std::vector<Tcase> cases;
    for (size_t i = 0; i < basickeywords.size(); ++i)
        cases.push_back({basickeywords[i], int(firstbasic48token + i), {1, 2, 3, 4}});
    for (size_t i = 0; i < basic128keywords.size(); ++i)
        cases.push_back({basic128keywords[i], int(firstbasic128token + i), {2, 4}});
    for (size_t i = 0; i < betabasickeywords.size(); ++i)
        // The two BLANKs give one token: the sort puts 151 first.
        cases.push_back({betabasickeywords[i], i + 128 == 145 ? 151 : int(128 + i), {3, 4}});
    for (const Tcase& c : cases)
        for (int dialect = dl_plaintext; dialect <= dl_betabasic128; ++dialect) {
            // With its trailing blank, without it, and in lower case.
            for (std::string text : {std::string(c.text), trim(c.text), lowercase(c.text)}) {
                std::string line = text + "1";
                int length;
                std::string token;
                const bool found = findkeywordat(line, 0, dialect, length, true, token);
                // A 128K keyword in dialect 4 shares its code with Beta BASIC's.
                if (!c.dialects.count(dialect)) {
                    if (found) {
                        EXPECT_NE(uint8_t(token[0]), c.code) << text << " dialect " << dialect;
                    }
                    continue;
                }
                ASSERT_TRUE(found) << text << " dialect " << dialect;
                EXPECT_EQ(length, 1);
                EXPECT_EQ(line, std::string(1, char(c.code)) + "1") << text << " dialect " << dialect;
            }
        }
}

TEST(BasicKeywords, BetaBasicFunctionsBecomeFnCalls)
{
    const struct {
        std::string_view text;
        int dialect;
        std::string token;  // empty: no function
    } rows[] = {
        {"AND(3,1)", dl_betabasic, "\xA8" "a("},
        {"and (3,1)", dl_betabasic, "\xA8" "a("},
        {"XOR(1,2)", dl_betabasic128, "\xA8" "x("},
        {"HEX$ 255", dl_betabasic, "\xA8" "H$"},
        {"CAT$ 1", dl_betabasic128, "\xA8" "Y$"},
        {"CAT$ 1", dl_betabasic, ""},  // a dialect-4 string function only
    };
    for (const auto& row : rows) {
        std::string line(row.text);
        int length;
        std::string token;
        const bool found = findkeywordat(line, 0, row.dialect, length, true, token);
        if (row.token.empty()) {
            EXPECT_TRUE(!found || token.size() == 1) << row.text;
            continue;
        }
        ASSERT_TRUE(found) << row.text;
        EXPECT_EQ(token, row.token) << row.text;
        EXPECT_EQ(length, 3);
        EXPECT_EQ(line.substr(0, 3), row.token);
    }
    // In 48K BASIC AND( is the AND token.
    std::string line = "AND(3,1)";
    int length;
    std::string token;
    ASSERT_TRUE(findkeywordat(line, 0, dl_basic48, length, true, token));
    EXPECT_EQ(line, "\xC6(3,1)");
}

TEST(BasicKeywords, ListIsSortedLongestFirstWithEveryBlankVariant)
{
    ASSERT_FALSE(keywordlist.empty());
    for (size_t i = 1; i < keywordlist.size(); ++i)
        EXPECT_GE(keywordlist[i - 1].size(), keywordlist[i].size()) << i;
    // GO TO with and without its blanks; OPEN # with and without its blank.
    std::set<std::string> texts;
    for (const std::string& entry : keywordlist)
        if (uint8_t(entry[1]) == 236 || uint8_t(entry[1]) == 211)
            texts.insert(entry.substr(2));
    EXPECT_EQ(texts, (std::set<std::string>{"GOTO", "GO TO", "GOTO ", "GO TO ", "OPEN#", "OPEN #"}));
}

TEST(BasicKeywords, KeywordEndsAtALetter)
{
    const struct {
        std::string_view text;
        bool found;
        int code;
    } rows[] = {
        {"PRINTER", false, 0}, {"PRINT1", true, 245}, {"PRINT$", true, 245},
        {"INPUT a", true, 238}, {"INK 2", true, 217}, {"IN 254", true, 191},
        {"INTRO", false, 0},   {"STR$a", true, 193}, {"GOSUB 10", true, 237},
        {"go sub 10", true, 237},
    };
    for (const auto& row : rows) {
        std::string line(row.text);
        int length;
        std::string token;
        EXPECT_EQ(findkeywordat(line, 0, dl_basic48, length, false, token), row.found) << row.text;
        if (row.found) {
            EXPECT_EQ(uint8_t(token[0]), row.code) << row.text;
        }
        EXPECT_EQ(line, row.text);  // without replace nothing changes
    }
    std::string line = "PRINT";
    int length;
    std::string token;
    EXPECT_FALSE(findkeywordat(line, 0, dl_plaintext, length, true, token));
}

TEST(BasicKeywords, SpacedTokensAndBlockGraphics)
{
    EXPECT_TRUE(isspacedtoken(dl_basic48, 245));
    EXPECT_TRUE(isspacedtoken(dl_basic48, 197));
    EXPECT_FALSE(isspacedtoken(dl_basic48, 199));
    EXPECT_FALSE(isspacedtoken(dl_basic48, 168));
    EXPECT_FALSE(isspacedtoken(dl_basic48, 163));
    EXPECT_TRUE(isspacedtoken(dl_basic128, 164));
    EXPECT_TRUE(isspacedtoken(dl_betabasic, 128));
    EXPECT_FALSE(isspacedtoken(dl_betabasic, 145));
    EXPECT_FALSE(isspacedtoken(dl_betabasic128, 151));
    EXPECT_TRUE(isspacedtoken(dl_betabasic128, 152));
    EXPECT_FALSE(isspacedtoken(dl_plaintext, 245));

    std::set<std::string_view> drawings;
    for (size_t i = 0; i < blockgraphicscodes.size(); ++i) {
        const std::string_view code = blockgraphicscodes[i];
        EXPECT_TRUE(drawings.insert(code).second);
        EXPECT_EQ(blockgraphicofcode(code[0], code[1]), int(128 + i));
    }
    // Bit 0 upper right, bit 1 upper left, bit 2 lower right, bit 3 lower left.
    EXPECT_EQ(blockgraphicofcode(' ', '\''), 129);
    EXPECT_EQ(blockgraphicofcode(':', '.'), 142);
    EXPECT_EQ(blockgraphicofcode(':', 'x'), -1);
}

}  // namespace

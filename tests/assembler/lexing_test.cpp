// Source-line lexing: label, statement and comment of plain text lines with
// block comments carried over, and the masks and splitters that keep quoted
// and bracketed separators out of the way.
#include "assembler/sourcelexing.h"

#include <gtest/gtest.h>

namespace {

struct Tsplitcase {
    const char* line;
    bool blockbefore;
    uint8_t statebefore;
    const char* label;
    const char* statement;
    const char* comment;
    bool blockafter;
    uint8_t stateafter;
};

TEST(Lexing, SplitSourceLineCases)
{
    const Tsplitcase cases[] = {
        // The blank after the colon is consumed, the one before ";" kept.
        {"loop: LD A,1 ; load", false, 0, "loop", "LD A,1 ", "load", false, 0},
        {"loop\tLD A,1 ; load", false, 0, "loop", "LD A,1 ", "load", false, 0},
        {" loop LD A,1", false, 0, "", "loop LD A,1", "", false, 0},
        {"START", false, 0, "START", "", "", false, 0},
        {"A", false, 0, "A", "", "", false, 0},
        // Quoted ";" and ":" separate nothing.
        {" LD A,\";\" ; x", false, 0, "", "LD A,\";\" ", "x", false, 0},
        {" LD A,':' // c ", false, 0, "", "LD A,':' ", "c", false, 0},
        {" LD A,\"/*\"", false, 0, "", "LD A,\"/*\"", "", false, 0},
        // A block comment over two lines; the second line goes on in the statement part.
        {" DB 1 /* one", false, 0, "", "DB 1 ", " one", true, 1},
        {"two */DB 2", true, 1, "", "DB 2", "two ", false, 0},
        {"only comment", true, 0, "", "", "only comment", true, 0},
        {"*/x", true, 0, "x", "", "", false, 0},
        {"a /* b */ c", false, 0, "a", "c", " b ", false, 0},
        // A slash that starts no comment begins the statement text.
        {"/2 ; x", false, 0, "", "/2 ", "x", false, 0},
        {"/", false, 0, "", "/", "", false, 0},
        {"lbl/* c */", false, 0, "lbl", "", " c ", false, 0},
        {"lbl;c", false, 0, "lbl", "", "c", false, 0},
        {"// all of it ", false, 0, "", "", "all of it", false, 0},
        {";  ", false, 0, "", "", "", false, 0},
        {"", false, 0, "", "", "", false, 0},
        {"x: y: z", false, 0, "x", "y: z", "", false, 0},
        // The statement part ends at its first comment sign; a ";" or "//"
        // makes the rest of the line comment, "/*" and "//" in it too.
        // Mended: "/*" anywhere, else "//", ended it, so "; see http://x"
        // left "; see http:" in the statement and "; a /* b" opened a block
        // comment that took the lines after it.
        {" ld a,1 ; x // y", false, 0, "", "ld a,1 ", "x // y", false, 0},
        {" ld a,1 ; x /* y", false, 0, "", "ld a,1 ", "x /* y", false, 0},
        {" nop ; see http://x", false, 0, "", "nop ", "see http://x", false, 0},
        {" ld a,1 // x ; y /* z", false, 0, "", "ld a,1 ", "x ; y /* z", false, 0},
        {" x //* y", false, 0, "", "x ", "* y", false, 0},
        {" x /* y */ ; z", false, 0, "", "x ", " y z", false, 0},
        {"lbl: db \"a;b\",'/*' ; c ; d", false, 0, "lbl", "db \"a;b\",'/*' ", "c ; d", false, 0},
        {" db \"//\" // c", false, 0, "", "db \"//\" ", "c", false, 0},
        // A quote without its partner masks nothing.
        {" ld a,' ; c", false, 0, "", "ld a,' ", "c", false, 0},
        {" ld a,\"abc", false, 0, "", "ld a,\"abc", "", false, 0},
        // The prime of AF' opens no quoted run: the comment after it is one,
        // also when it holds an apostrophe of its own; tabs separate.
        {"\tex\taf,af'\t; it's swapped", false, 0, "", "ex\taf,af'\t", "it's swapped", false, 0},
        {"start:\tEX AF,AF' ; 'x'", false, 0, "start", "EX AF,AF' ", "'x'", false, 0},
        {" ld a,'f' ; c", false, 0, "", "ld a,'f' ", "c", false, 0},
        {" ld a,leaf' ; c", false, 0, "", "ld a,leaf' ", "c", false, 0},
    };
    for (const Tsplitcase& c : cases) {
        std::string label = "?", statement = "?", comment = "?";
        bool block = c.blockbefore;
        uint8_t state = c.statebefore;
        bool gave = splitsourceline(c.line, label, statement, block, state, comment);
        EXPECT_EQ(label, c.label) << c.line;
        EXPECT_EQ(statement, c.statement) << c.line;
        EXPECT_EQ(comment, c.comment) << c.line;
        EXPECT_EQ(block, c.blockafter) << c.line;
        EXPECT_EQ(state, c.stateafter) << c.line;
        EXPECT_EQ(gave, !label.empty() || !statement.empty() || !comment.empty()) << c.line;
    }
}

TEST(Lexing, StateCarriesFromLineToLine)
{
    Tlinestate state;
    std::string label, statement, comment;
    splitsourceline(" DB 1 /* one", label, statement, state, comment);
    EXPECT_TRUE(state.blockcomment);
    splitsourceline("two */DB 2", label, statement, state, comment);
    EXPECT_EQ(label, "");
    EXPECT_EQ(statement, "DB 2");
    EXPECT_EQ(comment, "two ");
    splitsourceline("next NOP", label, statement, state, comment);
    EXPECT_EQ(label, "next");
    EXPECT_EQ(statement, "NOP");
}

std::string visible(std::string s)
{
    for (char& c : s)
        if (c == '\0')
            c = '.';
    return s;
}

TEST(Lexing, MasksHideWhatMustNotSeparate)
{
    EXPECT_EQ(visible(maskassignments("a:=1:b")), "a.=1:b");
    EXPECT_EQ(visible(maskgroups("LD (IX+1),'a,b'")), "LD (....),'...'");
    EXPECT_EQ(visible(maskgroups("(')')")), "(.)')"); // the bracket inside the quotes closes the group
    EXPECT_EQ(visible(maskgroups("{a,(b)} \"x")), "{.....} \"x");
    EXPECT_EQ(visible(maskgroups("[a,b]")), "[a,b]");
    EXPECT_EQ(visible(maskgroups("(a")), "(a");
}

TEST(Lexing, FindClosingBracketCountsOnlyItsPair)
{
    const std::string text = "(a{(b)}c)";
    EXPECT_EQ(findclosingbracket(text, 1), 9u);
    EXPECT_EQ(findclosingbracket(text, 3), 7u);
    EXPECT_EQ(findclosingbracket(text, 4), 6u);
    EXPECT_EQ(findclosingbracket(text, 2), 0u);  // no bracket there
    EXPECT_EQ(findclosingbracket(text, 0), 0u);
    EXPECT_EQ(findclosingbracket(text, 99), 0u); // beyond the text
    EXPECT_EQ(findclosingbracket("((a)", 1), 0u);
    EXPECT_EQ(findclosingbracket("(\")\")", 1), 3u); // quotes are not considered
}

TEST(Lexing, StatementAndParameterSplitters)
{
    EXPECT_EQ(countstatements("LD A,\":\" : INC A"), 2);
    EXPECT_EQ(countstatements("x:=5"), 1);
    EXPECT_EQ(countstatements(""), 0);
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 2), "LD B,2");
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 3), "");
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 0), "");
    EXPECT_EQ(getstatementtext("LD A,\":\" : INC A", 1), "LD A,\":\"");
    EXPECT_EQ(countparameters("1, (2,3), {4,5}, \"6,7\""), 4);
    EXPECT_EQ(getparameter("1, (2,3), {4,5}, \"6,7\"", 2), "(2,3)");
    EXPECT_EQ(getparameter("1, (2,3), {4,5}, \"6,7\"", 4), "\"6,7\"");
    EXPECT_EQ(countparameters(""), 0);
    EXPECT_EQ(countparameters("a,"), 2);
    EXPECT_EQ(getparameter("a,", 2), "");
}

TEST(Lexing, AllStatementsAtOnceAreTheStatementsOneByOne)
{
    const char* lines[] = {"", "nop", "LD A,1: LD B,2", "LD A,\":\" : INC A", "x:=5 : y := 6", ":", "a::b:",
                           "db ':' : db \"a:b\" : nop", "ld a,1 ; c: d", "  one  :  two  "};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::vector<std::string> onebyone;
        for (int i = 1; i <= countstatements(line); ++i)
            onebyone.push_back(getstatementtext(line, i));
        EXPECT_EQ(getstatementtexts(line), onebyone);
    }
}

TEST(Lexing, SmallScanners)
{
    EXPECT_EQ(readidentifierat("x+_ab1-2", 3), "_ab1");
    EXPECT_EQ(readidentifierat("x+", 2), "");
    EXPECT_EQ(readidentifierat("x", 5), "");
    EXPECT_EQ(readdigitsat("@12a", 2), "12");
    EXPECT_EQ(readdigitsat("@12a", 0), "");
    EXPECT_TRUE(isenclosed("{a}", '{', '}'));
    EXPECT_TRUE(isenclosed("{}", '{', '}'));
    EXPECT_FALSE(isenclosed("{", '{', '{'));
    EXPECT_FALSE(isenclosed("(a}", '{', '}'));
}

// An apostrophe right after the register name AF is the prime of AF' and
// opens no quoted run; after any other word, or after a longer name ending
// in "af", it does. Statements and parameters split around it.
TEST(Lexing, PrimeOfAfOpensNoQuote)
{
    const std::pair<const char*, bool> quotes[] = {
        {"af'", false}, {"AF'", false}, {"Af'", false}, {",af'", false}, {" af'", false}, {"(af'", false},
        {"'", true},    {"x'", true},   {"f'", true},   {"leaf'", true}, {"_af'", true},  {"af1'", true},
        {"\"", true},   {"a", false},
    };
    for (const auto& [text, opens] : quotes) {
        const std::string_view view(text);
        EXPECT_EQ(opensquote(view, view.size() - 1), opens) << text;
    }
    EXPECT_EQ(countstatements("ex af,af' : ld a,'x'"), 2);
    EXPECT_EQ(getstatementtext("ex af,af' : ld a,'x'", 2), "ld a,'x'");
    EXPECT_EQ(countstatements("ld a,'x' : ex af,af'"), 2);
    EXPECT_EQ(countparameters("af,af',':'"), 3);
    std::string text = "af,af' : ld a,'a' : ex AF,AF'";
    primestoacute(text);
    EXPECT_EQ(text, "af,af\xB4 : ld a,'a' : ex AF,AF\xB4");
    EXPECT_EQ(blanksourcequotes("af' 'x'"), std::string("af' '\0'", 7));
}

} // namespace

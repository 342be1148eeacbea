// The statement level's text helpers, the directive keyword table, label
// qualification, the keyword help and address texts.
#include "assembler/directives.h"
#include "assembler/keywordhelp.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "assembler/statementassembly.h"
#include "assembler/statementlist.h"
#include "assembler/structurelist.h"
#include "assembler/z80encoder.h"
#include "asmhost.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(StatementText, SplitMnemonic)
{
    struct Tcase {
        const char* statement;
        const char* keyword;
        const char* operands;
    } cases[] = {
        {"LD A,B", "LD", "A,B"}, {"=5", "=", "5"}, {":=x+1", ":=", "x+1"}, {"NOP", "NOP", ""},
        {"DB 1, 2", "DB", "1, 2"},
    };
    for (const auto& c : cases) {
        std::string keyword, operands;
        splitmnemonic(c.statement, keyword, operands);
        EXPECT_EQ(keyword, c.keyword) << c.statement;
        EXPECT_EQ(operands, c.operands) << c.statement;
    }
}

TEST(StatementText, NormalizeLine)
{
    // normalizeline trims both ends and turns each run of blanks outside quotes into one blank.
    // The blank before a colon separator is dropped, while the one before a comma stays, as the
    // second case shows. Quoted text keeps its spacing.
    EXPECT_EQ(normalizeline("  LD   A,5  :  NOP"), "LD A,5: NOP");
    EXPECT_EQ(normalizeline("DB \"a   b\"  ,  1"), "DB \"a   b\" , 1");
    // A tab separates words as a blank does; inside quotes it stays.
    EXPECT_EQ(normalizeline("ld\ta,1"), "ld a,1");
    // The tabs between label, keyword and operand each collapse to one blank, while the tab inside
    // the quoted operand is kept.
    EXPECT_EQ(normalizeline("start\t \tdb\t\"a\tb\""), "start db \"a\tb\"");
    // The apostrophe of af' opens no quote, so the tab after the colon still becomes a blank.
    EXPECT_EQ(normalizeline("ex\taf,af' :\tnop"), "ex af,af': nop");
    // A stray CR inside a row is a blank, never a character of a token.
    EXPECT_EQ(normalizeline("ld a,1\r"), "ld a,1");
    EXPECT_EQ(normalizeline("ld\ra,1"), "ld a,1");
    EXPECT_EQ(normalizeline("DB 'x  "), "DB 'x"); // an unclosed quote is one character
}

TEST(StatementText, CountAndPick)
{
    // A colon inside quotes separates nothing, so this line has two statements; in "x:=5" the
    // colon belongs to := and the line stays one statement.
    EXPECT_EQ(countstatements("LD A,\":\" : INC A"), 2);
    EXPECT_EQ(countstatements("x:=5"), 1);
    // Statements are numbered from 1 and come back without the blank that followed the separator;
    // asking for one past the last gives an empty string.
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 2), "LD B,2");
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 3), "");
    // Commas inside parentheses, braces or quotes do not split parameters, so the four top-level
    // items count as four.
    EXPECT_EQ(countparameters("1, (2,3), {4,5}, \"6,7\""), 4);
}

// parselinerepeater knows two prefixes: a bracketed count, reported as di_linerepeat, and a dot
// count written bare or in parentheses, reported as di_linerepeatcount. The count comes back
// without its brackets or parentheses, and end gives where the prefix stops. A quoted "]" does not
// close the bracket. An unclosed bracket, a dot count with no statement after it, or no prefix at
// all is not a repeater.
TEST(StatementText, LineRepeaters)
{
    struct Tcase {
        const char* text;
        bool found;
        const char* count;
        int32_t end;
        Tdirectiveid kind;
    } cases[] = {
        {"[4] NOP", true, "4", 3, di_linerepeat},
        {".3 NOP", true, "3", 3, di_linerepeatcount},
        {".(n+1) NOP", true, "n+1", 6, di_linerepeatcount},
        {".3", false, "", 0, di_none},
        {"[\"]\"+1] nop", true, "\"]\"+1", 7, di_linerepeat},
        {"[4 NOP", false, "", 0, di_none},
        {"NOP", false, "", 0, di_none},
        {"", false, "", 0, di_none},
    };
    for (const auto& c : cases) {
        std::string count;
        int32_t end = 0;
        Tdirectiveid kind = di_none;
        EXPECT_EQ(parselinerepeater(c.text, count, end, kind), c.found) << c.text;
        // The outputs are checked only when a repeater was found.
        if (c.found) {
            EXPECT_EQ(count, c.count) << c.text;
            EXPECT_EQ(end, c.end) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

// Lookup ignores case and accepts aliases such as DISP for PHASE and ENDMOD for ENDMODULE.
// Extending a keyword usually gives di_none, as with DEFBX and ENDMODULEX, yet any word beginning
// with ELSE that is no other keyword still finds di_else.
TEST(DirectiveKeywords, Lookup)
{
    struct Tcase {
        const char* word;
        Tdirectiveid id;
    } cases[] = {
        {"defb", di_byte}, {"DefB", di_byte}, {"DEFB", di_byte}, {"DEFBX", di_none}, {"DB", di_byte},
        {"DBX", di_none}, {"ELSE", di_else}, {"ELSEWHERE", di_else}, {"ELSEX", di_else},
        {"ELSEIFDEF", di_elseifdef}, {"ELSEIFNIDN", di_elseifdif}, {"DISP", di_phase}, {"DISPLAY", di_display},
        {"DISPLAY.CLEAR", di_displayclear}, {"ENDMODULEX", di_none}, {"ENDMOD", di_endmodule}, {"#", di_hash},
        {"##", di_doublehash}, {"=", di_equ}, {":=", di_var}, {"", di_none}, {"LD", di_none},
        {"blockstart", di_blockstart}, {"ELSEWHEREANDEVERYWHEREELSE", di_else},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finddirective(c.word), c.id) << c.word;
    // The numbers are those of the messages and the keyword help.
    EXPECT_EQ(di_byte, 11);
    EXPECT_EQ(di_elseifdif, 60);
    EXPECT_EQ(di_blockstart, 95);
}

// The directive table: every spelling finds its own row, every id from 0 to
// 95 has rows, the rows of one id agree on handler and flags, and only the
// ids written without a keyword have a row without spelling.
TEST(DirectiveKeywords, TableRowsAreReachableAndAgree)
{
    // spellings catches a keyword listed twice, and ids gathers every id that has at least one
    // row.
    std::set<std::string> spellings;
    std::set<int> ids;
    for (const Tdirectiverow& row : directivetable()) {
        SCOPED_TRACE(row.spelling);
        ids.insert(row.id);
        ASSERT_NE(row.handler, nullptr);
        // directiverow(id) gives one row for the id, and every row of that id must share its
        // handler, field flag and flags.
        const Tdirectiverow* first = directiverow(row.id);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->handler, row.handler);
        EXPECT_EQ(first->field, row.field);
        EXPECT_EQ(first->flags, row.flags);
        const std::string spelling = row.spelling;
        if (spelling.empty()) {
            EXPECT_TRUE(row.id == di_none || row.id == di_linerepeat || row.id == di_linerepeatcount ||
                        row.id == di_macrocall || row.id == di_structcall);
            continue;
        }
        EXPECT_TRUE(spellings.insert(spelling).second) << "twice";
        EXPECT_EQ(finddirective(spelling), row.id);
        // The keyword list for an id must contain each of its spellings.
        EXPECT_NE(directivekeywords(row.id).find(spelling), std::string::npos);
    }
    // The count of distinct ids must equal directivecount + 1, and the id one past that has no row
    // and zero flags.
    EXPECT_EQ(ids.size(), size_t(directivecount + 1));
    EXPECT_EQ(directiverow(directivecount + 1), nullptr);
    EXPECT_EQ(directiveflags(directivecount + 1), 0);
    // Inside a STRUCT body only the structure's field directives run.
    std::set<int> fields;
    for (const Tdirectiverow& row : directivetable())
        if (row.field)
            fields.insert(row.id);
    EXPECT_EQ(fields, (std::set<int>{di_none, di_struct, di_endstruct, di_byte, di_word, di_triple, di_dword,
                                     di_block, di_align, di_length, di_hash, di_doublehash}));
}

TEST(DirectiveKeywords, PackKeyword)
{
    int32_t a = 0, b = 0;
    // An empty word cannot be packed. A four-letter keyword fills only the first value and leaves
    // the second at zero, while the eight-letter ENDMACRO sets the second too.
    EXPECT_FALSE(packkeyword("", a, b));
    EXPECT_TRUE(packkeyword("DEFB", a, b));
    EXPECT_EQ(a, 0x42464544);
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(packkeyword("ENDMACRO", a, b));
    EXPECT_EQ(b, 0x4F524341);
}

// The qualification table: where a label stands decides its stored name.
TEST(LabelQualification, Table)
{
    // checklabel rewrites the major label and the written label in place and sets local when the
    // name belongs to one repeat instance. A leading dot joins the major and module; a leading @
    // escapes the module and becomes the major. A leading ! keeps the major. A plain name becomes
    // the major, a dotted name does not, and @. gives a name that all instances share.
    TLabelList labels;
    Tz80listassembler a(&labels, false, 0, nullptr);
    struct Tcase {
        const char* what;
        const char* module;   // "" none
        int loopcounter;      // 0: no loop
        const char* major;
        const char* label;
        bool valid;
        const char* qualified;
        const char* majorafter;
        bool instancelocal;
    } cases[] = {
        {"local in a REPEAT instance", "", 2, "start", ".next", true, "0>next_2", "start", true},
        {"local after a global in a module", "io", 0, "start", ".next", true, "io.start.next", "start", false},
        {"global inside a module", "io", 0, "start", "@glob", true, "glob", "glob", false},
        {"temporary label", "", 0, "start", "!tmp", true, "tmp", "start", false},
        {"temporary label in a module", "io", 0, "start", "!tmp", true, "io.tmp", "start", false},
        {"plain label becomes major", "", 0, "start", "main", true, "main", "main", false},
        {"plain label in a module", "io", 0, "", "main", true, "io.main", "main", false},
        {"dotted name is no major", "", 0, "start", "a.b", true, "a.b", "start", false},
        {"shared local of instances", "", 1, "start", "@.loop", true, "start.loop", "start", false},
        {"empty", "", 0, "start", "", false, "", "start", false},
        {"double bang", "", 0, "start", "!!x", false, "", "start", false},
        {"bang alone", "", 0, "start", "!", false, "", "start", false},
    };
    for (const auto& c : cases) {
        // Each case starts from a reset state, so that a module or loop pushed by the previous
        // case does not leak into it.
        a.structures->reset(false);
        if (*c.module)
            a.structures->pushmodule(c.module);
        if (c.loopcounter) {
            Trepeaterentry* loop = a.structures->pushrepeater(3, nullptr, di_repeat, nullptr);
            ASSERT_NE(loop, nullptr);
            // The counter is the instance number of the loop; with 2 the local .next gets the
            // suffix _2.
            loop->counter = c.loopcounter;
        }
        std::string major = c.major, label = c.label;
        bool local = false;
        EXPECT_EQ(a.checklabel(major, label, local, true), c.valid) << c.what;
        if (!c.valid)
            continue;
        EXPECT_EQ(label, c.qualified) << c.what;
        EXPECT_EQ(major, c.majorafter) << c.what;
        EXPECT_EQ(local, c.instancelocal) << c.what;
    }
}

TEST(LabelQualification, References)
{
    TLabelList labels;
    Tz80listassembler a(&labels, false, 0, nullptr);
    std::string q;
    // qualifylabel handles a reference and leaves the major label unchanged. After pushmodule,
    // plain and local names both take the module prefix, while an @ name is never prefixed.
    a.qualifylabel("main", ".loop", q);
    EXPECT_EQ(q, "main.loop");
    a.qualifylabel("main", "@glob", q);
    EXPECT_EQ(q, "glob");
    a.structures->pushmodule("io");
    a.qualifylabel("main", "x", q);
    EXPECT_EQ(q, "io.x");
    a.qualifylabel("main", ".loop", q);
    EXPECT_EQ(q, "io.main.loop");
}

TEST(KeywordHelp, Lines)
{
    std::string help;
    // The help skips a line repeater and leading blanks, then looks up the first keyword. It
    // writes the syntax, a NUL character, then the description. An unknown keyword after a
    // repeater falls back to the repeater's own help, but an unknown keyword alone returns false
    // and leaves help untouched.
    ASSERT_TRUE(getkeywordhelp("[3] ld a,1", help));
    EXPECT_EQ(help.substr(0, help.find('\0')), "LD <destination>,<source>");
    ASSERT_TRUE(getkeywordhelp("[3] foo", help));
    EXPECT_EQ(help.substr(0, help.find('\0')), "[ <repeat count> ] <commands>");
    help = "unchanged";
    EXPECT_FALSE(getkeywordhelp("foo", help));
    EXPECT_EQ(help, "unchanged");
    ASSERT_TRUE(getkeywordhelp("=5", help));
    EXPECT_EQ(help.substr(0, help.find('\0')), "EQU <address>");
    ASSERT_TRUE(getkeywordhelp(":= 1", help));
    EXPECT_EQ(help.substr(0, help.find('\0')), "VAR <address>");
    ASSERT_TRUE(getkeywordhelp("  djnz loop", help));
    EXPECT_EQ(help, std::string("DJNZ <address>") + '\0' + "Decreases B and jumps to address if B<>0.");
}

TEST(KeywordHelp, EveryDirectiveAndMnemonicHasBoth)
{
    // Directive ids 1 to 95 and mnemonic ids 1 to 69 must each have both a syntax and a
    // description text.
    for (int id = 1; id <= 95; ++id) {
        EXPECT_FALSE(directivesyntax(id).empty()) << id;
        EXPECT_FALSE(directivedescription(id).empty()) << id;
    }
    for (int id = 1; id <= 69; ++id) {
        EXPECT_FALSE(instructiondescription(id).empty()) << id;
        // The syntax starts with the mnemonic's own name.
        EXPECT_EQ(instructionsyntax(id).substr(0, mnemonicname(id).size()), mnemonicname(id)) << id;
    }
    EXPECT_EQ(directivesyntax(56), "ELSEIFDEF <identifier>");
    EXPECT_EQ(directivesyntax(68), "ELSEIFEXISTS <file name>");
    EXPECT_EQ(directivedescription(2), "Closes a macro definition. Same as ENDM.");
}

TEST(AddressText, RoundTrip)
{
    std::string t;
    // wordtostring writes the value as two bytes, the low byte first, and 65536 comes out as two
    // zero bytes.
    wordtostring(65536, t);
    EXPECT_EQ(t, std::string(2, '\0'));
    wordtostring(0x1234, t);
    EXPECT_EQ(t, "\x34\x12");
    EXPECT_EQ(stringtoword(t), 0x1234);
    // A negative value gives an empty string.
    wordtostring(-1, t);
    EXPECT_TRUE(t.empty());
    // stringtoword returns -1 for any text that is not two bytes long.
    EXPECT_EQ(stringtoword("x"), -1);
    EXPECT_EQ(stringtoword("abc"), -1);
}

} // namespace

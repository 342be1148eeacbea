// The statement level's text helpers, the directive keyword table, label
// qualification and the statement list's splitting and writing back.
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
    EXPECT_EQ(normalizeline("  LD   A,5  :  NOP"), "LD A,5: NOP");
    EXPECT_EQ(normalizeline("DB \"a   b\"  ,  1"), "DB \"a   b\" , 1");
    // A tab separates words as a blank does; inside quotes it stays.
    EXPECT_EQ(normalizeline("ld\ta,1"), "ld a,1");
    EXPECT_EQ(normalizeline("start\t \tdb\t\"a\tb\""), "start db \"a\tb\"");
    EXPECT_EQ(normalizeline("ex\taf,af' :\tnop"), "ex af,af': nop");
    // A stray CR inside a row is a blank, never a character of a token.
    EXPECT_EQ(normalizeline("ld a,1\r"), "ld a,1");
    EXPECT_EQ(normalizeline("ld\ra,1"), "ld a,1");
    EXPECT_EQ(normalizeline("DB 'x  "), "DB 'x"); // an unclosed quote is one character
}

TEST(StatementText, CountAndPick)
{
    EXPECT_EQ(countstatements("LD A,\":\" : INC A"), 2);
    EXPECT_EQ(countstatements("x:=5"), 1);
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 2), "LD B,2");
    EXPECT_EQ(getstatementtext("LD A,1: LD B,2", 3), "");
    EXPECT_EQ(countparameters("1, (2,3), {4,5}, \"6,7\""), 4);
}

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
        if (c.found) {
            EXPECT_EQ(count, c.count) << c.text;
            EXPECT_EQ(end, c.end) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        }
    }
}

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
    std::set<std::string> spellings;
    std::set<int> ids;
    for (const Tdirectiverow& row : directivetable()) {
        SCOPED_TRACE(row.spelling);
        ids.insert(row.id);
        ASSERT_NE(row.handler, nullptr);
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
        EXPECT_NE(directivekeywords(row.id).find(spelling), std::string::npos);
    }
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
        a.structures->reset(false);
        if (*c.module)
            a.structures->pushmodule(c.module);
        if (c.loopcounter) {
            Trepeaterentry* loop = a.structures->pushrepeater(3, nullptr, di_repeat, nullptr);
            ASSERT_NE(loop, nullptr);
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

// ---- the statement list -----------------------------------------------------

struct Tlistfixture : ::testing::Test {
    TLabelList labels;
    Tz80listassembler assembler{&labels, false, 0, nullptr};
    Ttesthost host;
    std::unique_ptr<Tstatementlist> list;

    void load()
    {
        list = std::make_unique<Tstatementlist>(&assembler);
        host.connect(assembler);
        list->OnLineCount = assembler.OnLineCount;
        list->OnGetLine = assembler.OnGetLine;
        list->OnPutLine = assembler.OnPutLine;
        list->loadfromeditor();
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> t;
        for (int32_t i = 0; i < list->count(); ++i)
            t.push_back(list->getstatement(i)->text);
        return t;
    }
};

TEST_F(Tlistfixture, RowsBecomeStatements)
{
    host.setsource({{"", ""}, {"only", ""}, {"x", "[2] ld a,1 : inc a"}, {"e", "ENDM"}, {"", "= 5"}});
    load();
    EXPECT_EQ(texts(), (std::vector<std::string>{"", "DUP 2", "ld a,1", "inc a", "EDUP", "", "ENDM", "= 5", "END"}));
    EXPECT_EQ(list->getstatement(0)->label(), "only");
    EXPECT_EQ(list->getstatement(1)->label(), "x");        // the repeater carries the row's label
    EXPECT_EQ(list->getstatement(1)->directiveid, di_linerepeat);
    EXPECT_EQ(list->getstatement(2)->statementnumber, 1);
    EXPECT_EQ(list->getstatement(3)->statementnumber, 2);
    EXPECT_EQ(list->getstatement(4)->directiveid, di_endrepeat);
    EXPECT_EQ(list->getstatement(5)->label(), "e");        // the label stands apart before ENDM
    EXPECT_EQ(list->getstatement(6)->label(), "");
    EXPECT_EQ(list->getstatement(7)->directiveid, di_equ);
    EXPECT_EQ(list->getstatement(8)->directiveid, di_end);
    EXPECT_EQ(list->getstatement(8)->line, 0);
}

TEST_F(Tlistfixture, WrittenBackCommandText)
{
    struct Tcase {
        const char* row;
        const char* back;
    } cases[] = {
        {"[2] ld a,1: inc a", "[2] ld a,1: inc a"},
        {"[2] ld a,1 : inc a", "[2] ld a,1: inc a"},
        {"[3] nop", "[3] nop"},
        {".3 nop", ".3  nop"},
        {"ld a,1:inc a", "ld a,1: inc a"},
        {"[2][3] nop", "[2][3] nop"},
        // A count with blanks used to lose everything after its first blank.
        {"[n + 1] nop", "[n + 1] nop"},
        {".(n + 1) nop", ".n + 1  nop"},
    };
    for (const auto& c : cases) {
        host.setsource({{"", c.row}});
        load();
        list->storeresults();
        EXPECT_EQ(host.rows[0].outcommands, c.back) << c.row;
    }
    host.setsource({{"lbl", "ENDM"}});
    load();
    list->storeresults();
    EXPECT_EQ(host.rows[0].outcommands, ": ENDM");
}

TEST_F(Tlistfixture, StoredBytesDistributedByLengths)
{
    host.setsource({{"", "nop: ld a,1"}, {"", "nop: nop: nop"}, {"", "[2] nop: nop"}});
    for (auto& r : host.rows) {
        r.bytes = asmbytes({0x00, 0x3E, 0x01});
        r.lengths = {1, 2};
    }
    load();
    EXPECT_EQ(list->getstatement(0)->storedbytes(), asmbytes({0x00}));
    EXPECT_EQ(list->getstatement(1)->storedbytes(), asmbytes({0x3E, 0x01}));
    for (int i = 2; i < list->count(); ++i)
        EXPECT_TRUE(list->getstatement(i)->storedbytes().empty()) << i;
}

// The label, the stored bytes and the noted label entry live beside the
// text: a copy (after the list is gone), a new text and a cleared label each
// keep what they must, for statements with and without them.
TEST_F(Tlistfixture, LabelAndStoredBytesFollowTheText)
{
    struct Tcase {
        const char* label;
        std::string bytes;
    };
    const std::string longlabel(300, 'q');
    // Sizes from 64K on take the header's long form.
    const std::string hugelabel(70000, 'h'), edgelabel(65534, 'e');
    const std::string hugebytes(65535, '\x5A');
    const std::vector<Tcase> cases = {{"", ""},
                                      {"start", ""},
                                      {"", asmbytes({0x3E, 0x01})},
                                      {"start", asmbytes({0x3E, 0x01})},
                                      {longlabel.c_str(), ""},
                                      {hugelabel.c_str(), ""},
                                      {edgelabel.c_str(), asmbytes({0x3E, 0x01})},
                                      {"", hugebytes},
                                      {"start", hugebytes},
                                      {hugelabel.c_str(), hugebytes}};
    for (const Tcase& c : cases) {
        host.setsource({{c.label, "ld  a,1"}});
        host.rows[0].bytes = c.bytes;
        host.rows[0].lengths = {static_cast<uint16_t>(c.bytes.size())};
        load();
        Tstatement* s = list->getstatement(0);
        EXPECT_EQ(s->label(), c.label);
        EXPECT_EQ(s->storedbytes(), c.bytes);
        EXPECT_EQ(s->labelindex(), -1);
        s->setlabelindex(7);
        EXPECT_EQ(s->labelindex(), *c.label ? 7 : -1) << c.label;
        Tstatement copy = *s;
        list.reset();
        EXPECT_EQ(copy.label(), c.label);
        EXPECT_EQ(copy.storedbytes(), c.bytes);
        EXPECT_EQ(copy.normalizedtext(), "ld a,1");
        copy.settext("  jp  nz,x ");
        EXPECT_EQ(copy.text, "jp  nz,x");
        EXPECT_EQ(copy.normalizedtext(), "jp nz,x");
        EXPECT_EQ(copy.label(), c.label);
        EXPECT_EQ(copy.storedbytes(), c.bytes);
        EXPECT_EQ(copy.labelindex(), *c.label ? 7 : -1);
        copy.clearlabel();
        EXPECT_EQ(copy.label(), "");
        EXPECT_EQ(copy.labelindex(), -1);
        EXPECT_EQ(copy.storedbytes(), c.bytes);
        EXPECT_EQ(copy.text, "jp  nz,x");
        Tstatement moved = std::move(copy);
        EXPECT_EQ(moved.storedbytes(), c.bytes);
        EXPECT_EQ(moved.normalizedtext(), "jp nz,x");
    }
}

TEST_F(Tlistfixture, MatchingBlockEnds)
{
    host.setsource({{"", "REPEAT 2"}, {"", "REPEAT 3"}, {"", "nop"}, {"", "ENDR"}, {"", "ENDR"}});
    load();
    const Tdirectiveset targets = directiveset({di_endrepeat});
    const Tdirectiveset openers = directiveset({di_repeat, di_linerepeat, di_linerepeatcount});
    const Tdirectiveset closers = targets;
    Tstatement* start = list->getstatement(1); // the first statement after the outer REPEAT
    EXPECT_EQ(list->findmatching(start, targets, true, openers, closers, nullptr), list->getstatement(4));
    EXPECT_EQ(list->findmatching(list->getstatement(2), targets, true, openers, closers, nullptr),
              list->getstatement(3));
    EXPECT_EQ(list->findmatching(nullptr, targets, true, openers, closers, nullptr), nullptr);
}

TEST_F(Tlistfixture, TextsAndNormalisedForms)
{
    // A text longer than a quarter of a text page gets a block of its own.
    std::string longdata = "db 1", longnormal = "db 1";
    while (longdata.size() < 20000) {
        longdata += ",  1";
        longnormal += ", 1";
    }
    struct Tcase {
        std::string row;
        std::string text;
        std::string normalized;
    } cases[] = {
        {"ld a,1", "ld a,1", "ld a,1"},
        {"  ld   a,1  ", "ld   a,1", "ld a,1"},
        {"db \"a  b\",  2", "db \"a  b\",  2", "db \"a  b\", 2"},
        {"ld a,\"  :\"", "ld a,\"  :\"", "ld a,\"  :\""},
        {"=  5", "=  5", "= 5"},
        {"ld a,\r\n1", "ld a,\r\n1", "ld a, 1"},
        {"ld\ta,  1", "ld\ta,  1", "ld a, 1"},
        {"defb 1, 2, 3", "defb 1, 2, 3", "defb 1, 2, 3"},
        {longdata, longdata, longnormal},
    };
    for (const Tcase& c : cases) {
        host.setsource({{"", c.row}, {"", c.row}});
        load();
        for (int32_t i = 0; i < 2; ++i) {
            const Tstatement* s = list->getstatement(i);
            EXPECT_EQ(s->text, c.text) << c.row.substr(0, 40);
            EXPECT_EQ(s->normalizedtext(), c.normalized) << c.row.substr(0, 40);
        }
        // A copy holds its text on its own, after the list is gone.
        Tstatement copy = *list->getstatement(1);
        list.reset();
        EXPECT_EQ(copy.text, c.text);
        EXPECT_EQ(copy.normalizedtext(), c.normalized);
        // A new text replaces both forms.
        copy.settext("  jp  nz,x ");
        EXPECT_EQ(copy.text, "jp  nz,x");
        EXPECT_EQ(copy.normalizedtext(), "jp nz,x");
        copy.settext("jp z,y");
        EXPECT_EQ(copy.normalizedtext(), "jp z,y");
    }
    // A statement made outside a list keeps its text itself.
    Tstatement alone(nullptr, "lbl", "  inc   a ", "", 3, 1, 0);
    EXPECT_EQ(alone.text, "inc   a");
    EXPECT_EQ(alone.normalizedtext(), "inc a");
    EXPECT_EQ(alone.label(), "lbl");
}

TEST_F(Tlistfixture, LongSourceKeepsEveryStatementInPlace)
{
    // More statements than the first chunks hold: each keeps its text, id,
    // row and address while the list grows.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back({i % 3 == 0 ? "l" + std::to_string(i) : "",
                        i % 2 ? "ld a," + std::to_string(i) : "DEFB  " + std::to_string(i % 256)});
    host.setsource(rows);
    load();
    ASSERT_EQ(list->count(), 30001);
    std::vector<const Tstatement*> seen;
    for (int32_t i = 0; i < list->count(); ++i)
        seen.push_back(list->getstatement(i));
    for (int i = 0; i < 30000; i += 997) {
        const Tstatement* s = list->getstatement(i);
        EXPECT_EQ(s, seen[static_cast<size_t>(i)]);
        EXPECT_EQ(list->indexofstatement(s), i);
        EXPECT_EQ(s->line, i + 1);
        EXPECT_EQ(s->label(), rows[static_cast<size_t>(i)].first);
        EXPECT_EQ(s->text, rows[static_cast<size_t>(i)].second);
        EXPECT_EQ(s->directiveid, i % 2 ? di_none : deriveddirectiveid("DEFB"));
        if (i % 2 == 0) {
            EXPECT_EQ(s->normalizedtext(), "DEFB " + std::to_string(i % 256));
        }
    }
    EXPECT_EQ(list->getstatement(30000)->text, "END");
}

TEST_F(Tlistfixture, LabelsStandApartAcrossChunks)
{
    // Labels on block ends stand apart (inserted before them) far into the
    // list: every statement is found at its index and by its address.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 12000; ++i)
        rows.push_back(i % 1500 == 1499 ? std::pair<std::string, std::string>{"e" + std::to_string(i), "ENDM"}
                                        : std::pair<std::string, std::string>{"", "nop"});
    host.setsource(rows);
    load();
    ASSERT_EQ(list->count(), 12000 + 8 + 1);
    // Before the first insertion the order is that of the store, after it
    // the list keeps an index: the rows come in order either way.
    int32_t apart = 0;
    for (int32_t i = 0; i < list->count(); ++i) {
        Tstatement* s = list->getstatement(i);
        ASSERT_EQ(list->indexofstatement(s), i);
        if (i + 1 < list->count() - 1) {
            ASSERT_EQ(s->line + (s->label().empty() ? 1 : 0), list->getstatement(i + 1)->line) << i;
        }
        if (!s->label().empty()) {
            EXPECT_EQ(s->label(), "e" + std::to_string(s->line - 1));
            EXPECT_EQ(list->getstatement(i + 1)->text, "ENDM");
            ++apart;
        }
    }
    EXPECT_EQ(apart, 8);
    Tstatement loose(nullptr, "", "nop", "", 1, 1, 0);
    EXPECT_EQ(list->indexofstatement(&loose), -1);
}

// A statement's index follows from where it stands in the list's store:
// statements inserted at chunk boundaries, at the ends and several times at
// one place, then more added at the end, are found at their indices, with
// the current statement anywhere in the list.
TEST_F(Tlistfixture, IndexOfEveryStatementAfterInserts)
{
    struct Tcase {
        const char* name;
        std::vector<int32_t> inserts; // indices to insert before, in turn
    } cases[] = {
        {"none", {}},
        {"first", {0}},
        {"first chunk's end", {255}},
        {"second chunk's start", {256}},
        {"second chunk's end", {2303}},
        {"third chunk's start", {2304}},
        {"fourth chunk's start", {4352}},
        {"before END", {4400}},
        {"same place thrice", {300, 300, 300}},
        {"growing front", {0, 0, 1, 2, 3}},
        {"scattered", {4399, 17, 4352, 2304, 256, 255, 0, 2000}},
    };
    for (const Tcase& c : cases) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int i = 0; i < 4400; ++i)
            rows.push_back({"", "ld a," + std::to_string(i)});
        host.setsource(rows);
        load();
        std::vector<std::string> expected = texts();
        ASSERT_EQ(expected.size(), 4401u) << c.name;
        int k = 0;
        for (int32_t at : c.inserts) {
            const std::string text = "inc b ; " + std::to_string(k++);
            Tstatement* before = list->getstatement(at);
            ASSERT_TRUE(list->insertstatement(before, std::make_unique<Tstatement>(list.get(), "", text, "", 1, 0, 0),
                                              false))
                << c.name;
            expected.insert(expected.begin() + at, text);
        }
        // Added at the end after the inserts: past the next chunk too.
        for (int i = 0; i < 4200; ++i) {
            const std::string text = "ld c," + std::to_string(i);
            list->add("", text, "", 5000 + i, 1, 0);
            expected.push_back(text);
        }
        ASSERT_EQ(texts(), expected) << c.name;
        const int32_t n = list->count();
        for (int32_t current : {0, n / 2, n - 1}) {
            list->current = current;
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(list->indexofstatement(list->getstatement(i)), i) << c.name << " at " << i;
        }
        Tstatement loose(nullptr, "", "nop", "", 1, 1, 0);
        EXPECT_EQ(list->indexofstatement(&loose), -1) << c.name;
        EXPECT_EQ(list->indexofstatement(nullptr), -1) << c.name;
    }
}

// What pass 0 notes of the labels it read: three bytes each, so what does
// not fit is refused as a whole (the bytes are then not taken over).
TEST(StatementNotes, LabelReferencesInThreeBytes)
{
    struct Tcase {
        int32_t first, second;
        bool kept;
    } cases[] = {
        {-1, -1, true},
        {0, 1, true},
        {65535, -1, true},
        {8388607, -8388608, true},
        {-1, 70000, true},
        {8388608, 0, false},
        {0, -8388609, false},
        {INT32_MAX, INT32_MIN, false},
    };
    for (const Tcase& c : cases) {
        Tstatement s(nullptr, "", "jp target", "", 1, 1, 0);
        ASSERT_TRUE(s.setlabelrefs(12, 34));
        EXPECT_EQ(s.setlabelrefs(c.first, c.second), c.kept) << c.first << " " << c.second;
        EXPECT_EQ(s.labelref(0), c.kept ? c.first : 12) << c.first;
        EXPECT_EQ(s.labelref(1), c.kept ? c.second : 34) << c.second;
        // The notes sit beside the flags and numbers: none disturbs another.
        s.pass0markkind = tm_jump;
        s.pass0expanded = true;
        s.statementnumber = 1048575;
        s.directiveid = 200;
        s.readresult = ae_linetoolong;
        EXPECT_EQ(s.labelref(0), c.kept ? c.first : 12);
        EXPECT_EQ(s.statementnumber, 1048575u);
        EXPECT_EQ(s.pass0markkind, tm_jump);
        EXPECT_TRUE(s.pass0expanded);
        EXPECT_FALSE(s.pass0address);
        EXPECT_EQ(s.directiveid, 200);
        EXPECT_EQ(s.readresult, ae_linetoolong);
    }
    EXPECT_EQ(Tstatement(nullptr, "", "nop", "", 1, 1, 0).labelref(0), -1);
}

TEST_F(Tlistfixture, TStatesAndBytesOfEverySize)
{
    // The T-states take 12 bits each in the statement, a wider pair is kept
    // by the list; the bytes up to 8 inline, more in a block of their own.
    // Each value comes back whole and leaves its neighbours alone.
    host.setsource({{"", "nop: nop: nop"}});
    load();
    Tstatement& s = *list->getstatement(1);
    const Tstatement& before = *list->getstatement(0);
    const Tstatement& after = *list->getstatement(2);
    const Ttstatepair cases[] = {{0, 0},    {4, 0},     {12, 7},       {4094, 4095}, {4095, 0}, {0, 4096},
                                 {6500, 7750}, {70000, 3}, {-5, 0}, {3, -1}, {INT32_MAX, INT32_MIN}, {23, 0}};
    const size_t sizes[] = {0, 1, 4, 8, 9, 255, 256, 70000, 3};
    size_t k = 0;
    for (const Ttstatepair& t : cases) {
        const std::string bytes(sizes[k % std::size(sizes)], static_cast<char>('a' + k));
        ++k;
        list->settstates(s, t);
        s.bytes = bytes;
        s.address = 0x1234;
        EXPECT_EQ(list->tstates(s), t) << t.normal << "/" << t.alternative;
        EXPECT_EQ(s.bytes.view(), bytes) << bytes.size();
        EXPECT_EQ(s.address, 0x1234);
        EXPECT_EQ(s.text, "nop");
        EXPECT_EQ(list->tstates(before), Ttstatepair{});
        EXPECT_EQ(list->tstates(after), Ttstatepair{});
        EXPECT_TRUE(before.bytes.empty() && after.bytes.empty());
        const Tcompactstring copied(s.bytes);
        Tcompactstring temporary(s.bytes);
        const Tcompactstring moved(std::move(temporary));
        EXPECT_EQ(copied.view(), bytes);
        EXPECT_EQ(moved.view(), bytes);
    }
    // The row's sum is written back whole, a wide part or not.
    list->settstates(s, {70000, 0});
    list->settstates(*list->getstatement(0), {4, 0});
    list->settstates(*list->getstatement(2), {10, 5});
    list->storeresults();
    EXPECT_EQ(host.rows[0].tstates, (Ttstatepair{70014, 70009}));
    list->clearresults(list->getstatement(0), list->getstatement(2));
    EXPECT_EQ(list->tstates(s), Ttstatepair{});
    EXPECT_TRUE(s.bytes.empty());
}

TEST(StatementNotes, WideTStatesOfALoop)
{
    // The loop end carries the sum of the whole loop: wider than the
    // statement's own T-states fields.
    Ttesthost host;
    host.setsource({{"", "DUP 250"}, {"", "LD A,(IX+1)"}, {"", "JR NZ,$"}, {"", "EDUP"}, {"", "NOP"}});
    ASSERT_TRUE(host.assemble(true));
    EXPECT_EQ(host.rows[3].tstates, (Ttstatepair{6500, 7750}));
    EXPECT_EQ(host.rows[3].out.size(), 1250u);
    EXPECT_EQ(host.rows[4].tstates, (Ttstatepair{4, 0}));
}

TEST_F(Tlistfixture, LongestRowNumbersEveryStatement)
{
    // The row of most statements that may be assembled: one-letter
    // statements filling it. Each keeps its number, and the row comes back
    // as it was cut.
    std::string row;
    while (row.size() + 3 <= maxlinelength)
        row += row.empty() ? "a" : ": a";
    const int32_t count = static_cast<int32_t>((row.size() + 2) / 3);
    host.setsource({{"", row}});
    load();
    ASSERT_EQ(list->count(), count + 1);
    for (int32_t i : {0, 1, count / 2, count - 1})
        EXPECT_EQ(list->getstatement(i)->statementnumber, static_cast<uint32_t>(i + 1));
    list->storeresults();
    EXPECT_EQ(host.rows[0].outcommands, row);
}

TEST(KeywordHelp, Lines)
{
    std::string help;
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
    wordtostring(65536, t);
    EXPECT_EQ(t, std::string(2, '\0'));
    wordtostring(0x1234, t);
    EXPECT_EQ(t, "\x34\x12");
    EXPECT_EQ(stringtoword(t), 0x1234);
    wordtostring(-1, t);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(stringtoword("x"), -1);
    EXPECT_EQ(stringtoword("abc"), -1);
}

} // namespace

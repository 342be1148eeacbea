// The statement list: rows split into statements and written back, stored
// bytes, labels and texts across chunks, and what each statement notes.
#include "assembler/directives.h"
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

// The sets the statement walk is given for each family, as the directives
// would give them.
struct Tfamilysets {
    Tblockfamily family;
    Tdirectiveset openers, closers;
};

const std::vector<Tfamilysets>& familysets()
{
    static const std::vector<Tfamilysets> sets = {
        {bf_if, directiverange(di_if, di_ifnexists), directiveset({di_endif})},
        {bf_while, directiveset({di_while}), directiveset({di_endwhile})},
        {bf_repeat, directiveset({di_repeat, di_linerepeat, di_linerepeatcount}), directiveset({di_endrepeat})},
        {bf_macro, directiveset({di_macro}), directiveset({di_endmacro})},
        {bf_struct, directiveset({di_struct}), directiveset({di_endstruct})},
    };
    return sets;
}

// Every statement of the list as a start: the index of blocks finds the
// block ends and ELSE branches the statement walk finds.
void expectblockslikethewalk(const Tstatementlist& list, const std::string& what)
{
    const Tdirectiveset elses = directiverange(di_else, di_elseifnexists);
    for (int32_t i = 0; i < list.count(); ++i) {
        Tstatement* start = list.getstatement(i);
        for (const Tfamilysets& f : familysets()) {
            Tstatement* end = list.findmatching(start, f.closers, true, f.openers, f.closers, nullptr);
            ASSERT_EQ(list.findblockend(start, f.family), end) << what << ", family " << int(f.family) << " from " << i;
            if (f.family == bf_if && end) {
                Tstatement* branch = list.findmatching(start, elses, true, f.openers, f.closers, end);
                ASSERT_EQ(list.findbranch(start, end), branch) << what << ", branch from " << i;
            }
        }
    }
}

TEST_F(Tlistfixture, BlockEndsOfEveryShape)
{
    // Rows, and for a start (by statement index) the end and the branch the
    // IF family finds (-1: none); the last statement is END.
    struct Tcase {
        const char* what;
        std::vector<const char*> rows;
        int32_t start, end, branch;
    } cases[] = {
        {"next to the start", {"if 1", "endif"}, 1, 1, -1},
        {"nested", {"if 1", "if 1", "if 1", "endif", "endif", "endif"}, 1, 5, -1},
        {"flat after nested", {"if 1", "if 1", "endif", "if 1", "endif", "endif"}, 1, 5, -1},
        {"else at the level", {"if 1", "if 0", "else", "endif", "elseif 1", "endif"}, 1, 5, 4},
        {"else of an inner if", {"if 1", "if 0", "else", "endif", "endif"}, 1, 4, -1},
        {"no endif", {"if 1", "if 1", "endif"}, 1, -1, -1},
        {"a stray endif ends it", {"if 1", "nop", "endif", "endif"}, 1, 2, -1},
        {"loops do not count", {"if 1", "repeat 2", "endif", "endr"}, 1, 2, -1},
        {"the start itself", {"nop", "endif"}, 1, 1, -1},
    };
    for (const Tcase& c : cases) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const char* row : c.rows)
            rows.push_back({"", row});
        host.setsource(rows);
        load();
        Tstatement* start = list->getstatement(c.start);
        Tstatement* end = list->findblockend(start, bf_if);
        EXPECT_EQ(end, c.end < 0 ? nullptr : list->getstatement(c.end)) << c.what;
        if (end) {
            EXPECT_EQ(list->findbranch(start, end), c.branch < 0 ? nullptr : list->getstatement(c.branch)) << c.what;
        }
        expectblockslikethewalk(*list, c.what);
    }
}

// Long lists of every kind of block statement, nested and flat at random,
// whose statements then change their directives (as a text a DEFINE changes
// does) or get a statement inserted: after each change the index finds what
// the walk finds, over runs of statements and the levels of its tree.
TEST_F(Tlistfixture, BlockEndsFollowEveryChange)
{
    const char* words[] = {"if 1", "ifdef x", "else", "elseif 0", "endif", "while 0", "endw", "repeat 2",
                           "[2] nop", "endr", "macro m", "endm", "struct s", "ends", "nop", "db 1"};
    const uint8_t ids[] = {di_if, di_ifnexists, di_else, di_elseifnexists, di_endif, di_while, di_endwhile,
                           di_repeat, di_linerepeatcount, di_endrepeat, di_macro, di_endmacro, di_struct,
                           di_endstruct, di_none, di_byte};
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (const int size : {5, 40, 300, 2500}) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int k = 0; k < size; ++k)
            rows.push_back({"", words[random(std::size(words))]});
        host.setsource(rows);
        load();
        const std::string what = std::to_string(size) + " rows";
        expectblockslikethewalk(*list, what);
        for (int change = 0; change < 6; ++change) {
            for (int k = 0; k < 1 + size / 20; ++k)
                list->setdirectiveid(*list->getstatement(static_cast<int32_t>(random(static_cast<uint32_t>(list->count())))),
                                     ids[random(std::size(ids))]);
            expectblockslikethewalk(*list, what + ", changed " + std::to_string(change));
        }
        Tstatement* before = list->getstatement(list->count() / 2);
        ASSERT_TRUE(list->insertstatement(before, std::make_unique<Tstatement>(list.get(), "", "endif", "", 1, 0, 0),
                                          false));
        expectblockslikethewalk(*list, what + ", inserted");
    }
}

// A set of indices finds its next member as a set of numbers would.
TEST(IndexSet, NextMemberAsASetOfNumbers)
{
    for (const size_t size : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4096}, size_t{300000}}) {
        Tindexset set;
        std::set<size_t> model;
        set.fill(size);
        for (size_t i = 0; i < size; ++i)
            model.insert(i);
        uint32_t seed = 7;
        auto random = [&seed](size_t below) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<size_t>((seed >> 4) % below);
        };
        for (int step = 0; step < 4000; ++step) {
            const size_t i = random(size);
            if (random(3) == 0) {
                set.insert(i);
                model.insert(i);
            } else {
                set.erase(i);
                model.erase(i);
            }
            const size_t from = random(size + 2);
            const auto found = model.lower_bound(from);
            ASSERT_EQ(set.next(from), found == model.end() ? Tindexset::none : *found) << size << " from " << from;
            ASSERT_EQ(set.contains(i), model.contains(i));
        }
        // Grown, the new indices are members, the old ones as they were.
        set.growfilled(size + 100);
        for (size_t i = size; i < size + 100; ++i)
            model.insert(i);
        for (size_t from = 0; from < size + 102; from += 1 + size / 50) {
            const auto found = model.lower_bound(from);
            ASSERT_EQ(set.next(from), found == model.end() ? Tindexset::none : *found) << size << " grown";
        }
    }
}

// A skipped branch empties the statements assembled since they were last
// emptied: one assembled again after a clearing is emptied again, and one
// outside the range keeps its bytes.
TEST_F(Tlistfixture, ClearingEmptiesWhatWasAssembledSince)
{
    std::vector<std::pair<std::string, std::string>> rows(200, {"", "nop"});
    host.setsource(rows);
    load();
    for (int32_t i = 0; i < list->count(); ++i)
        list->getstatement(i)->bytes = "x";
    list->clearresults(list->getstatement(10), list->getstatement(150));
    for (int32_t i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->getstatement(i)->bytes.empty(), i >= 10 && i <= 150) << i;
    for (const int32_t i : {10, 77, 150}) {
        list->getstatement(i)->bytes = "y";
        list->settstates(*list->getstatement(i), {4, 0});
        list->noteassembled(i);
    }
    list->clearresults(list->getstatement(11), list->getstatement(199));
    EXPECT_EQ(list->getstatement(10)->bytes.view(), "y");
    EXPECT_TRUE(list->getstatement(77)->bytes.empty());
    EXPECT_TRUE(list->getstatement(150)->bytes.empty());
    EXPECT_EQ(list->tstates(*list->getstatement(150)), Ttstatepair{});
    EXPECT_TRUE(list->getstatement(160)->bytes.empty()); // never emptied before: emptied now
    EXPECT_EQ(list->getstatement(5)->bytes.view(), "x");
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

} // namespace

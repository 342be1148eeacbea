// The label table: name rules of addlabel, look-ups that keep the first match,
// labels made for addresses, sorting with its tie-breaks, and the pool.
#include "assembler/labellist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Taddcase {
    const char* given;
    bool added;
    const char* stored;
    bool instance;
};

TEST(LabelList, AddLabelNormalisesOrRefusesNames)
{
    const Taddcase cases[] = {
        {"3>loop", true, "3>loop", true},
        {"03>loop", true, "3>loop", true},   // the instance id is rewritten in decimal
        {"x>loop", true, "x>loop", false},   // no integer before ">": a plain name
        {"3>9x", false, "", false},          // neither form: refused
        {"my label", true, "my_label", false},
        {"9lives", false, "", false},
        {"", false, "", false},
        {".local", true, ".local", false},
        {"@global", true, "@global", false},
        {"_x\ty", true, "_x_y", false},
        {"1>2>x", false, "", false},         // two ">": not the instance form, and starts with a digit
        {"12>my label", true, "12>my_label", true},
        {"3>", false, "", false},            // nothing after ">"
        {"99999999999>x", false, "", false}, // instance id beyond 32 bits
    };
    for (const Taddcase& c : cases) {
        TLabelList list;
        EXPECT_EQ(list.addlabel(lk_none, c.given, 5, false, false, ""), c.added) << c.given;
        if (!c.added) {
            EXPECT_EQ(list.count(), 0) << c.given;
            continue;
        }
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.getentry(0)->name(), c.stored) << c.given;
        EXPECT_EQ(list.getentry(0)->instanceflag, c.instance) << c.given;
        EXPECT_EQ(list.getentry(0)->value(), 5);
    }
}

TEST(LabelList, LookupsAnswerTheFirstMatchCaseSensitively)
{
    TLabelList list;
    list.addlabel(lk_none, "Start", 1, false, false, "");
    list.addlabel(lk_none, "start", 2, false, false, "");
    list.addlabel(lk_none, "Start", 3, false, false, ""); // a second entry of the same name
    list.addlabel(lk_none, "other", 2, false, false, "");
    EXPECT_EQ(list.indexofname("Start"), 0);
    EXPECT_EQ(list.indexofname("start"), 1);
    EXPECT_EQ(list.indexofname("START"), -1);
    EXPECT_EQ(list.indexofvalue(2), 1);
    EXPECT_EQ(list.indexofvalue(3), 2);
    EXPECT_EQ(list.indexofvalue(4), -1);
    EXPECT_EQ(list.getentry(-1), nullptr);
    EXPECT_EQ(list.getentry(4), nullptr);

    // Changing the value of the first entry of a value hands the value to the next.
    EXPECT_TRUE(list.setlabelvalue("start", 7, true, "b.asm"));
    EXPECT_EQ(list.indexofvalue(2), 3);
    EXPECT_EQ(list.indexofvalue(7), 1);
    EXPECT_TRUE(list.getentry(1)->passflag);
    EXPECT_EQ(list.getentry(1)->getsourcefile(), "b.asm");
    EXPECT_FALSE(list.setlabelvalue("missing", 1, false, ""));

    // An earlier entry that takes a value becomes its first match.
    list.getentry(0)->setvalue(2);
    EXPECT_EQ(list.indexofvalue(2), 0);
}

// The indexes answer what a scan of the table in order would (the first entry
// of a value, also the first from a place on), through growth, value changes (values inside and outside the Z80 address range,
// shared by many entries) and re-sorting.
TEST(LabelList, IndexesAgreeWithAScanThroughChangesAndSorts)
{
    TLabelList list;
    list.reserve(100);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const int32_t values[] = {0, 1, 7, 0x8000, 0xFFFF, 0x10000, -1, -70000, 123456789};
    auto check = [&](const char* step) {
        for (int32_t value : values) {
            int32_t first = -1;
            for (int32_t i = 0; i < list.count() && first < 0; ++i)
                if (list.getentry(i)->value() == value)
                    first = i;
            ASSERT_EQ(list.indexofvalue(value), first) << step << " value " << value;
            // The first at or after a place.
            for (int32_t from : {0, 1, list.count() / 3, list.count() / 2, list.count() - 1, list.count()}) {
                int32_t at = -1;
                for (int32_t i = std::max(from, 0); i < list.count() && at < 0; ++i)
                    if (list.getentry(i)->value() == value)
                        at = i;
                ASSERT_EQ(list.indexofvalue(value, from), at) << step << " value " << value << " from " << from;
            }
        }
        std::map<std::string, int32_t> firstofname;
        for (int32_t i = 0; i < list.count(); ++i)
            firstofname.emplace(list.getentry(i)->name(), i);
        for (const auto& [name, first] : firstofname)
            ASSERT_EQ(list.indexofname(name), first) << step << " name " << name;
        ASSERT_EQ(list.indexofname("L2500"), -1) << step;
    };
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 3000; ++n) {
            const int32_t value = values[next(std::size(values))];
            list.addlabel(lk_none, "L" + std::to_string(next(2500)), value, false, false, "");
            if (next(3) == 0)
                list.getentry(static_cast<int32_t>(next(static_cast<uint32_t>(list.count()))))
                    ->setvalue(values[next(std::size(values))]);
        }
        check("filled");
        list.sortlabels(lsk_value, next(2) == 0);
        check("sorted by value");
        for (int n = 0; n < 2000; ++n)
            list.getentry(static_cast<int32_t>(next(static_cast<uint32_t>(list.count()))))
                ->setvalue(values[next(std::size(values))]);
        check("changed");
        list.sortlabels(lsk_name, true);
        check("sorted by name");
    }
    list.clear();
    check("cleared");
    EXPECT_EQ(list.indexofvalue(0), -1);
}

// The first entry of each value after every single move, as a pass moves
// labels: forward through the table, backward, or anywhere. Long rings put
// in and out of order again and again.
struct Tvaluemoves {
    const char* name;
    int order; // 0 forward, 1 backward, 2 anywhere
};

void PrintTo(const Tvaluemoves& moves, std::ostream* os)
{
    *os << moves.name;
}

class LabelValueMoves : public ::testing::TestWithParam<Tvaluemoves> {};

TEST_P(LabelValueMoves, FirstOfEachValueFollowsEveryMove)
{
    TLabelList list;
    const int32_t values[] = {0x8000, 0x8001, 0x8002, 0x10000, -5};
    uint32_t seed = 99;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const int32_t count = 240;
    for (int32_t i = 0; i < count; ++i)
        list.addlabel(lk_none, "M" + std::to_string(i), values[i % 3], false, false, "");
    int32_t cursor = 0;
    for (int step = 0; step < 3000; ++step) {
        int32_t n = 0;
        switch (GetParam().order) {
        case 0: n = cursor; cursor = (cursor + 1 + static_cast<int32_t>(next(3))) % count; break;
        case 1: n = count - 1 - cursor; cursor = (cursor + 1 + static_cast<int32_t>(next(3))) % count; break;
        default: n = static_cast<int32_t>(next(count)); break;
        }
        list.getentry(n)->setvalue(values[next(std::size(values))]);
        // Ask about one value each step, so some rings are asked about
        // between moves and others only after many.
        const int32_t value = values[next(std::size(values))];
        int32_t first = -1;
        for (int32_t i = 0; i < count && first < 0; ++i)
            if (list.getentry(i)->value() == value)
                first = i;
        ASSERT_EQ(list.indexofvalue(value), first) << "step " << step << " value " << value;
    }
    for (int32_t value : values) {
        int32_t first = -1;
        for (int32_t i = 0; i < count && first < 0; ++i)
            if (list.getentry(i)->value() == value)
                first = i;
        EXPECT_EQ(list.indexofvalue(value), first) << "value " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(LabelList, LabelValueMoves,
                         ::testing::Values(Tvaluemoves{"Forward", 0}, Tvaluemoves{"Backward", 1},
                                           Tvaluemoves{"Anywhere", 2}),
                         [](const ::testing::TestParamInfo<Tvaluemoves>& info) { return std::string(info.param.name); });

// The name index past the room it was given: every name is found at its
// first entry (a second entry of the same name comes after all of them),
// a name not there is not, whether the table grew from nothing, from a
// small reservation or from one much too small.
TEST(LabelList, NameIndexGrowsPastItsFirstSize)
{
    struct Tcase {
        size_t reserved;
        int32_t names;
    } cases[] = {{0, 1}, {0, 44}, {0, 45}, {0, 46}, {64, 200}, {100, 5000}, {70000, 110000}};
    for (const Tcase& c : cases) {
        TLabelList list;
        list.reserve(c.reserved);
        for (int32_t n = 0; n < c.names; ++n)
            ASSERT_TRUE(list.addlabel(lk_none, "name" + std::to_string(n), n, false, false, ""));
        for (int32_t n = 0; n < c.names; n += 3)
            ASSERT_TRUE(list.addlabel(lk_none, "name" + std::to_string(n), -n, false, false, ""));
        for (int32_t n = 0; n < c.names; ++n)
            ASSERT_EQ(list.indexofname("name" + std::to_string(n)), n) << c.reserved << " " << c.names;
        for (int32_t n = c.names; n < c.names + 100; ++n)
            ASSERT_EQ(list.indexofname("name" + std::to_string(n)), -1) << c.reserved << " " << c.names;
        EXPECT_EQ(list.indexofname("Name0"), -1);
    }
}

// What the table keeps of the values it had at keepvalues: the first value
// before each later change, for the entries there were then, by place; and
// whether the entry was read before it was first set (with any value).
TEST(LabelList, KeptValuesNoteTheFirstChangeOfEachEntry)
{
    struct Tstep {
        const char* name;
        int32_t value; // -1: read, not set
    };
    using Tkept = TLabelList::Tkeptvalue;
    struct Tcase {
        const char* what;
        std::vector<Tstep> steps;
        std::vector<Tkept> kept; // (place, value at keepvalues, read before set)
    } cases[] = {
        {"nothing changes", {}, {}},
        {"the same value set again", {{"b", 2}}, {}},
        {"one change", {{"c", 30}}, {{2, 3, false}}},
        {"changed twice: the first value", {{"c", 30}, {"c", 300}}, {{2, 3, false}}},
        {"changed and back: still noted", {{"a", 10}, {"a", 1}}, {{0, 1, false}}},
        {"by place, not by order of change",
         {{"d", 40}, {"a", 10}, {"c", 30}},
         {{0, 1, false}, {2, 3, false}, {3, 4, false}}},
        {"an entry added later: left out", {{"late", 50}, {"late", -1}, {"b", 20}}, {{1, 2, false}}},
        {"read, then changed", {{"c", -1}, {"c", 30}}, {{2, 3, true}}},
        {"changed, then read", {{"c", 30}, {"c", -1}}, {{2, 3, false}}},
        {"set alike, read, then changed", {{"c", 3}, {"c", -1}, {"c", 30}}, {{2, 3, false}}},
        {"another entry read first", {{"a", -1}, {"c", 30}}, {{2, 3, false}}},
    };
    for (const Tcase& c : cases) {
        TLabelList list;
        for (const char* name : {"a", "b", "c", "d"})
            list.addlabel(lk_none, name, list.count() + 1, false, false, "");
        // Changes and reads before keepvalues are not kept.
        list.setlabelvalue("d", 99, false, "");
        list.getentry(3)->markread();
        list.setlabelvalue("d", 4, false, "");
        list.getentry(2)->markread();
        list.keepvalues();
        list.addlabel(lk_none, "late", 5, false, false, "");
        for (const Tstep& step : c.steps) {
            if (step.value >= 0)
                ASSERT_TRUE(list.setlabelvalue(step.name, step.value, false, "")) << c.what;
            else
                list.getentry(list.indexofname(step.name))->markread();
        }
        EXPECT_EQ(list.changedsincekept(), c.kept) << c.what;
        // Kept again from now on: what changed before is forgotten.
        list.keepvalues();
        EXPECT_TRUE(list.changedsincekept().empty()) << c.what;
        const int32_t before = list.getentry(0)->value();
        list.getentry(0)->markread();
        list.setlabelvalue("a", 1000, false, "");
        EXPECT_EQ(list.changedsincekept(), (std::vector<Tkept>{{0, before, true}})) << c.what;
        list.forgetkeptvalues();
        list.setlabelvalue("b", 1000, false, "");
        EXPECT_TRUE(list.changedsincekept().empty()) << c.what;
    }
    // Places after sorting: the entry's place now.
    TLabelList list;
    for (const char* name : {"z", "y", "x"})
        list.addlabel(lk_none, name, list.count(), false, false, "");
    list.keepvalues();
    list.setlabelvalue("z", 7, false, "");
    list.sortlabels(lsk_name, true);
    EXPECT_EQ(list.changedsincekept(), (std::vector<Tkept>{{2, 0, false}}));
    list.clear();
    EXPECT_TRUE(list.changedsincekept().empty());
}

TEST(LabelList, ChangedFiresOnlyOutsideUpdates)
{
    TLabelList list;
    int fired = 0;
    list.OnChange = [&](TLabelList&) { ++fired; };
    list.addlabel(lk_none, "a", 1, false, false, "");
    EXPECT_EQ(fired, 1);
    list.beginupdate();
    list.addlabel(lk_none, "b", 1, false, false, "");
    list.setlabelvalue("a", 2, false, "");
    EXPECT_EQ(fired, 1);
    list.endupdate(true);
    EXPECT_EQ(fired, 2);
    list.setlabelvalue("a", 3, false, ""); // never fires
    EXPECT_EQ(fired, 2);
}

TEST(LabelList, UniqueNameTakesTheFirstFreeNumber)
{
    TLabelList list;
    list.addlabel(lk_none, "Sub_1", 0, false, false, "");
    list.addlabel(lk_none, "Sub_3", 0, false, false, "");
    EXPECT_EQ(list.uniquename("Sub"), "Sub_2");
    EXPECT_EQ(list.uniquename("Sub"), "Sub_2"); // nothing added in between
    list.addlabel(lk_none, "Sub_2", 0, false, false, "");
    EXPECT_EQ(list.uniquename("Sub"), "Sub_4");
    EXPECT_EQ(list.uniquename("Lbl"), "Lbl_1");
    list.clear();
    EXPECT_EQ(list.uniquename("Sub"), "Sub_1");
}

TEST(LabelList, AddressLabelsAreMadeOnceAndChangeKindByRule)
{
    TLabelList list;
    EXPECT_EQ(list.getsublabel(0x8000, false, "f.asm"), "Sub_1");
    EXPECT_EQ(list.getjumplabel(0x9000, true, ""), "Lbl_1");
    EXPECT_EQ(list.geterrorlabel(0x9100, false, ""), "Err_1");
    EXPECT_EQ(list.getsublabel(0x100, true, ""), "Sub_2");
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.getentry(0)->kind, lk_call);
    EXPECT_TRUE(list.getentry(0)->passflag);
    EXPECT_FALSE(list.getentry(0)->varflag);
    EXPECT_EQ(list.getentry(0)->getsourcefile(), "f.asm");
    EXPECT_EQ(list.getentry(1)->kind, lk_romjump);
    EXPECT_EQ(list.getentry(2)->kind, lk_jump);
    EXPECT_EQ(list.getentry(3)->kind, lk_romcall);

    // A jump target that turns out to be called becomes a call target ...
    EXPECT_EQ(list.getsublabel(0x9100, false, ""), "Err_1");
    EXPECT_EQ(list.getentry(2)->kind, lk_call);
    // ... but a call target stays one when it is also jumped to.
    EXPECT_EQ(list.getjumplabel(0x8000, false, ""), "Sub_1");
    EXPECT_EQ(list.getentry(0)->kind, lk_call);
    // A plain label keeps its name and takes the kind.
    list.addlabel(lk_none, "start", 0x7000, false, false, "");
    EXPECT_EQ(list.getjumplabel(0x7000, false, ""), "start");
    EXPECT_EQ(list.getentry(4)->kind, lk_jump);
    EXPECT_EQ(list.count(), 5);
}

TEST(LabelList, SortKeepsCreationOrderAmongEqualsAndDescendingReversesIt)
{
    TLabelList list;
    list.addlabel(lk_jump, "b", 5, false, false, "Z.asm");
    list.addlabel(lk_none, "A", 5, false, false, "a.asm");
    list.addlabel(lk_call, "_c", -1, false, false, "");
    list.addlabel(lk_none, "a2", 5, false, false, "b.asm");
    auto order = [&] {
        std::string s;
        for (int i = 0; i < list.count(); ++i)
            s += std::string(list.getentry(i)->name()) + " ";
        return s;
    };
    list.sortlabels(lsk_value, true);
    EXPECT_EQ(order(), "_c b A a2 ");
    list.sortlabels(lsk_value, false);
    EXPECT_EQ(order(), "a2 A b _c ");
    list.sortlabels(lsk_name, true); // A-Z folded: "_" sorts after the letters
    EXPECT_EQ(order(), "A a2 b _c ");
    list.sortlabels(lsk_kind, true);
    EXPECT_EQ(order(), "A a2 _c b ");
    list.sortlabels(lsk_sourcefile, true); // no file sorts first
    EXPECT_EQ(order(), "_c A a2 b ");
    // The indexes follow the new order.
    EXPECT_EQ(list.indexofname("b"), 3);
    EXPECT_EQ(list.indexofvalue(5), 1);
}

TEST(LabelList, SourceFilePoolKeepsEveryNameOnce)
{
    TLabelList list;
    list.addlabel(lk_none, "a", 1, false, false, "src/Main.asm");
    list.addlabel(lk_none, "b", 1, false, false, "src/Main.asm");
    // Linux file names differ by case: two files, not one.
    list.addlabel(lk_none, "c", 1, false, false, "src/main.asm");
    list.addlabel(lk_none, "d", 1, false, false, "");
    EXPECT_EQ(list.sourcefilecount(), 2);
    EXPECT_EQ(list.getentry(0)->sourcefileindex(), list.getentry(1)->sourcefileindex());
    EXPECT_EQ(list.getentry(2)->getsourcefile(), "src/main.asm");
    EXPECT_EQ(list.getentry(3)->sourcefileindex(), -1);
    EXPECT_EQ(list.getentry(3)->getsourcefile(), "");
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.sourcefilecount(), 2); // the pool outlives the entries
    EXPECT_EQ(list.indexofname("a"), -1);
}

TEST(LabelList, EntryTakesCreationIndexWithoutJoiningTheTable)
{
    TLabelList list;
    list.addlabel(lk_none, "a", 1, false, false, "");
    Tlabelentry loose(&list, lk_data, "x", 2, false, true, false, "f");
    EXPECT_EQ(loose.creationindex(), 1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(loose.getsourcefile(), "f");
    EXPECT_EQ(loose.owner(), &list);
    Tlabelentry unnamed(&list, lk_data, "", 3, false, true, false, "g");
    EXPECT_EQ(unnamed.owner(), &list);
    EXPECT_EQ(unnamed.name(), "");
    EXPECT_EQ(unnamed.getsourcefile(), "g");
    EXPECT_EQ(labelkindtext(lk_romdata), "romdata");
}

// Two tables filled in turns, so their blocks of entries lie between each
// other: every entry answers its own table, the file from that table's pool,
// and a value change reaches its own table's value index only.
TEST(LabelList, EveryEntryAnswersItsOwnTable)
{
    TLabelList first, second;
    const int32_t n = 2500;
    for (int32_t i = 0; i < n; ++i) {
        const std::string file = "first" + std::to_string(i % 3);
        ASSERT_TRUE(first.addlabel(lk_none, "a" + std::to_string(i), i, false, false, file));
        ASSERT_TRUE(second.addlabel(lk_none, "b" + std::to_string(i), i, false, false, "second"));
    }
    for (int32_t i = 0; i < n; i += 7) {
        Tlabelentry* a = first.getentry(i);
        Tlabelentry* b = second.getentry(i);
        ASSERT_EQ(a->owner(), &first) << i;
        ASSERT_EQ(b->owner(), &second) << i;
        EXPECT_EQ(a->getsourcefile(), "first" + std::to_string(i % 3)) << i;
        EXPECT_EQ(b->getsourcefile(), "second") << i;
        a->setvalue(n + i);
        EXPECT_EQ(first.indexofvalue(n + i), i) << i;
        EXPECT_EQ(second.indexofvalue(n + i), -1) << i;
        EXPECT_EQ(second.indexofvalue(i), i) << i;
    }
}

} // namespace

namespace {

// Names of every length the table keeps apart: short ones sharing a page,
// ones that end a page, and long ones (beyond 4 KiB) in blocks of their own.
TEST(LabelList, NamesOfEveryLengthSurviveGrowthAndClearing)
{
    TLabelList list;
    std::vector<std::string> names;
    for (size_t length : {size_t(1), size_t(9), size_t(15), size_t(16), size_t(300), size_t(4096), size_t(4097),
                          size_t(65530), size_t(65533), size_t(65534), size_t(70000)})
        for (int copy = 0; copy < 40; ++copy)
            names.push_back("L" + std::to_string(copy) + std::string(length, 'a' + copy % 26));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(list.addlabel(lk_none, names[i], static_cast<int32_t>(i), false, false, ""));
        ASSERT_EQ(list.count(), static_cast<int32_t>(names.size()));
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(list.getentry(static_cast<int32_t>(i))->name(), names[i]) << round << " " << i;
            EXPECT_EQ(list.indexofname(names[i]), static_cast<int32_t>(i)) << round << " " << i;
        }
        list.sortlabels(lsk_name, false);
        for (int32_t i = 0; i < list.count(); ++i)
            EXPECT_EQ(list.getentry(i)->name(), names[static_cast<size_t>(list.getentry(i)->value())]);
        list.clear();
        EXPECT_EQ(list.indexofname(names[0]), -1);
    }
}

TEST(LabelList, EntryWithoutTableKeepsItsOwnName)
{
    const std::string name(100, 'n');
    auto loose = std::make_unique<Tlabelentry>(nullptr, lk_none, name, 5, false, false, false, "f");
    EXPECT_EQ(loose->name(), name);
    EXPECT_EQ(loose->creationindex(), 0);
    EXPECT_EQ(loose->getsourcefile(), ""); // no table, no pool
    EXPECT_EQ(loose->owner(), nullptr);
    loose->setvalue(6);
    EXPECT_EQ(loose->value(), 6);
    Tlabelentry empty(nullptr, lk_none, "", 0, false, false, false, "");
    EXPECT_EQ(empty.name(), "");
    // Names of 64K and more keep their length apart, in the table or not.
    for (size_t length : {size_t(65534), size_t(65535), size_t(65536), size_t(200000)}) {
        const std::string longname = "L" + std::string(length - 1, 'x');
        Tlabelentry own(nullptr, lk_none, longname, 1, false, false, false, "");
        EXPECT_EQ(own.name(), longname);
        TLabelList list;
        ASSERT_TRUE(list.addlabel(lk_none, longname, 2, false, false, "f"));
        ASSERT_TRUE(list.addlabel(lk_none, "short", 3, false, false, "f"));
        EXPECT_EQ(list.getentry(0)->name(), longname);
        EXPECT_EQ(list.getentry(1)->name(), "short");
        EXPECT_EQ(list.indexofname(longname), 0);
    }
}

} // namespace

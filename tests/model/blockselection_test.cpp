// Copies between documents with their groups, the selection model and its
// operations, the list rows, the action states and the small queries.
#include "model/blockselection.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "breakingprogress.h"
#include "recordingview.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace {

Ttemplatevalues turbovalues()
{
    return {int64_t(2168), int64_t(667), int64_t(735), int64_t(855), int64_t(1710), int64_t(3223),
            int64_t(8)};
}

// A document bound to a counting view for the length of a test.
struct Tviewed {
    TSpectrumFile file;
    TRecordingView view;
    Tviewed() { file.setlistview(&view); }
    ~Tviewed() { file.setlistview(nullptr); }
    void select(std::initializer_list<int> rows)
    {
        file.selection().clear();
        for (int r : rows)
            file.selection().setselected(r, true);
    }
};

std::vector<int> numbers(const TSpectrumFile& f)
{
    std::vector<int> n;
    for (int i = 0; i < f.getblockcount(); ++i)
        n.push_back(f.getblocknumber(i));
    return n;
}

std::vector<int> types(const TSpectrumFile& f)
{
    std::vector<int> t;
    for (int i = 0; i < f.getblockcount(); ++i)
        t.push_back(f.getblocktype(i));
    return t;
}

void data(TSpectrumFile& f, int type, bool join, const std::string& bytes = "xy")
{
    f.addblock(type, bytes, int32_t(bytes.size()), -1, join);
}

}  // namespace

TEST(BlockSelection, CopiedGroupsStartAfreshInTheTarget)
{
    Tviewed v;
    v.file.addemptyblock(tzxpauseblock, false);   // 1
    v.file.addemptyblock(tzxstopblock, false);    // 2
    data(v.file, romblock, false, "a");           // 3
    data(v.file, screensblock, true, "b");        // 3
    data(v.file, standardblock, false, "c");      // 4
    v.select({2, 3, 4});
    TSpectrumFile target;
    v.file.copyselection(target, true, false);
    EXPECT_EQ(numbers(target), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(target.getblockdatastring(2), "c");
    EXPECT_EQ(target.getblockname(1), v.file.getblockname(3));

    // copyblockto keeps the target's number whatever the source says.
    TSpectrumFile other;
    other.addemptyblock(tzxpauseblock, false);
    other.addemptyblock(tzxpauseblock, false);
    v.file.copyblockto(other, 4, 1);
    EXPECT_EQ(other.getblocknumber(1), 2);
    EXPECT_EQ(other.getblocktype(1), standardblock);
    EXPECT_EQ(other.getblockdatastring(1), "c");

    TSpectrumFile appended;
    appended.appendblocks(v.file, 2, -1);
    EXPECT_EQ(numbers(appended), (std::vector<int>{1, 1, 2}));
}

TEST(BlockSelection, AClearedDocumentKeepsNoSelection)
{
    // Mended: rows selected before clear() came back selected once as many
    // records were read again, and the focus with them.
    TSpectrumFile f;
    for (int i = 0; i < 3; ++i)
        f.addblock(standardblock, "abc", 3, -1, false);
    f.selection().setselected(1, true);
    f.selection().setfocus(2);
    f.clear();
    for (int i = 0; i < 3; ++i)
        f.addblock(standardblock, "abc", 3, -1, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(f.selection().isselected(i)) << i;
    EXPECT_EQ(f.selection().focus(), -1);
}

TEST(BlockSelection, WideningTakesATurboPairTogether)
{
    Tviewed v;
    data(v.file, standardblock, false);
    v.file.addinfoblock(tzxturbodata, turbovalues(), true);
    data(v.file, standardblock, false);
    v.select({1});  // only the addition
    int first, last;
    ASSERT_TRUE(v.file.getselectionrange(true, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    v.select({1});
    EXPECT_EQ(v.file.deleteselection(true, true), 2);
    EXPECT_EQ(types(v.file), (std::vector<int>{standardblock}));
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1}));
    EXPECT_TRUE(v.file.selection().isselected(0));
    EXPECT_EQ(v.view.itemcount, 1);

    Tviewed broken;
    data(broken.file, romblock, false);
    data(broken.file, romblock, false);
    data(broken.file, romblock, false);
    broken.select({0, 2});
    EXPECT_FALSE(broken.file.getselectionrange(false, first, last));
    EXPECT_TRUE(broken.file.checkselection(false, false));
}

TEST(BlockSelection, WithoutAViewSelectionOperationsDoNothing)
{
    TSpectrumFile f;
    data(f, romblock, false);
    TSpectrumFile source;
    data(source, screensblock, false);
    int index = 0;
    f.insertblocks(source, index, true, true, false);
    EXPECT_EQ(f.getblockcount(), 1);
    f.selectlistitem(0);
    EXPECT_FALSE(f.selection().isselected(0));
    int first, last;
    EXPECT_FALSE(f.getselectionrange(false, first, last));
}

TEST(BlockSelection, InsertingBlocks)
{
    Tviewed v;
    data(v.file, tapebyteheader, false, std::string(17, 'h'));   // 1
    data(v.file, standardblock, false);                          // 2
    data(v.file, romblock, false);                               // 3
    // A lone turbo addition inserted as an addition joins the data before it.
    TSpectrumFile addition;
    addition.addinfoblock(tzxturbodata, turbovalues(), false);
    int index = 2;
    v.file.insertblocks(addition, index, false, false, true);
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1, 2, 2, 3}));
    EXPECT_EQ(v.file.getblocktype(2), tzxturbodata);
    EXPECT_TRUE(v.file.selection().isselected(2));

    // Grouped source records stay grouped; the insertion snaps to the group start.
    TSpectrumFile source;
    data(source, romblock, false);
    data(source, screensblock, true);
    index = 2;
    v.file.insertblocks(source, index, true, true, false);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(v.file.getblocktype(1), romblock);
    EXPECT_TRUE(v.file.selection().isselected(1));
    EXPECT_TRUE(v.file.selection().isselected(2));
    EXPECT_FALSE(v.file.selection().isselected(3));

    // Appending keeps the index as it was and still selects what came in.
    index = -1;
    v.file.insertblocks(source, index, true, false, false);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1, 2, 2, 3, 3, 4, 5, 5}));
    EXPECT_TRUE(v.file.selection().isselected(6));
    EXPECT_TRUE(v.file.selection().isselected(7));
    EXPECT_EQ(v.view.itemcount, 8);
}

TEST(BlockSelection, MovingGroups)
{
    Tviewed v;
    data(v.file, romblock, false, "a");     // 1
    data(v.file, screensblock, false, "b"); // 2
    data(v.file, sysvarblock, true, "c");   // 2
    data(v.file, standardblock, false, "d");// 3
    int oldfirst, newindex, moved;
    v.select({0});
    EXPECT_EQ(v.file.moveselectiondown(oldfirst, newindex, moved), 2);
    EXPECT_EQ(oldfirst, 0);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(types(v.file), (std::vector<int>{screensblock, sysvarblock, romblock, standardblock}));
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_TRUE(v.file.selection().isselected(2));

    v.select({3});
    EXPECT_EQ(v.file.moveselectiondown(oldfirst, newindex, moved), 0);  // the last group
    EXPECT_EQ(oldfirst, -1);

    v.select({2});
    EXPECT_EQ(v.file.moveselectionup(oldfirst, newindex, moved), 2);
    EXPECT_EQ(newindex, 0);
    EXPECT_EQ(types(v.file), (std::vector<int>{romblock, screensblock, sysvarblock, standardblock}));
    EXPECT_EQ(numbers(v.file), (std::vector<int>{1, 2, 2, 3}));

    v.select({0});
    EXPECT_EQ(v.file.moveselectionup(oldfirst, newindex, moved), 0);  // the first group
    EXPECT_EQ(types(v.file), (std::vector<int>{romblock, screensblock, sysvarblock, standardblock}));
    EXPECT_EQ(v.file.updatecount(), 0);
}

// A window keeps hold of one record by its identity: moving, deleting and
// inserting records around it never hands it to another record, and a moved
// record keeps its own.
TEST(BlockSelection, RecordsKeepTheirIdentityThroughMovesAndInserts)
{
    Tviewed v;
    data(v.file, romblock, false, "a");      // 1
    data(v.file, screensblock, false, "b");  // 2
    data(v.file, sysvarblock, true, "c");    // 2
    data(v.file, standardblock, false, "d"); // 3
    std::vector<uint64_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(v.file.getrecordid(i));
    EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), 4u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
    EXPECT_EQ(v.file.getrecordid(4), 0u);
    EXPECT_EQ(v.file.findrecordid(0), -1);

    int oldfirst, newindex, moved;
    v.select({0});
    v.file.moveselectiondown(oldfirst, newindex, moved);  // a now after the group b, c
    EXPECT_EQ(v.file.findrecordid(ids[0]), 2);
    EXPECT_EQ(v.file.getblockdatastring(v.file.findrecordid(ids[0])), "a");
    v.select({0, 1});
    v.file.moveselectiondown(oldfirst, newindex, moved);  // the group b, c behind a
    EXPECT_EQ(v.file.findrecordid(ids[1]), 1);
    EXPECT_EQ(v.file.findrecordid(ids[2]), 2);
    EXPECT_EQ(v.file.findrecordid(ids[0]), 0);
    v.select({3});
    v.file.moveselectionup(oldfirst, newindex, moved);
    EXPECT_EQ(v.file.getblockdatastring(v.file.findrecordid(ids[3])), "d");

    // A copy is a record of its own; a deleted record is found no more.
    TSpectrumFile clip;
    clip.addblock(mcodeblock, std::string("e"), 1, -1, false);
    int at = 0;
    v.file.insertblocks(clip, at, true, true, false);
    EXPECT_EQ(v.file.getblockcount(), 5);
    for (uint64_t id : ids)
        EXPECT_NE(v.file.getrecordid(0), id);
    const int d = v.file.findrecordid(ids[3]);
    v.file.deleteblock(d);
    EXPECT_EQ(v.file.findrecordid(ids[3]), -1);
    EXPECT_EQ(v.file.getblockdatastring(v.file.findrecordid(ids[0])), "a");
}

TEST(BlockSelection, ActionStatesFollowTheSelection)
{
    Tviewed v;
    v.file.addfiletypeinfo(ft_tap, "", true, 0);                                    // 0 1
    data(v.file, tapebyteheader, false, std::string(17, 'h'));                 // 2
    data(v.file, standardblock, false);                                        // 3
    v.file.addinfoblock(tzxturbodata, turbovalues(), true);                    // 4
    data(v.file, screensblock, false, std::string(6912, 's'));                 // 5
    data(v.file, sysvarblock, true);                                           // 6
    v.file.addblockparams(metablock, {std::string("m")}, std::string("x"), 1, -1, false); // 7
    data(v.file, programblock, false);                                         // 8
    v.file.addemptyblock(tzxgenericpulses, false);                             // 9
    v.file.addemptyblock(tzxgenericpulses, true);                              // 10
    v.file.addemptyblock(tzxpoketrainerlist, false);                           // 11
    v.file.addemptyblock(tzxtrainerblock, true);                               // 12
    v.file.addemptyblock(tzxpokeblock, true);                                  // 13
    v.file.addblockparams(colouredcharmap, {std::string("c"), int64_t(1), int64_t(1)},
                          std::string(9, 'c'), 9, -1, false);                  // 14
    TSpectrumFile paste;
    data(paste, romblock, false);

    struct Tcase {
        const char* what;
        std::vector<int> rows;
        int mode;
        std::function<bool(const Tactionstates&)> check;
    };
    const Tcase cases[] = {
        {"nothing selected: only paste", {}, 2,
         [](const Tactionstates& s) { return s.paste && !s.copy && !s.modify && !s.selected; }},
        {"header: add turbo, modify, no explode in mode 2", {2}, 2,
         [](const Tactionstates& s) {
             return s.copy && s.modify && s.addturbodata && !s.explode && s.moveup && s.movedown;
         }},
        {"data of a turbo pair: no second turbo", {3}, 2,
         [](const Tactionstates& s) {
             return !s.addturbodata && s.hasdata && s.modifywithassembler && !s.canjoinprevious;
         }},
        {"the addition of a pair", {4}, 2,
         [](const Tactionstates& s) {
             return s.additionselected && !s.hasdata && !s.cansplitprevious;
         }},
        {"screen section: implode in mode 1, paint", {5}, 1,
         [](const Tactionstates& s) {
             return s.implode && !s.explode && s.modifyasscreen && s.modifywithpaint;
         }},
        {"section joined to its predecessor can split", {6}, 1,
         [](const Tactionstates& s) { return s.cansplitprevious && !s.canjoinprevious; }},
        {"meta block explodes in mode 2", {7}, 2,
         [](const Tactionstates& s) { return s.explode && s.modify; }},
        {"program data: text editor", {8}, 2,
         [](const Tactionstates& s) {
             return s.programblock && !s.variablesblock && s.modifywithtexteditor;
         }},
        {"one generic-pulses record modifies", {9}, 2,
         [](const Tactionstates& s) { return s.modify; }},
        {"two of one group do not", {9, 10}, 2, [](const Tactionstates& s) { return !s.modify; }},
        {"trainer list with trainer and poke", {11, 12, 13}, 2,
         [](const Tactionstates& s) { return s.modify && s.oneblock && s.contiguous; }},
        {"trainer and poke without the list", {12, 13}, 2,
         [](const Tactionstates& s) { return !s.modify && s.contiguous; }},
        {"across two groups", {2, 3}, 2,
         [](const Tactionstates& s) { return !s.modify && s.headerchanger; }},
        {"broken selection", {2, 5}, 2,
         [](const Tactionstates& s) { return !s.contiguous && !s.moveup && s.deleteblocks; }},
        {"char map transforms; last row cannot move down", {14}, 2,
         [](const Tactionstates& s) { return s.transform && !s.movedown && s.moveup; }},
    };
    for (const Tcase& c : cases) {
        v.file.selection().clear();
        for (int r : c.rows)
            v.file.selection().setselected(r, true);
        EXPECT_TRUE(c.check(v.file.getactionstates(c.mode, &paste))) << c.what;
    }
}

TEST(BlockSelection, RowsAndQueries)
{
    TSpectrumFile f;
    f.addfiletypeinfo(ft_mlt, "", true, 0);
    f.addblock(mltscreensblock, std::string("m"), 1, 250, false);
    data(f, screensblock, false, std::string(6912, 's'));
    f.setblocknumber(3, 7);
    Tblocklistitem item;
    ASSERT_TRUE(f.fillitem(3, item));
    EXPECT_EQ(item.caption, "0007");
    EXPECT_EQ(item.imageindex, screensblock);
    ASSERT_EQ(item.subitems.size(), 8u);
    EXPECT_EQ(item.subitems[2], "6912");
    EXPECT_FALSE(f.fillitem(9, item));
    EXPECT_EQ(f.findblocktype(mltscreensblock, false), 2);
    EXPECT_TRUE(f.ismltscreen());

    TSpectrumFile g;
    data(g, screensblock, false);
    g.addblock(mltscreensblock, std::string("m"), 1, -1, false);
    EXPECT_EQ(g.findblocktype(mltscreensblock, false), -1);
    EXPECT_EQ(g.findblocktype(mltscreensblock, true), 1);

    EXPECT_EQ(f.countpictureblocks(true, {}), 1);
    EXPECT_EQ(f.countpictureblocks(false, {mltscreensblock}), 1);
    EXPECT_EQ(f.getpictureblock(1, true, {mltscreensblock}), 2);
    EXPECT_EQ(f.getpictureblock(2, true, {mltscreensblock}), 3);
    EXPECT_EQ(f.getpictureblock(3, true, {mltscreensblock}), -1);
    EXPECT_TRUE(f.hasotherblocks({mltscreensblock}, noblock));
    EXPECT_FALSE(f.hasotherblocks({mltscreensblock}, screensblock));
    int index = -5;
    EXPECT_TRUE(f.findnextblock(0, screensblock, index));
    EXPECT_EQ(index, 3);
    index = -5;
    EXPECT_FALSE(f.findnextblock(0, romblock, index));
    EXPECT_EQ(index, -5);
    EXPECT_TRUE(f.findnextblockof(3, {romblock, screensblock}, index));
    EXPECT_EQ(index, 3);
}

namespace {

// A list of count records: groups of one, two and three records in turn,
// each record holding a byte of data.
void fillgroups(TSpectrumFile& f, int count)
{
    for (int i = 0; i < count; ++i) {
        const int place = i % 6;  // 0 | 1 2 | 3 4 5
        data(f, standardblock, place == 2 || place == 4 || place == 5, std::string(1, char(i)));
    }
}

std::string listsummary(const TSpectrumFile& f)
{
    std::string summary;
    for (int i = 0; i < f.getblockcount(); ++i)
        summary += f.getblockrecord(i) + f.getblockdatastring(i) + (f.selection().isselected(i) ? "*" : "") + '\n';
    return summary + std::to_string(f.selection().focus());
}

// An operation on a list of count records (fillgroups), run with the block
// list's caches on and off: prepare sets the list up, operate runs the
// operation and answers what to compare besides the list itself.
struct Tbothways {
    std::string summaries[2];
    uint64_t visits[2] = {};
};
Tbothways runbothways(int count, const std::function<void(Tviewed&)>& prepare,
                      const std::function<std::string(Tviewed&)>& operate)
{
    Tbothways both;
    for (const bool caching : {true, false}) {
        Tviewed v;
        v.file.blocks().setcaching(caching);
        fillgroups(v.file, count);
        v.file.selection().clear();
        prepare(v);
        v.file.blocks().resetvisits();
        const std::string answer = operate(v);
        both.visits[caching] = v.file.blocks().visits();
        EXPECT_EQ(v.view.itemcount, v.file.getblockcount());
        EXPECT_TRUE(v.file.modified());
        both.summaries[caching] = listsummary(v.file) + answer;
    }
    EXPECT_EQ(both.summaries[true], both.summaries[false]);
    return both;
}

}  // namespace

// Deleting n selected records took time in n times the length of the list:
// every deleted record that was the last of its group numbered every
// record after it again, and each removal moved the list behind it. Now the
// selection goes in one pass; with the block list's caches switched off
// the old way runs, and both give the same records, numbers, selection and
// focus. Rows: a run as the file window deletes it, every third record as
// the composer may, and a selection that starts with whole groups.
TEST(BlockSelection, DeletingALargeSelectionVisitsEachRecordAFewTimes)
{
    constexpr int count = 900;
    struct Row {
        const char* what;
        std::function<bool(int)> selected;
        bool selectafter, widen;
    };
    const Row rows[] = {
        {"a run in the middle", [](int i) { return i >= 150 && i < 750; }, true, true},
        {"every third record", [](int i) { return i % 3 == 0; }, false, false},
        {"the first half", [](int i) { return i < count / 2; }, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Tbothways both = runbothways(
            count,
            [&](Tviewed& v) {
                for (int i = 0; i < count; ++i)
                    v.file.selection().setselected(i, row.selected(i));
                v.file.selection().setfocus(count - 10);
            },
            [&](Tviewed& v) {
                const int deleted = v.file.deleteselection(row.selectafter, row.widen);
                EXPECT_EQ(deleted + v.file.getblockcount(), count);
                return std::string();
            });
        EXPECT_LE(both.visits[true], 10u * count);
        EXPECT_GE(both.visits[false], uint64_t(count) * count / 8);
    }
}

// Inserting a source of n records before a record took time in n times the
// length of the list: each inserted record numbered every record after it
// again and moved the list behind it. Now the records go in as one run and
// the list is numbered once; with the block list's caches switched off the
// old way runs, and both give the same records, numbers, selection and
// focus. Rows: before a group's first record (as a paste with a row
// selected inserts), before a record inside a group (moved to the group's
// start), appended, and before records numbered as other programs number
// them (leading zeros, gaps, a record without a number).
TEST(BlockSelection, InsertingALargeSourceVisitsEachRecordAFewTimes)
{
    constexpr int count = 900;
    TSpectrumFile source;
    fillgroups(source, count);
    struct Row {
        const char* what;
        int index;
        std::function<void(TSpectrumFile&)> renumber;
    };
    const Row rows[] = {
        {"before a group", 6, nullptr},
        {"inside a group", 5, nullptr},
        {"appended", -1, nullptr},
        {"numbered by others", 12,
         [](TSpectrumFile& f) {
             f.setblocknumber(12, 400);
             f.setblocknumber(13, 400);
             f.replaceblock(20, f.getblockrecord(20), std::string("r"));  // "0011"
             f.setblocknumber(30, -1);
             f.setblocknumber(31, -1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Tbothways both = runbothways(
            count,
            [&](Tviewed& v) {
                if (row.renumber)
                    row.renumber(v.file);
                v.file.selection().setfocus(count - 10);
            },
            [&](Tviewed& v) {
                int index = row.index;
                v.file.insertblocks(source, index, true, true, true);
                EXPECT_EQ(v.file.getblockcount(), 2 * count);
                return " at " + std::to_string(index);
            });
        EXPECT_LE(both.visits[true], 20u * count);
        if (row.index >= 0) {
            EXPECT_GE(both.visits[false], uint64_t(count) * count / 8);
        }
    }
}

// A paste of many records runs under the load's display, which a user may
// break off during the insert: the document is then as it was (records,
// numbers, selection and its focus, the next group's number, not modified),
// and an insert after it, or one the display never breaks, gives what an
// insert without a display gives. Rows: before a group and appended, broken
// at the first look at the display, in the middle, at the last step of the
// copies and at the last look, once every copy is made and before any goes
// in.
TEST(BlockSelection, AnInsertBrokenOffOnItsDisplayLeavesTheDocumentAsItWas)
{
    constexpr int count = 600, pasted = 5000;  // five looks at the display as it copies, then the last
    TSpectrumFile source;
    fillgroups(source, pasted);
    const auto prepare = [](Tviewed& v) {
        fillgroups(v.file, count);
        v.file.selection().clear();
        v.file.selection().setselected(7, true);
        v.file.selection().setfocus(7);
        v.file.setmodified(false);
    };
    const auto state = [](const TSpectrumFile& f) {
        return listsummary(f) + ' ' + std::to_string(f.nextblocknumber()) + (f.modified() ? " modified" : "");
    };
    struct Row {
        const char* what;
        int index, breakafter;
    };
    const Row rows[] = {
        {"before a group, at once", 6, 1},       {"before a group, midway", 6, 3},
        {"before a group, at the last step", 6, 5}, {"before a group, at the last look", 6, 6},
        {"appended, at once", -1, 1},            {"appended, midway", -1, 3},
        {"appended, at the last step", -1, 5},   {"appended, at the last look", -1, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tviewed plain;
        prepare(plain);
        int plainindex = row.index;
        ASSERT_TRUE(plain.file.insertblocks(source, plainindex, true, true, true));

        Tviewed v;
        prepare(v);
        const std::string before = state(v.file);
        Tbreakingprogress breaking(row.breakafter);
        int index = row.index;
        EXPECT_FALSE(v.file.insertblocks(source, index, true, true, true, &breaking));
        EXPECT_EQ(breaking.sets, row.breakafter);
        EXPECT_EQ(index, row.index);
        EXPECT_EQ(state(v.file), before);
        EXPECT_EQ(v.view.itemcount, count);

        Tbreakingprogress never(INT_MAX);
        EXPECT_TRUE(v.file.insertblocks(source, index, true, true, true, &never));
        EXPECT_EQ(never.sets, 6);
        EXPECT_EQ(index, plainindex);
        EXPECT_EQ(state(v.file), state(plain.file));
        EXPECT_EQ(v.view.itemcount, count + pasted);
    }
}

// The copies a run of records makes take their texts from the source's
// known fields, putting the new number in place of the old one: what they
// read must be what the record-by-record copy gives (the block list's
// caches switched off), whatever the source's texts are like. Rows: numbers
// that grow or shrink by digits, numbers as other programs write them
// (leading zeros, none), texts with fewer fields than a record has (the
// number last, or no number at all), and a text too long for the kept
// places of its fields.
TEST(BlockSelection, CopiedRecordsTakeTheirNewNumbersWhateverTheirTexts)
{
    constexpr int count = 60;
    const std::string sep(1, blockrecordseparator);
    struct Row {
        const char* what;
        std::function<void(TSpectrumFile&)> alter; // the source
        int index;                                 // where the copies go
    };
    auto settext = [](TSpectrumFile& f, int i, const std::string& text) { f.blocks().setrecord(i, text); };
    const Row rows[] = {
        {"appended after many groups", nullptr, -1},
        {"inserted near the front", nullptr, 1},
        {"numbers with leading zeros and none",
         [&](TSpectrumFile& f) {
             f.setblocknumber(3, 12345678);
             std::string text = f.getblockrecord(7);
             ::setfield(text, brf_number, blockrecordseparator, "0007");
             settext(f, 7, text);
             f.setblocknumber(9, -1);
         },
         -1},
        {"fewer fields", [&](TSpectrumFile& f) {
             settext(f, 10, "30" + sep + "0004");
             settext(f, 11, "30");
             settext(f, 12, "");
         },
         4},
        {"a text too long for its kept fields",
         [&](TSpectrumFile& f) {
             std::string text = f.getblockrecord(14);
             ::setfield(text, brf_info, blockrecordseparator, std::string(70000, 'i'));
             settext(f, 14, text);
         },
         -1},
    };
    for (const Row& row : rows)
        for (const bool sourcecaching : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (sourcecaching ? ", source caching" : ", source not caching"));
            TSpectrumFile source;
            fillgroups(source, count);
            if (row.alter)
                row.alter(source);
            source.blocks().setcaching(sourcecaching);
            runbothways(
                // Numbers of three digits in the list the copies go into.
                600, [](Tviewed&) {},
                [&](Tviewed& v) {
                    int index = row.index;
                    v.file.insertblocks(source, index, true, true, true);
                    EXPECT_EQ(v.file.getblockcount(), 600 + count);
                    std::string numbers;
                    for (int i = 0; i < v.file.getblockcount(); ++i)
                        numbers += std::to_string(v.file.getblocknumber(i)) + ",";
                    return numbers;
                });
        }
}

// A copy of a jump out of the tape (here two blocks back from the second
// block) keeps its distance wherever it goes: appended at the end, its text
// names the block that distance leads to from there, whether the copies go
// in as one run under a display or one by one. Mended: appended as a run,
// the copy kept the number its text had where it came from.
TEST(BlockSelection, AnAppendedCopyOfAJumpOutOfTheTapeNamesWhereItLeadsFromThere)
{
    const std::string tape = std::string("ZXTape!\x1A\x01\x14", 10) + std::string("\x12\x2C\x01\x02\x00", 5) +
                             std::string("\x23\xFE\xFF", 3) + std::string("\x12\x90\x01\x02\x00", 5) +
                             std::string("\x12\xF4\x01\x02\x00", 5);
    std::string texts[2];
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching ? "as one run" : "one by one");
        Tviewed viewed;
        TSpectrumFile& doc = viewed.file;
        doc.blocks().setcaching(caching);
        TMemoryStream in{tape};
        ASSERT_GT(doc.loadfromstream(in, "t.tzx", int32_t(tape.size()), 0, nullptr, false, false, false, nullptr), 0);
        int jumprecord = -1;
        for (int i = 0; i < doc.getblockcount() && jumprecord < 0; ++i)
            if (doc.gettarget(i).kind == tg_outside)
                jumprecord = i;
        ASSERT_GE(jumprecord, 0);
        ASSERT_EQ(doc.gettarget(jumprecord).distance, -2);
        TSpectrumFile source;
        source.appendblocks(doc, jumprecord, jumprecord);
        int at = -1;
        Tbreakingprogress never(INT_MAX);
        ASSERT_TRUE(doc.insertblocks(source, at, true, true, false, caching ? &never : nullptr));
        const int copy = doc.getblockcount() - 1;
        const Ttarget target = doc.gettarget(copy);
        EXPECT_EQ(target.kind, tg_outside);
        EXPECT_EQ(target.distance, -2);
        int64_t shown = 0;
        ASSERT_TRUE(doc.gettargetnumber(copy, shown));
        EXPECT_EQ(shown, doc.getblocknumber(copy) - 2);
        texts[caching ? 0 : 1] = doc.getblockrecord(copy);
    }
    EXPECT_EQ(texts[0], texts[1]);
}

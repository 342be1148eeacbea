// Block groups: joining and splitting rules, section runs and their joining,
// TZX groups and their packing into a meta block, header lengths.
#include "model/spectrumfile.h"
#include "recordingview.h"

#include <gtest/gtest.h>

namespace {

// Adds one record with the given type and join flag; a positive length gives it that many 'd'
// bytes of data, while zero or less gives no data at all.
void add(TSpectrumFile& f, int type, bool join, int32_t length = 0)
{
    f.addblock(type, length > 0 ? Tblockdata(std::string(size_t(length), 'd')) : std::nullopt,
               length, -1, join);
}

// The seven turbo-data values in template order: pilot 2168, sync 667 and 735, zero 855, one 1710,
// 3223 pilot pulses and 8 last bits.
Ttemplatevalues turbovalues()
{
    return {int64_t(2168), int64_t(667), int64_t(735), int64_t(855), int64_t(1710), int64_t(3223),
            int64_t(8)};
}

}  // namespace

TEST(BlockGroups, CanJoinPreviousByTable)
{
    struct Tcase {
        const char* what;
        int previous, type;
        bool shared;  // already in one group
        bool expected;
    };
    // Each case builds a two-record document: the previous record, then the tested type, joined to
    // it when shared is set.
    const Tcase cases[] = {
        {"sections", screensblock, sysvarblock, false, true},
        {"sections already joined", screensblock, sysvarblock, true, false},
        {"register records", reg1info, pcinfo, false, true},
        {"turbo addition after a bytes header", tapebyteheader, tzxturbodata, false, true},
        {"turbo addition after ROM data", romblock, tzxturbodata, false, true},
        {"turbo addition after a pause", tzxpauseblock, tzxturbodata, false, false},
        {"pure data after custom header", tapecustomheader, tzxpuredata, false, true},
        {"joinable set", tzxpulsesequence, tzxgenericpulses, false, true},
        {"joinable after other", tzxpauseblock, tzxpulsesequence, false, false},
        {"generalized data after pilot", tzxpilotsyncdatastream, tzxgeneralizeddata, false, true},
        {"section after header", tapebyteheader, standardblock, false, false},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        add(f, c.previous, false);
        add(f, c.type, c.shared);
        // Record 0 has no predecessor, so it can never join.
        EXPECT_EQ(f.canjoinprevious(1), c.expected) << c.what;
        EXPECT_FALSE(f.canjoinprevious(0)) << c.what;
        // Splitting is only possible when the two records were added as one group, so the expected
        // answer is shared itself; with true as the second argument the answer is false in every
        // case.
        EXPECT_EQ(f.cansplitprevious(1, false), c.shared) << c.what;
        EXPECT_FALSE(f.cansplitprevious(1, true)) << c.what;
    }
}

TEST(BlockGroups, TurboPairsAndSectionRuns)
{
    TSpectrumFile f;
    // Records 0 and 1 form a data-and-addition pair, while records 2, 3 and 4 make one group of
    // three.
    add(f, standardblock, false, 10);                                   // 0
    f.addinfoblock(tzxturbodata, turbovalues(), true);                  // 1
    add(f, standardblock, false, 10);                                   // 2
    add(f, standardblock, true, 10);                                    // 3
    f.addinfoblock(tzxturbodata, turbovalues(), true);                  // 4
    // The index is passed by reference, and a pair's addition at 1 moves it to its data record at
    // 0.
    int index = 1;
    EXPECT_TRUE(f.isturbodatablock(index));
    EXPECT_EQ(index, 0);
    index = 4;
    EXPECT_FALSE(f.isturbodatablock(index));  // a group of three is no pair
    int first, last;
    bool addition;
    // The run around record 3 spans records 2 to 3, and addition is reported for it.
    EXPECT_TRUE(f.getsectionrun(3, first, last, addition));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_TRUE(addition);
    EXPECT_FALSE(f.issectionrun(0));
    // A lone record is no run, and neither is the addition of a pair.
    EXPECT_FALSE(f.getsectionrun(1, first, last, addition));

    TSpectrumFile one;
    add(one, romblock, false);
    // A single record has nothing to join to, so it keeps number 1.
    one.joinlastblock();
    EXPECT_EQ(one.getblocknumber(0), 1);
}

TEST(BlockGroups, SectionsJoinIntoOneStandardBlock)
{
    TSpectrumFile f;
    TRecordingView view;
    f.setlistview(&view);
    add(f, tapescreensheader, false, 17);
    // The address set on the first section carries over to the joined block.
    f.addblock(screensblock, std::string(6912, 'a'), 6912, -1, false);
    f.setblockaddress(1, 16384);
    f.addblock(sysvarblock, std::string(438, 'b'), 438, -1, true);
    // The pause of 1000 on the last section becomes the joined block's pause.
    f.addblock(channelblock, std::string(202, 'c'), 202, 1000, true);
    add(f, romblock, false, 5);

    Tblockdata copy;
    int32_t length, pause;
    // Index 2 lies inside the run of records 1 to 3; 6912 + 438 + 202 gives 7552.
    ASSERT_TRUE(f.joinsections(2, false, copy, length, pause));
    EXPECT_EQ(length, 7552);
    EXPECT_EQ(pause, 1000);
    EXPECT_EQ(f.getblockcount(), 5);  // without replace nothing changes

    // With replace, the three sections become one record, so 5 records drop to 3 and the ROM
    // record after it becomes number 3.
    ASSERT_TRUE(f.joinsections(2, true, copy, length, pause));
    ASSERT_EQ(f.getblockcount(), 3);
    EXPECT_EQ(f.getblocktype(1), standardblock);
    EXPECT_EQ(f.getblocklength(1), 7552);
    EXPECT_EQ(f.getblockaddress(1, false), 16384);
    EXPECT_EQ(f.getpause(1), "1000");
    EXPECT_EQ(f.getblocknumber(1), 2);
    EXPECT_EQ(f.getblocknumber(2), 3);
    EXPECT_EQ(f.getblockdatastring(1),
              std::string(6912, 'a') + std::string(438, 'b') + std::string(202, 'c'));
    EXPECT_TRUE(f.selection().isselected(1));
    // The view shows the new count, and no update is left open.
    EXPECT_EQ(view.itemcount, 3);
    EXPECT_EQ(f.updatecount(), 0);
    f.setlistview(nullptr);
}

TEST(BlockGroups, NestedTzxGroups)
{
    TSpectrumFile f;
    f.addinfoblock(tzxgroupstartblock, {std::string("outer")}, false);  // 0
    add(f, standardblock, false, 3);                                    // 1
    f.addinfoblock(tzxgroupstartblock, {std::string("inner")}, false);  // 2
    add(f, standardblock, false, 3);                                    // 3
    add(f, tzxgroupendblock, false);                                    // 4
    add(f, tzxgroupendblock, false);                                    // 5
    int start, end;
    std::string name;
    // Record 3 lies in both groups; the innermost group, records 2 to 4, is the one found.
    ASSERT_TRUE(f.gettzxgroup(3, start, end, name));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(name, "inner");
    ASSERT_TRUE(f.gettzxgroup(0, start, end, name));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(name, "outer");
    ASSERT_TRUE(f.gettzxgroup(1, start, end, name));
    EXPECT_EQ(name, "outer");
    // A group start without a matching end gives no group.
    TSpectrumFile open;
    open.addinfoblock(tzxgroupstartblock, {std::string("x")}, false);
    add(open, standardblock, false, 3);
    EXPECT_FALSE(open.gettzxgroup(1, start, end, name));
}

TEST(BlockGroups, GroupToMetaBlockAndExplodeGiveTheOriginalRecords)
{
    TSpectrumFile f;
    add(f, tzxpauseblock, false);
    f.addinfoblock(tzxgroupstartblock, {std::string("game")}, false);
    f.addblockparams(tapebyteheader, {std::string("c"), int64_t(32768), int64_t(4)},
                     std::string(17, 'h'), 17, 1000, false);
    f.addblock(standardblock, std::string("abcd"), 4, -1, false);
    f.setblockaddress(3, 32768);
    f.addinfoblock(tzxturbodata, turbovalues(), true);
    add(f, tzxgroupendblock, false);
    add(f, tzxstopblock, false);
    // The records are kept as text so the explode can be checked against them record by record.
    std::vector<std::string> before;
    for (int i = 0; i < f.getblockcount(); ++i)
        before.push_back(f.getblockrecord(i));

    // Index 3 lies in the group running from the start at 1 to the end at 5; those five records
    // become one meta block, leaving pause, meta and stop.
    ASSERT_TRUE(f.grouptometablock(3));
    ASSERT_EQ(f.getblockcount(), 3);
    EXPECT_EQ(f.getblocktype(1), metablock);
    EXPECT_EQ(f.getblockname(1), "META BLOCK");
    // The meta block's info carries the group's name as its title.
    EXPECT_EQ(f.getblockinfo(1), "Title:\"game\"");
    EXPECT_EQ(f.getblocknumber(2), 3);

    // Without a view the records still come back, in place of the meta block.
    int count;
    ASSERT_TRUE(f.explodeblock(1, count));
    EXPECT_EQ(count, 5);
    ASSERT_EQ(f.getblockcount(), int(before.size()));
    for (int i = 0; i < f.getblockcount(); ++i)
        EXPECT_EQ(f.getblockrecord(i), before[size_t(i)]) << i;
    EXPECT_EQ(f.getblockdatastring(3), "abcd");
}

TEST(BlockGroups, HeaderLengthsFollowTheData)
{
    // Builds a program header that says 80 and 20, then a 90-byte program and 25 bytes of
    // variables joined to it.
    auto programfile = [](TSpectrumFile& f) {
        std::string h(17, ' ');
        h[0] = 0;
        f.addblockparams(tapeprogramheader, {std::string("p"), int64_t(80), int64_t(20)}, h, 17,
                         -1, false);
        f.addblock(programblock, std::string(90, 'p'), 90, -1, false);
        f.addblock(varsblock, std::string(25, 'v'), 25, -1, true);
    };
    {
        TSpectrumFile f;
        programfile(f);
        // Given the old length 80, which matches the header, the header takes the new 90; bytes 11
        // and 12 hold the total 90 + 20 = 110, and bytes 15 and 16 hold 90.
        f.updateheaderlengths(1, 80);  // the program was 80 bytes long
        EXPECT_EQ(f.getblockinfo(0), "Prog:90;  Vars:20");
        const std::string h = f.getblockdatastring(0);
        EXPECT_EQ(uint8_t(h[11]) + 256 * uint8_t(h[12]), 110);
        EXPECT_EQ(uint8_t(h[15]) + 256 * uint8_t(h[16]), 90);
        // The variables block is two records after the header, so the search for its header goes
        // back past the program block; 20 matches, and the header becomes 25.
        f.updateheaderlengths(2, 20);  // variables: the walk passes the program block
        EXPECT_EQ(f.getblockinfo(0), "Prog:90;  Vars:25");
    }
    {
        TSpectrumFile f;
        programfile(f);
        const std::string old = f.getblockrecord(0);
        // The old length 70 matches nothing in the header, so the record stays exactly as it was.
        f.updateheaderlengths(1, 70);  // the header never said 70
        EXPECT_EQ(f.getblockrecord(0), old);
    }
    {
        TSpectrumFile f;
        f.addblockparams(tapescreensheader, {std::string("s")}, std::string(17, ' '), 17, -1,
                         false);
        f.addblock(standardblock, std::string(100, 's'), 100, -1, false);
        const std::string old = f.getblockrecord(0);
        // A screens header keeps its record unchanged when its data block reports an old length of
        // 6912.
        f.updateheaderlengths(1, 6912);
        EXPECT_EQ(f.getblockrecord(0), old);
    }
    {
        TSpectrumFile f;
        f.addblockparams(tapebyteheader, {std::string("c"), int64_t(40000), int64_t(10)},
                         std::string(17, ' '), 17, -1, false);
        f.addblock(standardblock, std::string(12, 'c'), 12, -1, false);
        // The CODE header's length goes from 10 to 12, while its start of 40000 in bytes 13 and 14
        // stays put.
        f.updateheaderlengths(1, 10);
        EXPECT_EQ(f.getblockname(0), "BYTES \"c\" CODE 40000,12");
        const std::string h = f.getblockdatastring(0);
        EXPECT_EQ(uint8_t(h[11]), 12);
        EXPECT_EQ(uint8_t(h[13]) + 256 * uint8_t(h[14]), 40000);
    }
}

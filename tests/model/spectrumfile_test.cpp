// The Spectrum file document: record texts byte for byte, the numbering of
// block groups, the update lock and OnModified, the view observer, the field
// accessors and the faults mended in reading and replacing records.
#include "model/spectrumfile.h"
#include "model/blocktypes.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "model/disks/trdimage.h"

#include <gtest/gtest.h>

#include <functional>
#include <zlib.h>

#include <cstdio>

using namespace std::string_literals;

namespace {

// The CRC text from zlib, an independent oracle.
std::string zlibcrc(const std::string& data)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    return text;
}

std::vector<int> numbers(const TSpectrumFile& file)
{
    std::vector<int> list;
    for (int i = 0; i < file.getblockcount(); ++i)
        list.push_back(file.getblocknumber(i));
    return list;
}

class TRecordingView : public TSpectrumFileView {
public:
    int depth = 0, begins = 0, ends = 0, refreshes = 0, itemcount = -1;
    const TSpectrumBlockImages* images = nullptr;
    void beginupdate() override { ++depth, ++begins; }
    void endupdate() override { --depth, ++ends; }
    void setitemcount(int count) override { itemcount = count; }
    void refresh() override { ++refreshes; }
    void setsmallimages(const TSpectrumBlockImages* i) override { images = i; }
};

}  // namespace

TEST(SpectrumFile, RecordTextsByteForByte)
{
    TSpectrumFile file;
    const std::string header = "\x00MYPROG    \x64\x00\x0a\x00\x14\x00"s;
    file.addblockparams(tapeprogramheader, {"MYPROG", int64_t(100), int64_t(20)}, header, 17, 1000,
                        false);
    EXPECT_EQ(file.getblockrecord(0),
              "1\0" "1\0" "PROGR \"MYPROG\"\0" "Prog:100;  Vars:20\0" "17\0\0\0\0"s + zlibcrc(header) +
                  "\0" "1000"s);

    file.addinfoblock(reg2info, {int64_t(0x12), int64_t(0x34), int64_t(0x5678), int64_t(0x9abc),
                                 int64_t(0xdef0)},
                      false);
    EXPECT_EQ(file.getblockrecord(1),
              "87\0" "2\0" "  Registers\0" "A\xB4:12  F\xB4:34  BC\xB4:5678  DE\xB4:9ABC  HL\xB4:DEF0"
              "\0\0\0\0\0\0"s);

    file.addinfoblock(tzxjumpblock, {int64_t(7)}, false);
    EXPECT_EQ(file.getblockrecord(2), "44\0" "3\0" "  Jump to block 0007\0\0\0\0\0\0\0"s);

    file.addblock(rampage2block, std::string(16384, '\x55'), 16384, -1, false);
    EXPECT_EQ(file.getblockrecord(3), "26\0" "4\0" "  RAM page 2\0\0" "16384\0\0\0\0"s +
                                          zlibcrc(std::string(16384, '\x55')) + "\0"s);

    // Data of length 0: the length is "0" and there is no CRC; a pause of 0 is "0".
    file.addblock(standardblock, std::string(), 0, 0, false);
    EXPECT_EQ(file.getblockrecord(4), "18\0" "5\0" "  Standard data\0\0" "0\0\0\0\0\0" "0"s);

    file.addemptyblock(noblock, false);
    EXPECT_EQ(file.getblockrecord(5), "0\0" "6\0\0\0\0\0\0\0\0"s);

    // A control character in a name becomes "?", a CR stays, and a NUL cannot split the record.
    file.addinfoblock(tzxtextblock, {"a\tb\rc\0d"s}, false);
    EXPECT_EQ(file.getblockinfo(6), "\"a?b\rc?d\"");
    const std::string text = file.getblockrecord(6);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 9);
}

TEST(SpectrumFile, EveryTypeMakesARecordThatReadsBackItsValues)
{
    TSpectrumFile file;
    for (int type = 0; type < blocktypecount; ++type) {
        std::string_view templ = getblockdescription(type);
        Ttemplatevalues values;
        std::string expected;
        int k = 0;
        for (size_t i = 0; i < templ.size(); ++i) {
            if (templ[i] != '%')
                continue;
            size_t j = i + 1;
            while (std::string_view(".0123456789").find(templ[j]) != std::string_view::npos)
                ++j;
            if (k++ > 0)
                expected.push_back('\x01');
            if (templ[j] == 's') {
                values.emplace_back("T" + std::to_string(type) + "v" + std::to_string(k));
                expected += std::get<std::string>(values.back());
            } else {
                // printf serves as the oracle of the width and precision rules.
                char text[32];
                const std::string format(templ.substr(i, j + 1 - i));
                if (templ[j] == 'd') {
                    const int v = -(type * 10 + k);  // negative numbers come back too
                    values.emplace_back(int64_t(v));
                    std::snprintf(text, sizeof text, format.c_str(), v);
                } else {
                    values.emplace_back(int64_t(k * 11));
                    std::snprintf(text, sizeof text, (format.substr(0, format.size() - 1) + "X").c_str(),
                                  unsigned(k * 11));
                }
                expected += text;
            }
            i = j;
        }
        file.addblockparams(type, values, std::string("\x01\x02"), 2, 500, false);
        int gottype = -1;
        std::string params;
        const std::string* data = nullptr;
        int32_t length = 0, pause = 0;
        ASSERT_TRUE(file.getblock(type, gottype, params, data, length, pause, 0)) << type;
        EXPECT_EQ(gottype, type);
        EXPECT_EQ(params, expected) << type;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*data, "\x01\x02");
        EXPECT_EQ(length, 2);
        EXPECT_EQ(pause, 500);
    }
}

TEST(SpectrumFile, NumberingSequences)
{
    enum Top { append, appendjoin, insertat, deleteat, replaceat, setnumber };
    struct Tstep {
        Top op;
        int index;
    };
    struct Tcase {
        const char* name;
        std::vector<Tstep> steps;
        std::vector<int> expected;
    };
    const Tcase cases[] = {
        {"first record gets 1", {{append, 0}}, {1}},
        {"join on an empty document gives 0", {{appendjoin, 0}}, {0}},
        {"A, B joined, C", {{append, 0}, {appendjoin, 0}, {append, 0}}, {1, 1, 2}},
        {"insert at the first record of group 2",
         {{append, 0}, {append, 0}, {appendjoin, 0}, {append, 0}, {insertat, 1}},
         {1, 2, 3, 3, 4}},
        {"insert at the second record of group 2 joins it",
         {{append, 0}, {append, 0}, {appendjoin, 0}, {append, 0}, {insertat, 2}},
         {1, 2, 2, 2, 3}},
        {"insert beyond the end appends", {{append, 0}, {append, 0}, {insertat, 99}}, {1, 2, 3}},
        {"insert at -1 appends", {{append, 0}, {insertat, -1}}, {1, 2}},
        {"delete the only record of group 2", {{append, 0}, {append, 0}, {append, 0}, {deleteat, 1}},
         {1, 2}},
        {"delete one record of a two-record group",
         {{append, 0}, {append, 0}, {appendjoin, 0}, {append, 0}, {deleteat, 1}},
         {1, 2, 3}},
        {"delete a bad index changes nothing", {{append, 0}, {deleteat, 5}}, {1}},
        {"replace keeps the number", {{append, 0}, {append, 0}, {setnumber, 1}, {replaceat, 1}},
         {1, 7}},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        for (const Tstep& s : c.steps) {
            switch (s.op) {
            case append:
                file.addblock(standardblock, std::string("x"), 1, -1, false);
                break;
            case appendjoin:
                file.addblock(standardblock, std::string("x"), 1, -1, true);
                break;
            case insertat:
                file.insertblock(s.index, customblock, std::string("y"), 1, -1);
                break;
            case deleteat:
                file.deleteblock(s.index);
                break;
            case setnumber:
                file.setblocknumber(s.index, 7);
                break;
            case replaceat:
                ASSERT_TRUE(file.replaceblock(s.index,
                                              "19\0" "99\0" "  Custom data\0" "Flag:0\0" "1\0\0\0\0\0"s,
                                              std::string("z")));
                // The kept number is written with four digits.
                EXPECT_EQ(getfield(file.getblockrecord(s.index), 2, '\0'), "0007");
                break;
            }
        }
        EXPECT_EQ(numbers(file), c.expected) << c.name;
    }
}

TEST(SpectrumFile, OnModifiedFiresOncePerLockedOperationAndOnEveryUnlockedChange)
{
    TSpectrumFile file;
    int calls = 0;
    file.OnModified = [&](TSpectrumFile& f) {
        ++calls;
        EXPECT_EQ(&f, &file);
    };
    file.addblock(standardblock, std::string("a"), 1, -1, false);
    EXPECT_EQ(calls, 1);
    file.addblock(standardblock, std::string("b"), 1, -1, false);
    file.addblock(standardblock, std::string("c"), 1, -1, false);
    EXPECT_EQ(calls, 3);
    // An insert that renumbers the records after it is still one change.
    file.insertblock(0, customblock, std::nullopt, -1, -1);
    EXPECT_EQ(calls, 4);
    file.deleteblock(0);
    EXPECT_EQ(calls, 5);

    file.beginupdate();
    file.beginupdate();
    file.addblock(standardblock, std::string("d"), 1, -1, false);
    file.deleteblock(0);
    file.setblockname(0, "renamed");
    file.renumberblocks(0, 1);
    file.endupdate();
    EXPECT_EQ(calls, 5);  // nothing while locked, even at depth 1
    file.endupdate();
    EXPECT_EQ(calls, 5);
    file.setmodified(true);  // the one notification of the locked operation
    EXPECT_EQ(calls, 6);
    EXPECT_TRUE(file.modified());

    file.setmodified(false);  // fires even when nothing changed
    EXPECT_EQ(calls, 7);
    EXPECT_FALSE(file.modified());

    file.deleteblocksof({standardblock});
    EXPECT_EQ(file.getblockcount(), 0);
    EXPECT_EQ(calls, 8);
    file.clear();
    EXPECT_EQ(calls, 9);
    file.endupdate();  // an unbalanced release does not unbalance the lock
    EXPECT_EQ(file.updatecount(), 0);
}

TEST(SpectrumFile, TheViewFollowsTheRecords)
{
    TSpectrumFile file;
    TRecordingView view;
    file.addblock(standardblock, std::string("a"), 1, -1, false);
    file.setlistview(&view);
    EXPECT_EQ(view.images, &file.BlkImages());
    EXPECT_EQ(view.itemcount, 1);

    file.beginupdate();
    EXPECT_EQ(view.depth, 1);
    for (int i = 0; i < 5; ++i)
        file.addblock(standardblock, std::string("b"), 1, -1, true);
    file.beginupdate();
    file.deleteblock(0);
    file.endupdate();
    EXPECT_EQ(view.begins, 1);  // only the outermost lock begins an update of the view
    file.endupdate();
    EXPECT_EQ(view.depth, 0);
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(view.itemcount, file.getblockcount());
    const int refreshes = view.refreshes;

    file.addblock(standardblock, std::string("c"), 1, -1, false);  // unlocked: at once
    EXPECT_EQ(view.itemcount, 7 - 1);
    EXPECT_GT(view.refreshes, refreshes);

    file.setlistview(nullptr);
    file.addblock(standardblock, std::string("d"), 1, -1, false);
    EXPECT_EQ(view.itemcount, 6);
}

TEST(SpectrumFile, FieldAccessors)
{
    TSpectrumFile file;
    file.addblock(standardblock, std::string(100, 'a'), 100, 250, false);
    file.addblock(standardblock, std::string(50, 'b'), 50, -1, true);
    file.addinfoblock(pcinfo, {int64_t(0x8000)}, false);

    // An information record has empty length and CRC fields.
    EXPECT_EQ(getfield(file.getblockrecord(2), 5, '\0'), "");
    EXPECT_EQ(getfield(file.getblockrecord(2), 9, '\0'), "");
    EXPECT_EQ(file.getblocklength(2), 0);
    EXPECT_EQ(file.getblockdata(2), nullptr);

    EXPECT_EQ(parsepause("250"), 250);
    EXPECT_EQ(parsepause("250 ms"), 250);
    EXPECT_EQ(parsepause(""), -1);
    EXPECT_EQ(parsepause("soon"), -1);
    file.setpause(0, "300 ms");
    int type;
    std::string params;
    int32_t pause;
    EXPECT_TRUE(file.getblockpauseparams(0, type, params, pause));
    EXPECT_EQ(pause, 300);
    EXPECT_EQ(file.getpause(0), "300 ms");

    file.setblockaddress(0, 32768);
    EXPECT_EQ(file.getblockaddress(0, false), 32768);
    EXPECT_EQ(file.getblockaddress(1, true), 32868);  // derived from record 0
    EXPECT_EQ(file.getblockaddress(1, false), -1);
    EXPECT_EQ(getrecordaddress(file.getblockrecord(0)), 32768);
    file.setblockaddress(0, -1);
    EXPECT_EQ(getfield(file.getblockrecord(0), 6, '\0'), "");
    EXPECT_EQ(file.getblockaddress(1, true), -1);
    file.setgroupaddress(1, 16384);
    EXPECT_EQ(file.getblockaddress(0, false), 16384);
    file.setgroupaddress(42, 1);  // no such group: nothing

    file.setblockskip(0, 5);
    EXPECT_EQ(file.getblockskip(0), 5);
    file.setblockskip(0, 0);
    EXPECT_EQ(getfield(file.getblockrecord(0), 7, '\0'), "");
    EXPECT_EQ(file.getblockskip(0), 0);
    file.setblockexpand(0, 6912);
    EXPECT_EQ(file.getblockexpand(0), 6912);
    file.setblockexpand(0, -3);
    EXPECT_EQ(file.getblockexpand(0), -1);

    EXPECT_EQ(file.getblocknumbertext(2), "0002");
    EXPECT_EQ(file.getblocknumbertext(9), "");
    file.setblockname(0, "x\x01y");
    EXPECT_EQ(file.getblockname(0), "x?y");
    file.resetblockname(2);
    EXPECT_EQ(file.getblockname(2), "  Program counter");
    file.setblocktype(0, customblock);
    EXPECT_EQ(file.getblocktype(0), customblock);
    file.resetblockname(0);
    EXPECT_EQ(file.getblockname(0), "  Custom data");

    int first, last;
    EXPECT_TRUE(file.getblockgroup(1, first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1);
    EXPECT_FALSE(file.getblockgroup(2, first, last));
    EXPECT_FALSE(file.getblockgroup(-1, first, last));
    EXPECT_EQ(file.lastblocknumber(), 2);
    EXPECT_EQ(file.nextblocknumber(), 3);
    EXPECT_EQ(file.findblocknumber(2), 2);
    EXPECT_EQ(file.findblocknumber(3), -1);

    // Bad indexes give the defaults and change nothing.
    EXPECT_EQ(file.getblocktype(-1), 0);
    EXPECT_EQ(file.getblocknumber(3), -1);
    EXPECT_EQ(file.getblockname(3), "");
    EXPECT_EQ(file.getblockaddress(3, true), -1);
    EXPECT_EQ(file.getblockrecord(3), "");
    EXPECT_FALSE(file.readblocktype(3, type));
    file.setblockname(3, "nobody");
    EXPECT_EQ(file.getblockcount(), 3);

    // A description that no longer fits its template makes the readers false.
    file.setblockinfo(2, "PC:zz");
    EXPECT_FALSE(file.getparams(2, params));
}

TEST(SpectrumFile, DataReadsAreClampedToTheRealBuffer)
{
    struct Tcase {
        const char* why;
        std::string lengthfield;
        std::string buffer;
        int32_t length;       // getblocklength
        std::string read;     // getblockdatastring and writeblockdata
    };
    // What went wrong: a length field larger than the buffer made every
    // reader copy past the end of it.
    const Tcase cases[] = {
        {"length field beyond the buffer", "9999", "abcde", 5, "abcde"},
        {"length field shorter than the buffer", "3", "abcde", 3, "abc"},
        {"length field negative", "-4", "abcde", -4, ""},
        {"length field not a number", "lots", "abcde", 0, ""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        file.addblock(standardblock, std::string("x"), 1, -1, false);
        // A record as a meta file or another program might hand it over.
        file.blocks().setrecord(0, "18\0" "1\0" "  Standard data\0\0"s + c.lengthfield + "\0\0\0\0\0"s);
        file.blocks().setdata(0, c.buffer);
        EXPECT_EQ(file.getblocklength(0), c.length) << c.why;
        EXPECT_EQ(file.getblockdatastring(0), c.read) << c.why;
        TMemoryStream stream;
        int type;
        std::string params;
        int32_t pause;
        EXPECT_EQ(file.writeblockdata(0, type, params, pause, stream), int64_t(c.read.size())) << c.why;
        EXPECT_EQ(stream.bytes(), c.read) << c.why;
        const std::string* data;
        int32_t length;
        ASSERT_TRUE(file.getblock(0, type, params, data, length, pause, 0));
        EXPECT_LE(length, int32_t(data->size())) << c.why;
        file.updateblockcrc(0);
        const std::string crc = getfield(file.getblockrecord(0), 9, '\0');
        EXPECT_EQ(crc, c.read.empty() ? "" : zlibcrc(c.read)) << c.why;
    }
    // A length given above the buffer's size is cut to it when the record is made.
    TSpectrumFile file;
    file.addblock(standardblock, std::string("abc"), 1000, -1, false);
    EXPECT_EQ(getfield(file.getblockrecord(0), 5, '\0'), "3");
    EXPECT_EQ(getfield(file.getblockrecord(0), 9, '\0'), zlibcrc("abc"));
    file.setblockdata(0, 70000, std::string("de"));
    EXPECT_EQ(getfield(file.getblockrecord(0), 5, '\0'), "2");
    EXPECT_EQ(file.getblockdatastring(0), "de");
}

TEST(SpectrumFile, ReplaceBlockValidatesWhatComesBack)
{
    struct Tcase {
        const char* why;
        std::string record;
        bool accepted;
    };
    const Tcase cases[] = {
        {"a sound record", "19\0" "5\0" "  Custom data\0" "Flag:1\0" "3\0\0\0\0" "00000000\0"s, true},
        // What went wrong: a type beyond the table was stored and later indexed the template table.
        {"type past the table refused", std::to_string(blocktypecount) + "\0" "5\0" "x\0\0" "3\0\0\0\0\0"s, false},
        {"negative type refused", "-1\0" "5\0" "x\0\0" "3\0\0\0\0\0"s, false},
        {"type not a number refused", "abc\0" "5\0" "x\0\0" "3\0\0\0\0\0"s, false},
        {"eleven fields refused", "19\0" "5\0" "x\0\0" "3\0\0\0\0\0\0"s, false},
        {"nine fields refused", "19\0" "5\0" "x\0\0" "3\0\0\0\0"s, false},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        file.addblock(standardblock, std::string("old"), 3, -1, false);
        const std::string before = file.getblockrecord(0);
        EXPECT_EQ(file.replaceblock(0, c.record, std::string("new!!")), c.accepted) << c.why;
        if (!c.accepted) {
            EXPECT_EQ(file.getblockrecord(0), before) << c.why;
            EXPECT_EQ(file.getblockdatastring(0), "old") << c.why;
            continue;
        }
        // What went wrong: the length and CRC of the arriving text were kept,
        // so a record could claim more bytes than its buffer held.
        const std::string record = file.getblockrecord(0);
        EXPECT_EQ(getfield(record, 1, '\0'), "19");
        EXPECT_EQ(getfield(record, 2, '\0'), "0001");
        EXPECT_EQ(getfield(record, 5, '\0'), "5");
        EXPECT_EQ(getfield(record, 9, '\0'), zlibcrc("new!!"));
        EXPECT_EQ(file.getblockdatastring(0), "new!!");
    }
    TSpectrumFile file;
    EXPECT_FALSE(file.replaceblock(0, "19\0" "5\0" "x\0\0" "3\0\0\0\0\0"s, std::string("a")));
    // A value separator smuggled into a name would split its values wrongly.
    file.addblock(standardblock, std::string("old"), 3, -1, false);
    ASSERT_TRUE(file.replaceblock(0, "51\0" "1\0" "  Text\0" "\"a\x01" "b\"\0" "0\0\0\0\0\0"s, std::nullopt));
    EXPECT_EQ(file.getblockinfo(0), "\"a?b\"");
    EXPECT_EQ(getfield(file.getblockrecord(0), 5, '\0'), "");  // no buffer, no length
    std::string params;
    EXPECT_TRUE(file.getparams(0, params));
    EXPECT_EQ(params, "a?b");
}

TEST(SpectrumFile, ParseBlockRecordAndPalette)
{
    int type;
    std::string params;
    EXPECT_TRUE(parseblockrecord("1\0" "3\0" "PROGR \"A\"B\"\0" "Prog:1;  Vars:2\0\0\0\0\0\0"s, type,
                                 params));
    EXPECT_EQ(params, "A\"B\x01" "1\x01" "2");
    EXPECT_FALSE(parseblockrecord("300\0" "1\0\0\0\0\0\0\0\0"s, type, params));
    // What went wrong: a record whose information part is only "%s" could not
    // be read back when that value was empty (a pulse list or symbol stream
    // without items), so writers refused records the readers had made.
    TSpectrumFile empties;
    empties.addinfoblock(tzxgenericpulses, {std::string()}, false);
    empties.addinfoblock(tzxemulationblock, {std::string("R register emulation"), std::string()}, false);
    empties.addinfoblock(tzxemulationblock, {std::string("A"), std::string("Yes")}, false);
    ASSERT_TRUE(empties.getblockparams(0, type, params));
    EXPECT_EQ(type, tzxgenericpulses);
    EXPECT_EQ(params, "");
    ASSERT_TRUE(empties.getblockparams(1, type, params));
    EXPECT_EQ(params, "R register emulation\x01");
    ASSERT_TRUE(empties.getblockparams(2, type, params));
    EXPECT_EQ(params, "A\x01Yes");
    EXPECT_FALSE(parseblockrecord("252\0" "1\0" "  Other name\0\0\0\0\0\0\0"s, type, params));
    // An empty value in a trailing "%s" of the info part read as no info at
    // all, so the record could not be written back (found by fuzzing).
    TSpectrumFile typeinfo;
    typeinfo.addinfoblock(commonfiletypeinfo, {std::string()}, false);
    EXPECT_TRUE(parseblockrecord(typeinfo.getblockrecord(0), type, params));
    EXPECT_EQ(type, commonfiletypeinfo);
    EXPECT_EQ(params, "");

    TSpectrumFile file;
    std::string palette(64, '\0');
    for (int i = 0; i < 64; ++i)
        palette[size_t(i)] = char(i * 3);
    file.addblock(ulapluspalette, palette, 64, -1, false);
    file.addblock(ulapluspalette, std::string(63, '\0'), 63, -1, false);
    file.addblock(standardblock, palette, 64, -1, false);
    std::array<uint8_t, 64> out{};
    EXPECT_TRUE(file.getulapluspalette(0, out));
    EXPECT_EQ(out[63], 189);
    EXPECT_FALSE(file.getulapluspalette(1, out));
    EXPECT_FALSE(file.getulapluspalette(2, out));
    EXPECT_FALSE(file.getulapluspalette(5, out));
}

TEST(SpectrumFile, IconScalingReachesTheImages)
{
    TSpectrumFile file;
    EXPECT_EQ(file.BlkImages().count(), blocktypecount);
    EXPECT_EQ(file.BlkImages().image(0).width(), 16);
    file.seticonscaling(ics_large);
    EXPECT_EQ(file.BlkImages().IconScaling(), ics_large);
    EXPECT_EQ(file.BlkImages().image(blocktypecount - 1).width(), 32);
}

TEST(SpectrumFile, LastNumberFollowsEveryKindOfChange)
{
    TSpectrumFile file;
    EXPECT_EQ(file.lastblocknumber(), 0);
    file.addblock(standardblock, std::string("a"), 1, -1, false);
    file.addblock(standardblock, std::string("b"), 1, -1, false);
    EXPECT_EQ(file.lastblocknumber(), 2);
    file.setblocknumber(0, 40);
    EXPECT_EQ(file.lastblocknumber(), 40);
    EXPECT_EQ(file.addemptyblock(noblock, false), 41);
    file.deleteblock(2);  // the only 41: later groups move down, none here
    file.deleteblock(0);  // the only 40: the record after it moves down to 1
    EXPECT_EQ(file.lastblocknumber(), 1);
    file.blocks().setrecord(0, "18\0" "0900\0\0\0\0\0\0\0\0"s);  // as another program might write it
    EXPECT_EQ(file.getblocknumber(0), 900);
    EXPECT_EQ(file.lastblocknumber(), 900);
    file.blocks().setrecord(0, "18\0\0\0\0\0\0\0\0\0"s);  // no number counts as -1
    EXPECT_EQ(file.lastblocknumber(), -1);
    EXPECT_EQ(file.nextblocknumber(), 0);
    file.clear();
    EXPECT_EQ(file.lastblocknumber(), 0);
}

// What the list keeps of its records (the entries of each block number, the
// highest number, where each field of a text stands) answers as the texts
// do, through numbers that follow on, leave gaps, fall below 0 or far above
// the rest, and texts of more fields than a record has or too long to keep
// the places of.
TEST(SpectrumFile, KeptNumbersAndFieldsAnswerAsTheTexts)
{
    TSpectrumFile cached, plain;
    plain.blocks().setcaching(false);
    const std::string longinfo(70000, 'i');
    const std::vector<std::function<void(TSpectrumFile&)>> edits = {
        [](TSpectrumFile& f) { f.addblock(standardblock, std::string("a"), 1, 100, false); },
        [](TSpectrumFile& f) { f.addinfoblock(tzxtextblock, {std::string("text")}, true); },
        [](TSpectrumFile& f) { f.addblockparams(customblock, {int64_t(66)}, std::string("bc"), 2, -1, false); },
        [](TSpectrumFile& f) { f.setblocknumber(1, 7); },
        [](TSpectrumFile& f) { f.addemptyblock(tzxstopblock, false); },
        [](TSpectrumFile& f) { f.setblocknumber(0, -5); },
        [](TSpectrumFile& f) { f.setblocknumber(2, 2000000000); },
        [](TSpectrumFile& f) { f.addemptyblock(tzxstopblock, false); },
        [](TSpectrumFile& f) { f.blocks().setrecord(1, "18\0" "3\0n\0i\0" "5\0" "6\0" "7\0" "8\0" "C\0" "9\0x\0y"s); },
        [&longinfo](TSpectrumFile& f) { f.setblockinfo(0, longinfo); },
        [](TSpectrumFile& f) { f.insertblock(1, standardblock, std::string("zz"), 2, 50); },
        [](TSpectrumFile& f) { f.deleteblock(3); },
        [](TSpectrumFile& f) { f.setblocknumber(0, 3); },
        [](TSpectrumFile& f) { f.renumberblocks(1, 1); },
        [](TSpectrumFile& f) { f.deleteblock(f.getblockcount() - 1); },
        [](TSpectrumFile& f) { f.addblock(standardblock, std::string("q"), 1, 0, false); },
    };
    auto answers = [](const TSpectrumFile& f) {
        std::string text = std::to_string(f.lastblocknumber()) + "\n";
        for (int number = -6; number < 12; ++number)
            text += std::to_string(f.blocks().countofnumber(number)) + ' ';
        for (int i = 0; i < f.getblockcount(); ++i)
            text += "\n" + std::to_string(f.getblocktype(i)) + '|' + std::to_string(f.getblocknumber(i)) + '|' +
                    f.getblockname(i) + '|' + std::to_string(f.getblockinfo(i).size()) + '|' +
                    std::to_string(f.getblocklength(i)) + '|' + std::to_string(f.getblockaddress(i, false)) + '|' +
                    std::to_string(f.getblockskip(i)) + '|' + std::to_string(f.getblockexpand(i)) + '|' + f.getpause(i);
        return text;
    };
    for (size_t k = 0; k < edits.size(); ++k) {
        edits[k](cached);
        edits[k](plain);
        EXPECT_EQ(answers(cached), answers(plain)) << "after edit " << k;
    }
    // Switched on again, the kept answers are made afresh from the texts.
    plain.blocks().setcaching(true);
    EXPECT_EQ(answers(cached), answers(plain));
}

// A record's text stays in its entry up to inlinetextsize bytes and goes to
// a buffer of its own beyond: every length on both sides of that line, and
// of the longest text whose separators the entry keeps, is kept byte for
// byte through insertions before it, edits that move it across the line
// either way and texts given from the list's own entries.
TEST(SpectrumFile, RecordTextsOfEveryLengthStayWhole)
{
    constexpr size_t line = TSpectrumBlockList::inlinetextsize;
    // A record of the length: ten fields, the name padded to make it up.
    auto recordof = [](size_t length, int number) {
        std::string text = "18\0"s + std::to_string(number) + "\0\0i\0" "5\0\0\0\0\0" "9"s;
        if (length > text.size())
            text.insert(text.find('\0', 3) + 1, length - text.size(), char('a' + number % 26));
        return text;
    };
    const size_t lengths[] = {25, line - 1, line, line + 1, 2 * line, 0xFD, 0xFE, 0xFF, 70000};
    for (const bool caching : {true, false}) {
        TSpectrumBlockList list;
        list.setcaching(caching);
        std::vector<std::string> model;
        int number = 0;
        for (const size_t length : lengths) {
            const std::string text = recordof(length, ++number);
            // Each new one at the front, so that every other entry moves.
            list.insert(0, text, std::nullopt);
            model.insert(model.begin(), text);
        }
        auto same = [&](const char* after) {
            ASSERT_EQ(list.count(), int(model.size())) << after;
            for (int i = 0; i < list.count(); ++i) {
                EXPECT_EQ(list.record(i), model[size_t(i)]) << after << ", entry " << i;
                for (int n = 1; n <= blockrecordfieldcount; ++n)
                    EXPECT_EQ(list.field(i, n), getfieldview(model[size_t(i)], n, blockrecordseparator))
                        << after << ", entry " << i << ", field " << n;
                EXPECT_EQ(list.number(i), recordnumber(model[size_t(i)])) << after << ", entry " << i;
                EXPECT_EQ(list.type(i), texttointeger(getfieldview(model[size_t(i)], 1, blockrecordseparator), 0))
                    << after << ", entry " << i;
            }
        };
        same("inserting");
        // Each text swapped for its neighbour's: short ones grow past the
        // line, long ones shrink under it, given straight from the list.
        for (int i = 0; i + 1 < list.count(); i += 2) {
            const std::string first = model[size_t(i)], second = model[size_t(i) + 1];
            list.setrecord(i, list.record(i + 1));
            list.setrecord(i + 1, first);
            model[size_t(i)] = second;
            model[size_t(i) + 1] = first;
        }
        same("swapping");
        // Each text cut from itself: the long ones to less than the line
        // and to one byte less, the short ones from their front.
        for (int i = 0; i < list.count(); ++i) {
            const size_t keep = model[size_t(i)].size() > line ? (i % 2 ? 30 : model[size_t(i)].size() - 1) : 20;
            const size_t from = model[size_t(i)].size() > line ? 0 : 3;
            list.setrecord(i, list.record(i).substr(from, keep));
            model[size_t(i)] = model[size_t(i)].substr(from, keep);
        }
        same("cutting");
        // Another entry's text inserted in the middle while the list grows
        // past its room.
        for (int k = 0; k < 40; ++k) {
            const int from = k % list.count(), at = list.count() / 2;
            const std::string text = model[size_t(from)];
            list.insert(at, list.record(from), std::string(size_t(k), 'd'));
            model.insert(model.begin() + at, text);
            ASSERT_EQ(*list.data(at), std::string(size_t(k), 'd'));
        }
        same("inserting texts of the list");
        // And appended, where the list has room and where it grows.
        for (int k = 0; k < 40; ++k) {
            const int from = (k * 7) % list.count();
            const std::string text = model[size_t(from)];
            list.insert(-1, list.record(from), std::nullopt);
            model.push_back(text);
        }
        same("appending texts of the list");
        // Removed in one pass, every third one.
        std::vector<bool> marks(size_t(list.count()));
        for (size_t i = 0; i < marks.size(); i += 3)
            marks[i] = true;
        list.removemarked(marks);
        for (size_t i = marks.size(); i-- > 0;)
            if (marks[i])
                model.erase(model.begin() + std::ptrdiff_t(i));
        same("removing");
    }
}

// A record is made in room of a fixed size where it fits and in a buffer
// of its own where it does not: descriptions of every length across that
// line, with the widest fields after them (a length, a CRC-32, a pause of
// five digits, a number inserted before others), come out whole.
TEST(SpectrumFile, RecordsOfEveryDescriptionLengthAreMadeWhole)
{
    const std::string data(70000, 'x');
    for (size_t size = 0; size <= 400; ++size) {
        const std::string text(size, char('a' + size % 26));
        TSpectrumFile file;
        file.addinfoblockpause(tzxtextblock, {text}, 65535, false);
        file.addblockparams(tzxtextblock, {text}, data, int32_t(data.size()), 65535, false);
        const int number = file.insertblockrecord(0, tzxtextblock, std::span<const Ttemplatevalue>(), -1,
                                                  std::nullopt, -1, false);
        const std::string described = "  Text\0\""s + text + "\"";
        ASSERT_EQ(file.getblockcount(), 3);
        EXPECT_EQ(number, 1);
        EXPECT_EQ(file.getblockrecord(1), "51\0" "2\0"s + described + "\0\0\0\0\0\0" "65535"s) << size;
        EXPECT_EQ(file.getblockrecord(2), "51\0" "3\0"s + described + "\0" "70000\0\0\0\0"s + zlibcrc(data) +
                                              "\0" "65535"s)
            << size;
        // No values for a template that wants one: its name part alone.
        EXPECT_EQ(file.getblockrecord(0), "51\0" "1\0" "  Text\0\0\0\0\0\0\0"s);
        EXPECT_EQ(file.fieldview(2, brf_info), "\"" + text + "\"") << size;
    }
}

// A record read while caching gets its CRC-32 when its text or field 9 is
// first read: the text is then the one made at once without caching, byte
// for byte, whatever comes first. Records of data shorter and longer than
// the length, with and without a pause, with texts on both sides of the
// entry's own room and near the longest whose separators are kept; read
// first whole, by field 9, by the fields after it, after the buffer was
// changed under it, copied into another list without its buffer, and after
// caching went off.
TEST(SpectrumFile, ACrcLeftForLaterReadsAsOneMadeAtOnce)
{
    struct Tcase {
        const char* what;
        size_t name;  // characters of the block's name
        size_t data;
        int32_t length;
        int32_t pause;
    };
    const Tcase cases[] = {
        {"one byte", 3, 1, 1, -1},
        {"a tape block", 10, 256, 256, 1000},
        {"a length past the buffer", 10, 100, 300, 0},
        {"a length short of the buffer", 10, 100, 40, 65535},
        {"a text past the entry's room", 40, 50, 50, 2000000000},
        {"near the longest located text", 190, 9, 9, 12345},
        {"too long to leave for later", 230, 9, 9, 12345},
    };
    enum Tread { rd_whole, rd_crcfield, rd_pausefirst, rd_newbuffer, rd_copied, rd_cachingoff };
    for (const Tcase& c : cases) {
        std::string data(c.data, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 37 + c.data);
        const std::string name(c.name, 'n');
        for (Tread read : {rd_whole, rd_crcfield, rd_pausefirst, rd_newbuffer, rd_copied, rd_cachingoff}) {
            TSpectrumFile cached, plain;
            plain.blocks().setcaching(false);
            for (TSpectrumFile* f : {&cached, &plain}) {
                f->addblockparams(tzxtextblock, {name}, data, c.length, c.pause, false);
                f->addblockparams(customblock, {int64_t(7)}, data, c.length, c.pause, false);
            }
            const std::string expected = zlibcrc(data.substr(0, size_t(std::min<int64_t>(c.length, c.data))));
            const std::string context = std::string(c.what) + ", read " + std::to_string(read);
            switch (read) {
            case rd_whole: break;
            case rd_crcfield: EXPECT_EQ(cached.fieldview(0, brf_crc), expected) << context; break;
            case rd_pausefirst:
                EXPECT_EQ(cached.fieldview(0, brf_pause), plain.fieldview(0, brf_pause)) << context;
                EXPECT_EQ(cached.fieldview(1, brf_length), plain.fieldview(1, brf_length)) << context;
                break;
            case rd_newbuffer:
                // The buffer given to a record keeps the CRC of the one before.
                for (TSpectrumFile* f : {&cached, &plain})
                    f->setblockdatapointer(0, std::string(c.data, 'z'));
                break;
            case rd_copied:
                for (TSpectrumFile* f : {&cached, &plain}) {
                    TSpectrumFile copy;
                    copy.blocks().insertrenumbered(-1, f->blocks(), 0, 1, {5, 6}, {false, false});
                    f->clear();
                    f->blocks().insertrenumbered(-1, copy.blocks(), 0, 1, {1, 2}, {false, false});
                }
                break;
            case rd_cachingoff: cached.blocks().setcaching(false); break;
            }
            ASSERT_EQ(cached.getblockcount(), 2) << context;
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(cached.getblockrecord(i), plain.getblockrecord(i)) << context << ", record " << i;
                EXPECT_EQ(cached.fieldview(i, brf_crc), expected) << context << ", record " << i;
                EXPECT_EQ(cached.fieldview(i, brf_pause), plain.fieldview(i, brf_pause)) << context;
            }
        }
    }
}

// The kept block type answers as field 1 reads, whatever the field holds.
TEST(SpectrumFile, KeptTypesAnswerAsField1)
{
    const std::string types[] = {"", "18", std::to_string(blocktypecount - 1), std::to_string(blocktypecount), "-3", "abc", " 18", "18 ", "0018", "99999999999", "$12"};
    for (const std::string& type : types) {
        const std::string text = type + "\0" "1\0n\0i\0\0\0\0\0\0"s;
        TSpectrumBlockList cached, plain;
        plain.setcaching(false);
        for (TSpectrumBlockList* list : {&cached, &plain}) {
            list->insert(list->count(), text, std::nullopt);
            list->insert(list->count(), "5\0" "1\0\0\0\0\0\0\0\0"s, std::nullopt);
            list->setrecord(1, text);
        }
        const int expected = texttointeger(type, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(cached.type(i), expected) << "'" << type << "' entry " << i;
            EXPECT_EQ(plain.type(i), expected) << "'" << type << "' entry " << i;
        }
    }
    TSpectrumBlockList empty;
    EXPECT_EQ(empty.type(0), 0);
    EXPECT_EQ(empty.type(-1), 0);
}

TEST(SpectrumFile, TheDiskImageLivesUntilFreedOrCleared)
{
    TSpectrumFile file;
    EXPECT_EQ(file.diskimage(), nullptr);
    file.setdiskimage(std::make_unique<TTRDimage>());
    EXPECT_NE(file.diskimage(), nullptr);
    file.freediskimage();
    EXPECT_EQ(file.diskimage(), nullptr);
    file.setdiskimage(std::make_unique<TTRDimage>());
    file.clear();
    EXPECT_EQ(file.diskimage(), nullptr);
    file.setdiskimage(std::make_unique<TTRDimage>());  // released with the document
}

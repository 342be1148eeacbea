// The build dispatch and the header, data and snapshot builders: every type
// built from its defaults, loaded back and built again gives the same records;
// blocks read from files made here (TAP, TZX, SNA, TR-DOS records) rebuild
// byte for byte; the builders' refusals and the range check leave the output
// file untouched; the M.G.T. snapshot header is built from a snapshot file.
#include "composertesting.h"

#include "model/headertables.h"
#include "model/savedispatch.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace composertesting;

namespace {

// A composer composing a new block of a type into its own output file.
class Tnewcomposer {
public:
    TDatabaseGridModel model;
    Tcomposerbuffer memory;
    Tdatablockcomposer composer{&model, &memory};
    TSpectrumFile output;

    explicit Tnewcomposer(int type)
    {
        composer.outputfile = &output;
        composer.currentblocktype = uint16_t(type);
        composer.selectblocktype();
    }
    void set(int row, const std::string& text) { composer.setrowvalue(row, text, false, false, true); }
};

// A record as text: type, parameters, pause and bytes.
std::string recordof(const TSpectrumFile& file, int index)
{
    int type;
    std::string params;
    const std::string* data;
    int32_t length, pause;
    if (!file.getblock(index, type, params, data, length, pause, 0))
        return "?";
    return std::to_string(type) + "|" + params + "|" + std::to_string(pause) + "|" + std::to_string(length) + "|" +
           (data ? data->substr(0, size_t(std::max(length, 0))) : std::string());
}
std::vector<std::string> recordsof(const TSpectrumFile& file)
{
    std::vector<std::string> records;
    for (int i = 0; i < file.getblockcount(); ++i)
        records.push_back(recordof(file, i));
    return records;
}

// Loads records first..last of a file into the rows of their own type and
// builds them again.
std::vector<std::string> rebuilt(const TSpectrumFile& source, int first, int last)
{
    Teditcomposer edit;
    edit.take(source, first, last);
    edit.load();
    if (!edit.composer.composeblock())
        return {"refused"};
    return recordsof(edit.output);
}
std::vector<std::string> records(const TSpectrumFile& source, int first, int last)
{
    std::vector<std::string> list;
    for (int i = first; i <= last; ++i)
        list.push_back(recordof(source, i));
    return list;
}

}  // namespace

namespace {

// What a type needs besides its defaults to be built at all; a type without
// a loader gets it again when it is loaded back.
struct Tinput {
    int type;
    std::vector<std::pair<int, std::string>> rows;
    std::string memory;
};
const Tinput inputs[] = {
    {tzxgenericpulses, {{1, "855, 855, 1710*2"}}, ""},
    {tzxgeneralizeddatablock,
     {{1, "#0: Pol.:Opposite as current; Pulses:2168"}, {2, "0 *3223, 1 *1"},
      {3, "#0: Pol.:Opposite as current; Pulses:855, 855\r#1: Pol.:Opposite as current; Pulses:1710, 1710"}},
     "\x12\x34\x56"},
    {cswrecordingblock, {}, "\x10\x20\x30\x40"},
    {tzxseparatescreensblock, {}, std::string(6912, '\x38')},
    {tzxpictureblock, {{2, "inlay.gif"}}, ""},
    {tzxsnapshotblock, {{2, "game.z80"}}, ""},
    {tzxdrovanblock, {{2, "readme.dvo"}}, ""},
    {dskformat_180k_plus3, {{1, "1"}}, ""},
    {dskformat_720k_plus3, {{1, "2"}}, ""},
    {dskformat_180k_CPCdata, {{1, "1"}}, ""},
    {dskformat_180k_CPCsystem, {{1, "2"}}, ""},
};

void applyinput(Tdatablockcomposer& composer, int type)
{
    for (const Tinput& input : inputs)
        if (input.type == type) {
            if (!input.memory.empty())
                composer.setmemory(input.memory);
            for (const auto& [row, text] : input.rows)
                composer.setrowvalue(row, text, false, false, true);
        }
}

}  // namespace

TEST(ComposerBuilders, EveryTypeBuildsLoadsAndBuildsAgainTheSameRecords)
{
    TRecordedMessages messages;
    int built = 0;
    for (const blockdescriptortype& row : blockdescriptors) {
        // The snapshot headers need a snapshot file, the Beta BASIC loader
        // the user's interpreter: both are built on their own below.
        if (!Tdatablockcomposer::hasbuilder(row.blocktype) || row.blocktype == mgt48ksnapshotheader ||
            row.blocktype == mgt128ksnapshotheader || row.blocktype == betabasicloader)
            continue;
        Tnewcomposer first(row.blocktype);
        // Data types take a few bytes; header types the name their name row gave.
        if (first.composer.memory().bytes().empty())
            first.composer.setmemory(pattern(12, row.blocktype));
        applyinput(first.composer, row.blocktype);
        EXPECT_TRUE(first.composer.composeblock()) << "type " << row.blocktype;
        if (first.output.getblockcount() == 0) {
            ADD_FAILURE() << "type " << row.blocktype << " built nothing";
            continue;
        }
        const std::vector<std::string> once = recordsof(first.output);
        // The autostart kinds of M.G.T. headers without an address are the
        // plain ones; generalized data begins with its pilot/sync head.
        const int expected = row.blocktype == mgtbyteautostartheader      ? int(mgtbyteheader)
                             : row.blocktype == mgtscreensautostartheader ? int(mgtscreensheader)
                             : row.blocktype == tzxgeneralizeddatablock   ? int(tzxgeneralizedsync)
                                                                          : int(row.blocktype);
        if (Tdatablockcomposer::hasloader(row.blocktype)) {
            EXPECT_EQ(first.output.getblocktype(0), expected);
        }

        Teditcomposer edit;
        edit.take(first.output, 0, first.output.getblockcount() - 1);
        ASSERT_TRUE(edit.load(row.blocktype)) << "type " << row.blocktype;
        if (!Tdatablockcomposer::hasloader(row.blocktype)) {
            if (edit.composer.memory().bytes().empty())
                edit.composer.setmemory(pattern(12, row.blocktype));
            applyinput(edit.composer, row.blocktype);
        }
        EXPECT_TRUE(edit.composer.composeblock()) << "type " << row.blocktype;
        EXPECT_EQ(recordsof(edit.output), once) << "type " << row.blocktype;
        ++built;
    }
    EXPECT_GE(built, 125);
    for (const auto& message : messages.sink.messages)
        ADD_FAILURE() << message.text;
}

TEST(ComposerBuilders, TapeBlocksFromATapRebuildByteForByte)
{
    const std::string program = pattern(100, 1);
    const std::string tap =
        tapblock(0, tapeheader(0, "autostart", 100, 10, 80)) + tapblock(255, program) +
        tapblock(0, tapeheader(0, "noline", 100, 32768, 100)) + tapblock(0, tapeheader(1, "numbers", 30, 0x8200, 32768)) +
        tapblock(0, tapeheader(2, "letters", 20, 0xC300, 32768)) + tapblock(0, tapeheader(3, "code", 300, 40000, 32768)) +
        tapblock(0, tapeheader(7, "custom", 5, 1, 2)) + tapblock(0x42, pattern(5, 6)) +
        tapblock(0, tapeheader(3, "broken", 3, 3, 32768), 0x99) + tapblock(255, pattern(3, 7), 0x12) +
        tapblock(0x42, pattern(9, 8), 0x77);
    TSpectrumFile file;
    ASSERT_TRUE(readfile(file, tap, "blocks.tap"));
    int checked = 0;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if (!Tdatablockcomposer::hasbuilder(type) || !Tdatablockcomposer::hasloader(type))
            continue;
        EXPECT_EQ(rebuilt(file, i, i), records(file, i, i)) << "record " << i << " type " << type;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

TEST(ComposerBuilders, StandardDataOfATzxAndRegistersOfASnapshotRebuildByteForByte)
{
    TSpectrumFile tzx;
    ASSERT_TRUE(readfile(tzx, tzxheader() + tzx10(500, flagged(255, pattern(40, 2))), "data.tzx"));
    const int data = findtype(tzx, standardblock);
    ASSERT_GE(data, 0);
    EXPECT_EQ(rebuilt(tzx, data, data), records(tzx, data, data));

    TSpectrumFile sna;
    ASSERT_TRUE(readfile(sna, snafile({}), "game.sna"));
    const int first = findtype(sna, reg1info);
    ASSERT_GE(first, 0);
    int last = first;
    while (last + 1 < sna.getblockcount() && sna.getblocktype(last + 1) >= reg2info &&
           sna.getblocktype(last + 1) <= iff2info)
        ++last;
    EXPECT_EQ(last - first, iff2info - reg1info);
    const std::vector<std::string> again = rebuilt(sna, first, last);
    ASSERT_EQ(again.size(), size_t(last - first + 1));
    for (size_t k = 0; k < again.size(); ++k)
        EXPECT_EQ(again[k].substr(0, again[k].find('|', again[k].find('|') + 1)),
                  recordof(sna, first + int(k)).substr(0, again[k].find('|', again[k].find('|') + 1)));
    Tsnapshotregisters before, after;
    TSpectrumFile out;
    Teditcomposer edit;
    edit.take(sna, first, last);
    edit.load();
    ASSERT_TRUE(edit.composer.composeblock());
    ASSERT_TRUE(sna.getregisters(first, last, before));
    ASSERT_TRUE(edit.output.getregisters(0, edit.output.getblockcount() - 1, after));
    EXPECT_EQ(after.i, before.i);
    EXPECT_EQ(after.r, before.r);
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.sp, before.sp);
    EXPECT_EQ(after.hl_, before.hl_);
    EXPECT_EQ(after.iff2, before.iff2);
}

TEST(ComposerBuilders, EachRegisterRowReachesItsRegister)
{
    Tnewcomposer c(reg1info);
    const int values[] = {1, 2, 0x0304, 0x0506, 0x0708, 9, 10, 0x1112, 0x1314, 0x1516, 0x17, 0x18,
                          0x1920, 0x2122, 0x2324, 0x2526, 2, 1, 0};
    for (int row = 1; row <= 19; ++row)
        c.set(row, std::to_string(values[row - 1]));
    ASSERT_TRUE(c.composer.composeblock());
    Tsnapshotregisters r;
    ASSERT_TRUE(c.output.getregisters(0, c.output.getblockcount() - 1, r));
    const int got[] = {r.a, r.f, r.bc, r.de, r.hl, r.a_, r.f_, r.bc_, r.de_, r.hl_, r.i, r.r,
                       r.ix, r.iy, r.sp, r.pc, r.im, r.iff1, r.iff2};
    for (int k = 0; k < 19; ++k)
        EXPECT_EQ(got[k], values[k]) << "row " << k + 1;
}

TEST(ComposerBuilders, RefusalsLeaveTheOutputFileAsItWas)
{
    // Mended: a cut SZX file as the snapshot of an M.G.T. header said
    // nothing, and Add did nothing. A read that fails names the file and why.
    TTempFolder folder;
    const std::string cutszx = folder.file("cut.szx");
    ASSERT_TRUE(TMemoryStream(std::string("ZXST\x01\x04\x01\x00" "CRTR\xE8\x03\x00\x00" "abc", 19)).savetofile(cutszx));
    const std::string shortsna = folder.file("short.sna");
    ASSERT_TRUE(TMemoryStream(std::string(100, '\0')).savetofile(shortsna));
    const std::string damaged = "\" could not be read: it is damaged, or it is not one of the ";
    struct Tcase {
        const char* what;
        int type;
        std::vector<std::pair<int, std::string>> rows;
        std::string memory;
        std::string message;  // empty: refused without a message
    };
    const Tcase cases[] = {
        {"program and variables above 65535", tapeprogramheader, {{2, "40000"}, {3, "30000"}}, "",
         "Program + variables length exceeds 65535 bytes!"},
        {"length differs from the memory editor", standardblock, {{1, "10"}}, std::string(12, 'x'), ""},
        {"TR-DOS custom header without a type", trdcustomheader, {{2, ""}}, "",
         "The value of \"header type\" must be a number from 0 to 255, not \"\"!"},
        {"byte value out of range", customblock, {{2, "256"}}, "abc",
         "The value of \"flag byte\" must be a number from 0 to 255, not \"256\"!"},
        {"M.G.T. snapshot without a source", mgt48ksnapshotheader, {}, "",
         "You must select a snapshot file as data source!"},
        // Mended: "Selected snapshot file not longer exists!", naming no file.
        {"M.G.T. snapshot from a missing file", mgt48ksnapshotheader, {{3, "/nonexistent/game.sna"}}, "",
         "File \"/nonexistent/game.sna\" could not be read: it does not exist."},
        {"loaded snapshot of another type", mgt128ksnapshotheader, {{3, "{loaded snapshot}"}}, "",
         "Invalid snapshot type!"},
        {"M.G.T. snapshot from a cut SZX file", mgt48ksnapshotheader, {{3, cutszx}}, "",
         "File \"" + cutszx + damaged + "Spectaculator snapshot files."},
        // A reader that says why itself gives the reason (mended: its words
        // stood alone, naming no file).
        {"M.G.T. snapshot from a short SNA file", mgt128ksnapshotheader, {{3, shortsna}}, "",
         "File \"" + shortsna + "\" could not be read: Unable to build 48k block!"},
    };
    for (const Tcase& c : cases) {
        TRecordedMessages messages;
        Tnewcomposer n(c.type);
        n.output.addinfoblock(tzxtextblock, {"keep me"}, false);
        const std::vector<std::string> before = recordsof(n.output);
        if (!c.memory.empty())
            n.composer.memory().setbytes(c.memory);
        for (const auto& [row, text] : c.rows)
            n.composer.setrowvalue(row, text, false, false, false);
        EXPECT_FALSE(n.composer.composeblock()) << c.what;
        EXPECT_EQ(recordsof(n.output), before) << c.what;
        if (c.message.empty())
            EXPECT_TRUE(messages.sink.messages.empty()) << c.what;
        else {
            ASSERT_EQ(messages.sink.messages.size(), 1u) << c.what;
            EXPECT_EQ(messages.sink.messages[0].text, c.message) << c.what;
        }
    }
}

TEST(ComposerBuilders, BuildersPickTheirRecordKind)
{
    TRecordedMessages messages;
    {
        Tnewcomposer c(tapeprogramheader);
        c.set(2, "40000");
        c.set(3, "25535");
        EXPECT_TRUE(c.composer.composeblock());
        EXPECT_EQ(c.output.getblocktype(0), tapeprogramheader);
    }
    {
        Tnewcomposer c(standardblock);
        c.composer.setmemory(pattern(12, 9));
        c.composer.setrowvalue(2, "", false, false, false);
        ASSERT_TRUE(c.composer.composeblock());
        EXPECT_EQ(*c.output.getblockdata(0), pattern(12, 9));
        int type;
        std::string params;
        int32_t pause = 0;
        ASSERT_TRUE(c.output.getblockpauseparams(0, type, params, pause));
        EXPECT_EQ(pause, -1) << "an empty pause row gives no pause";
    }
    const std::pair<int, int> autostarts[] = {{mgtbyteautostartheader, mgtbyteheader},
                                              {mgtscreensautostartheader, mgtscreensheader}};
    for (const auto& [type, withoutaddress] : autostarts) {
        Tnewcomposer c(type);
        int row;
        std::string value;
        ASSERT_TRUE(c.composer.findrowbylabel("autorun address", row, value));
        c.set(row, "0");
        ASSERT_TRUE(c.composer.composeblock());
        EXPECT_EQ(c.output.getblocktype(0), withoutaddress);
        c.set(row, "32768");
        ASSERT_TRUE(c.composer.composeblock());
        EXPECT_EQ(c.output.getblocktype(0), type);
    }
    {
        // An extended fragment is built like extended data, not dropped.
        Tnewcomposer c(extendedfragmentblock);
        c.composer.setmemory(pattern(70000, 1));
        ASSERT_TRUE(c.composer.composeblock());
        ASSERT_EQ(c.output.getblockcount(), 1);
        EXPECT_EQ(c.output.getblocktype(0), extendedfragmentblock);
        EXPECT_EQ(c.output.getblocklength(0), 70000);
    }
    {
        // A file name keeps only its name part, whichever separator it uses.
        Tnewcomposer c(filecontent);
        c.composer.setmemory("hello");
        c.composer.setrowvalue(2, "C:\\games\\readme.txt", false, false, false);
        ASSERT_TRUE(c.composer.composeblock());
        std::string params;
        ASSERT_TRUE(c.output.getparams(0, params));
        EXPECT_NE(params.find("readme.txt"), std::string::npos);
        EXPECT_EQ(params.find("games"), std::string::npos);
    }
    EXPECT_TRUE(messages.sink.messages.empty());
}

TEST(ComposerBuilders, MgtSnapshotHeadersComeFromASnapshotFile)
{
    TTempFolder folder;
    const std::string sna = folder.file("game.sna");
    ASSERT_TRUE(TMemoryStream(snafile({})).savetofile(sna));
    {
        TRecordedMessages messages;
        Tnewcomposer c(mgt48ksnapshotheader);
        c.composer.setrowvalue(3, sna, false, false, false);
        ASSERT_TRUE(c.composer.composeblock());
        EXPECT_TRUE(messages.sink.messages.empty());
        EXPECT_EQ(c.output.getblocktype(0), mgt48ksnapshotheader);
        EXPECT_GE(findtype(c.output, reg1info), 1);
        std::string memory;
        int first, last;
        EXPECT_TRUE(c.output.getmemory48k(0, c.output.getblockcount() - 1, memory, first, last));

        // Edited again: the header is rebuilt on the records it was loaded with.
        Teditcomposer edit;
        edit.take(c.output, 0, c.output.getblockcount() - 1);
        ASSERT_TRUE(edit.load());
        EXPECT_EQ(edit.row(3), "{loaded snapshot}");
        ASSERT_TRUE(edit.composer.composeblock());
        EXPECT_EQ(recordsof(edit.output), recordsof(c.output));
    }
    {
        TRecordedMessages messages;
        Tnewcomposer c(mgt128ksnapshotheader);
        c.composer.setrowvalue(3, sna, false, false, false);
        EXPECT_FALSE(c.composer.composeblock());
        ASSERT_EQ(messages.sink.messages.size(), 1u);
        // The file named, as every file that cannot be used is.
        EXPECT_EQ(messages.sink.messages[0].text,
                  "File \"" + sna + "\" could not be read: Type of snapshot (48k) does not match to block type (128k)!");
    }
}

// Was: a file of several snapshots (a meta file, a disk image) as the
// snapshot of an M.G.T. header gave the register and memory records of all
// of them, the last one's registers winning over the first one's memory. The
// header takes the first snapshot whole and nothing of the others.
TEST(ComposerBuilders, MgtSnapshotHeaderTakesTheFirstOfSeveralSnapshots)
{
    Tsnaregisters a, b;
    b.pc = 0x9000, b.bc = 0x1357, b.sp = 0xF000;
    TSpectrumFile two, alone;
    ASSERT_TRUE(readfile(two, snafile(a), "a.sna"));
    ASSERT_TRUE(readfile(two, snafile(b), "b.sna"));
    ASSERT_TRUE(readfile(alone, snafile(a), "a.sna"));
    TMemoryStream meta;
    Twriterarguments arguments(two, meta);
    ASSERT_EQ(savetostream(arguments, "two.vrm"), 0) << arguments.message;
    TTempFolder folder;
    const std::string vrm = folder.file("two.vrm");
    ASSERT_TRUE(meta.savetofile(vrm));

    TRecordedMessages messages;
    Tnewcomposer c(mgt48ksnapshotheader);
    c.composer.setrowvalue(3, vrm, false, false, false);
    ASSERT_TRUE(c.composer.composeblock());
    EXPECT_TRUE(messages.sink.messages.empty());
    int registersets = 0;
    for (int i = 0; i < c.output.getblockcount(); ++i)
        registersets += c.output.getblocktype(i) == reg1info;
    EXPECT_EQ(registersets, 1);
    Tsnapshotregisters r;
    ASSERT_TRUE(c.output.getregisters(0, c.output.getblockcount() - 1, r));
    EXPECT_EQ(r.pc, 0x8000);
    EXPECT_EQ(r.bc, 0xDDEE);
    std::string memory, own;
    int first, last;
    ASSERT_TRUE(c.output.getmemory48k(0, c.output.getblockcount() - 1, memory, first, last));
    ASSERT_TRUE(alone.getmemory48k(0, alone.getblockcount() - 1, own, first, last));
    EXPECT_TRUE(memory == own);
}

TEST(ComposerBuilders, OnlyBlocksThatRebuildExactlyAreOfferedForModify)
{
    // A numeric array header whose unused word is not the usual 32768 would
    // come back with 32768: it is not rebuilt.
    TSpectrumFile tap;
    ASSERT_TRUE(readfile(tap,
                         tapblock(0, tapeheader(3, "code", 300, 40000, 32768)) +
                             tapblock(0, tapeheader(1, "usual", 30, 0x8200, 32768)) +
                             tapblock(0, tapeheader(1, "unusual", 30, 0x8200, 7)),
                         "three.tap"));
    const int code = findtype(tap, tapebyteheader), usual = findtype(tap, tapenumheader);
    const int unusual = findtype(tap, tapenumheader, usual + 1);
    ASSERT_GE(code, 0);
    ASSERT_GT(unusual, usual);
    const std::pair<int, bool> cases[] = {{code, true}, {usual, true}, {unusual, false}};
    for (const auto& [index, exact] : cases) {
        Teditcomposer header;
        header.take(tap, index, index);
        EXPECT_EQ(header.composer.rebuildsexactly(), exact) << "record " << index;
        EXPECT_EQ(recordsof(header.output), records(tap, index, index)) << "the records stay";
    }

    // Timex hi-colour screens load as the data they are built from: their
    // bytes come back whole.
    TSpectrumFile timex;
    timex.addblock(timexhicolorscreensblock, pattern(12288, 4), 12288, -1, false);
    timex.addblock(mltscreensblock, pattern(12288, 5), 12288, -1, false);
    for (int index : {0, 1}) {
        Teditcomposer screen;
        screen.take(timex, index, index);
        EXPECT_TRUE(screen.composer.rebuildsexactly());
    }
    // Types without a loader are never rebuilt; information blocks are.
    TSpectrumFile text;
    text.addemptyblock(tzxstopblock, false);
    text.addinfoblock(tzxtextblock, {"text"}, false);
    for (const auto& [index, exact] : {std::pair{0, false}, std::pair{1, true}}) {
        Teditcomposer info;
        info.take(text, index, index);
        EXPECT_EQ(info.composer.rebuildsexactly(), exact) << "record " << index;
    }
}

// Mended: Modify was greyed without a word for blocks loaded with a value
// beyond a row of the composer (a LINE of 20000, a 15h block with 0 or 9
// last bits, archive class 20h, hardware type 20 or id 150). The answer
// names the row and its range, in the words the build refuses them with.
TEST(ComposerBuilders, ABlockThatIsNotRebuiltSaysWhichRowRefusesItsValue)
{
    const std::string header = std::string("ZXTape!\x1A\x01\x14", 10);
    auto directrecording = [](uint8_t lastbits) {
        return std::string("\x15", 1) + le16(79) + le16(1000) + byte(lastbits) + byte(2) + byte(0) + byte(0) + "ab";
    };
    auto archive = [](uint8_t id) {
        const std::string text = "Tamsel";
        return std::string("\x32", 1) + le16(uint16_t(3 + text.size())) + byte(1) + byte(id) +
               byte(uint8_t(text.size())) + text;
    };
    auto hardware = [](uint8_t type, uint8_t id) {
        return std::string("\x33", 1) + byte(1) + byte(type) + byte(id) + byte(0);
    };
    struct Row {
        const char* what;
        std::string file, name;
        int type;
        const char* reason;
    };
    const Row rows[] = {
        {"a LINE of 20000", tapblock(0, tapeheader(0, "prog", 10, 20000, 10)), "line.tap", tapeprogramlineheader,
         "\"autostart line\" must be a number from 0 to 9999, not \"20000\"!"},
        {"0 last bits", header + directrecording(0), "zero.tzx", tzxdirectrecording,
         "\"last bits\" must be a number from 1 to 8, not \"0\"!"},
        {"9 last bits", header + directrecording(9), "nine.tzx", tzxdirectrecording,
         "\"last bits\" must be a number from 1 to 8, not \"9\"!"},
        {"archive class 20h", header + archive(0x20), "class.tzx", tzxarchiveblock,
         "\"class #1\" must be a number from 0 to 11, not \"(20)\"!"},
        {"hardware type 20", header + hardware(20, 0), "type.tzx", tzxhardwareblock,
         "must be a number from 0 to 16, not \"20\"!"},
        {"hardware id 150", header + hardware(0, 150), "id.tzx", tzxhardwareblock,
         "must be a number from 0 to 99, not \"150\"!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TSpectrumFile file;
        ASSERT_TRUE(readfile(file, row.file, row.name));
        const int index = findtype(file, row.type);
        ASSERT_GE(index, 0);
        Teditcomposer block;
        block.take(file, index, index);
        std::string reason;
        TRecordedMessages recorded;
        EXPECT_FALSE(block.composer.rebuildsexactly(&reason));
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        EXPECT_TRUE(recorded.sink.messages.empty()) << "a rebuild only tried shows nothing";
    }
}

namespace {

// A document saved through the writer table as a file of the name's type.
std::string savedas(const TSpectrumFile& file, const std::string& name)
{
    TMemoryStream out;
    Twriterarguments arguments(file, out);
    if (const int code = savetostream(arguments, name); code != 0) {
        ADD_FAILURE() << name << ": " << code << " " << arguments.message;
        return {};
    }
    return out.bytes();
}

// Every header of a file rebuilt from its rows gives its record back.
void expectheadersrebuild(const TSpectrumFile& file, const Tblockarray& types, int expected)
{
    int checked = 0;
    for (int i = 0; i < file.getblockcount(); ++i) {
        const int type = file.getblocktype(i);
        if (std::find(types.begin(), types.end(), type) == types.end())
            continue;
        EXPECT_EQ(rebuilt(file, i, i), records(file, i, i)) << "record " << i << " type " << type;
        ++checked;
    }
    EXPECT_EQ(checked, expected);
}

}  // namespace

TEST(ComposerBuilders, PlusThreeAndMgtHeadersOfDiskImagesRebuildByteForByte)
{
    const std::string program = pattern(300, 1), code = pattern(1000, 2), numbers = pattern(36, 3);
    {
        TSpectrumFile document;
        ASSERT_TRUE(document.appenddskformat(1, 0));
        ASSERT_TRUE(appenddskheader(
            document, hk_programline,
            {.name = "RUN.BAS", .programlength = 200, .variableslength = 100, .line = 10, .attributes = ""}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 300, program, -1, false));
        ASSERT_TRUE(appenddskheader(document, hk_bytes,
                                    {.name = "CODE.BIN", .start = 32768, .length = 1000, .attributes = "R"}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 1000, code, -1, false));
        ASSERT_TRUE(appenddskheader(document, hk_numarray,
                                    {.name = "NUMS.DAT", .variable = "A()", .length = 36, .attributes = ""}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 36, numbers, -1, false));
        const std::string disk = savedas(document, "made.dsk");
        ASSERT_FALSE(disk.empty());
        TSpectrumFile file;
        ASSERT_TRUE(readfile(file, disk, "made.dsk"));
        expectheadersrebuild(file, makeblockarray({dskprogramlineheader, dskbyteheader, dsknumheader}), 3);
    }
    {
        TSpectrumFile document;
        ASSERT_TRUE(document.appendmgtformat(1));
        ASSERT_TRUE(appendmgtheader(document, hk_programline,
                                    {.name = "run",
                                     .programlength = 200,
                                     .variableslength = 100,
                                     .line = 10,
                                     .address = 23755,
                                     .attributes = "",
                                     .path = ""}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 300, program, -1, false));
        ASSERT_TRUE(appendmgtheader(
            document, hk_bytes,
            {.name = "code", .start = 32768, .length = 1000, .autostart = 32768, .attributes = "R", .path = ""}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 1000, code, -1, false));
        ASSERT_TRUE(appendmgtheader(
            document, hk_numarray,
            {.name = "nums", .variable = "A()", .length = 36, .address = 23755, .attributes = "", .path = ""}));
        ASSERT_TRUE(document.addblockfromstring(standardblock, 36, numbers, -1, false));
        const std::string disk = savedas(document, "made.mgt");
        ASSERT_FALSE(disk.empty());
        TSpectrumFile file;
        ASSERT_TRUE(readfile(file, disk, "made.mgt"));
        expectheadersrebuild(file, makeblockarray({mgtprogramlineheader, mgtbyteautostartheader, mgtnumheader}), 3);
    }
}

TEST(ComposerBuilders, A128kMgtSnapshotCopiesTheBanksNotPagedIn)
{
    // A 128K SNA: the 48K part (banks 5, 2 and the paged bank 3), PC, the
    // 7FFDh value 3, the TR-DOS flag, then banks 0, 1, 4, 6 and 7.
    Tsnaregisters registers;
    std::string sna = snafile(registers).substr(0, 27 + 49152);
    sna += le16(registers.pc) + byte(3) + byte(0);
    for (int bank : {0, 1, 4, 6, 7})
        sna += pattern(16384, 20 + bank);
    TTempFolder folder;
    const std::string name = folder.file("game128.sna");
    ASSERT_TRUE(TMemoryStream(sna).savetofile(name));

    TRecordedMessages messages;
    Tnewcomposer c(mgt128ksnapshotheader);
    c.composer.setrowvalue(3, name, false, false, false);
    ASSERT_TRUE(c.composer.composeblock()) << (messages.sink.messages.empty() ? "" : messages.sink.messages[0].text);
    EXPECT_EQ(c.output.getblocktype(0), mgt128ksnapshotheader);
    EXPECT_GE(findtype(c.output, out7ffdinfo), 1);
    for (int bank = 0; bank < 8; ++bank) {
        const bool copied = bank == 0 || bank == 1 || bank == 4 || bank == 6 || bank == 7;
        EXPECT_EQ(findtype(c.output, rampage0block + bank) >= 0, copied) << "bank " << bank;
    }
    messages.sink.messages.clear();
    Tnewcomposer wrong(mgt48ksnapshotheader);
    wrong.composer.setrowvalue(3, name, false, false, false);
    EXPECT_FALSE(wrong.composer.composeblock());
    ASSERT_EQ(messages.sink.messages.size(), 1u);
    EXPECT_EQ(messages.sink.messages[0].text,
              "File \"" + name + "\" could not be read: Type of snapshot (128k) does not match to block type (48k)!");
}

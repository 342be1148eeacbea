// The loaders on records the program's readers made from files built here:
// tape headers and data from a TAP, turbo and generalized data from a TZX,
// register records from an SNA, TR-DOS headers from their records; headers
// converted between the media, M.G.T. names with their directory, the list
// rows of TZX information blocks, and the row writers the loaders use.
#include "composertesting.h"

#include "formats/disks/trdosfiles.h"
#include "formats/tape/tzxnames.h"

#include <gtest/gtest.h>

using namespace composertesting;

namespace {

// A TAP of every tape header kind with its data block.
std::string tapoftapeheaders()
{
    const std::string program = pattern(100, 1), code = pattern(300, 2), screen = pattern(6912, 3);
    return tapblock(0, tapeheader(0, "autostart", 100, 10, 80)) + tapblock(255, program) +
           tapblock(0, tapeheader(0, "noline", 100, 32768, 100)) + tapblock(255, program) +
           tapblock(0, tapeheader(1, "numbers", 30, 0x8200, 32768)) + tapblock(255, pattern(30, 4)) +
           tapblock(0, tapeheader(2, "letters", 20, 0xC300, 32768)) + tapblock(255, pattern(20, 5)) +
           tapblock(0, tapeheader(3, "code", 300, 40000, 32768)) + tapblock(255, code) +
           tapblock(0, tapeheader(3, "screen", 6912, 16384, 32768)) + tapblock(255, screen) +
           tapblock(0, tapeheader(7, "custom", 5, 1, 2)) + tapblock(0x42, pattern(5, 6)) +
           tapblock(0, tapeheader(3, "broken", 3, 3, 32768), 0x99) + tapblock(255, pattern(3, 7), 0x12);
}

}  // namespace

TEST(ComposerLoaders, TapeHeadersFillTheirRowsAndTheName)
{
    TSpectrumFile tap;
    ASSERT_TRUE(readfile(tap, tapoftapeheaders(), "headers.tap"));
    struct Tcase {
        int type;
        std::vector<std::string> rows;
    };
    const Tcase cases[] = {
        {tapeprogramlineheader, {"autostart ", "80", "20", "10", ""}},
        {tapeprogramheader, {"noline    ", "100", "0", ""}},
        {tapenumheader, {"numbers   ", "B()", "30", ""}},
        {tapealphaheader, {"letters   ", "C$()", "20", ""}},
        {tapebyteheader, {"code      ", "40000", "300", ""}},
        {tapescreensheader, {"screen    ", ""}},
        {tapecustomheader, {"custom    ", "7", "5", "1", "2", ""}},
        {tapebrokenheader, {"broken    ", "3", "3", "3", "32768", "153", ""}},
    };
    Teditcomposer edit;
    for (const Tcase& c : cases) {
        const int index = findtype(tap, c.type);
        ASSERT_GE(index, 0) << c.type;
        edit.take(tap, index, index);
        ASSERT_TRUE(edit.load());
        ASSERT_EQ(edit.composer.rowcount(), int(c.rows.size()));
        for (size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(edit.row(int(row) + 1), c.rows[row]) << "type " << c.type << " row " << row + 1;
        EXPECT_EQ(edit.memory.bytes(), tap.getblockdata(index)->substr(1, 10)) << "the name bytes";
    }
}

TEST(ComposerLoaders, DataBlocksGiveTheirBytesLengthAndPause)
{
    TSpectrumFile tap;
    ASSERT_TRUE(readfile(tap, tapoftapeheaders(), "headers.tap"));
    Teditcomposer edit;
    const int custom = findtype(tap, customblock);
    edit.take(tap, custom, custom);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "5");
    EXPECT_EQ(edit.row(2), "66");
    EXPECT_EQ(edit.row(3), "") << "a TAP block has no pause";
    EXPECT_EQ(edit.memory.bytes(), pattern(5, 6));
    const int broken = findtype(tap, brokenblock);
    edit.take(tap, broken, broken);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(2), "18") << "the parity stored";
    // The Timex screens are loaded like the data blocks they are built as.
    TSpectrumFile timex;
    timex.addblock(timexhicolorscreensblock, pattern(12288, 8), 12288, 500, false);
    edit.take(timex, 0, 0);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "12288");
    EXPECT_EQ(edit.row(2), "500");
    EXPECT_EQ(edit.memory.bytes(), pattern(12288, 8));
}

TEST(ComposerLoaders, HeadersMoveBetweenTheMedia)
{
    // A TR-DOS program header edited as a tape program header.
    TSpectrumFile trd;
    const std::string record = std::string("prog    ") + "B" + le16(150) + le16(120) + le16(0);
    convertrdentry("prog", trd, record, trdheaderrecordlength);
    ASSERT_EQ(trd.getblocktype(0), trdprogramheader);
    Teditcomposer edit;
    edit.take(trd, 0, 0);
    ASSERT_TRUE(edit.load(tapeprogramheader));
    EXPECT_EQ(edit.row(1), "prog      ");
    EXPECT_EQ(edit.memory.bytes(), "prog      ");
    EXPECT_EQ(edit.row(2), "120");
    EXPECT_EQ(edit.row(3), "30");
    EXPECT_EQ(edit.row(4), "") << "TR-DOS records have no pause";
    // A program header with an autostart line as a TR-DOS one and back.
    TSpectrumFile tap;
    ASSERT_TRUE(readfile(tap, tapoftapeheaders(), "headers.tap"));
    const int line = findtype(tap, tapeprogramlineheader);
    edit.take(tap, line, line);
    ASSERT_TRUE(edit.load(trdprogramlineheader));
    EXPECT_EQ(edit.row(1), "autostar");
    EXPECT_EQ(edit.row(4), "10");
    ASSERT_TRUE(edit.load(tapeprogramheader));
    EXPECT_EQ(edit.row(2), "80");
    EXPECT_EQ(edit.row(3), "20");
    // A screen header as a byte header gets the screen's place; a byte header
    // as a screen header keeps its name and pause only.
    const int screen = findtype(tap, tapescreensheader);
    edit.take(tap, screen, screen);
    ASSERT_TRUE(edit.load(tapebyteheader));
    EXPECT_EQ(edit.row(2), "16384");
    EXPECT_EQ(edit.row(3), "6912");
    EXPECT_EQ(edit.row(4), "");
    const int code = findtype(tap, tapebyteheader);
    edit.take(tap, code, code);
    ASSERT_TRUE(edit.load(tapescreensheader));
    EXPECT_EQ(edit.row(1), "code      ");
    EXPECT_EQ(edit.row(2), "");
    // A broken header as a custom header: its parity does not land in the pause row.
    const int broken = findtype(tap, tapebrokenheader);
    edit.take(tap, broken, broken);
    ASSERT_TRUE(edit.load(tapecustomheader));
    EXPECT_EQ(edit.row(5), "32768");
    EXPECT_EQ(edit.row(6), "") << "the parity is no pause";
}

TEST(ComposerLoaders, MgtNamesCarryTheirDirectory)
{
    struct Tcase {
        std::string shown;
        std::string name;
        std::string directory;
    };
    const Tcase cases[] = {
        {"games/jetpac", "jetpac    ", "games"},
        {"a/b/c", "c         ", "a/b"},
        {"trailing/", "trailing/ ", ""},
        {"/root", "root      ", ""},
        {"plain", "plain     ", ""},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        std::string record(59, '\0');
        const std::string fitted = (c.shown.substr(c.shown.rfind('/') + 1) + "          ").substr(0, 10);
        record.replace(0, 10, fitted);
        file.addblockparams(mgtbyteheader, {c.shown, int64_t(32768), int64_t(100), std::string("R")}, record, 59, -1,
                            false);
        Teditcomposer edit;
        edit.take(file, 0, 0);
        ASSERT_TRUE(edit.load());
        EXPECT_EQ(edit.row(1), c.name) << c.shown;
        EXPECT_EQ(edit.row(5), c.directory) << c.shown;
        EXPECT_EQ(edit.row(2), "32768");
        EXPECT_EQ(edit.row(3), "100");
        // The autostart row of the autostart kind keeps its default: a byte
        // header has no autostart and its directory is no address.
        ASSERT_TRUE(edit.load(mgtbyteautostartheader));
        EXPECT_EQ(edit.row(5), "0");
        EXPECT_EQ(edit.row(6), c.directory);
    }
}

TEST(ComposerLoaders, TurboAndGeneralizedDataFromATzx)
{
    const std::string data = pattern(40, 9);
    const std::string tzx =
        tzxheader() + tzx11(2000, 600, 700, 800, 1600, 3000, 6, 1234, flagged(255, data)) +
        tzx19(500, {{0, {2168}}, {1, {667, 735}}}, 2, {{0, 3000}, {1, 1}},
              {{0, {855, 855}}, {3, {1710, 1710}}}, 2, 24, "\x12\x34\x56");
    TSpectrumFile file;
    ASSERT_TRUE(readfile(file, tzx, "tape.tzx"));
    Teditcomposer edit;
    const int turbo = findtype(file, tzxturbodata);
    ASSERT_GT(turbo, 0);
    edit.take(file, turbo, turbo);
    ASSERT_TRUE(edit.load());
    const std::vector<std::string> timing = {"2000", "600", "700", "800", "1600", "3000", "6", "1234"};
    for (size_t row = 0; row < timing.size(); ++row)
        EXPECT_EQ(edit.row(int(row) + 1), timing[row]);
    const int sync = findtype(file, tzxgeneralizedsync);
    edit.take(file, sync, file.getblockcount() - 1);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "#0: Pol.:Opposite as current; Pulses:2168\r"
                           "#1: Pol.:Same as current; Pulses:667, 735");
    EXPECT_EQ(edit.row(2), "#0 *3000, #1");
    EXPECT_EQ(edit.row(3), "#0: Pol.:Opposite as current; Pulses:855, 855\r"
                           "#1: Pol.:Force high; Pulses:1710, 1710");
    EXPECT_EQ(edit.row(4), "{24 total symbols}");
    EXPECT_EQ(edit.row(5), "500");
    EXPECT_EQ(edit.memory.bytes(), "\x12\x34\x56");
}

TEST(ComposerLoaders, GeneralizedDataWithOneSymbolLoadsWhole)
{
    // A data part of one symbol takes no bits: a stream of no bytes.
    const std::string tzx = tzxheader() + tzx19(0, {{0, {1000}}}, 1, {{0, 5}}, {}, 0, 0, "");
    TSpectrumFile file;
    ASSERT_TRUE(readfile(file, tzx, "one.tzx"));
    const int sync = findtype(file, tzxgeneralizedsync);
    ASSERT_GE(sync, 0);
    Teditcomposer edit;
    edit.take(file, sync, file.getblockcount() - 1);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "#0: Pol.:Opposite as current; Pulses:1000");
    EXPECT_EQ(edit.row(2), "#0 *5");
    EXPECT_EQ(edit.row(4), "{0 total symbols}");
}

TEST(ComposerLoaders, RegistersOfASnapshot)
{
    Tsnaregisters r;
    TSpectrumFile sna;
    ASSERT_TRUE(readfile(sna, snafile(r), "game.sna"));
    const int first = findtype(sna, reg1info);
    ASSERT_GE(first, 0);
    Teditcomposer edit;
    edit.take(sna, first, sna.getblockcount() - 1);
    ASSERT_TRUE(edit.load(reg1info));
    const std::vector<unsigned> expected = {r.af >> 8,  r.af & 0xFF, r.bc,  r.de, r.hl,   r.af_ >> 8, r.af_ & 0xFF,
                                            r.bc_,      r.de_,       r.hl_, r.i,  r.r,    r.ix,       r.iy,
                                            r.sp,       r.pc,        r.im,  r.iff1, r.iff2};
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(edit.row(int(row) + 1), std::to_string(expected[row])) << edit.composer.labelofrow(int(row) + 1);
    TSpectrumFile paging;
    paging.addinfoblock(out7ffdinfo, {int64_t(0x17)}, false);
    edit.take(paging, 0, 0);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "23");
}

TEST(ComposerLoaders, InformationListsFillOneGroupPerRecord)
{
    Teditcomposer edit;
    TSpectrumFile pokes;
    pokes.addinfoblock(tzxpokeblock, {int64_t(23606), std::string("0"), std::string("?"), std::string("60")}, false);
    pokes.addinfoblock(tzxpokeblock, {int64_t(40000), std::string("201"), std::string("3"), std::string("?")}, true);
    edit.take(pokes, 0, 1);
    ASSERT_TRUE(edit.load());
    ASSERT_EQ(edit.composer.rowcount(), 9);
    const std::vector<std::string> rows = {"2", "23606", "0", "", "60", "40000", "201", "3", ""};
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(edit.row(int(row) + 1), rows[row]) << row + 1;

    TSpectrumFile emulation;
    emulation.addinfoblock(tzxemulationblock, {std::string("Video synchronisation"), std::string("Normal")}, false);
    emulation.addinfoblock(tzxemulationblock, {std::string("R register emulation"), std::string("No")}, true);
    emulation.addinfoblock(tzxemulationblock, {std::string("Interrupt frequency"), std::string("60")}, true);
    edit.take(emulation, 0, 2);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(4), "2") << "the last \"Normal\" of the four";
    EXPECT_EQ(edit.row(1), "0");
    EXPECT_EQ(edit.row(2), "1") << "not given: the default";
    EXPECT_EQ(edit.row(11), "60");

    TSpectrumFile hardware;
    hardware.addinfoblock(tzxhardwareblock, {std::string("Computer"), std::string("ZX Spectrum 48k, Plus"),
                                             std::string("runs & uses")},
                          false);
    hardware.addinfoblock(tzxhardwareblock, {std::string("Sound device"), std::string("(7F)"),
                                             std::string("doesn't run on")},
                          true);
    edit.take(hardware, 0, 1);
    ASSERT_TRUE(edit.load());
    // An id without a name is its byte (7Fh), beyond the id row's 0..99: it
    // stays whole for the build to refuse (it was cut to 12).
    const std::vector<std::string> hw = {"2", "0", "1", "2", "3", "127", "4"};
    for (size_t row = 0; row < hw.size(); ++row)
        EXPECT_EQ(edit.row(int(row) + 1), hw[row]) << row + 1;

    TSpectrumFile archive;
    archive.addinfoblock(tzxarchiveblock, {std::string("Author"), std::string("first\rsecond")}, false);
    edit.take(archive, 0, 0);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(2), "3");
    EXPECT_EQ(edit.row(3), "first\r\nsecond") << "a LF after every CR";
}

TEST(ComposerLoaders, PokeTrainerListGathersTheTrainersAndTheirPokes)
{
    TSpectrumFile file;
    file.addinfoblock(tzxpoketrainerlist, {std::string("Trainers")}, false);
    file.addinfoblock(tzxtrainerblock, {int64_t(0), std::string("Lives")}, true);
    file.addinfoblock(tzxpokeblock, {int64_t(30000), std::string("0"), std::string("?"), std::string("?")}, true);
    file.addinfoblock(tzxpokeblock, {int64_t(30001), std::string("1"), std::string("4"), std::string("2")}, true);
    file.addinfoblock(tzxtrainerblock, {int64_t(1), std::string("Time")}, true);
    Teditcomposer edit;
    edit.take(file, 0, 4);
    ASSERT_TRUE(edit.load());
    EXPECT_EQ(edit.row(1), "Trainers");
    EXPECT_EQ(edit.row(2), "2");
    EXPECT_EQ(edit.row(3), "Lives");
    EXPECT_EQ(edit.row(4), "POKE 30000,0; RAM:?; Old:?\rPOKE 30001,1; RAM:4; Old:2");
    EXPECT_EQ(edit.row(5), "Time");
    EXPECT_EQ(edit.row(6), "");
}

TEST(ComposerLoaders, NoRecordsOrTypesWithoutLoaderKeepTheDefaults)
{
    Teditcomposer edit;
    edit.composer.sourceblocktype = tapebyteheader;
    ASSERT_TRUE(edit.load(tapebyteheader));
    EXPECT_EQ(edit.row(2), "0");
    EXPECT_EQ(edit.row(4), "");
    TSpectrumFile loader;
    loader.addblock(programblock, pattern(10, 1), 10, -1, false);
    edit.take(loader, 0, 0);
    ASSERT_TRUE(edit.load(standardloader));
    EXPECT_EQ(edit.row(2), "loader    ");
    EXPECT_FALSE(Tdatablockcomposer::hasloader(standardloader));
    EXPECT_TRUE(Tdatablockcomposer::hasloader(mltscreensblock));
}

TEST(ComposerLoaders, RowWritersNormaliseWhatTheyWrite)
{
    Teditcomposer edit;
    edit.composer.currentblocktype = tapebyteheader;
    ASSERT_TRUE(edit.composer.selectblocktype());
    Tdatablockcomposer& c = edit.composer;
    // A number beyond the row stays whole, for the build to refuse by the
    // row's name (it was cut to 7000); one of the row is written in decimal.
    EXPECT_EQ(c.setrowvalue(2, "70000", false, false, true), pt_adr);
    EXPECT_EQ(edit.row(2), "70000");
    std::string message;
    int failed;
    EXPECT_FALSE(c.checkvalues(message, failed));
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(c.setrowvalue(2, " 00012", false, false, true), pt_adr);
    EXPECT_EQ(edit.row(2), "12");
    EXPECT_EQ(c.setrowvalue(2, "", true, false, true), pt_adr);
    EXPECT_EQ(edit.row(2), "0") << "the normalised form of nothing";
    EXPECT_EQ(c.setrowvalue(2, "99999", false, false, false), 0);
    EXPECT_EQ(edit.row(2), "99999");
    EXPECT_EQ(c.setrowvalue(9, "1", false, false, true), 0);
    c.setintegervalue(4, -1);
    EXPECT_EQ(edit.row(4), "");
    c.setintegervalue(4, 300);
    EXPECT_EQ(edit.row(4), "300");
    c.setintegervalue(3, -1);
    EXPECT_EQ(edit.row(3), "0");
    c.setvaluebylabel("START ADDRESS", 16384);
    EXPECT_EQ(edit.row(2), "16384");
}

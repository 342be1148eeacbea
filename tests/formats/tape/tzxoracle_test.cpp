// TZX and CSW against an independent implementation (fuse-emulator-utils):
// tapeconv turns TAP files we write into TZX and CSW files that our readers
// must read as the same blocks and pulses, tzxlist lists the TZX files we
// write with the same block IDs, tapeconv turns them back into the same TAP,
// and tape2pulses decodes the Z-RLE our codec packs. Every input is made by
// the test; tape2pulses also plays a standard header told through
// generalized-data symbols as the standard block. (This libspectrum reads no
// TZX 16h, 17h, 18h, 26h, 27h, 34h or 40h block, so those are checked by the
// round trips of the other tests.)
#include "formats/tape/cswfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "support/testsupport.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>


using namespace tapetesting;
using namespace tzxtesting;

namespace {

bool fusetools()
{
    return toolavailable("tapeconv") && toolavailable("tzxlist") && toolavailable("tape2pulses");
}

// A tape of a BASIC loader, a code block, a headerless block and a custom one.
TSpectrumFile& sampletape(TSpectrumFile& file)
{
    std::string tap;
    for (const std::string& block :
         {flagged(0, tapeheader(0, "loader", 40, 10, 40)), flagged(255, pattern(40, 2)),
          flagged(0, tapeheader(3, "screen", 6912, 16384, 0)), flagged(255, pattern(6912, 4)),
          flagged(255, pattern(300, 6)), flagged(0x17, pattern(20, 8))})
        tap += le16(unsigned(block.size())) + block;
    TMemoryStream stream(tap);
    readtapfile(file, stream, "", int64_t(tap.size()), false, nullptr);
    return file;
}

// The TAP our writer makes of a document.
std::string tapof(const TSpectrumFile& file)
{
    TMemoryStream tap;
    bool skipped;
    return writetapfile(file, tap, skipped, nullptr) == tap_ok ? tap.bytes() : std::string();
}

// The block IDs tzxlist names, in order.
std::vector<int> listedids(const std::string& listing)
{
    std::vector<int> ids;
    const std::string mark = "Block type 0x";
    for (size_t at = listing.find(mark); at != std::string::npos; at = listing.find(mark, at + 1))
        ids.push_back(int(hextovalue(listing.substr(at + mark.size(), 2))));
    return ids;
}

}  // namespace

TEST(TzxOracle, TapeconvTzxOfOurTapReadsAsTheSameBlocksWeWouldWrite)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    TSpectrumFile tape;
    sampletape(tape);
    ASSERT_TRUE(writewholefile(folder.file("ours.tap"), tapof(tape)));
    ASSERT_TRUE(runtool("tapeconv", {"ours.tap", "theirs.tzx"}, QString::fromStdString(folder.path())));

    const std::string theirs = filebytes(folder.file("theirs.tzx"));
    Tread r;
    readtzx(r, theirs);
    ASSERT_EQ(r.code, tzx_ok);
    ASSERT_EQ(r.file.getblockcount() - firstblock, tape.getblockcount() - 2);
    for (int i = 2; i < tape.getblockcount(); ++i) {
        EXPECT_EQ(r.file.getblocktype(i + 1), tape.getblocktype(i)) << i;
        EXPECT_EQ(params(r.file, i + 1), params(tape, i)) << i;
        EXPECT_EQ(r.file.getblockdatastring(i + 1), tape.getblockdatastring(i)) << i;
    }
    // Our TZX of the same tape is the same file but for the revision: we
    // write 1.13 where no 1.20 block is needed.
    std::string ours = writetzx(tape).bytes;
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(uint8_t(ours[9]), 13);
    ours[9] = theirs[9];
    EXPECT_EQ(ours, theirs);
}

TEST(TzxOracle, TzxWeWriteIsListedAndConvertsBackToTheSameTap)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    TSpectrumFile tape;
    sampletape(tape);
    // A turbo pair, a pure-data pair and the pulse blocks besides.
    tape.addblock(standardblock, pattern(100, 1), 100, 300, false);
    tape.addinfoblock(tzxturbodata,
                      {int64_t(2000), int64_t(600), int64_t(700), int64_t(800), int64_t(1600),
                       int64_t(4000), int64_t(8)},
                      true);
    tape.addblock(standardblock, pattern(50, 9), 50, 200, false);
    tape.addinfoblock(tzxpuredata, {int64_t(900), int64_t(1800), int64_t(8)}, true);
    tape.addinfoblock(tzxpuretone, {int64_t(100), int64_t(2168)}, false);
    tape.addinfoblock(tzxgenericpulses, {"667, 735, 1000 *3"}, false);
    tape.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(8)}, pattern(64, 3), 64, 50, false);
    const Twritten w = writetzx(tape);
    ASSERT_EQ(w.code, tzx_ok);
    ASSERT_TRUE(writewholefile(folder.file("ours.tzx"), w.bytes));

    std::string listing;
    ASSERT_TRUE(runtool("tzxlist", {"ours.tzx"}, where, &listing)) << listing;
    EXPECT_EQ(listing.find("error"), std::string::npos) << listing;
    EXPECT_EQ(listedids(listing),
              (std::vector<int>{0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x11, 0x14, 0x12, 0x13, 0x15}));
    EXPECT_NE(listing.find("Pulse   4: length 1000 tstates"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Bytes: \"screen    \" SCREEN$"), std::string::npos) << listing;

    // Back to TAP: the blocks tapeconv can carry into a TAP are ours.
    ASSERT_TRUE(runtool("tapeconv", {"ours.tzx", "back.tap"}, where));
    TSpectrumFile standard;
    sampletape(standard);
    standard.addblock(standardblock, pattern(100, 1), 100, -1, false);
    const std::string tap = tapof(standard);
    EXPECT_EQ(filebytes(folder.file("back.tap")).substr(0, tap.size()), tap);
}

TEST(TzxOracle, TapeconvCswOfOurTapHoldsThePulsesTape2pulsesFinds)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    TSpectrumFile tape;
    sampletape(tape);
    ASSERT_TRUE(writewholefile(folder.file("ours.tap"), tapof(tape)));
    ASSERT_TRUE(runtool("tapeconv", {"ours.tap", "theirs.csw"}, where));
    ASSERT_TRUE(runtool("tape2pulses", {"theirs.csw", "pulses.txt"}, where));

    TSpectrumFile file;
    TMemoryStream stream(filebytes(folder.file("theirs.csw")));
    int64_t rate = 0;
    std::string rle;
    // tapeconv stores a pulse count a few above the pulses it writes: the
    // question comes, and a yes loads the pulses that are there.
    TRecordedMessages recorded;
    recorded.sink.answers = {qa_yes};
    ASSERT_EQ(readcswfile(&file, stream, "", true, rate, &rle, int64_t(stream.size())), csw_ok);
    EXPECT_LE(recorded.sink.questions.size(), 1u);
    ASSERT_GT(rate, 0);
    // tape2pulses gives each pulse as samples times whole T-states a sample.
    const int64_t scale = 3500000 / rate;
    std::vector<int64_t> ours;
    for (size_t i = 0; i < rle.size();) {
        int64_t samples = uint8_t(rle[i]);
        if (samples == 0) {
            samples = int64_t(uint8_t(rle[i + 1])) | int64_t(uint8_t(rle[i + 2])) << 8 |
                      int64_t(uint8_t(rle[i + 3])) << 16 | int64_t(uint8_t(rle[i + 4])) << 24;
            i += 5;
        } else {
            ++i;
        }
        ours.push_back(samples * scale);
    }
    const std::vector<int64_t> theirs = playedpulses(folder.file("pulses.txt"));
    ASSERT_GT(theirs.size(), 1000u);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(params(file, file.getblockcount() - 1),
              values({std::to_string(rate), std::to_string(ours.size())}));
}

TEST(TzxOracle, ZrleWePackDecodesInTape2pulses)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    // Pulses of 1..250 samples and a few long ones, packed by our codec and
    // put into a CSW 2.00 file by its published layout.
    std::string rle;
    std::vector<int64_t> samples;
    for (int i = 0; i < 3000; ++i) {
        const int64_t s = 1 + (i * 37) % 250;
        rle += char(s);
        samples.push_back(s);
        if (i % 500 == 0) {
            rle += std::string(1, '\0') + le32(70000 + uint32_t(i));
            samples.push_back(70000 + i);
        }
    }
    int compression;
    int64_t pulses;
    std::string packed;
    ASSERT_EQ(packcswdata(rle, compression, pulses, packed), csw_ok);
    ASSERT_EQ(compression, cswzrle);
    std::string app = "tamsel";
    app.resize(16, '\0');
    const uint32_t rate = 35000;
    const std::string csw = std::string("Compressed Square Wave\x1A") + byte(2) + byte(0) +
                            le32(rate) + le32(uint32_t(pulses)) + byte(cswzrle) + byte(0) +
                            byte(0) + app + packed;
    ASSERT_TRUE(writewholefile(folder.file("ours.csw"), csw));
    ASSERT_TRUE(runtool("tape2pulses", {"ours.csw", "pulses.txt"},
                        QString::fromStdString(folder.path())));
    const std::vector<int64_t> theirs = playedpulses(folder.file("pulses.txt"));
    ASSERT_EQ(theirs.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(theirs[i], samples[i] * 100) << i;
}

namespace {

// The records of a standard ROM header told through generalized-data symbols.
void romheadersymbols(TSpectrumFile& file, const std::string& block, int32_t pause)
{
    file.addinfoblockpause(tzxgeneralizedsync, {int64_t(2), int64_t(2)}, pause, false);
    file.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
    file.addinfoblock(tzxpilotsyncsymbols, {int64_t(1), "Opposite as current", "667, 735"}, true);
    file.addinfoblock(tzxpilotsyncdatastream, {"#0 *8063, #1"}, true);
    const int64_t bits = int64_t(block.size()) * 8;
    file.addinfoblockpause(tzxgeneralizeddata, {bits, int64_t(2), bits, int64_t(1)}, pause, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(0), "Opposite as current", "855, 855"}, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(1), "Opposite as current", "1710, 1710"}, true);
    file.addblock(tzxdatastream, block, int32_t(block.size()), -1, true);
}

}  // namespace

TEST(TzxOracle, TzxlistListsTheControlInformationAndGeneralizedBlocksWeWrite)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    TSpectrumFile file;
    romheadersymbols(file, flagged(0, tapeheader(3, "general", 10, 32768, 0)), 900);
    file.addinfoblock(tzxpauseblock, {int64_t(100)}, false);
    file.addinfoblock(tzxgroupstartblock, {"Side A"}, false);
    file.addinfoblock(tzxloopstartblock, {int64_t(3)}, false);
    const int tone = file.addinfoblock(tzxpuretone, {int64_t(10), int64_t(2168)}, false);
    file.addemptyblock(tzxloopendblock, false);
    file.addemptyblock(tzxgroupendblock, false);
    file.addinfoblock(tzxjumpblock, {int64_t(tone)}, false);  // back to the tone
    const int select = file.nextblocknumber();
    file.addinfoblock(tzxselectionblock, {int64_t(select + 2), "Play"}, false);
    file.addinfoblock(tzxselectionblock, {int64_t(select + 3), "Skip"}, true);
    file.addemptyblock(tzxstoptape48kblock, false);
    file.addinfoblock(cswsetsignallevel, {"high"}, false);
    file.addinfoblock(tzxtextblock, {"Loading..."}, false);
    file.addinfoblock(tzxmessageblock, {"Press play", int64_t(5)}, false);
    file.addinfoblock(tzxarchiveblock, {"Title", "Oracle"}, false);
    file.addinfoblock(tzxarchiveblock, {"Author", "Tamsel"}, true);
    file.addinfoblock(tzxarchiveblock, {"Year", "2024"}, true);
    file.addinfoblock(tzxhardwareblock, {"Computer", "ZX Spectrum 48k, Plus", "runs & uses"}, false);
    file.addinfoblock(tzxhardwareblock, {"Joystick", "Kempston", "runs & could use"}, true);
    file.addblockparams(tzxcustominfoblock, {"Tamsel data"}, std::string("custom"), 6, -1, false);
    const Twritten w = writetzx(file);
    ASSERT_EQ(w.code, tzx_ok);
    EXPECT_FALSE(w.flags.skipped);
    ASSERT_TRUE(writewholefile(folder.file("ours.tzx"), w.bytes));

    std::string listing;
    ASSERT_TRUE(runtool("tzxlist", {"ours.tzx"}, QString::fromStdString(folder.path()), &listing))
        << listing;
    EXPECT_EQ(listing.find("error"), std::string::npos) << listing;
    EXPECT_EQ(listedids(listing), (std::vector<int>{0x19, 0x20, 0x21, 0x24, 0x12, 0x25, 0x22, 0x23,
                                                    0x28, 0x2A, 0x2B, 0x30, 0x31, 0x32, 0x33, 0x35}));
    for (const char* expected :
         {"Symbols in block: 2", "Symbols in block: 152", "Symbols in table: 2", "Count: 3",
          "Offset: -3", "Choice  0: Offset 2: Play", "Choice  1: Offset 3: Skip", "Polarity: high",
          "Loading...", "Press play", "Full Title: Oracle", "Author: Tamsel", "Year: 2024",
          "48K Spectrum/Spectrum +: runs, using hardware", "Kempston joystick: runs"})
        EXPECT_NE(listing.find(expected), std::string::npos) << expected << "\n" << listing;
}

TEST(TzxOracle, Tape2pulsesPlaysOurGeneralizedHeaderAsTheStandardBlock)
{
    if (!fusetools())
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    const std::string block = flagged(0, tapeheader(0, "pulses", 100, 10, 100));
    TSpectrumFile symbols;
    romheadersymbols(symbols, block, 1000);
    TSpectrumFile standard;
    standard.addblockparams(tapeprogramlineheader, {"pulses", int64_t(10), int64_t(100), int64_t(0)},
                            block.substr(1, 17), 17, 1000, false);
    ASSERT_TRUE(writewholefile(folder.file("symbols.tzx"), writetzx(symbols).bytes));
    ASSERT_TRUE(writewholefile(folder.file("standard.tzx"), writetzx(standard).bytes));
    ASSERT_TRUE(runtool("tape2pulses", {"symbols.tzx", "symbols.txt"}, where));
    ASSERT_TRUE(runtool("tape2pulses", {"standard.tzx", "standard.txt"}, where));
    const std::vector<int64_t> ours = playedpulses(folder.file("symbols.txt"));
    const std::vector<int64_t> theirs = playedpulses(folder.file("standard.txt"));
    ASSERT_GT(theirs.size(), 8063u + 2 + 19 * 16);
    EXPECT_EQ(ours, theirs);
}

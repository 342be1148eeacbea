// PZX against an independent implementation (fuse-emulator-utils): tapeconv
// reads the PZX files we write and writes them as TZX files that our TZX
// reader must read as the same data, and tape2pulses plays our PZX with the
// same pulse lengths as the TZX it came from. Every input is made by the test.
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "pzxtesting.h"
#include "support/testsupport.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

using namespace tapetesting;

namespace {

bool fusetools()
{
    return toolavailable("tapeconv") && toolavailable("tape2pulses");
}

// A tape of every kind a PZX file tells through pulses: ROM blocks, a turbo
// and a pure-data block, a pure tone and a pulse list, a direct recording.
void sampletape(TSpectrumFile& file)
{
    file.addblockparams(tapeprogramlineheader, {"loader", int64_t(10), int64_t(40), int64_t(0)},
                        tapeheader(0, "loader", 40, 10, 40), 17, 1000, false);
    file.addblock(standardblock, pattern(40, 2), 40, 1000, false);
    file.addblockparams(tapebyteheader, {"code", int64_t(32768), int64_t(300)},
                        tapeheader(3, "code", 300, 32768, 0), 17, 500, false);
    file.addblock(standardblock, pattern(300, 5), 300, 300, false);
    file.addinfoblockpause(tzxturbodata,
                           {int64_t(2000), int64_t(600), int64_t(700), int64_t(800), int64_t(1600),
                            int64_t(4000), int64_t(8)},
                           300, true);
    file.addblockparams(customblock, {int64_t(0x42)}, pattern(60, 7), 60, 200, false);
    file.addinfoblockpause(tzxpuredata, {int64_t(900), int64_t(1800), int64_t(8)}, 200, true);
    file.addinfoblock(tzxpuretone, {int64_t(400), int64_t(2168)}, false);
    file.addinfoblock(tzxgenericpulses, {"667, 735, 1000 *3"}, false);
    file.addinfoblock(tzxpauseblock, {int64_t(100)}, false);
}

// The sample tape, and a folder for the tools to work in.
class PzxOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fusetools())
            GTEST_SKIP() << "fuse-emulator-utils is not installed";
        sampletape(tape);
    }

    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    TSpectrumFile tape;
};

}  // namespace

TEST_F(PzxOracle, TapeconvTzxOfOurPzxHoldsTheSameData)
{
    const pzxtesting::Twritten w = pzxtesting::writepzx(tape);
    ASSERT_EQ(w.code, pzx_ok);
    ASSERT_TRUE(writewholefile(folder.file("ours.pzx"), w.bytes));
    std::string output;
    ASSERT_TRUE(runtool("tapeconv", {"ours.pzx", "theirs.tzx"}, where, &output)) << output;

    tzxtesting::Tread r;
    tzxtesting::readtzx(r, filebytes(folder.file("theirs.tzx")));
    ASSERT_EQ(r.code, tzx_ok);
    EXPECT_EQ(tapedata(r.file), tapedata(tape));
}

TEST_F(PzxOracle, Tape2pulsesPlaysOurPzxAsTheTzxItCameFrom)
{
    const tzxtesting::Twritten tzx = tzxtesting::writetzx(tape);
    ASSERT_EQ(tzx.code, tzx_ok);
    ASSERT_TRUE(writewholefile(folder.file("tape.tzx"), tzx.bytes));
    // The TZX read back and written as PZX.
    tzxtesting::Tread r;
    tzxtesting::readtzx(r, tzx.bytes);
    ASSERT_EQ(r.code, tzx_ok);
    const pzxtesting::Twritten pzx = pzxtesting::writepzx(r.file);
    ASSERT_EQ(pzx.code, pzx_ok);
    ASSERT_TRUE(writewholefile(folder.file("tape.pzx"), pzx.bytes));
    ASSERT_TRUE(runtool("tape2pulses", {"tape.tzx", "tzx.txt"}, where));
    ASSERT_TRUE(runtool("tape2pulses", {"tape.pzx", "pzx.txt"}, where));
    const std::vector<int64_t> fromtzx = playedpulses(folder.file("tzx.txt"));
    const std::vector<int64_t> frompzx = playedpulses(folder.file("pzx.txt"));
    ASSERT_GT(fromtzx.size(), 10000u);
    // Our PZX plays the ROM's tail pulse of 945 T-states at the end of each
    // tape block that has a pause, and ends a high level a millisecond into
    // a pause as TZX pauses are told to; libspectrum plays a TZX with
    // neither. Without those pulses, the same lengths.
    std::vector<int64_t> played;
    int tails = 0, endings = 0;
    for (size_t k = 0; k < frompzx.size(); ++k) {
        const bool beforepause = k + 1 < frompzx.size() && frompzx[k + 1] >= 100 * 3500;
        if (beforepause && (frompzx[k] == 945 || frompzx[k] == 3500)) {
            ++(frompzx[k] == 945 ? tails : endings);
            continue;
        }
        played.push_back(frompzx[k]);
    }
    EXPECT_EQ(tails, 5);
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(played, fromtzx);
}

// PZX against an independent implementation (fuse-emulator-utils): tapeconv
// reads the PZX files we write and writes them as TZX files that our TZX
// reader must read as the same data, and tape2pulses plays our PZX with the
// same pulse lengths as the TZX it came from. The tests' own players
// (tzxplayer.h, tapeplayer.h), which the signal checks of generated tapes
// stand on, must play every file here as tape2pulses does. Every input is
// made by the test.
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "pzxtesting.h"
#include "support/testsupport.h"
#include "support/tzxgeneralizedblock.h"
#include "tapetesting.h"
#include "tzxplayer.h"
#include "tzxtesting.h"

#include "model/savedispatch.h"

#include <gtest/gtest.h>

#include <charconv>

using namespace tapetesting;

namespace {

bool fusetools()
{
    return toolavailable("tapeconv") && toolavailable("tape2pulses");
}

// The tests' player on a file whose tape2pulses output is at path: the same
// runs of one level.
void expectplayersagree(const std::string& bytes, bool pzx, const std::string& path)
{
    std::string levels, error;
    const std::vector<int64_t> theirs = playedruns(path, levels);
    const std::vector<int64_t> ours = pzx ? tapeplayer::signalruns(tapeplayer::playpzx(bytes, &error))
                                          : tapeplayer::signalruns(tapeplayer::playtzx(bytes, &error, true));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ours, theirs) << (pzx ? "the PZX player" : "the TZX player");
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

// A TZX read (whole) and saved as PZX.
pzxtesting::Twritten pzxoftzx(const std::string& tzx)
{
    tzxtesting::Tread r;
    tzxtesting::readtzx(r, tzx);
    EXPECT_EQ(r.code, tzx_ok);
    return pzxtesting::writepzx(r.file);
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
    expectplayersagree(tzx.bytes, false, folder.file("tzx.txt"));
    expectplayersagree(pzx.bytes, true, folder.file("pzx.txt"));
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

namespace {

// A TZX file and our PZX of it (read and written back) as tape2pulses plays
// them, or a PZX file and our TZX of it: the lengths of the runs of one
// level, and the levels, for messages.
struct Tplayedboth {
    std::vector<int64_t> tzx, pzx;
    std::string tzxlevels, pzxlevels;
};

Tplayedboth playedboth(const std::string& tape, const TTempFolder& folder, bool frompzx = false)
{
    Tplayedboth played;
    TSpectrumFile file;
    TMemoryStream stream(tape);
    if (frompzx) {
        EXPECT_EQ(readpzxfile(true, file, stream, nullptr, nullptr, false, int64_t(tape.size()), ""), pzx_ok);
    } else {
        EXPECT_EQ(readtzxfile(file, stream, "", nullptr, nullptr, false, false, int64_t(tape.size())), tzx_ok);
    }
    std::string tzx = tape, pzx = tape;
    if (frompzx) {
        const tzxtesting::Twritten written = tzxtesting::writetzx(file);
        EXPECT_EQ(written.code, tzx_ok);
        EXPECT_FALSE(written.flags.skipped);
        tzx = written.bytes;
    } else {
        const pzxtesting::Twritten written = pzxtesting::writepzx(file);
        EXPECT_EQ(written.code, pzx_ok);
        EXPECT_FALSE(written.skipped);
        pzx = written.bytes;
    }
    const QString where = QString::fromStdString(folder.path());
    if (!writewholefile(folder.file("tape.tzx"), tzx) || !writewholefile(folder.file("tape.pzx"), pzx) ||
        !runtool("tape2pulses", {"tape.tzx", "tzx.txt"}, where) ||
        !runtool("tape2pulses", {"tape.pzx", "pzx.txt"}, where)) {
        ADD_FAILURE() << "tape2pulses did not play the tapes";
        return played;
    }
    played.tzx = playedruns(folder.file("tzx.txt"), played.tzxlevels);
    played.pzx = playedruns(folder.file("pzx.txt"), played.pzxlevels);
    // The tests' players play both files as tape2pulses does.
    std::string error;
    EXPECT_EQ(tapeplayer::signalruns(tapeplayer::playtzx(tzx, &error, true)), played.tzx) << "the TZX player";
    EXPECT_EQ(tapeplayer::signalruns(tapeplayer::playpzx(pzx, &error)), played.pzx) << "the PZX player";
    EXPECT_EQ(error, "");
    return played;
}

std::string runstext(const std::vector<int64_t>& runs)
{
    std::string text;
    for (int64_t run : runs)
        text += (text.empty() ? "" : " ") + std::to_string(run);
    return text;
}

// Where the runs of a PZX file differ from those of a TZX file ("" where
// they do not): run by run, but for a pause of at least 10 ms that in the
// PZX has a run of 945 or 3500 T-states before it or is longer by one (where
// that run has the pause's level): the PZX writer ends a tape block's bits
// with a tail pulse before a pause and a high level a millisecond into a
// pause, which TZX players do not.
std::string rundifference(const Tplayedboth& played)
{
    const std::vector<int64_t>&tzx = played.tzx, &pzx = played.pzx;
    auto leadin = [](int64_t run) { return run == 945 || run == 3500; };
    size_t i = 0, j = 0;
    while (i < tzx.size() && j < pzx.size()) {
        if (tzx[i] == pzx[j] || (pzx[j] >= 10 * 3500 && leadin(pzx[j] - tzx[i]))) {
            ++i;
            ++j;
        } else if (leadin(pzx[j]) && j + 1 < pzx.size() && pzx[j + 1] >= 10 * 3500) {
            ++j;
        } else {
            break;
        }
    }
    if (i == tzx.size() && j == pzx.size())
        return "";
    auto around = [](const std::vector<int64_t>& runs, size_t at, const std::string& levels) {
        const size_t from = at > 4 ? at - 4 : 0;
        return runstext(std::vector<int64_t>(runs.begin() + std::ptrdiff_t(std::min(from, runs.size())),
                                             runs.begin() + std::ptrdiff_t(std::min(at + 4, runs.size())))) +
               " (" + levels.substr(std::min(from, levels.size()), at + 4 - from) + ")";
    };
    return "the runs differ from run " + std::to_string(i) + " of the TZX on: TZX " +
           around(tzx, i, played.tzxlevels) + ", PZX " + around(pzx, j, played.pzxlevels);
}

}  // namespace

// Direct recordings saved as PZX against tape2pulses on the TZX they came
// from: the same runs of one level. Both were off by an edge.
TEST_F(PzxOracle, DirectRecordingsPlayAsTheTzxTheyCameFrom)
{
    const struct {
        const char* name;
        std::string tzx;
    } cases[] = {
        // Its pause was written low behind a tail, and a last sample written
        // low merged into them (was: H400 L38900 for L400 H400 L35000).
        {"samples then a pause", tzxheader(20) + tzx15(100, 10, 8, "\x0F")},
        // The samples were turned over against a pulse whose level a 2Bh
        // block set (was: H1000 L400 H400 L500 H500 for H1400 L400 H500 L500).
        {"samples after a level is set",
         tzxheader(20) + byte(0x2B) + le32(1) + byte(1) + tzx13({1000}) + tzx15(100, 0, 8, "\xF0") +
             tzx12(500, 2)},
        // A level set right before the samples sets that of the pulses after
        // them: the samples stand as they do after the pulse before it (were
        // written at their own levels: runs of 500 400 400 for 900 400).
        {"samples right after a level is set",
         tzxheader(20) + tzx12(500, 1) + byte(0x2B) + le32(1) + byte(1) + tzx15(100, 0, 8, "\xF0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tplayedboth played = playedboth(c.tzx, folder);
        ASSERT_GE(played.tzx.size(), 2u);
        EXPECT_EQ(played.pzx, played.tzx) << "levels: TZX " << played.tzxlevels << ", PZX " << played.pzxlevels;
    }
}

// A recording right after a pause, a block's own or a pause block, also
// inside a loop: TZX players play the samples at their own levels against
// the pause, which stands where the next pulse would (low after a block's
// odd count of pulses, as most pauses are). Our PZX played the pause at the
// first sample's level, losing or adding the edge between them. (The run
// of a millisecond or of a tape block's tail our PZX plays before a pause
// is passed over, see rundifference.)
TEST_F(PzxOracle, RecordingsAfterAPausePlayAsTheTzxTheyCameFrom)
{
    const std::string high = "\xF0", low = "\x0F";
    const std::string block = flagged(255, "\x11");  // FF 11 EE
    auto loop = [](unsigned count, const std::string& body) {
        return byte(0x24) + le16(count) + body + byte(0x25);
    };
    const std::string pause = byte(0x20) + le16(10);
    const struct {
        const char* name;
        std::string blocks;
        const char* tzxruns;  // as tape2pulses plays the TZX; "" where the case tells no more
    } cases[] = {
        // The three tapes the fault was found with (our PZX played, in turn:
        // 500 3500 35400 400; 500 3500 35000 400 400; 855 945 35400 400).
        {"one pulse, a pause block, high samples", tzx12(500, 1) + pause + tzx15(100, 0, 8, high),
         "500 35000 400 400"},
        {"one pulse, a pause block, low samples", tzx12(500, 1) + pause + tzx15(100, 0, 8, low), "500 35400 400"},
        {"a data block's own pause", tzx10(10, block) + tzx15(100, 0, 8, high), ""},
        {"a data block's own pause, low samples", tzx10(10, block) + tzx15(100, 0, 8, low), ""},
        {"a turbo block's own pause", tzx11(1000, 600, 700, 800, 1600, 301, 8, 10, block) + tzx15(100, 0, 8, high),
         ""},
        {"a turbo block's own pause, low samples",
         tzx11(1000, 600, 700, 800, 1600, 301, 8, 10, block) + tzx15(100, 0, 8, low), ""},
        {"a pure-data block's own pause", tzx14(800, 1600, 8, 10, block) + tzx15(100, 0, 8, high), ""},
        {"pure data, then a pause block", tzx14(800, 1600, 8, 0, block) + pause + tzx15(100, 0, 8, low), ""},
        {"a tone, then a pause block", tzx12(600, 3) + pause + tzx15(100, 0, 8, high), ""},
        {"pulses, then a pause block", tzx13({500, 600, 700}) + pause + tzx15(100, 0, 8, low), ""},
        // After an even count of pulses TZX players play the pause high.
        {"an even count of pulses, then a pause block", tzx13({500, 600}) + pause + tzx15(100, 0, 8, high),
         "500 600 35400 400"},
        {"an even count of pulses, then a pause block, low samples",
         tzx13({500, 600}) + pause + tzx15(100, 0, 8, low), "500 600 35000 400 400"},
        {"a recording's own pause", tzx15(100, 10, 8, "\xF1") + tzx15(100, 0, 8, high), ""},
        {"a recording's own pause, low samples", tzx15(100, 10, 8, "\xF1") + tzx15(100, 0, 8, low), ""},
        {"a text between the pause and the samples",
         tzx12(500, 1) + pause + byte(0x30) + tzxstring("text") + tzx15(100, 0, 8, high), "500 35000 400 400"},
        {"inside a loop", loop(2, tzx12(500, 1) + pause + tzx15(100, 0, 8, high)), ""},
        {"inside a loop, low samples", loop(3, tzx13({500, 600, 700}) + pause + tzx15(100, 0, 8, low)), ""},
        {"a loop of recordings with their own pauses", loop(3, tzx15(100, 10, 8, "\x0E")) + tzx15(100, 0, 8, high),
         ""},
        {"a loop of a data block and a recording", loop(2, tzx10(10, block) + tzx15(100, 0, 8, low)), ""},
        {"a level set between the pause and the samples",
         tzx12(500, 1) + pause + byte(0x2B) + le32(1) + byte(1) + tzx15(100, 0, 8, high), "500 35000 400 400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tplayedboth played = playedboth(tzxheader(20) + c.blocks, folder);
        ASSERT_GE(played.tzx.size(), 3u);
        if (*c.tzxruns) {
            EXPECT_EQ(runstext(played.tzx), c.tzxruns);
        }
        EXPECT_EQ(rundifference(played), "");
    }
}

// The same read from a PZX file: a recording right after a pause (a block's
// own or a pause chunk, or a pulse too long for TZX made a recording) keeps
// its edge against the pause in the TZX we save of it.
TEST_F(PzxOracle, RecordingsAfterAPauseInAPzxPlayAsItInOurTzx)
{
    using pzxtesting::paus;
    using pzxtesting::puls;
    const std::string high = pzxtesting::data(8, false, 0, {100, 0}, {0, 100}, "\xF0");
    const std::string low = pzxtesting::data(8, false, 0, {100, 0}, {0, 100}, "\x0F");
    const struct {
        const char* name;
        std::string chunks;
    } cases[] = {
        {"one pulse, a pause", puls({500}) + paus(35000) + high},
        {"two pulses, a pause", puls({500, 600}) + paus(35000) + high},
        {"two pulses, a pause, low samples", puls({500, 600}) + paus(35000) + low},
        {"a data block's pause", pzxtesting::rompilot(3223) + pzxtesting::romdata(flagged(255, "\x11")) +
                                     paus(35000) + high},
        {"a data block's pause, low samples",
         pzxtesting::rompilot(3223) + pzxtesting::romdata(flagged(255, "\x11")) + paus(35000) + low},
        {"a long pulse after a pause", puls({500}) + paus(35000) + puls({0x8001, 0x8001, 0x1170, 300})},
        {"a long pulse after two and a pause", puls({500, 600}) + paus(35000) + puls({0x8001, 0x8001, 0x1170, 300})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tplayedboth played = playedboth(pzxtesting::pzxt() + c.chunks, folder, true);
        ASSERT_GE(played.pzx.size(), 2u);
        EXPECT_EQ(rundifference(played), "");
    }
}

// PZX has no loops, calls or jumps: a TZX holding them was written with each
// loop body once and the calls, returns and jumps dropped. Now the PZX plays
// what a TZX player plays: tape2pulses gives the same pulses for both (it
// reads no call sequences: those are checked against the pulses they call).
TEST_F(PzxOracle, LoopsCallsAndJumpsArePlayedOutAsTzxPlaysThem)
{
    std::string loops = tzxheader(20);
    loops += tzx12(1000, 10);                                // 0
    loops += byte(0x24) + le16(3);                           // 1: loop 3 times
    loops += tzx13({500, 600, 700});                         // 2
    loops += byte(0x25);                                     // 3: loop end
    loops += byte(0x23) + le16(2);                           // 4: jump over 5
    loops += tzx12(9999, 5);                                 // 5: never played
    loops += tzx12(800, 4);                                  // 6
    std::string calls = tzxheader(20);
    calls += tzx12(1000, 2);                                 // 0
    calls += byte(0x26) + le16(2) + le16(2) + le16(2);       // 1: call 3 twice
    calls += byte(0x23) + le16(3);                           // 2: jump to 5
    calls += tzx13({1234, 4321, 777});                       // 3
    calls += byte(0x27);                                     // 4: return
    calls += tzx12(800, 4);                                  // 5
    std::vector<int64_t> expectedloops(10, 1000);
    for (int k = 0; k < 3; ++k)
        expectedloops.insert(expectedloops.end(), {500, 600, 700});
    expectedloops.insert(expectedloops.end(), 4, 800);
    std::vector<int64_t> expectedcalls(2, 1000);
    for (int k = 0; k < 2; ++k)
        expectedcalls.insert(expectedcalls.end(), {1234, 4321, 777});
    expectedcalls.insert(expectedcalls.end(), 4, 800);

    ASSERT_TRUE(writewholefile(folder.file("loops.tzx"), loops));
    ASSERT_TRUE(runtool("tape2pulses", {"loops.tzx", "tzx.txt"}, where));
    EXPECT_EQ(playedpulses(folder.file("tzx.txt")), expectedloops);
    expectplayersagree(loops, false, folder.file("tzx.txt"));
    for (const auto& [tzx, expected] : {std::pair{loops, expectedloops}, std::pair{calls, expectedcalls}}) {
        const pzxtesting::Twritten pzx = pzxoftzx(tzx);
        ASSERT_EQ(pzx.code, pzx_ok);
        EXPECT_FALSE(pzx.skipped);
        ASSERT_TRUE(writewholefile(folder.file("played.pzx"), pzx.bytes));
        ASSERT_TRUE(runtool("tape2pulses", {"played.pzx", "pzx.txt"}, where));
        EXPECT_EQ(playedpulses(folder.file("pzx.txt")), expected);
        expectplayersagree(pzx.bytes, true, folder.file("pzx.txt"));
    }

    // What cannot be played is reported: a selection, a jump out of the tape.
    std::string unplayable = tzxheader(20) + tzx12(1000, 2) + byte(0x28) + le16(4) + byte(1) +
                             le16(1) + tzxstring("") + byte(0x23) + le16(100) + tzx12(800, 2);
    const pzxtesting::Twritten skipped = pzxoftzx(unplayable);
    ASSERT_EQ(skipped.code, pzx_ok);
    EXPECT_EQ(skipped.skippedrecords,
              (std::vector<int>{tzxtesting::firstblock + 1, tzxtesting::firstblock + 2}));

    // A tape that plays for ever is refused with its message (said by the
    // save, once), nothing written.
    tzxtesting::Tread endless;
    tzxtesting::readtzx(endless, tzxheader(20) + tzx12(1000, 100) + byte(0x23) + le16(0xFFFF));
    ASSERT_EQ(endless.code, tzx_ok);
    TRecordedMessages recorded;
    const pzxtesting::Twritten refused = pzxtesting::writepzx(endless.file, true);
    EXPECT_EQ(refused.code, pzx_endless);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_TRUE(recorded.sink.messages.empty());
    TMemoryStream out;
    Twriterarguments saving(endless.file, out);
    saving.showmessages = true;
    EXPECT_EQ(savetostream(saving, "x.pzx"), pzx_endless);
    EXPECT_EQ(out.size(), 0u);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, pzxresultmessages[pzx_endless]);
}

// A loop of 16 tones played 65535 times, as a tape plays music, was refused
// as "more than 64 MiB" where its PZX holds 4 MB: the writer counted the
// blocks played, not the bytes. Saved now, and tape2pulses plays it as it
// plays the TZX it came from.
TEST_F(PzxOracle, ALoopOfSixteenTonesPlayed65535TimesSavesAsTape2pulsesPlaysIt)
{
    std::string tzx = tzxheader(20) + byte(0x24) + le16(0xFFFF);
    for (unsigned k = 0; k < 16; ++k)
        tzx += tzx12(1000 + 10 * k, 2);
    tzx += byte(0x25);
    const pzxtesting::Twritten pzx = pzxoftzx(tzx);
    ASSERT_EQ(pzx.code, pzx_ok);
    EXPECT_FALSE(pzx.skipped);
    // The header, and one PULS chunk of a run of two pulses per tone.
    EXPECT_EQ(pzx.bytes.size(), 10u + 8u + 65535u * 16u * 4u);
    ASSERT_TRUE(writewholefile(folder.file("loop.tzx"), tzx));
    ASSERT_TRUE(writewholefile(folder.file("loop.pzx"), pzx.bytes));
    ASSERT_TRUE(runtool("tape2pulses", {"loop.tzx", "tzx.txt"}, where));
    ASSERT_TRUE(runtool("tape2pulses", {"loop.pzx", "pzx.txt"}, where));
    // The lengths line by line (the first level differs: a TZX starts high),
    // those of no length left out (libspectrum ends the loop with one).
    const std::string theirs = filebytes(folder.file("tzx.txt")), ours = filebytes(folder.file("pzx.txt"));
    const auto lengths = [](std::string_view text) {
        std::vector<uint16_t> found;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            unsigned length = 0;
            if (!line.empty() && std::from_chars(line.data(), line.data() + line.size(), length).ec == std::errc() &&
                length > 0)
                found.push_back(uint16_t(length));
        }
        return found;
    };
    const std::vector<uint16_t> played = lengths(ours);
    EXPECT_EQ(played.size(), 65535u * 16u * 2u);
    EXPECT_TRUE(played == lengths(theirs));
    EXPECT_EQ(played[31], 1150);
}

// PZX writing gave every block but a header record the data pilot of 3223
// pulses, where tape players play 8063 before any flag below 128 (custom
// blocks, a flag-0 block of other than 17 bytes), and before a block of no
// bytes, which has no flag.
TEST_F(PzxOracle, ThePilotFollowsTheFlagAsTapePlayersPlayIt)
{
    const std::string tzx = tzxheader(20) + tzx10(100, flagged(0, tapeheader(3, "code", 5, 0, 0))) +
                            tzx10(100, flagged(0, "short")) + tzx10(100, flagged(0x42, "custom")) +
                            tzx10(100, flagged(0x80, "high flag")) + tzx10(100, flagged(255, "data")) +
                            tzx10(100, "");
    tzxtesting::Tread r;
    tzxtesting::readtzx(r, tzx);
    ASSERT_EQ(r.code, tzx_ok);
    const pzxtesting::Twritten pzx = pzxtesting::writepzx(r.file);
    ASSERT_EQ(pzx.code, pzx_ok);
    ASSERT_TRUE(writewholefile(folder.file("flags.tzx"), tzx));
    ASSERT_TRUE(writewholefile(folder.file("flags.pzx"), pzx.bytes));
    ASSERT_TRUE(runtool("tape2pulses", {"flags.tzx", "tzx.txt"}, where));
    ASSERT_TRUE(runtool("tape2pulses", {"flags.pzx", "pzx.txt"}, where));
    expectplayersagree(tzx, false, folder.file("tzx.txt"));
    expectplayersagree(pzx.bytes, true, folder.file("pzx.txt"));
    // The runs of pilot pulses each tape plays.
    auto pilots = [](const std::vector<int64_t>& played) {
        std::vector<int> runs;
        for (size_t k = 0; k < played.size();) {
            size_t n = 0;
            while (k + n < played.size() && played[k + n] == 2168)
                ++n;
            if (n > 100)
                runs.push_back(int(n));
            k += std::max<size_t>(n, 1);
        }
        return runs;
    };
    const std::vector<int> fromtzx = pilots(playedpulses(folder.file("tzx.txt")));
    EXPECT_EQ(fromtzx, (std::vector<int>{8063, 8063, 8063, 3223, 3223, 8063}));
    EXPECT_EQ(pilots(playedpulses(folder.file("pzx.txt"))), fromtzx);
}

namespace {

std::string unhex(const std::string& text)
{
    std::string bytes;
    for (size_t k = 0; k + 1 < text.size(); k += 2)
        bytes.push_back(char(std::stoi(text.substr(k, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

// Signal levels a TZX sets, and a PZX pause, saved in the other format: the
// same runs of one level in tape2pulses, edge for edge.
TEST_F(PzxOracle, SetLevelsKeepTheirEdgesThroughTheOtherFormat)
{
    struct Tcase {
        std::string name;
        std::string tape;
        bool frompzx;
        const char* runs;  // as tape2pulses plays the original
    };
    std::vector<Tcase> cases = {
        // A direct recording after a symbol forced high: the forced level was
        // written as the PZX level while the rest was written turned over
        // (played 600 400 400 400 700).
        {"a recording after a forced symbol",
         unhex("5a5854617065211a011412580201001915000000000000000000000001000000010203900100200300156400000008010000"
               "f012bc020100"),
         false, "1400 400 700"},
        // A recording next to 2Bh blocks, turned over against the pulses
        // after the next 2Bh (played 400 700 400 500, 400 900 500, 400 700 400).
        {"2Bh high, a recording, 2Bh low, pulses",
         unhex("5a5854617065211a01142b01000000011564000000080100000f2b010000000013032c019001f401"), false,
         "400 400 300 400 500"},
        {"2Bh low, a recording, 2Bh high, a tone",
         unhex("5a5854617065211a01142b0100000000156400000008010000f02b010000000112f4010200"), false,
         "400 400 500 500"},
        {"a recording, 2Bh low, pulses",
         unhex("5a5854617065211a01141564000000080100000f2b010000000013022c019001"), false, "400 400 300 400"},
        // Pulses on both sides of a 2Bh (played 500 600 600; with two pulses
        // before it an edge was lost).
        {"a pulse, 2Bh high, two pulses", unhex("5a5854617065211a011412f40101002b01000000011258020200"), false,
         "1100 600"},
        {"two pulses, 2Bh high, two pulses", tzxheader(20) + tzx12(500, 2) + byte(0x2B) + le32(1) + byte(1) +
                                                 tzx12(600, 2),
         false, "500 500 600 600"},
        // A level set after a pause and a generalized block of pulses of no
        // length, which play nothing: the level stands against the pause
        // (was: against a signal turned over as after a pulse, an edge lost).
        {"2Bh after a pause and pulses of no length",
         tzxheader(20) + tzx12(500, 2) + byte(0x20) + le16(2) +
             tzxgeneralizedblock(0, {}, 0, {}, {{0, {0}}, {0, {0}}}, 1, 1, std::string(1, '\x80')) + byte(0x2B) +
             le32(1) + byte(0) + tzx12(600, 2),
         false, "500 500 7000 600 600"},
        // A PZX pause with no edge into it: its TZX gained one (played 500
        // 500 7000 600).
        {"a PZX pause at the level before it",
         unhex("505a585402000000010050554c5304000000f401f4015041555304000000581b008050554c53020000005802"), true,
         "500 7500 600"},
        // The same with a pause too long to go into a pulse.
        {"a long PZX pause at the level before it",
         pzxtesting::pzxt() + pzxtesting::puls({500, 500}) + pzxtesting::paus(70000, true) +
             pzxtesting::puls({600}),
         true, "500 70500 600"},
    };
    // The recording after a forced symbol, with the symbol forced high or
    // low, after one pulse or two, of high or low samples: 8 tapes.
    for (unsigned force : {2u, 3u})
        for (unsigned pulses : {1u, 2u})
            for (const char* samples : {"\xF0", "\x0F"})
                cases.push_back({"a recording after a symbol forced " + std::string(force == 3 ? "high" : "low") +
                                     " after " + std::to_string(pulses) + " pulses, samples " +
                                     (samples[0] == '\xF0' ? "F0" : "0F"),
                                 tzxheader(20) + tzx12(600, pulses) +
                                     tzxgeneralizedblock(0, {}, 0, {}, {{force, {400}}, {0, {800}}}, 1, 1,
                                                         std::string(1, '\0')) +
                                     tzx15(100, 0, 8, samples) + tzx12(700, 1),
                                 false, ""});
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        const Tplayedboth played = playedboth(c.tape, folder, c.frompzx);
        const std::vector<int64_t>& original = c.frompzx ? played.pzx : played.tzx;
        const std::vector<int64_t>& saved = c.frompzx ? played.tzx : played.pzx;
        ASSERT_GE(original.size(), 2u);
        if (*c.runs) {
            EXPECT_EQ(runstext(original), c.runs);
        }
        EXPECT_EQ(runstext(saved), runstext(original));
    }
}

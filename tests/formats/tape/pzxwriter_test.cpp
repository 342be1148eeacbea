// PZX files written: the pulse list's words checked against words written
// out by hand from the format's PULS rules, whole files against their bytes,
// block lists of every tape kind read back into the same records, and the
// writer's refusals with their codes. The mended faults have rows of their own.
#include "formats/tape/pzxfile.h"
#include "formats/tape/tzxfile.h"
#include "model/filetypes.h"

#include "common/memorystream.h"
#include "pzxtesting.h"
#include "support/testsupport.h"
#include "tapetesting.h"
#include "tzxtesting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tapetesting;
using namespace pzxtesting;
using tzxtesting::firstdifference;

namespace {

std::string wordsof(std::initializer_list<unsigned> words)
{
    std::string bytes;
    for (unsigned w : words)
        bytes += le16(w);
    return bytes;
}

const std::string headerchunk = chunk("PZXT", std::string("\x01\x00", 2));

std::string hex(const std::string& bytes)
{
    return bytestohexstring(bytes);
}

}  // namespace

// ---------------------------------------------------------------- the pulse list

TEST(PzxPulseList, PulsesEncodeAsTheFormatSays)
{
    struct Tcase {
        const char* name;
        uint8_t level;  // of the first pulse
        std::function<void(Tpulselist&, uint8_t&)> add;
        std::string words;
    };
    const Tcase cases[] = {
        // Written out by hand: a short pilot, two syncs, a pulse beyond 16
        // bits, and a run of pulses at or above 8000h.
        {"runs, single pulses, long pulses", 0,
         [](Tpulselist& p, uint8_t& l) {
             p.addpulses(5, 2168, l);
             p.addpulse(667, l);
             p.addpulse(735, l);
             p.addpulse(100000, l);
             p.addpulses(3, 40000, l);
         },
         std::string("\x05\x80\x78\x08\x9B\x02\xDF\x02\x01\x80\x01\x80\xA0\x86\x03\x80\x00\x80\x40\x9C", 20)},
        {"40000 equal pulses are two runs", 0,
         [](Tpulselist& p, uint8_t& l) { p.addpulses(40000, 1000, l); },
         wordsof({0xFFFF, 1000, 0x8000 + 7233, 1000})},
        {"a zero pulse joins its neighbours", 0,
         [](Tpulselist& p, uint8_t& l) {
             p.addpulse(500, l);
             p.addpulse(0, l);
             p.addpulse(500, l);
         },
         wordsof({1000})},
        {"a first pulse that is high", 1, [](Tpulselist& p, uint8_t& l) { p.addpulse(100, l); },
         wordsof({0, 100})},
        {"9000h", 0, [](Tpulselist& p, uint8_t& l) { p.addpulse(0x9000, l); },
         wordsof({0x8000, 0x9000})},
        {"12345h", 0, [](Tpulselist& p, uint8_t& l) { p.addpulse(0x12345, l); },
         wordsof({0x8001, 0x8001, 0x2345})},
        {"beyond 31 bits", 0,
         [](Tpulselist&p, uint8_t&) { p.addlevelpulse(0x80000005ull, 0); },
         wordsof({0x8001, 0xFFFF, 0xFFFF, 0, 6})},
        {"pulses at one level join", 0,
         [](Tpulselist& p, uint8_t&) {
             p.addlevelpulse(300, 0);
             p.addlevelpulse(200, 0);
             p.addlevelpulse(500, 1);
         },
         wordsof({0x8002, 500})},
        {"polarity", 0,
         [](Tpulselist& p, uint8_t& l) {
             p.applypolarity(3, l);  // force high: a zero pulse first
             p.addpulse(10, l);
             p.applypolarity(1, l);  // the same level again
             p.addpulse(20, l);
             p.applypolarity(2, l);  // force low: already low after two toggles
             p.addpulse(30, l);
         },
         wordsof({0, 0x8002, 30})},
        {"a tone counted in one go equals one by one", 0,
         [](Tpulselist& p, uint8_t& l) {
             p.addpulse(7, l);
             p.addpulses(70000, 7, l);
             p.addpulses(1, 9, l);
         },
         wordsof({0xFFFF, 7, 0xFFFF, 7, 0x8000 + 70001 - 2 * 32767, 7, 9})},
    };
    for (const Tcase& c : cases) {
        Tpulselist list;
        uint8_t level = c.level;
        c.add(list, level);
        Tpzxchunks chunks;
        ASSERT_EQ(list.writepulsechunk(chunks), pzx_ok) << c.name;
        ASSERT_EQ(chunks.size(), 1u) << c.name;
        EXPECT_EQ(hex(chunks[0]), hex(chunk("PULS", c.words))) << c.name;
        // What is written is what a reader decodes.
        Tpulsearray pulses;
        EXPECT_EQ(readpzxpulses(c.words, pulses), pzx_ok) << c.name;
    }
}

TEST(PzxPulseList, ChunksAfterPulsesWriteThePulsesFirst)
{
    Tpulselist list;
    uint8_t level = 0;
    Tpzxchunks chunks;
    list.addpulse(100, level);
    ASSERT_EQ(list.writebrowsechunk(chunks, "mark"), pzx_ok);
    list.addpulse(200, level);  // the next chunk starts low: a zero pulse first
    ASSERT_EQ(list.writestopchunk(chunks, 1), pzx_ok);
    ASSERT_EQ(list.writepausechunk(chunks, 0, 0), pzx_ok);  // no pause: nothing
    ASSERT_EQ(list.writepausechunk(chunks, 2, 1), pzx_ok);
    EXPECT_EQ(chunks, (Tpzxchunks{chunk("PULS", wordsof({100})), chunk("BRWS", "mark"),
                                  chunk("PULS", wordsof({0, 200})), chunk("STOP", le16(1)),
                                  chunk("PAUS", le32(0x80000000u | 7000))}));
}

// ---------------------------------------------------------------- whole files

TEST(PzxWriter, FilesComeOutAsTheirBytes)
{
    const std::string three("\x01\x02\x03", 3);
    const std::string body = flagged(255, three);
    auto standard = [&](int32_t pause) {
        return [three, pause](TSpectrumFile& f) { f.addblock(standardblock, three, 3, pause, false); };
    };
    const std::string romrun = rompilot(3223);
    // A recording of one byte of samples, F0h, of 100 T-states each.
    const auto recordf0 = [](TSpectrumFile& f) {
        f.addblockparams(tzxdirectrecording, {int64_t(100), int64_t(8)}, std::string("\xF0"), 1, 0, false);
    };
    // Pulses, a pause of 10 ms, then that recording.
    const auto pausedrecording = [recordf0](const char* pulses) {
        return [recordf0, pulses](TSpectrumFile& f) {
            f.addinfoblock(tzxgenericpulses, {pulses}, false);
            f.addinfoblock(tzxpauseblock, {int64_t(10)}, false);
            recordf0(f);
        };
    };
    struct Tcase {
        const char* name;
        std::function<void(TSpectrumFile&)> build;
        std::string bytes;
    };
    const Tcase cases[] = {
        {"an empty list", [](TSpectrumFile&) {}, headerchunk},
        // 3225 pulses from low leave the level high for the data.
        {"a standard block", standard(1000),
         headerchunk + romrun + data(40, true, 945, {855, 855}, {1710, 1710}, body) +
             paus(3500000)},
        {"without a pause no tail", standard(0),
         headerchunk + romrun + data(40, true, 0, {855, 855}, {1710, 1710}, body)},
        {"a missing pause is 1000 ms", standard(-1),
         headerchunk + romrun + data(40, true, 945, {855, 855}, {1710, 1710}, body) +
             paus(3500000)},
        {"archive information first",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxarchiveblock, {"Title", "Game"}, false);
             f.addinfoblock(tzxarchiveblock, {"author", "Me"}, true);
             f.addinfoblock(tzxarchiveblock, {"Software house", "Soft"}, true);
         },
         pzxt(1, 0, std::string("Game\0Author\0Me\0Publisher\0Soft", 29))},
        {"an empty value at the end",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxarchiveblock, {"Title", "Game"}, false);
             f.addinfoblock(tzxarchiveblock, {"Author", ""}, true);
         },
         pzxt(1, 0, std::string("Game\0Author\0\0", 13))},
        {"archive information after a block",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxtextblock, {"side A"}, false);
             f.addinfoblock(tzxarchiveblock, {"Year", "1985"}, false);
         },
         headerchunk + chunk("BRWS", "side A") + pzxt(1, 0, std::string("Some tape\0Year\0" "1985", 19))},
        {"a pause of 0 ms", [](TSpectrumFile& f) { f.addinfoblock(tzxpauseblock, {int64_t(0)}, false); },
         headerchunk},
        // Was clamped: 613566 ms is the most one PAUS chunk holds.
        {"a pause too long for one chunk",
         [](TSpectrumFile& f) { f.addinfoblock(tzxpauseblock, {int64_t(700000)}, false); },
         headerchunk + paus(613566u * 3500) + paus(86434u * 3500)},
        {"stops, group names, texts, browse points, levels",
         [](TSpectrumFile& f) {
             f.addemptyblock(tzxstopblock, false);
             f.addinfoblock(tzxgroupstartblock, {"Side A"}, false);
             f.addemptyblock(tzxgroupendblock, false);
             f.addemptyblock(tzxstoptape48kblock, false);
             f.addinfoblock(browsepoint, {"here"}, false);
             f.addinfoblock(cswsetsignallevel, {"high"}, false);
             f.addinfoblock(tzxpulsesequence, {int64_t(300)}, false);
             f.addinfoblock(pzxpauseblock, {int64_t(2), "high"}, false);
         },
         // A level set before anything is played stands as it is.
         headerchunk + chunk("STOP", le16(0)) + chunk("BRWS", "Side A") + chunk("STOP", le16(1)) +
             chunk("BRWS", "here") + puls({0, 300}) + paus(7000, true)},
        {"a high level ends a millisecond into a pause",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxpuretone, {int64_t(3), int64_t(1000)}, false);
             f.addinfoblock(tzxpauseblock, {int64_t(10)}, false);
         },
         headerchunk + puls({0x8003, 1000, 3500}) + paus(35000)},
        // Before anything is played the samples stand at their own levels.
        {"a direct recording",
         [](TSpectrumFile& f) {
             f.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(4)}, std::string("\xA5"), 1,
                              0, false);
         },
         headerchunk + data(4, false, 0, {79, 0}, {0, 79}, "\xA5")},
        // Was written with the samples at the levels TZX gives them, which
        // lost the edges against the pulses around them: a PZX tape plays its
        // first pulse low, a TZX tape high, so the samples stand inverted.
        {"a direct recording after a pulse",
         [](TSpectrumFile& f) {
             f.addinfoblock(tzxgenericpulses, {"500"}, false);
             f.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(4)}, std::string("\xA5"), 1,
                              0, false);
         },
         headerchunk + puls({500}) + data(4, false, 0, {79, 0}, {0, 79}, "\x5A")},
        // Was written with a tail of a millisecond and the pause low, into
        // which a last sample written low merged: an edge lost.
        {"a direct recording's pause goes on at the other level than its last sample",
         [](TSpectrumFile& f) {
             f.addblockparams(tzxdirectrecording, {int64_t(100), int64_t(8)}, std::string("\xF0"), 1, 10,
                              false);
         },
         headerchunk + data(8, false, 0, {100, 0}, {0, 100}, "\xF0") + paus(35000, true)},
        // Was written turned over against the pulse whose level the record
        // before it set.
        {"after a level is set, the samples keep theirs",
         [=](TSpectrumFile& f) {
             f.addinfoblock(cswsetsignallevel, {"high"}, false);
             f.addinfoblock(tzxgenericpulses, {"1000"}, false);
             recordf0(f);
             f.addinfoblock(tzxpuretone, {int64_t(2), int64_t(500)}, false);
         },
         headerchunk + puls({0, 1000}) + data(8, false, 0, {100, 0}, {0, 100}, "\xF0") +
             puls({0, 0x8002, 500})},
        // Were turned over against the pause: the pause played at the level
        // of the first sample, the edge between them lost. A TZX player plays
        // the pause where the next pulse would be (low after the one pulse)
        // and the samples at their own levels.
        {"right after a pause the samples stand against it", pausedrecording("500"),
         headerchunk + puls({500, 3500}) + paus(35000) + data(8, false, 0, {100, 0}, {0, 100}, "\xF0")},
        // After two pulses a TZX player plays the pause high: the samples
        // stand turned over against it, as against the pulses.
        {"right after a pause after two pulses", pausedrecording("500, 600"),
         headerchunk + puls({500, 600}) + paus(35000) + data(8, false, 0, {100, 0}, {0, 100}, "\x0F")},
        // A level set right before the samples is the next pulse's: the
        // samples stand as they stood against the pulse before it (were
        // written at their own levels, an edge added).
        {"a level set right before the samples",
         [=](TSpectrumFile& f) {
             f.addinfoblock(tzxgenericpulses, {"500"}, false);
             f.addinfoblock(cswsetsignallevel, {"high"}, false);
             recordf0(f);
         },
         headerchunk + puls({500}) + data(8, false, 0, {100, 0}, {0, 100}, "\x0F")},
        {"a PZX data record keeps its level, tail and no pause",
         [](TSpectrumFile& f) {
             f.addblockparams(pzxdatablock, {int64_t(3), int64_t(5), "1", "2, 3", "high"},
                              std::string("\xE0"), 1, 500, false);
         },
         headerchunk + data(3, true, 5, {1}, {2, 3}, "\xE0")},
        {"a CSW recording",
         [](TSpectrumFile& f) {
             f.addblockparams(cswrecordingblock, {int64_t(3500000), int64_t(3)},
                              std::string("\x05\x09\x00\xE8\x03\x00\x00", 7), 7, 2, false);
         },
         // The third pulse is low, the level after it high: a millisecond
         // ends it before the pause, as after a pause record (was: the third
         // pulse merged into the pause, its edge lost).
         headerchunk + puls({5, 9, 1000, 3500}) + paus(7000)},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        const Twritten w = writepzx(file);
        EXPECT_EQ(w.code, pzx_ok) << c.name;
        EXPECT_FALSE(w.skipped) << c.name;
        EXPECT_EQ(hex(w.bytes), hex(c.bytes)) << c.name;
    }
}

TEST(PzxWriter, RefusalsAnswerWithTheirCodesAndWriteNothing)
{
    struct Tcase {
        const char* name;
        std::function<void(TSpectrumFile&)> build;
        int code;
    };
    const Tcase cases[] = {
        {"a header of 5 bytes",
         [](TSpectrumFile& f) { f.addblockparams(tapebyteheader, {"x", int64_t(0), int64_t(0)}, std::string("12345"), 5, 0, false); },
         pzx_invalidheaderlength},
        {"a bad addition",
         [](TSpectrumFile& f) {
             f.addblock(standardblock, std::string("x"), 1, 0, false);
             f.addinfoblock(tzxturbodata, {int64_t(1), int64_t(1), int64_t(1), int64_t(70000), int64_t(1), int64_t(1), int64_t(8)}, true);
         },
         pzx_pulsevalue},
        {"last bits of 9",
         [](TSpectrumFile& f) {
             f.addblock(standardblock, std::string("x"), 1, 0, false);
             f.addinfoblock(tzxpuredata, {int64_t(500), int64_t(1000), int64_t(9)}, true);
         },
         pzx_lastbits},
        {"a level that is none",
         [](TSpectrumFile& f) { f.addinfoblock(cswsetsignallevel, {"middle"}, false); },
         pzx_signallevel},
        {"a data record without pulses",
         [](TSpectrumFile& f) {
             f.addblockparams(pzxdatablock, {int64_t(8), int64_t(0), "", "2", "low"}, std::string("x"), 1, -1, false);
         },
         pzx_pulsecount},
        {"a data record pulse beyond 16 bits",
         [](TSpectrumFile& f) {
             f.addblockparams(pzxdatablock, {int64_t(8), int64_t(0), "1", "70000", "low"}, std::string("x"), 1, -1, false);
         },
         pzx_pulsevalue},
        {"a data record tail beyond 16 bits",
         [](TSpectrumFile& f) {
             f.addblockparams(pzxdatablock, {int64_t(8), int64_t(70000), "1", "2", "low"}, std::string("x"), 1, -1, false);
         },
         pzx_tailpulse},
        {"a CSW recording without a rate",
         [](TSpectrumFile& f) { f.addblockparams(cswrecordingblock, {int64_t(0), int64_t(1)}, std::string("\x05"), 1, 0, false); },
         pzx_cswrate},
        {"a CSW recording cut in a long pulse",
         [](TSpectrumFile& f) { f.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(1)}, std::string("\x00\x01", 2), 2, 0, false); },
         pzx_cswpulses},
        {"a CSW recording whose count is off, without asking",
         [](TSpectrumFile& f) { f.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(3)}, std::string("\x05\x06", 2), 2, 0, false); },
         pzx_cswcount},
        {"a generalized group out of order",
         [](TSpectrumFile& f) {
             f.addinfoblockpause(tzxgeneralizeddata, {int64_t(8), int64_t(2), int64_t(8), int64_t(1)}, 0, false);
             f.addblock(tzxdatastream, std::string("x"), 1, -1, true);
             f.addinfoblock(tzxdatasymbols, {int64_t(0), "Same as current", "1, 1"}, true);
         },
         pzx_generalizedblock},
        {"a generalized symbol of a polarity that is none",
         [](TSpectrumFile& f) {
             f.addinfoblockpause(tzxgeneralizeddata, {int64_t(8), int64_t(2), int64_t(8), int64_t(1)}, 0, false);
             f.addinfoblock(tzxdatasymbols, {int64_t(0), "Sideways", "1, 1"}, true);
             f.addinfoblock(tzxdatasymbols, {int64_t(1), "Same as current", "2, 2"}, true);
             f.addblock(tzxdatastream, std::string("x"), 1, -1, true);
         },
         pzx_polarity},
        {"a pilot stream naming no symbol",
         [](TSpectrumFile& f) {
             f.addinfoblockpause(tzxgeneralizedsync, {int64_t(1), int64_t(1)}, 0, false);
             f.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
             f.addinfoblock(tzxpilotsyncdatastream, {"#1 *10"}, true);
         },
         pzx_symbolindex},
        {"a pilot stream that is no stream",
         [](TSpectrumFile& f) {
             f.addinfoblockpause(tzxgeneralizedsync, {int64_t(1), int64_t(1)}, 0, false);
             f.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
             f.addinfoblock(tzxpilotsyncdatastream, {"0 *10"}, true);
         },
         pzx_symbolstring},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        c.build(file);
        const Twritten w = writepzx(file);
        EXPECT_EQ(w.code, c.code) << c.name;
        EXPECT_EQ(w.bytes, "") << c.name;
    }
}

TEST(PzxWriter, ACswPulseCountOffAsksWhetherToSave)
{
    TSpectrumFile file;
    std::string rle(10, '\x05');
    file.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(11)}, rle, 10, 0, false);
    {
        TRecordedMessages recorded;
        recorded.sink.answers = {qa_no};
        const Twritten w = writepzx(file, true);
        EXPECT_EQ(w.code, pzx_cancelled);
        EXPECT_EQ(w.bytes, "");
        ASSERT_EQ(recorded.sink.questions.size(), 1u);
        EXPECT_EQ(recorded.sink.questions[0],
                  "There are 10 pulses in the CSW block, but there\n\nshould be 11 instead. Save anyway?");
        EXPECT_TRUE(recorded.sink.messages.empty());  // a cancellation shows nothing
    }
    TRecordedMessages recorded;
    recorded.sink.answers = {qa_yes};
    const Twritten w = writepzx(file, true);
    EXPECT_EQ(w.code, pzx_ok);
    // 5 samples at 44.1 kHz: 396 T-states each.
    EXPECT_EQ(hex(w.bytes), hex(headerchunk + puls({0x800A, 396})));
}

TEST(PzxWriter, RecordsPzxCannotCarryAreReportedAndPassedOver)
{
    TSpectrumFile file;
    file.addfiletypeinfo(ft_pzx, "", true, 0);
    file.addinfoblock(hardwaretype, {"ZX Spectrum 48K"}, false);                  // 2
    file.addinfoblock(tzxarchiveblock, {"Title", "Game"}, false);                 // 3
    file.addinfoblock(tzxarchiveblock, {"(09)", "nine"}, true);                   // 4
    file.addblock(standardblock, std::string("x"), 1, 0, false);                  // 5
    file.addinfoblock(tzxjumpblock, {int64_t(99)}, false);                        // 6: out of the tape
    file.addinfoblockpause(tzxgeneralizeddata, {int64_t(8), int64_t(2), int64_t(8), int64_t(1)}, 0, false); // 7
    const Twritten w = writepzx(file);
    EXPECT_EQ(w.code, pzx_ok);
    EXPECT_TRUE(w.skipped);
    EXPECT_EQ(w.skippedrecords, (std::vector<int>{2, 4, 6, 7}));
}

// ---------------------------------------------------------------- round trips

TEST(PzxWriter, TapeKindsReadBackIntoTheSameRecords)
{
    TSpectrumFile file;
    const std::string header = tapeheader(0, "loader", 20, 10, 20);
    file.addblockparams(tapeprogramlineheader, {"loader", int64_t(10), int64_t(20), int64_t(0)},
                        header, 17, 1000, false);
    file.addblock(standardblock, pattern(20, 1), 20, 500, false);
    file.addblock(standardblock, pattern(300, 2), 300, 100, false);
    file.addinfoblockpause(tzxturbodata,
                           {int64_t(2000), int64_t(600), int64_t(700), int64_t(800), int64_t(1600),
                            int64_t(4000), int64_t(6)},
                           100, true);
    file.addblockparams(customblock, {int64_t(0x42)}, pattern(50, 3), 50, 200, false);
    file.addinfoblockpause(tzxpuredata, {int64_t(900), int64_t(1800), int64_t(8)}, 200, true);
    file.addblockparams(tzxdirectrecording, {int64_t(79), int64_t(5)}, pattern(64, 4), 64, 50, false);
    file.addinfoblock(tzxpuretone, {int64_t(400), int64_t(2168)}, false);
    file.addinfoblock(tzxgenericpulses, {"667, 735, 1000 *3, 70000"}, false);
    const Twritten w = writepzx(file);
    ASSERT_EQ(w.code, pzx_ok);
    EXPECT_FALSE(w.skipped);
    Tread r;
    readpzx(r, w.bytes);
    ASSERT_EQ(r.code, pzx_ok);
    // The pulse of 70000 T-states, too long for a TZX pulse, comes back as
    // a direct recording of two samples at its level as TZX plays it (low).
    std::vector<std::string> expected = describeall(file, 0);
    expected.back() = std::to_string(tzxgenericpulses) + ":667, 735, 1000 *3";
    expected.push_back(std::to_string(tzxdirectrecording) + ":35000|2@0=00");
    EXPECT_EQ(describeall(r.file), expected);
}

TEST(PzxWriter, NativeFilesWriteBackByteForByte)
{
    const std::string bytes =
        pzxt(1, 0, std::string("Game\0Author\0Me", 14)) + rompilot(3223) +
        romdata(flagged(255, "abc")) + paus(3500000) + chunk("BRWS", "next") +
        puls({0x8000 + 300, 1000, 0x8001, 0x8001, 0x2345}) +
        data(3, false, 7, {1}, {2, 3}, "\xE0") + puls({0, 400, 500}) + paus(3500 * 7, true) +
        chunk("STOP", le16(1));
    Tread r;
    readpzx(r, bytes, false);
    ASSERT_EQ(r.code, pzx_ok);
    const Twritten w = writepzx(r.file);
    EXPECT_EQ(w.code, pzx_ok);
    EXPECT_EQ(hex(w.bytes), hex(bytes));
}

TEST(PzxWriter, CompatibleFilesWriteBackByteForByte)
{
    // Generalized bits of unequal pulse counts (the shorter symbol filled
    // with zero pulses, which are not played), pulses that start high after
    // a block without pause, a direct recording (its pause at the other
    // level than its last sample, low) and pure data.
    const std::string bytes =
        pzxt() + rompilot(3223) + romdata(flagged(255, "abc"), 0) + puls({0, 100, 200}) +
        data(20, true, 3500, {500, 500, 500}, {1000, 1000}, "\xAB\xCD\xE0") + paus(3500 * 20) +
        data(8, false, 0, {79, 0}, {0, 79}, "\x5A") + paus(3500 * 2, true) +
        data(24, false, 945, {700, 700}, {1400, 1400}, flagged(0x42, "z")) + paus(3500 * 3);
    Tread r;
    readpzx(r, bytes);
    ASSERT_EQ(r.code, pzx_ok);
    const Twritten w = writepzx(r.file);
    EXPECT_EQ(w.code, pzx_ok);
    EXPECT_EQ(hex(w.bytes), hex(bytes));
}

TEST(PzxWriter, PausesSurviveAReadAndAWrite)
{
    // Was lost: a pause under 1 ms read as 0 ms and written as none; then
    // 1 ms. Now the low stretch of its length.
    Tread r;
    readpzx(r, pzxt() + paus(3499));
    ASSERT_EQ(r.code, pzx_ok);
    EXPECT_EQ(hex(writepzx(r.file).bytes), hex(headerchunk + puls({3499})));
    // Was clamped: a pause longer than a PAUS chunk holds reads back whole.
    TSpectrumFile file;
    file.addinfoblock(tzxpauseblock, {int64_t(2000000)}, false);
    Tread back;
    readpzx(back, writepzx(file).bytes);
    ASSERT_EQ(back.code, pzx_ok);
    EXPECT_EQ(describeall(back.file),
              (std::vector<std::string>{"35:613566", "35:613566", "35:613566", "35:159302"}));
}

TEST(PzxWriter, GeneralizedRomHeaderReadsBackAsAStandardBlock)
{
    // A ROM header told through generalized-data symbols: pilot and syncs as
    // pilot symbols, the bits as two symbols of two pulses.
    const std::string block = flagged(0, tapeheader(3, "gen", 4, 32768, 0));
    TSpectrumFile file;
    file.addinfoblockpause(tzxgeneralizedsync, {int64_t(3), int64_t(1)}, 100, false);
    file.addinfoblock(tzxpilotsyncsymbols, {int64_t(0), "Opposite as current", "2168"}, true);
    file.addinfoblock(tzxpilotsyncsymbols, {int64_t(1), "Opposite as current", "667"}, true);
    file.addinfoblock(tzxpilotsyncsymbols, {int64_t(2), "Opposite as current", "735"}, true);
    file.addinfoblock(tzxpilotsyncdatastream, {"#0 *8063, #1, #2"}, true);
    file.addinfoblockpause(tzxgeneralizeddata,
                           {int64_t(block.size() * 8), int64_t(2), int64_t(block.size() * 8), int64_t(1)},
                           250, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(0), "Opposite as current", "855, 855"}, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(1), "Opposite as current", "1710, 1710"}, true);
    file.addblock(tzxdatastream, block, int32_t(block.size()), -1, true);
    const Twritten w = writepzx(file);
    ASSERT_EQ(w.code, pzx_ok);
    EXPECT_EQ(hex(w.bytes), hex(headerchunk + rompilot(8063) +
                                data(uint32_t(block.size() * 8), true, 3500, {855, 855}, {1710, 1710}, block) +
                                paus(250 * 3500)));
    // Its tail is a millisecond long, not the 945 T-states a tape block
    // plays before its pause: the tail and the pause stand on their own.
    Tread r;
    readpzx(r, w.bytes);
    EXPECT_EQ(describeall(r.file),
              (std::vector<std::string>{"5:gen|32768|4@0=" + hex(block.substr(1, 17)), "252:3500", "35:250"}));
}

TEST(PzxWriter, GeneralizedSymbolsADataChunkCannotTellArePlayedOneByOne)
{
    // Three data symbols (two bits each): played pulse by pulse.
    TSpectrumFile file;
    file.addinfoblockpause(tzxgeneralizeddata, {int64_t(3), int64_t(1), int64_t(6), int64_t(2)}, 0, false);
    file.addinfoblock(tzxdatasymbols, {int64_t(0), "Opposite as current", "100"}, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(1), "Opposite as current", "200"}, true);
    file.addinfoblock(tzxdatasymbols, {int64_t(2), "Force high", "300"}, true);
    file.addblock(tzxdatastream, std::string("\x24"), 1, -1, true);  // 00 10 01 00
    const Twritten w = writepzx(file);
    ASSERT_EQ(w.code, pzx_ok);
    // A TZX player plays 100 high (the first pulse), 300 forced high, 200
    // low: written turned over as the whole signal is, the forced pulse
    // goes on from the one before (was: forced high here, an edge added).
    EXPECT_EQ(hex(w.bytes), hex(headerchunk + puls({400, 200})));
}

// The chunks reach the stream without the file being held twice: into an
// empty stream the longest chunk becomes the stream's bytes, the others put
// around it; a stream holding bytes already gets the same file behind them.
TEST(PzxWriter, TheFileComesOutTheSameIntoAnEmptyStreamAndBehindOtherBytes)
{
    TSpectrumFile file;
    file.addblock(standardblock, pattern(40, 1), 40, 500, false);
    std::string rle;
    for (int k = 0; k < 5000; ++k)
        rle += char(10 + k % 7);
    file.addblockparams(cswrecordingblock, {int64_t(44100), int64_t(5000)}, rle, int32_t(rle.size()), 200, false);
    file.addinfoblock(tzxtextblock, {"after"}, false);
    file.addblock(standardblock, pattern(30, 2), 30, 100, false);
    const Twritten fresh = writepzx(file);
    ASSERT_EQ(fresh.code, pzx_ok);
    TMemoryStream behind(std::string("prefix"));
    behind.seek(6);
    bool skipped = false;
    ASSERT_EQ(writepzxfile(file, behind, skipped, false, nullptr), pzx_ok);
    EXPECT_EQ(behind.bytes(), "prefix" + fresh.bytes);
    EXPECT_EQ(behind.position(), behind.size());
    // The recording's pulses are the longest chunk, with chunks on both sides.
    EXPECT_EQ(fresh.bytes.find("PULS"), 10u);
    EXPECT_NE(fresh.bytes.find("BRWS"), std::string::npos);
    Tread r;
    readpzx(r, fresh.bytes);
    EXPECT_EQ(r.code, pzx_ok);
}

// ---------------------------------------------------------------- loops, calls and jumps played out

namespace {

std::string looped(unsigned repetitions, const std::string& body)
{
    return byte(0x24) + le16(repetitions) + body + byte(0x25);
}

struct Tlooped {
    Twritten once, everytime;  // each record's text parsed once, and at every use
};

// The blocks read as a TZX and saved as PZX, also with each record's text
// parsed at every use where asked, under the program's limits or others.
Tlooped writelooped(const std::string& blocks, bool everytime = true, const Tpzxlimits& limits = {})
{
    TSpectrumFile file;
    TMemoryStream in(tzxheader(20) + blocks);
    EXPECT_EQ(readtzxfile(file, in, "", nullptr, nullptr, false, false, int64_t(in.size())), tzx_ok);
    Tlooped w;
    for (const bool once : {true, false}) {
        if (!once && !everytime)
            break;
        Twritten& out = once ? w.once : w.everytime;
        TMemoryStream stream;
        out.code =
            writepzxfile(file, stream, out.skipped, false, nullptr, &out.skippedrecords, nullptr, once, limits);
        out.bytes = stream.bytes();
    }
    return w;
}

// What a case of the loop tables gives: the code, the file when it saves,
// and with each record's text parsed at every use the same.
struct Tloopcase {
    const char* what;
    std::string blocks;
    int code;
    std::string bytes;  // the file when it saves (empty: not checked)
    bool everytime;     // also parsed at every use (where that takes seconds, the fuzz target compares)
    Tpzxlimits limits = {};
};

void checkloops(std::initializer_list<Tloopcase> cases)
{
    for (const Tloopcase& c : cases) {
        SCOPED_TRACE(c.what);
        const Tlooped w = writelooped(c.blocks, c.everytime, c.limits);
        EXPECT_EQ(w.once.code, c.code);
        if (c.code != pzx_ok || !c.bytes.empty()) {
            EXPECT_EQ(firstdifference(w.once.bytes, c.bytes), std::string::npos) << w.once.bytes.size();
        }
        if (!c.everytime)
            continue;
        EXPECT_EQ(w.everytime.code, w.once.code);
        EXPECT_TRUE(w.everytime.bytes == w.once.bytes);
        EXPECT_EQ(w.everytime.skippedrecords, w.once.skippedrecords);
    }
}

}  // namespace

// PZX has no loops, calls or jumps: the writer plays them out. A loop of 16
// tones played 65535 times was refused as "more than 64 MiB" by a count of
// the blocks played (2^20) where its file holds 4 MB: it saves, to the bytes
// the format gives it, and so does one whose tones the file holds as a few
// runs. Each record's text is parsed once per save; parsed at every use, a
// file comes out the same (here a short one: the fuzz targets compare the
// rest).
TEST(PzxWriter, LongLoopsSaveAsTheBytesTheyPlay)
{
    std::string tones, sametones, tonewords;
    for (unsigned k = 0; k < 16; ++k) {
        tones += tzx12(1000 + 10 * k, 100);
        sametones += tzx12(1000, 101);
        tonewords += wordsof({0x8000 + 100, 1000 + 10 * k});
    }
    std::string loopwords;
    for (int r = 0; r < 0xFFFF; ++r)
        loopwords += tonewords;
    // 105904560 pulses of one length: full runs of 32767, then the rest.
    const uint64_t pulses = 16ull * 101 * 0xFFFF;
    std::string samewords;
    for (uint64_t k = 0; k < pulses / 0x7FFF; ++k)
        samewords += wordsof({0xFFFF, 1000});
    samewords += wordsof({unsigned(0x8000 + pulses % 0x7FFF), 1000});
    // A call sequence that calls a jump back to a tone twice, then a jump
    // over it all: two tones, then the last one; plays as those three.
    const std::string calledback = byte(0x26) + le16(2) + le16(4) + le16(4) + byte(0x23) + le16(4) +
                                   tzx12(1234, 3) + byte(0x27) + byte(0x23) + le16(0xFFFE) + tzx12(800, 4);
    const Tlooped unrolled = writelooped(tzx12(1234, 3) + tzx12(1234, 3) + tzx12(800, 4));
    ASSERT_EQ(unrolled.once.code, pzx_ok);
    checkloops({
        {"16 tones 65535 times", looped(0xFFFF, tones), pzx_ok, headerchunk + chunk("PULS", loopwords), false},
        {"16 tones of one length 65535 times", looped(0xFFFF, sametones), pzx_ok,
         headerchunk + chunk("PULS", samewords), false},
        {"a jump back taken twice, inside calls", calledback, pzx_ok, unrolled.once.bytes, true},
    });
}

// A tape that a jump takes back to where it stood plays for ever, and says
// so; the others are refused at the limit they reach, each message naming
// it: the bytes the replayed parts add, the blocks in a row that play
// nothing, the blocks and pulses played. The limits of bytes and of blocks
// and pulses are tried at their edges under smaller ones (at the program's,
// a refusal takes seconds here: bench_tapefile --pzxloops times them).
TEST(PzxWriter, EndlessAndOverlongTapesAreRefusedByWhatTheyReach)
{
    std::string selfcalls = tzx12(700, 3) + byte(0x26) + le16(1000);
    for (int k = 0; k < 1000; ++k)
        selfcalls += le16(0);
    selfcalls += byte(0x27) + tzx12(900, 2);
    // Each repetition after the first adds a DATA chunk of 1024 bytes and
    // 24 of its head: 64 of them come to the limit. Each of a tone's
    // repetitions after the first plays one block and two stretches of
    // pulses (its first two pulses; the rest go into their run at once),
    // and each loop end but the last one block: 1001 repetitions 4000.
    const std::string kilobyte = tzx14(855, 1710, 8, 0, pattern(1024, 3));
    const Tpzxlimits bytes{.replayedbytes = 64 * 1048};
    const Tpzxlimits played{.played = 4000};
    const std::string tone = tzx12(1000, 20);
    checkloops({
        {"a kilobyte block 65 times", looped(65, kilobyte), pzx_ok, "", false, bytes},
        {"a kilobyte block 66 times", looped(66, kilobyte), pzx_toolong, "", true, bytes},
        {"a tone 1001 times", looped(1001, tone), pzx_ok, "", false, played},
        {"a tone 1002 times", looped(1002, tone), pzx_toomuchplay, "", true, played},
        {"a jump back to a tone", tzx12(1000, 100) + byte(0x23) + le16(0xFFFF), pzx_endless, "", true},
        {"a jump back over a loop", tzx12(1000, 3) + looped(3, tzx12(500, 2)) + byte(0x23) + le16(0xFFFD),
         pzx_endless, "", true},
        {"1000 calls of their own block", selfcalls, pzx_idlerun, "", false},
    });
    const Tpzxlimits program;
    EXPECT_EQ(program.replayedbytes, pzxmaxreplayed);
    EXPECT_EQ(program.idleblocks, pzxmaxidleblocks);
    EXPECT_EQ(program.played, pzxmaxplayed);
    EXPECT_NE(std::string(pzxresultmessages[pzx_toolong]).find(std::to_string(pzxmaxreplayed >> 20) + " MiB"),
              std::string::npos);
    EXPECT_NE(std::string(pzxresultmessages[pzx_idlerun]).find(std::to_string(pzxmaxidleblocks)), std::string::npos);
    EXPECT_NE(std::string(pzxresultmessages[pzx_toomuchplay]).find(std::to_string(pzxmaxplayed)),
              std::string::npos);
}

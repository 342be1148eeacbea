// Every tape writer against the played signal: each tape below (TAP, TZX and
// PZX files laid out by hand, the libspectrum test tapes written again from
// their layout, and files that tapeconv writes from ours) is read, saved
// through the save dispatch in every tape format, read back and played by
// the tests' own player (tapeplayer.h). What is played must be what the
// original plays, but for what a format cannot hold, listed below one line
// each. A format that cannot hold a tape must say so (a record named as not
// saved, or a refusal). A PZX file is also played straight from its chunks,
// the file read and the file written, and a tape saved in its own format
// plays in tape2pulses as the original does.
#include "model/savedispatch.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/disks/diskformattesting.h"
#include "formats/tape/tzxfile.h"
#include "model/spectrumfile.h"
#include "pzxtesting.h"
#include "support/testsupport.h"
#include "support/tzxgeneralizedblock.h"
#include "tapeplayer.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>

using namespace tapetesting;
using namespace tapeplayer;
using pzxtesting::paus;
using pzxtesting::puls;
using pzxtesting::pzxt;

namespace {

// ---------------------------------------------------------------- what a format cannot hold

// A convention changes the original before it is played for comparison.
struct Tconvention {
    const char* format;
    const char* says;
    std::function<void(TSpectrumFile&)> apply;
};

const Tconvention conventions[] = {
    {"tap", "TAP holds no pause: every block is followed by the 1000 ms a TAP block gets",
     [](TSpectrumFile& f) {
         for (int i = 0; i < f.getblockcount(); ++i) {
             const int type = f.getblocktype(i);
             if ((type >= tapeprogramheader && type <= tapescreensheader) || type == tapebrokenheader ||
                 type == tapecustomheader || (type >= romblock && type <= fragmentblock))
                 f.setpause(i, "");
         }
     }},
    {"tzx", "TZX holds no level for a pause: a PZX pause is played as a TZX pause, low",
     [](TSpectrumFile& f) {
         for (int i = 0; i < f.getblockcount(); ++i)
             if (f.getblocktype(i) == pzxpauseblock) {
                 std::string params;
                 f.getparams(i, params);
                 const int64_t milliseconds = tapeparamnumber(params, ppf_delay, 0);
                 f.deleteblock(i);
                 f.insertblockparams(i, tzxpauseblock, {milliseconds}, Tblockdata(), 0, -1);
             }
     }},
};

// ---------------------------------------------------------------- the tapes

struct Ttape {
    const char* name;
    const char* file;                 // a name of the tape's own format
    std::function<std::string()> bytes;
    std::set<std::string> holds;      // the tape formats that hold it
    bool tape2pulses = true;          // libspectrum reads it (no 18h, 26h or 27h block)
};

std::string tap(std::initializer_list<std::string> blocks)
{
    std::string bytes;
    for (const std::string& b : blocks)
        bytes += le16(unsigned(b.size())) + b;
    return bytes;
}

std::string pzx(std::initializer_list<std::string> chunks)
{
    std::string bytes = pzxt();
    for (const std::string& c : chunks)
        bytes += c;
    return bytes;
}

std::string tzx(std::initializer_list<std::string> blocks)
{
    std::string bytes = tzxheader(20);
    for (const std::string& b : blocks)
        bytes += b;
    return bytes;
}

std::string tzx2b(bool high)
{
    return byte(0x2B) + le32(1) + byte(high ? 1 : 0);
}

std::string tzx20(unsigned pause)
{
    return byte(0x20) + le16(pause);
}

// A PZX DATA chunk of whole bytes.
std::string pzxdata(const std::string& bytes, bool high, unsigned tail, std::initializer_list<unsigned> s0,
                    std::initializer_list<unsigned> s1, uint32_t bits = 0)
{
    return pzxtesting::data(bits ? bits : uint32_t(bytes.size() * 8), high, tail, s0, s1, bytes);
}

// A ROM header of a short code block, and its data.
const std::string header17 = flagged(0, tapeheader(3, "code", 5, 32768, 0));
const std::string data5 = flagged(255, "hello");

// Run-length CSW pulses: short ones, and one of 70000 samples in the long form.
const std::string rle = std::string("\x10\x20\x30\x05", 4) + byte(0) + le32(70000) + "\x40\x08\x08";

std::vector<Ttape> tapes()
{
    const Ttzxsymbol pilot{0, {2168}}, sync{0, {667, 735}};
    const Ttzxsymbol zero{0, {855, 855}}, one{0, {1710, 1710}};
    std::vector<Ttape> list = {
        // ---- TAP
        {"tap_blocks", "t.tap",
         [] {
             return tap({header17, data5, flagged(0, tapeheader(0, "prog", 3, 10, 3)), flagged(255, "abc"),
                         flagged(0x42, "custom"), flagged(255, "")});
         },
         {"tap", "tzx", "pzx"}},
        // ---- TZX
        {"tzx_rom_blocks", "t.tzx",
         // A block of no bytes plays the long pilot of a block without a
         // data flag (was: the data pilot in a PZX, 4840 pulses short).
         [] { return tzx({tzx10(1000, header17), tzx10(500, data5), tzx10(0, flagged(255, "x")), tzx10(300, ""),
                          tzx10(2000, flagged(0x42, "custom")), tzx10(0, "")}); },
         {"tzx", "pzx", "tap"}},
        {"tzx_turbo_and_pure_data", "t.tzx",
         [] {
             return tzx({tzx11(2000, 600, 700, 800, 1600, 4001, 8, 300, header17),
                         tzx11(2100, 500, 600, 700, 1400, 999, 5, 0, flagged(255, "turbo")),
                         tzx14(900, 1800, 8, 100, data5), tzx14(700, 1500, 3, 0, flagged(255, "pure"))});
         },
         {"tzx", "pzx"}},
        {"tzx_tones_and_pulses", "t.tzx",
         [] {
             return tzx({tzx12(2168, 100), tzx13({667, 735, 1000}), tzx20(50), tzx12(500, 3), tzx2b(true),
                         tzx12(800, 2), tzx20(0), byte(0x2A) + le32(0), tzx12(900, 1), tzx13({0, 300}), tzx20(20),
                         tzx2b(false), tzx13({400, 0, 400})});
         },
         {"tzx", "pzx"}},
        {"tzx_recordings", "t.tzx",
         [] {
             return tzx({tzx15(79, 30, 5, "\xF0\x0F\xAA\x55\x81"), tzx15(100, 0, 8, "\x0F\xF0"),
                         tzx18(40, 44100, 1, 8, rle), tzx18(0, 22050, 2, 8, zipped(rle)), tzx15(79, 50, 8, ""),
                         tzx12(1000, 1), tzx18(60, 44100, 1, 0, "")});
         },
         {"tzx", "pzx"}, false},
        // A recording's pause after a last sample high, and samples after a
        // level set by 2Bh (were: an edge lost, the samples turned over).
        {"tzx_recording_pause", "t.tzx", [] { return tzx({tzx15(100, 10, 8, "\x0F")}); }, {"tzx", "pzx"}},
        // Recordings right after a pause of each kind, also inside a loop
        // (were: the pause at the first sample's level, an edge lost or added).
        {"tzx_recordings_after_pauses", "t.tzx",
         [] {
             const std::string loop = byte(0x24) + le16(2) + tzx13({500, 600, 700}) + tzx20(10) +
                                      tzx15(100, 0, 8, "\x0F") + byte(0x25);
             return tzx({tzx12(500, 1), tzx20(10), tzx15(100, 0, 8, "\xF0"), tzx12(500, 1), tzx20(10),
                         tzx15(100, 0, 8, "\x0F"), tzx10(10, flagged(255, "\x11")), tzx15(100, 0, 8, "\xF0"),
                         tzx11(1000, 600, 700, 800, 1600, 301, 8, 10, data5), tzx15(100, 0, 8, "\x0F"),
                         tzx14(800, 1600, 8, 10, data5), tzx15(100, 0, 8, "\xF0"), tzx13({500, 600}), tzx20(10),
                         tzx15(100, 0, 8, "\xF0"), tzx15(100, 10, 8, "\xF1"), tzx15(100, 0, 8, "\x0F"), loop,
                         tzx12(500, 1), tzx20(10), tzx2b(true), tzx15(100, 0, 8, "\xF0"), tzx12(500, 1), tzx2b(false),
                         tzx15(100, 0, 8, "\xF0")});
         },
         {"tzx", "pzx"}},
        {"tzx_recording_after_level", "t.tzx",
         [] { return tzx({tzx2b(true), tzx13({1000}), tzx15(100, 0, 8, "\xF0"), tzx12(500, 2)}); },
         {"tzx", "pzx"}},
        {"tzx_generalized_data", "t.tzx",
         [=] {
             return tzx({tzxgeneralizedblock(100, {pilot, sync}, 2, {{0, 300}, {1, 1}}, {zero, one}, 2, 8 * 5,
                                             data5.substr(0, 5)),
                         tzxgeneralizedblock(0, {}, 0, {}, {{0, {300, 600}}, {1, {900}}, {3, {1200, 300}}}, 2, 7,
                                             "\x18\x60"),
                         // An empty block plays its pause (was: dropped).
                         tzxgeneralizedblock(200, {}, 0, {}, {}, 0, 0, ""), tzx12(500, 1)});
         },
         {"tzx", "pzx"}},
        // A pilot/sync part alone (tape2pulses 1.4.3 ends with a segmentation
        // fault on it).
        {"tzx_generalized_pilot_alone", "t.tzx",
         [] {
             return tzx({tzx12(500, 1),
                         tzxgeneralizedblock(30, {{2, {1000}}, {1, {500}}}, 1, {{0, 2}, {1, 1}}, {}, 0, 0, ""),
                         tzx12(600, 1)});
         },
         {"tzx", "pzx"}, false},
        {"tzx_loops_jumps_calls", "t.tzx",
         [] {
             return tzx({tzx12(1000, 3), byte(0x24) + le16(3), tzx13({500, 600, 700}), byte(0x25),
                         byte(0x23) + le16(2), tzx12(9999, 5), tzx12(800, 4),
                         byte(0x26) + le16(2) + le16(2) + le16(4), byte(0x23) + le16(4), tzx13({1234}),
                         byte(0x27), tzx13({4321, 777}), byte(0x27), tzx12(300, 2)});
         },
         {"tzx", "pzx"}, false},
        // The test tapes of libspectrum, written again from their layout.
        {"libspectrum_turbo_zeropilot", "t.tzx",
         [] { return tzxheader(32) + tzx11(2168, 667, 735, 855, 1710, 0, 0, 1000, ""); }, {"tzx", "pzx"}},
        {"libspectrum_trailing_pause_block", "t.tzx",
         [] { return tzxheader(16) + tzx10(0, "\xFF") + tzx20(1000); }, {"tzx", "pzx"}},
        {"libspectrum_raw_data_block", "t.tzx",
         [] { return tzxheader(16) + tzx15(10, 0, 4, "\xF0\xF0\xB0"); }, {"tzx", "pzx"}},
        {"libspectrum_no_pilot_gdb", "t.tzx",
         [] {
             return tzxheader(20) + tzx2b(true) +
                    tzxgeneralizedblock(0, {}, 0, {}, {{0, {820, 820}}, {0, {771, 1542}}}, 2, 16, "\xFF\xFF");
         },
         {"tzx", "pzx"}},
        {"libspectrum_loop2", "t.tzx",
         [] { return tzxheader(20) + byte(0x24) + le16(2) + tzx12(837, 185) + byte(0x25); }, {"tzx", "pzx"}},
        {"libspectrum_jump", "t.tzx",
         [] { return tzxheader(20) + byte(0x23) + le16(2) + tzx12(303, 678) + tzx12(303, 678); },
         {"tzx", "pzx"}},
        // ---- CSW
        {"csw_101_starting_high", "t.csw",
         [] {
             return std::string("Compressed Square Wave\x1A\x01\x01", 25) + le16(44100) + byte(1) + byte(1) +
                    std::string(3, '\0') + rle;
         },
         {"tzx", "pzx"}},
        {"csw_200_zrle", "t.csw",
         [] {
             std::string app = "Tamsel test";
             app.resize(16, '\0');
             return std::string("Compressed Square Wave\x1A\x02\x00", 25) + le32(22050) + le32(8) + byte(2) +
                    byte(0) + byte(0) + app + zipped(rle);
         },
         {"tzx", "pzx"}},
        // ---- PZX
        // Three pulses and a pause at the level of the last one (was: a
        // pulse of the other level a millisecond long added in front of it).
        {"pzx_pulses_then_pause", "t.pzx", [] { return pzx({puls({0x8003, 1000}), paus(3500)}); }, {"pzx", "tzx"}},
        // A pause held high (was: saved low).
        {"pzx_high_pause", "t.pzx",
         [] { return pzx({puls({0x8002, 1000}), paus(7000, true), puls({500, 500}), paus(3500, true)}); },
         {"pzx", "tzx"}},
        // libspectrum's zero-tail.pzx: a first DATA high with no tail
        // (was: a fragment played from low, every level turned over).
        {"pzx_zero_tail", "t.pzx",
         [] { return pzx({pzxdata("\x01", true, 0, {855, 855}, {1710, 1710}, 1), puls({0, 0x8002, 200})}); },
         {"pzx", "tzx"}},
        // A first DATA high whose tail of 945 T-states has no pause behind it
        // (was: the tail dropped).
        {"pzx_high_data_with_tail", "t.pzx",
         [] { return pzx({pzxdata("\x5A", true, 945, {855, 855}, {1710, 1710}), puls({0x8002, 200})}); },
         {"pzx", "tzx"}},
        // A data block without a tail before its pause (was: 945 T-states
        // added).
        {"pzx_data_without_tail_then_pause", "t.pzx",
         [] { return pzx({pzxtesting::rompilot(3223), pzxtesting::romdata(data5, 0), paus(3500000)}); },
         {"pzx", "tzx"}},
        // A pause longer than a TZX block's field holds.
        {"pzx_long_pause", "t.pzx",
         [] { return pzx({pzxtesting::rompilot(3223), pzxtesting::romdata(data5), paus(70000 * 3500), puls({1000})}); },
         {"pzx", "tzx"}},
        {"pzx_rom_blocks", "t.pzx",
         [] {
             return pzx({pzxtesting::rompilot(8063), pzxtesting::romdata(header17), paus(3500000),
                         pzxtesting::rompilot(3223), pzxtesting::romdata(data5), paus(3500000)});
         },
         {"pzx", "tzx", "tap"}},
        // A pilot that starts high with data that starts low, one behind two
        // zero pulses (low), and one whose data does not start at the level
        // its pilot leaves.
        {"pzx_pilot_levels", "t.pzx",
         [] {
             return pzx({puls({0x8002, 0, 0x8000 + 3223, 2168, 667, 735}), pzxtesting::romdata(data5), paus(7000),
                         puls({0, 0x8000 + 3223, 2168, 667, 735}),
                         pzxtesting::data(40, false, 945, {855, 855}, {1710, 1710}, "hello"), paus(7000),
                         pzxtesting::rompilot(3223),
                         pzxtesting::data(40, false, 945, {855, 855}, {1710, 1710}, "hello"), paus(7000)});
         },
         {"pzx", "tzx"}},
        {"pzx_turbo_and_pure_data", "t.pzx",
         [] {
             return pzx({puls({0x8000 + 2001, 2100, 600, 700}), pzxdata(data5, true, 945, {800, 800}, {1600, 1600}),
                         paus(350000), pzxdata(data5, false, 945, {900, 900}, {1800, 1800}), paus(35000),
                         pzxdata("\x42\x43", true, 0, {900, 900}, {1800, 1800}),
                         pzxdata("\x44", false, 300, {700, 700}, {1400, 1400})});
         },
         {"pzx", "tzx"}},
        {"pzx_direct_recordings", "t.pzx",
         [] {
             return pzx({pzxdata("\xF0\x0F", false, 3500, {79, 0}, {0, 79}), paus(35000),
                         pzxdata("\xAA\x55", true, 0, {79, 0}, {0, 79}),
                         pzxdata("\x3C", true, 3500, {100, 0}, {0, 100}), paus(3500)});
         },
         {"pzx", "tzx"}},
        // Recordings right after pauses, and a pulse too long for TZX made
        // a recording after one: read with the levels the writer gives them.
        {"pzx_recordings_after_pauses", "t.pzx",
         [] {
             return pzx({puls({500}), paus(35000), pzxdata("\xF0", false, 0, {100, 0}, {0, 100}), puls({500, 600}),
                         paus(35000), pzxdata("\x0F", false, 0, {100, 0}, {0, 100}), puls({700}), paus(35000, true),
                         pzxdata("\xF0", false, 0, {100, 0}, {0, 100}), puls({500}), paus(35000),
                         puls({0x8001, 0x8001, 0x1170}), puls({500}), paus(35000),
                         puls({0, 0x8001, 0x8001, 0x1170, 300}), pzxtesting::rompilot(3223),
                         pzxtesting::romdata(data5), paus(35000), pzxdata("\xF0", false, 0, {100, 0}, {0, 100}),
                         puls({700, 800}), paus(35000, true), pzxdata("\x0F", false, 0, {100, 0}, {0, 100})});
         },
         {"pzx", "tzx"}},
        {"pzx_generalized_data", "t.pzx",
         [] {
             return pzx({pzxdata("\x96", false, 3500, {300, 600, 300}, {900}), paus(7000),
                         pzxdata("\x69", true, 0, {300, 600, 300}, {900}), paus(7000),
                         pzxdata("\x0F", false, 100, {400}, {800, 400})});
         },
         {"pzx", "tzx"}},
        {"pzx_pulses_stops_and_browse_points", "t.pzx",
         [] {
             return pzx({puls({1000}), puls({1000}), pzxtesting::chunk("STOP", le16(0)), puls({0, 0x8003, 500}),
                         pzxtesting::chunk("BRWS", "here"), puls({0x8000 + 300, 2168, 0}),
                         pzxtesting::chunk("STOP", le16(1)), puls({700})});
         },
         {"pzx", "tzx"}},
        {"pzx_long_pulses", "t.pzx", [] { return pzx({puls({0x8001, 0x8001, 0x2345, 700, 0x8000 + 3, 0x8002, 0})}); },
         {"pzx", "tzx"}},
        // A bit that ends in a pulse of no length: a PZX data block of its own.
        {"pzx_zero_ended_symbols", "t.pzx",
         [] { return pzx({pzxdata("\x5A", false, 0, {500, 0}, {700, 0}), puls({300})}); }, {"pzx"}},
    };
    return list;
}

std::ostream& operator<<(std::ostream& out, const Ttape& t)
{
    return out << t.name;
}

// ---------------------------------------------------------------- reading, saving, playing

Tsignal played(const TSpectrumFile& file)
{
    std::string error;
    Tsignal signal = playdocument(file, &error);
    EXPECT_EQ(error, "");
    return signal;
}

std::string extension(const std::string& name)
{
    return name.substr(name.rfind('.') + 1);
}

// What tape2pulses plays of a tape, as stretches: it writes the length of
// every stretch and the level after the edge that ends it for a TZX or TAP
// file, the level of the stretch itself for a PZX file.
Tsignal libspectrumplays(const std::string& bytes, const std::string& format)
{
    TTempFolder folder;
    const QString file = QString::fromStdString("tape." + format);
    if (!writewholefile(folder.file("tape." + format), bytes) ||
        !runtool("tape2pulses", {file, "pulses.txt"}, QString::fromStdString(folder.path())))
        return {};
    Tsignalbuilder s;
    int before = low;
    for (const std::string& line : splitstrings(filebytes(folder.file("pulses.txt")), '\n')) {
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        const int printed = int(texttointeger(trim(line.substr(colon + 1)), 0));
        s.at(format == "pzx" ? printed : before, uint64_t(texttointeger(trim(line.substr(0, colon)), 0)));
        before = printed;
    }
    return s.signal;
}

// Every tape format's save of one tape, played against the original.
void guard(const std::string& bytes, const std::string& name, const std::set<std::string>& holds,
           bool tape2pulses = true)
{
    TSpectrumFile original;
    ASSERT_GT(loaddocument(original, bytes, name), 0);
    const Tsignal signal = played(original);
    ASSERT_FALSE(signal.empty());
    if (extension(name) == "pzx") {
        std::string error;
        const Tsignal chunks = playpzx(bytes, &error);
        ASSERT_EQ(error, "");
        EXPECT_TRUE(signal == chunks) << "the file read: " << difference(chunks, signal);
    }
    for (const char* format : {"tap", "tzx", "pzx"}) {
        SCOPED_TRACE(std::string("saved as ") + format);
        const Tsaved saved = savedocument(original, std::string("x.") + format);
        // A record left out must play nothing on its own.
        bool keptall = saved.code == 0;
        for (int index : saved.skippedrecords) {
            TSpectrumFile alone;
            alone.appendblocks(original, index, index);
            std::string error;
            keptall = keptall && playdocument(alone, &error).empty() && error.empty();
        }
        if (!holds.count(format)) {
            EXPECT_FALSE(keptall) << "a format that cannot hold the tape saved it all";
            continue;
        }
        ASSERT_EQ(saved.code, 0) << saved.message;
        EXPECT_TRUE(keptall) << "records left out: " << testing::PrintToString(saved.skippedrecords);
        TSpectrumFile expected;
        ASSERT_GT(loaddocument(expected, bytes, name), 0);
        for (const Tconvention& c : conventions)
            if (c.format == std::string(format))
                c.apply(expected);
        const Tsignal wanted = played(expected);
        TSpectrumFile back;
        ASSERT_GT(loaddocument(back, saved.bytes, std::string("x.") + format), 0);
        const Tsignal again = played(back);
        EXPECT_TRUE(again == wanted) << difference(wanted, again);
        if (std::string(format) == "pzx") {
            std::string error;
            const Tsignal chunks = playpzx(saved.bytes, &error);
            EXPECT_EQ(error, "");
            EXPECT_TRUE(chunks == wanted) << "the file written: " << difference(wanted, chunks);
        }
        // tape2pulses plays a tape saved in its own format as the original.
        if (format == extension(name) && tape2pulses && toolavailable("tape2pulses")) {
            const Tsignal theirs = libspectrumplays(bytes, format), oursaved = libspectrumplays(saved.bytes, format);
            EXPECT_FALSE(theirs.empty());
            EXPECT_TRUE(oursaved == theirs) << "tape2pulses plays the saved tape otherwise: "
                                            << difference(theirs, oursaved);
        }
    }
}

class TapeSaveGuard : public testing::TestWithParam<Ttape> {};

}  // namespace

TEST_P(TapeSaveGuard, EveryTapeFormatPlaysWhatTheOriginalPlays)
{
    const Ttape& t = GetParam();
    guard(t.bytes(), t.file, t.holds, t.tape2pulses);
}

INSTANTIATE_TEST_SUITE_P(Tapes, TapeSaveGuard, testing::ValuesIn(tapes()),
                         [](const testing::TestParamInfo<Ttape>& info) { return std::string(info.param.name); });

// Tapes that libspectrum writes: tapeconv turns a TZX and a TAP of ours into
// its own TZX and into CSW recordings, and those go through the guard.
TEST(TapeSaveGuard, TapesTapeconvWrites)
{
    if (!toolavailable("tapeconv"))
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    const std::string ourtzx = tzx({tzx10(1000, header17), tzx10(500, data5), tzx12(2168, 100),
                                    tzx13({667, 735, 1000}), tzx20(50), tzx11(2000, 600, 700, 800, 1600, 4001, 6, 300,
                                                                              flagged(255, "turbo")),
                                    tzx14(900, 1800, 8, 100, data5), tzx15(79, 30, 5, "\xF0\x0F\xAA\x55\x81")});
    const std::string ourtap = tap({header17, data5, flagged(0x42, "custom")});
    ASSERT_TRUE(writewholefile(folder.file("ours.tzx"), ourtzx));
    ASSERT_TRUE(writewholefile(folder.file("ours.tap"), ourtap));
    struct Tcase {
        const char* from;
        const char* to;
        std::set<std::string> holds;
    };
    const Tcase cases[] = {
        {"ours.tzx", "theirs.tzx", {"tzx", "pzx"}},
        {"ours.tap", "fromtap.tzx", {"tzx", "pzx", "tap"}},
        {"ours.tzx", "theirs.csw", {"tzx", "pzx"}},
        {"ours.tap", "fromtap.csw", {"tzx", "pzx"}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " as " + c.to);
        std::string output;
        ASSERT_TRUE(runtool("tapeconv", {c.from, c.to}, where, &output)) << output;
        guard(filebytes(folder.file(c.to)), c.to, c.holds);
    }
}

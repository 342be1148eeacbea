// CSW recordings: files of both revisions built here from the published
// layout, the pulse codec, the pulse-count question, and the capped inflate
// that keeps a small file from claiming a huge recording.
#include "formats/tape/cswfile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"
#include "tapetesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tapetesting;

namespace {

const std::string signature = "Compressed Square Wave\x1A";

std::string csw1(unsigned rate, unsigned compression, unsigned flags, const std::string& pulses)
{
    return signature + byte(1) + byte(1) + le16(rate) + byte(compression) + byte(flags) +
           std::string(3, '\0') + pulses;
}

std::string csw2(unsigned rate, uint32_t pulsecount, unsigned compression, unsigned flags,
                 const std::string& extension, const std::string& pulses,
                 const std::string& application = "tamsel tests")
{
    std::string app = application;
    app.resize(16, '\0');
    return signature + byte(2) + byte(0) + le32(rate) + le32(pulsecount) + byte(compression) +
           byte(flags) + byte(unsigned(extension.size())) + app + extension + pulses;
}

// 5, 10000 and 3 samples.
const std::string threepulses("\x05\x00\x10\x27\x00\x00\x03", 7);

struct Tread {
    TSpectrumFile file;
    int code = -1;
    int64_t rate = 0;
    std::string data;
};

void readcsw(Tread& r, const std::string& bytes, bool showmessages = false)
{
    TMemoryStream stream(bytes);
    r.code = readcswfile(&r.file, stream, "CAFE0001", showmessages, r.rate, &r.data,
                         int64_t(bytes.size()));
}

}  // namespace

TEST(CswFile, Revision101ReadsLevelAndRecordingJoined)
{
    Tread r;
    readcsw(r, csw1(44100, 1, 1, threepulses));
    ASSERT_EQ(r.code, csw_ok);
    ASSERT_EQ(r.file.getblockcount(), 5);
    EXPECT_EQ(r.file.getblocktype(0), commonfiletypeinfo);
    EXPECT_EQ(params(r.file, 1), values({"CSW", "CAFE0001", std::to_string(32 + 7)}));
    EXPECT_EQ(params(r.file, 2), "1.1");
    EXPECT_EQ(r.file.getblocktype(3), cswsetsignallevel);
    EXPECT_EQ(params(r.file, 3), "high");
    EXPECT_EQ(r.file.getblocktype(4), cswrecordingblock);
    EXPECT_EQ(r.file.getblocknumber(4), r.file.getblocknumber(3));
    EXPECT_EQ(params(r.file, 4), values({"44100", "3"}));
    EXPECT_EQ(r.file.getblockdatastring(4), threepulses);
    EXPECT_EQ(r.rate, 44100);
    EXPECT_EQ(r.data, threepulses);
}

TEST(CswFile, Revision200ReadsDescriptionLevelAndUnpackedRecording)
{
    Tread r;
    readcsw(r, csw2(96000, 3, cswzrle, 0, std::string(20, 'x'), zipped(threepulses)));
    ASSERT_EQ(r.code, csw_ok);
    ASSERT_EQ(r.file.getblockcount(), 6);
    EXPECT_EQ(params(r.file, 2), "2.0");
    EXPECT_EQ(r.file.getblocktype(3), commondescription);
    EXPECT_EQ(params(r.file, 3), "tamsel tests");
    EXPECT_EQ(params(r.file, 4), "low");
    EXPECT_NE(r.file.getblocknumber(4), r.file.getblocknumber(3));  // a block of its own
    EXPECT_EQ(r.file.getblocknumber(5), r.file.getblocknumber(4));
    EXPECT_EQ(params(r.file, 5), values({"96000", "3"}));
    EXPECT_EQ(r.file.getblockdatastring(5), threepulses);  // always held as RLE
}

TEST(CswFile, FaultsAndEdgesAnswerWithTheirCodes)
{
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
        int records;
    };
    std::string cutrle(threepulses);
    cutrle.resize(5);  // a 0 byte followed by only three bytes... and one more cut
    const std::string badrle("\x07\x00\x01\x02\x03", 5);
    std::string damaged = zipped(threepulses);
    damaged[damaged.size() / 2] ^= 0x55;
    std::string cutstream = zipped(std::string(4000, '\x22'));
    cutstream.resize(cutstream.size() - 6);
    const Tcase cases[] = {
        {"1.01 with Z-RLE", csw1(44100, 2, 0, threepulses), csw_compression, 3},
        {"2.00 compression 3", csw2(44100, 3, 3, 0, "", threepulses), csw_compression, 3},
        {"count off", csw2(44100, 4, cswrle, 0, "", threepulses), csw_ok, 6},
        {"long pulse cut", csw1(44100, 1, 0, badrle), csw_badpulsedata, 4},
        {"long pulse cut in the middle", csw1(44100, 1, 0, cutrle), csw_badpulsedata, 4},
        {"1.01 header only", csw1(44100, 1, 0, ""), csw_ok, 5},
        {"2.00 header only, 0 pulses", csw2(44100, 0, cswrle, 0, "", ""), csw_ok, 6},
        {"2.00 header only, 5 pulses", csw2(44100, 5, cswzrle, 0, "", ""), csw_ok, 6},
        {"short signature", signature.substr(0, 20), csw_endoffile, 0},
        {"bad signature", "Compressed Square Wav!\x1A" + std::string(40, '\0'), csw_badsignature, 0},
        {"1.01 head cut", csw1(44100, 1, 0, "").substr(0, 30), csw_endoffile, 3},
        {"2.00 head cut", csw2(44100, 0, 1, 0, "", "").substr(0, 40), csw_endoffile, 3},
        {"extension past the end", csw2(44100, 0, 1, 0, "abc", "").substr(0, 53), csw_endoffile, 3},
        {"damaged Z-RLE", csw2(44100, 3, cswzrle, 0, "", damaged), csw_uncompressing, 5},
        {"Z-RLE cut short", csw2(44100, 4000, cswzrle, 0, "", cutstream), csw_uncompressing, 5},
        {"Z-RLE of nothing", csw2(44100, 0, cswzrle, 0, "", zipped("")), csw_uncompressing, 5},
    };
    for (const Tcase& c : cases) {
        Tread r;
        readcsw(r, c.bytes);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.file.getblockcount(), c.records) << c.what;
    }
    Tread r;
    readcsw(r, csw1(44100, 1, 0, ""));
    EXPECT_EQ(params(r.file, 4), values({"44100", "0"}));
    EXPECT_EQ(r.file.getblockdata(4), nullptr);
}

// Was asked as "Load anyway?" (No by default), or refused without a word
// with messages off: the header's count is only advice.
TEST(CswFile, APulseCountOffReadsThePulsesThereAndSaysSoInTheVersion)
{
    const std::string bytes = csw2(44100, 1000, cswrle, 0, "", std::string(999, '\x09'));
    for (bool showmessages : {false, true}) {
        TRecordedMessages recorded;
        Tread r;
        readcsw(r, bytes, showmessages);
        EXPECT_EQ(r.code, csw_ok);
        EXPECT_TRUE(recorded.sink.questions.empty());
        EXPECT_TRUE(recorded.sink.messages.empty());
        EXPECT_EQ(params(r.file, 2), "2.0 (the header counts 1000 pulses, the data holds 999)");
        EXPECT_EQ(params(r.file, 5), values({"44100", "999"}));
        EXPECT_EQ(r.data, std::string(999, '\x09'));
    }
    TRecordedMessages recorded;
    Tread r;
    readcsw(r, csw1(44100, 2, 0, ""), true);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Illegal compression type!");
}

TEST(CswFile, PulsesCountAndPackBackToTheSameData)
{
    int64_t pulses = -1;
    EXPECT_EQ(countcswpulses(threepulses, pulses), csw_ok);
    EXPECT_EQ(pulses, 3);
    EXPECT_EQ(countcswpulses(std::string("\x01\x00\x01\x02\x03", 5), pulses), csw_badpulsedata);
    EXPECT_EQ(countcswpulses("", pulses), csw_ok);
    EXPECT_EQ(pulses, 0);

    int compression = 0;
    std::string packed = "old";
    EXPECT_EQ(packcswdata("", compression, pulses, packed), csw_ok);
    EXPECT_EQ(compression, cswrle);
    EXPECT_TRUE(packed.empty());
    // Z-RLE even when the zlib stream is longer than the data.
    EXPECT_EQ(packcswdata(threepulses, compression, pulses, packed), csw_ok);
    EXPECT_EQ(compression, cswzrle);
    EXPECT_EQ(pulses, 3);
    EXPECT_GT(packed.size(), threepulses.size());
    std::string back;
    ASSERT_TRUE(inflatelimited(packed, 1000, back));
    EXPECT_EQ(back, threepulses);
    EXPECT_EQ(packcswdata(std::string(1, '\0'), compression, pulses, packed), csw_badpulsedata);
}

TEST(CswFile, InflateStopsAtItsLimitAndRefusesDamage)
{
    // What must not happen: a small input unpacking without bound. A megabyte
    // of zeros packs into about a kilobyte; with a limit below it nothing is
    // given back.
    const std::string big(1 << 20, '\x01');
    const std::string bomb = zipped(big);
    ASSERT_LT(bomb.size(), 2048u);
    std::string out;
    EXPECT_FALSE(inflatelimited(bomb, 65536, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(inflatelimited(bomb, big.size(), out));
    EXPECT_EQ(out, big);
    EXPECT_FALSE(inflatelimited(bomb, big.size() - 1, out));
    EXPECT_FALSE(inflatelimited(bomb.substr(0, bomb.size() - 1), big.size(), out));
    EXPECT_FALSE(inflatelimited("not zlib at all", 1000, out));
    EXPECT_EQ(inflatelimitfor(1024), 1024u * 1032 + 1024);
    EXPECT_EQ(inflatelimitfor(size_t(1) << 40), cswmaxunpacked);
    EXPECT_EQ(cswmaxbytesfor(10), 50u);
    EXPECT_EQ(cswmaxbytesfor(int64_t(1) << 40), cswmaxunpacked);

    // The pulse data of a file: counted after unpacking.
    TByteReader reader(bomb);
    int64_t pulses = 0;
    std::string data;
    EXPECT_EQ(readcswdata(reader, int64_t(bomb.size()), cswzrle, pulses, data), csw_ok);
    EXPECT_EQ(pulses, 1 << 20);
    TByteReader limited(bomb);
    EXPECT_EQ(readcswdata(limited, int64_t(bomb.size()), cswzrle, pulses, data, 50),
              csw_uncompressing);
}

// The unpacked size a caller expects only sizes the room: a hint below, at
// and above the size, or far beyond what the bytes can pack, gives the same
// as none, the limit holding either way.
TEST(CswFile, ASizeHintChangesNothingUnpacked)
{
    const std::string big(1 << 20, '\x01');
    const std::string bomb = zipped(big);
    for (const size_t hint : {size_t(0), size_t(1), size_t(4000), big.size() - 1, big.size(), big.size() + 1,
                              big.size() * 3, size_t(1) << 40}) {
        SCOPED_TRACE(hint);
        std::string out;
        EXPECT_TRUE(inflatelimited(bomb, big.size(), out, hint));
        EXPECT_EQ(out, big);
        EXPECT_FALSE(inflatelimited(bomb, big.size() - 1, out, hint));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(inflatelimited(bomb.substr(0, bomb.size() - 1), big.size(), out, hint));
        EXPECT_TRUE(inflatelimited(zipped(threepulses), 7, out, hint));
        EXPECT_EQ(out, threepulses);
    }
}

// A display as the unpacking sees it: its range, the positions set, and a
// stop pressed once it has been set that many times (never when negative).
struct Tunpackdisplay final : TProgress {
    explicit Tunpackdisplay(int stopafter = -1) : stopafter(stopafter) {}
    void start(const std::string&, int64_t maximum, bool) override { range = maximum; }
    void set(int64_t position) override { positions.push_back(position); }
    void stop() override {}
    bool userbreak() const override { return stopafter >= 0 && int(positions.size()) >= stopafter; }
    int stopafter;
    int64_t range = -1;
    std::vector<int64_t> positions;
};

// Under a display a stream that unpacks to more than a moment's work is
// unpacked a piece at a time, to the same bytes and under the same limit as
// at once, the display set between the pieces (the packed bytes taken); its
// stop ends the unpacking, and a data-only read of a file then answers
// csw_stopped and says nothing.
TEST(CswFile, UnpackingUnderADisplayGivesTheSameAndStopsWhenAsked)
{
    std::string big;
    for (int i = 0; big.size() < inflateatonce + (size_t(2) << 20); ++i)
        big += std::string(size_t(1 + i % 7), char(1 + i % 200));
    const std::string bomb = zipped(big);
    struct Tcase {
        const char* what;
        std::string packed;
        size_t limit;
    };
    const Tcase cases[] = {
        {"whole", bomb, big.size()},
        {"one byte over the limit", bomb, big.size() - 1},
        {"far over the limit", bomb, 65536},
        {"cut", bomb.substr(0, bomb.size() - 1), big.size()},
        {"damaged", "not zlib at all", 1000},
        {"small", zipped(threepulses), 7},
    };
    for (const Tcase& c : cases) {
        std::string plain;
        const bool unpacked = inflatelimited(c.packed, c.limit, plain);
        for (const size_t atonce : {size_t(0), size_t(1000), inflateatonce}) {
            SCOPED_TRACE(std::string(c.what) + ", at once " + std::to_string(atonce));
            std::string pieces = "stale";
            Tunpackdisplay display;
            bool stopped = true;
            EXPECT_EQ(inflatelimited(c.packed, c.limit, pieces, display, stopped, atonce), unpacked);
            EXPECT_FALSE(stopped);
            EXPECT_TRUE(pieces == plain);
            EXPECT_TRUE(std::is_sorted(display.positions.begin(), display.positions.end()));
        }
    }
    // The display shows only what is not unpacked at once.
    Tunpackdisplay display, atonce;
    std::string out;
    bool stopped = false;
    ASSERT_TRUE(inflatelimited(bomb, big.size(), out, display, stopped));
    EXPECT_EQ(display.range, int64_t(bomb.size()));
    EXPECT_GT(display.positions.size(), 3u);  // 4 MiB of room a piece at most
    ASSERT_TRUE(inflatelimited(zipped(threepulses), 7, out, atonce, stopped));
    EXPECT_TRUE(atonce.positions.empty());

    const std::string file = csw2(44100, 0, cswzrle, 0, "", bomb);
    TRecordedMessages recorded;
    for (const int stopafter : {1, 2}) {
        Tunpackdisplay stopping(stopafter);
        TMemoryStream stream(file);
        int64_t rate = 0;
        std::string data = "stale";
        EXPECT_EQ(readcswfile(nullptr, stream, "", true, rate, &data, int64_t(file.size()), false, &stopping),
                  csw_stopped);
        EXPECT_EQ(data, "");
        EXPECT_EQ(int(stopping.positions.size()), stopafter);
    }
    EXPECT_TRUE(recorded.sink.messages.empty());
    Tunpackdisplay shown;
    TMemoryStream stream(file);
    int64_t rate = 0;
    std::string data;
    EXPECT_EQ(readcswfile(nullptr, stream, "", true, rate, &data, int64_t(file.size()), false, &shown), csw_ok);
    EXPECT_TRUE(data == big);
    EXPECT_EQ(rate, 44100);
}

// The load dispatch hands the reader the stream: a recording stored as RLE
// takes the file's bytes for its record instead of a copy, the rest reads
// as a copy does; a file whose pulses do not read keeps its bytes.
TEST(CswFile, TheLoadDispatchTakesTheBytesOfAnRleRecording)
{
    std::string cut(threepulses);
    cut.resize(5);
    struct Tcase {
        const char* what;
        std::string bytes;
        bool taken;
    };
    const Tcase cases[] = {
        {"1.01", csw1(44100, cswrle, 1, threepulses), true},
        {"2.00 RLE with an extension", csw2(44100, 3, cswrle, 0, "ext", threepulses), true},
        {"2.00 Z-RLE", csw2(44100, 3, cswzrle, 0, "", zipped(threepulses)), false},
        {"1.01 of no pulses", csw1(44100, cswrle, 0, ""), false},
        {"a long pulse cut", csw1(44100, cswrle, 0, cut), false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        Tread copied;
        readcsw(copied, c.bytes);
        TSpectrumFile file;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(file.loadfromstream(stream, "tape.csw", 0, 0xCAFE0001, nullptr, false, true, false, nullptr),
                  copied.code == csw_ok ? ft_csw : 0);
        EXPECT_EQ(stream.size(), c.taken ? 0u : c.bytes.size());
        ASSERT_EQ(file.getblockcount(), copied.file.getblockcount());
        for (int i = 0; i < file.getblockcount(); ++i) {
            EXPECT_EQ(file.getblockrecord(i), copied.file.getblockrecord(i)) << i;
            EXPECT_EQ(file.getblockdatastring(i), copied.file.getblockdatastring(i)) << i;
        }
    }
}

TEST(CswFile, TheLoadDispatchReadsCswByItsExtension)
{
    TSpectrumFile file;
    TMemoryStream stream(csw1(22050, 1, 0, threepulses));
    EXPECT_EQ(file.loadfromstream(stream, "folder/Tape.CSW", 0, 0x1234, nullptr, false, true, false,
                                  nullptr),
              ft_csw);
    EXPECT_EQ(file.getblocktype(file.getblockcount() - 1), cswrecordingblock);
    TSpectrumFile bad;
    TMemoryStream badstream(std::string("nothing"));
    EXPECT_EQ(bad.loadfromstream(badstream, "x.csw", 0, 0, nullptr, false, true, false, nullptr), 0);
}

// CSW files as libspectrum-based programs write them: tapeconv makes a CSW
// 2.00 Z-RLE file of a tape (short pulses and the long ones of the pauses),
// whose header counts RLE bytes rather than pulses (465 of 470 such files
// were refused). The same pulses are written again from the layout as 2.00
// RLE and 1.01; each reads to the pulses tape2pulses plays.
TEST(CswFile, FilesTapeconvWritesReadToThePulsesTape2pulsesPlays)
{
    if (!toolavailable("tapeconv") || !toolavailable("tape2pulses"))
        GTEST_SKIP() << "fuse-emulator-utils is not installed";
    const std::string header = tapeheader(3, "pulses", 300, 32768, 0);
    const std::string tap = le16(19) + flagged(0, header) + le16(302) + flagged(255, pattern(300, 9)) +
                            le16(5) + flagged(0x42, "abc");
    TTempFolder folder;
    const QString where = QString::fromStdString(folder.path());
    ASSERT_TRUE(writewholefile(folder.file("tape.tap"), tap));
    std::string output;
    ASSERT_TRUE(runtool("tapeconv", {"tape.tap", "zrle.csw"}, where, &output)) << output;
    const std::string zrle = filebytes(folder.file("zrle.csw"));
    ASSERT_GT(zrle.size(), 52u);
    ASSERT_EQ(zrle[0x21], char(cswzrle));
    std::string rle;
    ASSERT_TRUE(inflatelimited(std::string_view(zrle).substr(52), cswmaxunpacked, rle));
    const uint32_t rate = uint32_t(uint8_t(zrle[25])) | uint32_t(uint8_t(zrle[26])) << 8 |
                          uint32_t(uint8_t(zrle[27])) << 16 | uint32_t(uint8_t(zrle[28])) << 24;
    // The stored count: tapeconv's RLE bytes.
    const uint32_t stored = uint32_t(uint8_t(zrle[29])) | uint32_t(uint8_t(zrle[30])) << 8 |
                            uint32_t(uint8_t(zrle[31])) << 16;
    ASSERT_EQ(stored, rle.size());

    // The sample counts of the RLE data, and the long pulses among them.
    std::vector<int64_t> samples;
    int longpulses = 0;
    for (size_t i = 0; i < rle.size();) {
        if (rle[i] != 0) {
            samples.push_back(uint8_t(rle[i++]));
            continue;
        }
        samples.push_back(int64_t(uint8_t(rle[i + 1])) | int64_t(uint8_t(rle[i + 2])) << 8 |
                          int64_t(uint8_t(rle[i + 3])) << 16 | int64_t(uint8_t(rle[i + 4])) << 24);
        ++longpulses;
        i += 5;
    }
    ASSERT_GT(longpulses, 0);
    ASSERT_GT(int64_t(samples.size()), 1000);

    struct Tcase {
        const char* name;
        std::string bytes;
        std::string version;
    };
    const std::string countnote = " (the header counts " + std::to_string(stored) +
                                  " pulses, the data holds " + std::to_string(samples.size()) + ")";
    std::string rlehead = zrle.substr(0, 52);
    rlehead[0x21] = char(cswrle);
    const Tcase cases[] = {
        {"2.00 Z-RLE from tapeconv", zrle, "2.0" + countnote},
        {"2.00 RLE, the same header", rlehead + rle, "2.0" + countnote},
        {"2.00 RLE, the count right", csw2(rate, uint32_t(samples.size()), cswrle, 0, "", rle), "2.0"},
        {"1.01 RLE", csw1(rate, cswrle, 0, rle), "1.1"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.name);
        Tread r;
        readcsw(r, c.bytes, true);
        ASSERT_EQ(r.code, csw_ok);
        EXPECT_EQ(params(r.file, 2), c.version);
        EXPECT_EQ(params(r.file, r.file.getblockcount() - 1),
                  values({std::to_string(rate), std::to_string(samples.size())}));
        EXPECT_EQ(r.data, rle);

        ASSERT_TRUE(writewholefile(folder.file("case.csw"), c.bytes));
        ASSERT_TRUE(runtool("tape2pulses", {"case.csw", "pulses.txt"}, where, &output)) << output;
        const std::vector<int64_t> played = playedpulses(folder.file("pulses.txt"));
        ASSERT_EQ(played.size(), samples.size());
        const int64_t scale = 3500000 / int64_t(rate);
        for (size_t k = 0; k < played.size(); ++k)
            ASSERT_EQ(played[k], samples[k] * scale) << k;
    }
}

// Files that would make a record of every few bytes, built here by small
// generators, through the load dispatch as the program opens them: a long
// run of empty blocks is damage (TAP, TZX, PZX), a file that makes more
// records than the load's limit is refused with a message naming the limit
// (tape blocks, TZX texts, a TR-DOS archive's catalogue, a POKE file), a
// recording makes the same records however many pulses it holds, a load
// broken off by the user reads nothing, a reader stops at the limit as it
// goes, and a refused load leaves the records already in the document as
// they were.
#include "breakingprogress.h"
#include "common/memorystream.h"
#include "common/progress.h"
#include "formats/tape/pzxfile.h"
#include "formats/tape/tapfile.h"
#include "formats/tape/tzxfile.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"
#include "support/floodfiles.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string repeated(const std::string& unit, int count)
{
    std::string out;
    out.reserve(unit.size() * size_t(count));
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

const std::string tzxhead = std::string("ZXTape!\x1A\x01\x14", 10);
const std::string pzxhead = "PZXT" + le32(2) + std::string("\x01\x00", 2);
// A TAP data block of one byte (flag FFh, "A", parity).
const std::string tapdata = std::string("\x03\x00\xFF" "A", 4) + char(0xFF ^ 'A');

// A TR-DOS archive of count one-sector files.
std::string sclfiles(int count)
{
    std::string out = "SINCLAIR" + std::string(1, char(count));
    for (int i = 0; i < count; ++i)
        out += "FILE" + std::string(1, char('A' + i % 26)) + std::string(3, ' ') + "C" + le16(32768) + le16(256) +
               std::string(1, '\x01');
    for (int i = 0; i < count; ++i)
        out += std::string(256, char(i));
    uint32_t sum = 0;
    for (unsigned char c : out)
        sum += c;
    return out + le32(sum);
}

// CSW 2.00 with the RLE pulses given.
std::string csw(const std::string& pulses, uint32_t count)
{
    std::string app = "tamsel tests";
    app.resize(16, '\0');
    return "Compressed Square Wave\x1A" + std::string("\x02\x00", 2) + le32(44100) + le32(count) +
           std::string("\x01\x00\x00", 3) + app + pulses;
}

int load(TSpectrumFile& file, const std::string& bytes, const std::string& name, TProgress* progress = nullptr,
         bool packgroups = false)
{
    TMemoryStream stream(bytes);
    return file.loadfromstream(stream, name, 0, 0, progress, true, true, packgroups, nullptr);
}

// A display that asks to break off once it has been asked the given number
// of times: a reader that asks record by record stops within a block.
class Taskedprogress final : public TProgress {
public:
    explicit Taskedprogress(int after) : after_(after) {}
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t) override {}
    void stop() override {}
    bool userbreak() const override { return ++asked > after_; }
    mutable int asked = 0;

private:
    int after_;
};

}  // namespace

// Each row: a flood of the format's smallest records, and what reading it does.
TEST(LoadLimits, FloodsOfSmallRecordsAreRefusedWithTheirReason)
{
    constexpr int limit = 1000;
    const std::string limittext = "The file makes more than 1000 blocks";
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
        std::string message;  // the start of the one message shown
    };
    const Row rows[] = {
        // 20 MB of zero bytes were ten million empty records.
        {"TAP of zero bytes", "zero.tap", std::string(2 * (maxemptyblockrun + 1), '\0'),
         std::string(tapresultmessages[tap_emptyrun])},
        {"TAP of empty flag-and-parity blocks", "flags.tap",
         repeated(std::string("\x02\x00\x00\x00", 4), maxemptyblockrun + 1),
         std::string(tapresultmessages[tap_emptyrun])},
        {"TAP of one-byte fragments", "bytes.tap", repeated(std::string("\x01\x00\x55", 3), limit + 1), limittext},
        {"TAP of small data blocks", "data.tap", repeated(tapdata, limit + 1), limittext},
        {"TZX of stop-the-tape blocks", "stops.tzx",
         tzxhead + repeated(std::string("\x20\x00\x00", 3), maxemptyblockrun + 1),
         std::string(tzxresultmessages[tzx_emptyrun])},
        {"TZX of pure tones", "tones.tzx",
         tzxhead + repeated(std::string("\x12\x78\x08\x01\x00", 5), maxemptyblockrun + 1),
         std::string(tzxresultmessages[tzx_emptyrun])},
        {"TZX of texts between data blocks", "texts.tzx",
         tzxhead + repeated("\x30\x01T" + std::string("\x10\x00\x00", 3) + tapdata, limit / 2 + 1), limittext},
        {"PZX of pauses", "pauses.pzx", pzxhead + repeated("PAUS" + le32(4) + le32(3500), maxemptyblockrun + 1),
         std::string(pzxresultmessages[pzx_emptyrun])},
        // An archive holds 255 files at most: its catalogue is tried against a lower limit below.
        {"TR-DOS archive of more files than records allowed", "many.scl", sclfiles(255), limittext},
        {"POKE file of trainers without pokes", "names.pok", repeated("N\n", limit + 1) + "Y\n", limittext},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TRecordedMessages recorded;
        TSpectrumFile file;
        // The runs are tried under a limit they stay below.
        const bool run = row.message.starts_with("More than");
        file.setloadrecordlimit(row.name == "many.scl" ? 400 : run ? 2 * maxemptyblockrun : limit);
        EXPECT_EQ(load(file, row.bytes, row.name), 0);
        // A refused load takes its records away; a damaged file fails as a
        // cut one does, its records up to the damage at most.
        EXPECT_LE(file.getblockcount(), run ? maxemptyblockrun + 8 : 0);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        const std::string expected = row.name == "many.scl" ? "The file makes more than 400 blocks" : row.message;
        EXPECT_EQ(recorded.sink.messages[0].text.substr(0, expected.size()), expected);
        EXPECT_EQ(recorded.sink.messages[0].kind, mk_error);
    }
}

// Just under each bound the same generators read whole.
TEST(LoadLimits, JustUnderTheBoundsFilesReadWhole)
{
    constexpr int limit = 1000;
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
    };
    const Row rows[] = {
        {"TAP of empty blocks, then data", "zero.tap", std::string(2 * maxemptyblockrun, '\0') + tapdata},
        {"TZX of stop-the-tape blocks, then data", "stops.tzx",
         tzxhead + repeated(std::string("\x20\x00\x00", 3), maxemptyblockrun) + std::string("\x10\x00\x00", 3) +
             tapdata},
        {"PZX of pauses", "pauses.pzx", pzxhead + repeated("PAUS" + le32(4) + le32(3500), maxemptyblockrun)},
        {"TAP of small data blocks", "data.tap", repeated(tapdata, limit - 2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TRecordedMessages recorded;
        TSpectrumFile file;
        file.setloadrecordlimit(row.name == "data.tap" ? limit : maxemptyblockrun + 100);
        EXPECT_NE(load(file, row.bytes, row.name), 0);
        EXPECT_GT(file.getblockcount(), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_none);
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// A recording is one record however many pulses it holds: its records do not grow with the file.
TEST(LoadLimits, ARecordingMakesTheSameRecordsForAnyNumberOfPulses)
{
    int records = -1;
    for (int pulses : {10, 100000}) {
        TSpectrumFile file;
        file.setloadrecordlimit(100);
        ASSERT_NE(load(file, csw(std::string(size_t(pulses), '\x10'), uint32_t(pulses)), "long.csw"), 0) << pulses;
        if (records < 0)
            records = file.getblockcount();
        EXPECT_EQ(file.getblockcount(), records) << pulses;
    }
}

// A load broken off reads nothing; a refused load keeps the records the document held before it.
TEST(LoadLimits, ABrokenOffOrRefusedLoadLeavesTheDocumentAsItWas)
{
    const std::string tape = repeated(tapdata, 5000);
    {
        TRecordedMessages recorded;
        TSpectrumFile file;
        Tbreakingprogress progress(100);
        EXPECT_EQ(load(file, tape, "long.tap", &progress), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_userbreak);
        EXPECT_EQ(file.getblockcount(), 0);
        EXPECT_LT(progress.sets, 200);  // the reader stopped at once
        EXPECT_TRUE(recorded.sink.messages.empty());  // the user knows why
    }
    {
        TRecordedMessages recorded;
        TSpectrumFile file;
        ASSERT_NE(load(file, tapdata, "one.tap"), 0);
        const int before = file.getblockcount();
        const std::string first = file.getblockrecord(before - 1);
        file.setloadrecordlimit(100);
        EXPECT_EQ(load(file, tape, "long.tap"), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_records);
        ASSERT_EQ(file.getblockcount(), before);
        EXPECT_EQ(file.getblockrecord(before - 1), first);
        // The next load starts afresh.
        EXPECT_NE(load(file, tapdata, "one.tap"), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_none);
    }
}

TEST(LoadLimits, TheDefaultLimitIsFarAboveRealFilesAndNamedInTheMessage)
{
    TSpectrumFile file;
    EXPECT_EQ(file.loadrecordlimit(), TSpectrumFile::defaultloadrecordlimit);
    file.setloadrecordlimit(0);  // no limit is no choice: the default stands
    EXPECT_EQ(file.loadrecordlimit(), TSpectrumFile::defaultloadrecordlimit);
    TRecordedMessages recorded;
    file.setloadrecordlimit(10);
    EXPECT_EQ(load(file, repeated(tapdata, 20), "twenty.tap"), 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_NE(recorded.sink.messages[0].text.find("more than 10 blocks"), std::string::npos);
}

// The meta, SZX and Warajevo readers made every record of a flood before the
// limit refused the file (20 MB of empty SZX chunks took 535 MB): now they
// ask the limit and the user's break as they go, so a load stops within a
// few records of the limit, and its work (record visits) stays near what
// the limit's records cost however long the file is.
TEST(LoadLimits, MetaSzxAndWarajevoFloodsStopAtTheLimitAsTheyGo)
{
    constexpr int limit = 1000;
    constexpr uint32_t flood = 20 * limit;
    struct Row {
        const char* what;
        std::string name;
        std::string bytes;
    };
    const Row rows[] = {
        {"meta file numbered apart", "apart.vrm", floodfiles::metaflood(flood, true)},
        {"meta file all in one group", "group.vrm", floodfiles::metaflood(flood, false)},
        {"SZX of empty unknown chunks", "chunks.szx", floodfiles::szxflood(flood)},
        {"Warajevo chain of one-byte blocks", "bytes.tap", floodfiles::warajevoflood(flood)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            TRecordedMessages recorded;
            TSpectrumFile file;
            file.setloadrecordlimit(limit);
            file.blocks().resetvisits();
            EXPECT_EQ(load(file, row.bytes, row.name), 0);
            EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_records);
            EXPECT_EQ(file.getblockcount(), 0);
            EXPECT_LE(file.blocks().visits(), 20u * limit);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text.substr(0, 36), "The file makes more than 1000 blocks");
        }
        {
            TRecordedMessages recorded;
            TSpectrumFile file;
            Tbreakingprogress progress(100);
            EXPECT_EQ(load(file, row.bytes, row.name, &progress), 0);
            EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_userbreak);
            EXPECT_EQ(file.getblockcount(), 0);
            EXPECT_LE(progress.sets, 101);  // the reader stopped at once
            EXPECT_TRUE(recorded.sink.messages.empty());
        }
        // Under the limit the same file reads whole.
        TSpectrumFile file;
        file.setloadrecordlimit(int(flood) + 10);
        EXPECT_NE(load(file, row.bytes, row.name), 0);
        EXPECT_GE(file.getblockcount(), int(flood));
    }
}

// A TZX call sequence of up to 65,535 calls was read whole before the limit
// was asked (262,140 calls took 74 MB): the call-sequence and select readers
// now ask the limit and the user's break at every record, in the document
// read or in a group's collection apart from it, so the records made (and
// the block list's visits) stay near the limit's however long the block.
TEST(LoadLimits, CallSequencesAndSelectionsStopRecordByRecord)
{
    const std::string selections =
        tzxhead + "\x28" + le16(1 + 255 * 3) + char(255) + repeated(le16(1) + std::string(1, '\0'), 255) +
        std::string("\x10\x00\x00", 3) + tapdata;
    const std::string grouped = tzxhead + std::string("\x21\x01G", 3) + floodfiles::callflood(20000).substr(10) +
                                std::string(1, '\x22');
    struct Row {
        const char* what;
        std::string bytes;
        int limit;
        bool packgroups;
    };
    const Row rows[] = {
        {"one block of 20,000 calls", floodfiles::callflood(20000), 1000, false},
        {"the calls inside a group packed into a meta block", grouped, 1000, true},
        {"a selection of 255 entries", selections, 50, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            TRecordedMessages recorded;
            TSpectrumFile file;
            file.setloadrecordlimit(row.limit);
            file.blocks().resetvisits();
            EXPECT_EQ(load(file, row.bytes, "flood.tzx", nullptr, row.packgroups), 0);
            EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_records);
            EXPECT_EQ(file.getblockcount(), 0);
            EXPECT_LE(file.blocks().visits(), 8u * uint64_t(row.limit));
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_NE(recorded.sink.messages[0].text.find("more than " + std::to_string(row.limit) + " blocks"),
                      std::string::npos);
        }
        TRecordedMessages recorded;
        TSpectrumFile file;
        Taskedprogress progress(row.limit);
        file.blocks().resetvisits();
        EXPECT_EQ(load(file, row.bytes, "flood.tzx", &progress, row.packgroups), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_userbreak);
        EXPECT_EQ(file.getblockcount(), 0);
        EXPECT_LE(file.blocks().visits(), 8u * uint64_t(row.limit));
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// A 2 MB SZX of compressed RAM pages made 41,948 records of 16K (671 MB),
// and packed Warajevo blocks, SZX memory banks and TZX recordings could do
// the same. A load now counts what it unpacks: past its budget (the floor,
// here 1 MiB, and 48 times the file, its largest unpack aside) it stops
// with a message naming the budget, having unpacked no more than the budget
// and two of the flood's records. Under the default budget a few of the
// same records read whole.
TEST(LoadLimits, PackedFloodsStopAtTheLoadsUnpackBudget)
{
    struct Row {
        const char* what;
        std::string name;
        std::string (*flood)(uint32_t count);
        uint32_t count;  // records the flood holds
        uint32_t fits;   // records a file under the default budget holds
        int64_t each;    // the bytes each record unpacks to
    };
    const Row rows[] = {
        {"SZX of compressed RAM pages", "pages.szx", floodfiles::szxrampflood, 2000, 64, 16384},
        {"SZX of compressed DOCK banks", "banks.szx", floodfiles::szxdockflood, 40, 8, 1 << 20},
        {"Warajevo tape of packed blocks", "packed.tap", floodfiles::warajevopackedflood, 400, 64, 65535},
        {"TZX of Z-RLE recordings", "pulses.tzx", floodfiles::tzxcswflood, 40, 8, 1 << 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string bytes = row.flood(row.count);
        {
            TRecordedMessages recorded;
            TSpectrumFile file;
            file.setloadunpackfloor(1 << 20);
            const int64_t budget = file.loadunpackbudget(int64_t(bytes.size()));
            EXPECT_EQ(budget, (1 << 20) + TSpectrumFile::loadunpackratio * int64_t(bytes.size()));
            ASSERT_GT(row.each * row.count, budget + 4 * row.each);  // a flood indeed
            EXPECT_EQ(load(file, bytes, row.name), 0);
            EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_unpacked);
            EXPECT_EQ(file.getblockcount(), 0);
            EXPECT_GT(file.loadunpackedbytes(), budget);
            EXPECT_LE(file.loadunpackedbytes(), budget + 2 * row.each);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text,
                      "The file's packed blocks unpack to more than " + std::to_string(budget >> 20) +
                          " MB: it is damaged and is not opened.");
        }
        TRecordedMessages recorded;
        TSpectrumFile file;
        const std::string few = row.flood(row.fits);
        EXPECT_NE(load(file, few, row.name), 0);
        EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_none);
        EXPECT_EQ(file.loadunpackedbytes(), row.each * row.fits);
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// The largest unpack of a load is not counted: a file may hold one long
// recording, a big embedded image, whatever the budget; a second one as
// big is counted and stops the load.
TEST(LoadLimits, TheLargestUnpackIsTheFilesOwn)
{
    TSpectrumFile file;
    file.setloadunpackfloor(1 << 20);
    EXPECT_EQ(load(file, floodfiles::tzxcswflood(1), "one.tzx"), ft_tzx);
    EXPECT_EQ(file.loadunpackedbytes(), 1 << 20);
    TRecordedMessages recorded;
    file.clear();
    file.setloadunpackfloor(512 << 10);
    EXPECT_EQ(load(file, floodfiles::tzxcswflood(2), "two.tzx"), 0);
    EXPECT_EQ(file.loadstop(), TSpectrumFile::ls_unpacked);
    // The second stopped at the budget's room, not at its end.
    EXPECT_LE(file.loadunpackedbytes(), (1 << 20) + file.loadunpackbudget(int64_t(floodfiles::tzxcswflood(2).size())) + 1);
    // Outside a load nothing is counted and nothing bounds an unpack.
    EXPECT_EQ(file.loadunpacklimit(), SIZE_MAX);
    EXPECT_TRUE(file.loadunpacked(size_t(1) << 40));
    EXPECT_FALSE(file.loadhalted());
}

// The load dispatch: the type by extension and its two refinements, the CRC
// text the readers get, the update lock around every reader, and a file type
// whose reader has not landed answering the unsupported result.
#include "model/loaddispatch.h"

#include "common/memorystream.h"
#include "common/progress.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

std::string le32(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A small TAP file: one data block.
const std::string tapbytes = std::string("\x05\x00\xFF" "abc", 6) + char(0xFF ^ 'a' ^ 'b' ^ 'c');

class Tcountingprogress final : public TProgress {
public:
    void start(const std::string&, int64_t, bool) override {}
    void set(int64_t position) override { last = position; }
    void stop() override {}
    bool userbreak() const override { return false; }
    int64_t last = -1;
};

int load(TSpectrumFile& f, const std::string& bytes, const std::string& name, int32_t size = 0,
         uint32_t crc = 0, TProgress* progress = nullptr)
{
    TMemoryStream stream(bytes);
    return f.loadfromstream(stream, name, size, crc, progress, false, true, false, nullptr);
}

}  // namespace

TEST(LoadDispatch, ReadsByTheExtensionIgnoringCase)
{
    struct Tcase {
        const char* name;
        int type;
    };
    const Tcase cases[] = {
        {"game.tap", 1},
        {"GAME.TAP", 1},
        {"dir.v2/game.blk", 1},
        {"game.tapw", 0},  // Warajevo is reached only through ".tap"
        {"game.zip", 0},
        {"game.chr", 0},
        {"game.fzx", 0},
        {"game", 0},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        int modified = 0;
        f.OnModified = [&](TSpectrumFile&) { ++modified; };
        EXPECT_EQ(load(f, tapbytes, c.name), c.type) << c.name;
        EXPECT_EQ(f.getblockcount(), c.type ? 3 : 0) << c.name;
        EXPECT_EQ(modified, 0) << c.name;  // the dispatch holds the lock throughout
        EXPECT_EQ(f.updatecount(), 0) << c.name;
    }
}

TEST(LoadDispatch, CrcTextAndSize)
{
    TSpectrumFile f;
    ASSERT_EQ(load(f, tapbytes, "a.tap", 0, 0x00ABCDEF), 1);
    EXPECT_EQ(f.getblockinfo(1), "Format:TAP/BLK,  CRC:00ABCDEF,  Size:7");  // size 0: the stream's
    TSpectrumFile g;
    ASSERT_EQ(load(g, tapbytes, "a.tap", 1234, 0), 1);
    EXPECT_EQ(g.getblockinfo(1), "Format:TAP/BLK,  CRC:,  Size:1234");
    EXPECT_EQ(crctotext(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(crctotext(0), "");
}

TEST(LoadDispatch, AFailingReaderLeavesTheLockReleasedAndItsRecords)
{
    TSpectrumFile f;
    Tcountingprogress progress;
    EXPECT_EQ(load(f, tapbytes + "\x09", "a.tap", 0, 0, &progress), 0);
    EXPECT_EQ(f.updatecount(), 0);
    EXPECT_EQ(f.getblockcount(), 3);  // what was read before the damage stays
    EXPECT_EQ(progress.last, 0);      // the progress is set back
}

TEST(LoadDispatch, TapOrWarajevo)
{
    const std::string warajevo = le32(20) + le32(4) + le32(0xFFFFFFFF) + std::string(20, '\0');
    const std::string notquite = le32(20) + le32(400) + le32(0xFFFFFFFF) + std::string(20, '\0');
    struct Tcase {
        const char* what;
        std::string bytes;
        size_t position;
        int type;
    };
    const Tcase cases[] = {
        {"two offsets inside and the marker", warajevo, 0, ft_warajevo},
        {"an offset beyond the file", notquite, 0, ft_tap},
        {"no marker", le32(1) + le32(2) + le32(3), 0, ft_tap},
        {"eleven bytes", std::string(11, '\xFF'), 0, ft_tap},
        {"header further in", "xx" + warajevo, 2, ft_warajevo},
    };
    for (const Tcase& c : cases) {
        TMemoryStream stream(c.bytes);
        stream.seek(c.position);
        EXPECT_EQ(gettapfiletype(stream), c.type) << c.what;
        EXPECT_EQ(stream.position(), c.position) << c.what;
    }
    // A Warajevo tape goes to its own reader: this one's block chain is
    // damaged, a failed load that keeps the file-type records it made.
    TSpectrumFile f;
    EXPECT_EQ(load(f, warajevo, "w.tap"), 0);
    EXPECT_GT(f.getblockcount(), 0);
}

TEST(LoadDispatch, SizeDependentTypesUseTheStreamWhenNoSizeIsGiven)
{
    struct Tcase {
        const char* what;
        int type;
        size_t streamsize;
        int64_t size;
        int refined;
    };
    const Tcase cases[] = {
        {"819200-byte DSK is an IMG image", ft_dsk, 819200, 819200, ft_img},
        // Was: a caller passing 0 had a 819200-byte image read as DSK.
        {"the same with size 0", ft_dsk, 819200, 0, ft_img},
        {"another DSK", ft_dsk, 1000, 1000, ft_dsk},
        {"microdrive of the right size", ft_mdr, 137923, 137923, ft_mdr},
        // Microdrive images: whole sectors of 543 bytes (at most 254) and
        // perhaps the write-protection byte; emulators write short ones.
        {"254 sectors without the protection byte", ft_mdr, 137922, 137922, ft_mdr},
        {"two bytes short", ft_mdr, 137921, 137921, ft_none},
        {"one byte long", ft_mdr, 137924, 137924, ft_none},
        {"ten sectors", ft_mdr, 5430, 5430, ft_mdr},
        {"ten sectors and the protection byte", ft_mdr, 5431, 5431, ft_mdr},
        {"ten sectors and two bytes", ft_mdr, 5432, 5432, ft_none},
        {"less than a sector", ft_mdr, 542, 542, ft_none},
        // Was: these two rows made the stream's size themselves, so they held
        // whether or not the dispatch did.
        {"microdrive with size 0", ft_mdr, 137923, 0, ft_mdr},
        {"short microdrive with size 0", ft_mdr, 5431, 0, ft_mdr},
        {"microdrive of two bytes too many with size 0", ft_mdr, 5432, 0, ft_none},
        {"Warajevo extension", ft_warajevo, 100, 100, ft_none},
        {"anything else stays", ft_tzx, 10, 10, ft_tzx},
    };
    for (const Tcase& c : cases) {
        TMemoryStream stream(std::string(c.streamsize, '\0'));
        EXPECT_EQ(refinefiletype(c.type, stream, c.size), c.refined) << c.what;
    }
    // Through the dispatch: an 819200-byte ".dsk" given no size is read by
    // the IMG reader, not the DSK one.
    TSpectrumFile f;
    EXPECT_EQ(load(f, std::string(819200, '\0'), "disk.dsk"), ft_img);
    EXPECT_GT(f.getblockcount(), 0);
}

TEST(LoadDispatch, TheTableHoldsOneRowPerReaderType)
{
    const Treadertable& table = readertable();
    EXPECT_NE(table.find(ft_tap), nullptr);
    EXPECT_NE(table.find(ft_vrm), nullptr);
    EXPECT_NE(table.find(ft_warajevo), nullptr);
    EXPECT_EQ(table.find(ft_none), nullptr);
    EXPECT_EQ(table.find(-1), nullptr);
    EXPECT_EQ(table.find(filetypecount), nullptr);
    EXPECT_GE(table.count(), 2);
}

TEST(LoadDispatch, AReaderThatRunsOutOfMemoryIsAFailedLoad)
{
    struct Tcase {
        const char* what;
        Treaderfunction reader;
        bool ok;
    };
    const Tcase cases[] = {
        {"succeeds", [](Treaderarguments&) { return true; }, true},
        {"fails", [](Treaderarguments&) { return false; }, false},
        {"runs out of memory", [](Treaderarguments&) -> bool { throw std::bad_alloc(); }, false},
        {"asks for an array too long", [](Treaderarguments&) -> bool { throw std::bad_array_new_length(); }, false},
        {"asks for a string too long",
         [](Treaderarguments&) -> bool { return std::string().append(std::string().max_size() + 1, 'x').empty(); },
         false},
        {"no reader", nullptr, false},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        TMemoryStream stream(std::string("x"));
        Treaderarguments arguments{f, stream, "", 1, false, nullptr, true, false, nullptr, "x", 1};
        EXPECT_EQ(runreader(c.reader, arguments), c.ok) << c.what;
    }
}

// Was: every exception was swallowed as a failed load, so a reader's range
// error (a fault in our code, not in the file) passed every test unseen.
TEST(LoadDispatch, AFaultInAReaderIsNotHidden)
{
    TSpectrumFile f;
    TMemoryStream stream(std::string("x"));
    Treaderarguments arguments{f, stream, "", 1, false, nullptr, true, false, nullptr, "x", 1};
    EXPECT_THROW(runreader([](Treaderarguments&) -> bool { throw std::out_of_range("offset"); }, arguments),
                 std::out_of_range);
}

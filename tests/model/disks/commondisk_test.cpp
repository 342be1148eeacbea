// The shared disk-image model: files and their block lists, the owning file
// list, entry states and the result texts.
#include "model/disks/commondisk.h"
#include "model/disks/trdimage.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string_view>
#include <type_traits>

namespace {

std::unique_ptr<Tcommondiskfile> makefile(const std::string& body, std::vector<int32_t> blocks = {})
{
    return std::make_unique<Tcommondiskfile>(body, dfs_intact, std::move(blocks), false);
}

}  // namespace

// A status is no number and a number no status.
static_assert(!std::is_convertible_v<Tdiskfilestatus, int>);
static_assert(!std::is_convertible_v<int, Tdiskfilestatus>);

// Names each status by a switch: two statuses of one value would not compile.
constexpr std::string_view statusname(Tdiskfilestatus status)
{
    switch (status) {
    case dfs_extentmissing: return "extent missing";
    case dfs_intact: return "intact";
    case dfs_damaged: return "damaged";
    case dfs_notrailer: return "no trailer";
    case dfs_sectorcount: return "sector count";
    case dfs_badheader: return "bad header";
    case dfs_notafile: return "not a file";
    }
    return {};
}

// A DSK file of a missing extent and an M.G.T. entry that is no file were
// both status 0, so a switch could not tell them apart; every status is now a
// value of its own, and intact and damaged keep the values the images give.
TEST(CommonDiskFile, EveryStatusIsAValueOfItsOwn)
{
    const Tdiskfilestatus statuses[] = {dfs_extentmissing, dfs_intact,    dfs_damaged, dfs_notrailer,
                                        dfs_sectorcount,   dfs_badheader, dfs_notafile};
    std::set<uint8_t> values;
    std::set<std::string_view> names;
    for (Tdiskfilestatus status : statuses) {
        values.insert(uint8_t(status));
        names.insert(statusname(status));
    }
    EXPECT_EQ(values.size(), std::size(statuses));
    EXPECT_EQ(names.size(), std::size(statuses));
    EXPECT_EQ(uint8_t(dfs_extentmissing), 0);
    EXPECT_EQ(uint8_t(dfs_intact), 1);
    EXPECT_EQ(uint8_t(dfs_damaged), 2);
    EXPECT_NE(statusname(dfs_extentmissing), statusname(dfs_notafile));
}

TEST(CommonDiskFile, TrimZerosDropsOnlyTrailingZeroBlocks)
{
    struct Tcase {
        std::vector<int32_t> in;
        bool trim;
        std::vector<int32_t> out;
    };
    const Tcase cases[] = {
        {{5, 0, 7, 0, 0}, true, {5, 0, 7}},
        {{0, 0, 0}, true, {}},
        {{0, 3}, true, {0, 3}},
        {{5, 0, 7, 0, 0}, false, {5, 0, 7, 0, 0}},
    };
    for (const Tcase& c : cases) {
        Tcommondiskfile file("x", dfs_intact, c.in, c.trim);
        EXPECT_EQ(file.blocks, c.out);
    }
}

TEST(CommonDiskFile, BlockAccessIgnoresIndexesOutside)
{
    Tcommondiskfile file("", dfs_intact, {1, 2, 3}, false);
    file.setblock(-1, 9);
    file.setblock(3, 9);
    file.setblock(1, 8);
    EXPECT_EQ(file.blocks, (std::vector<int32_t>{1, 8, 3}));
    EXPECT_EQ(file.getblock(-1), 0);
    EXPECT_EQ(file.getblock(3), 0);
    EXPECT_EQ(file.getblock(2), 3);
    file.setblockcount(5, 7);
    EXPECT_EQ(file.blocks, (std::vector<int32_t>{1, 8, 3, 7, 7}));
    file.setblockcount(2, 0);
    EXPECT_EQ(file.blocks, (std::vector<int32_t>{1, 8}));
    Tcommondiskfile other("", dfs_intact, {4}, false);
    file.appendblocks(other);
    EXPECT_EQ(file.blocks, (std::vector<int32_t>{1, 8, 4}));
    file.appendblocks(file);  // appending itself doubles rather than running away
    EXPECT_EQ(file.getblockcount(), 6);
}

TEST(CommonDiskFiles, OwnershipDeleteAndTakeOver)
{
    Tcommondiskfiles list;
    EXPECT_EQ(list.addfile(makefile("a")), 1);
    EXPECT_EQ(list.addfile(makefile("b")), 2);
    EXPECT_EQ(list.addfile(makefile("c")), 3);
    EXPECT_EQ(list.getfile(-1), nullptr);
    EXPECT_EQ(list.getfile(3), nullptr);
    EXPECT_EQ(list.getfile(1)->body, "b");

    // keep: the caller gets the file and still owns it.
    std::unique_ptr<Tcommondiskfile> kept = list.deletefile(1, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, "b");
    EXPECT_EQ(list.getcount(), 2);
    EXPECT_EQ(list.getfile(1)->body, "c");
    EXPECT_EQ(list.deletefile(0, false), nullptr);
    EXPECT_EQ(list.getcount(), 1);
    EXPECT_EQ(list.deletefile(5, false), nullptr);

    Tcommondiskfiles other;
    other.addfile(makefile("x"));
    other.addfile(makefile("y"));
    Tcommondiskfile* x = other.getfile(0);
    list.takeoverfiles(other);
    EXPECT_EQ(other.getcount(), 0);
    ASSERT_EQ(list.getcount(), 2);
    EXPECT_EQ(list.getfile(0), x);
    EXPECT_EQ(list.getfile(1)->body, "y");
}

TEST(CommonDiskDirectory, EntryStates)
{
    TTRDimage directory;
    directory.setentrystatuscount(10, de_fileok);
    directory.setentrystatuscount(128, de_free);
    ASSERT_EQ(directory.entrystatus.size(), 128u);
    for (Tcommondirentrystatus s : directory.entrystatus)
        EXPECT_EQ(s, de_free);
    directory.setentrystatus(3, de_fileok);
    directory.setentrystatus(200, de_fileok);
    EXPECT_EQ(directory.getentrystatus(3), de_fileok);
    EXPECT_EQ(directory.getentrystatus(128), de_reserved);
    EXPECT_EQ(directory.getentrystatus(-1), de_reserved);
    EXPECT_EQ(directory.getusedentrycount(), 1);
    EXPECT_EQ(directory.getblockoffset(16), 4096);
    // A forged block number gives no offset rather than a wrapped one.
    EXPECT_EQ(directory.getblockoffset(INT32_MAX), -1);
    EXPECT_EQ(directory.getblockoffset(-1), -1);
}

TEST(DiskImageMessages, TableAndFormatting)
{
    EXPECT_EQ(diskimagemessages.size(), 39u);
    EXPECT_EQ(diskimagemessage(dr_ok), "");
    EXPECT_EQ(diskimagemessage(dr_cancelled), "");
    EXPECT_EQ(diskimagemessage(dr_count), "");
    EXPECT_EQ(diskimagemessage(dr_internalerror), "Internal error!");
    EXPECT_EQ(diskimagemessage(dr_baddirectorysize), diskimagemessage(dr_badsubdirectorysize));
    EXPECT_EQ(diskimagemessage(dr_samfile), "Cannot write SAM-files!");
    EXPECT_EQ(diskimagemessage(dr_nospace, 1024, 4096),
              "Not enough free space on the disk image!\r\n1024 bytes free, but 4096 bytes needed. Saving aborted.");
    EXPECT_EQ(diskimagemessage(dr_noentries, 3, 5),
              "Not enough directory entries on the disk image!\r\n3 entries free, but 5 needed. Saving aborted.");
    EXPECT_EQ(diskimagemessage(dr_beyondimage, 100, 0),
              "The catalogue puts a file beyond the end of the image (from track 100, sector 0)!");
}

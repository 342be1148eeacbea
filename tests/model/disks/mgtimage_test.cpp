// M.G.T. images of both layouts built here: sector numbering, directory
// entries and chains, body checks by file type, UNIDOS subdirectories, the
// entries and sector maps a writer stores, and forged chains and directories.
#include "model/disks/mgtimage.h"

#include "disktesting.h"

#include "common/binaryarray.h"
#include "common/bytereader.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t imagesize = 819200;

// Builds a disk through the image's own sector numbering.
struct Tdisk {
    explicit Tdisk(uint8_t layout) : image(layout) { image.setimagedata(std::string(imagesize, '\0')); }
    TMGTimage image;

    // Entry k of the root directory.
    void putentry(int k, const std::string& entry)
    {
        std::string data;
        int32_t pieces = 0, size = 0;
        image.getdirectorydata(pieces, size, data);
        data.replace(static_cast<size_t>(k) * 256, 256, entry);
        ASSERT_TRUE(image.setdirectorydata(data));
    }
    // Writes data as a chain of 510-byte pieces over the given logical
    // sectors; answers the image indexes used.
    std::vector<int32_t> putchain(const std::string& data, const std::vector<int32_t>& logical)
    {
        std::vector<int32_t> indexes;
        for (size_t i = 0; i < logical.size(); ++i) {
            std::string sector = data.substr(std::min(data.size(), i * 510), 510);
            sector.resize(510, '\0');
            uint8_t track = 0, number = 0;
            if (i + 1 < logical.size())
                image.getsectoraddress(image.logicaltoimagesector(logical[i + 1]), track, number);
            sector.push_back(static_cast<char>(track));
            sector.push_back(static_cast<char>(number));
            const int32_t index = image.logicaltoimagesector(logical[i]);
            image.writesector(index, sector);
            indexes.push_back(index);
        }
        return indexes;
    }
    // A 256-byte entry whose first sector is the first of logical.
    std::string entry(uint8_t type, const std::string& name, uint32_t count, int32_t firstlogical)
    {
        std::string e(256, '\0');
        e[0] = static_cast<char>(type);
        e.replace(1, 10, (name + std::string(10, ' ')).substr(0, 10));
        e[11] = static_cast<char>(count >> 8);
        e[12] = static_cast<char>(count & 0xFF);
        uint8_t track = 0, sector = 0;
        image.getsectoraddress(image.logicaltoimagesector(firstlogical), track, sector);
        e[13] = static_cast<char>(track);
        e[14] = static_cast<char>(sector);
        return e;
    }
    // A UNIDOS subdirectory of units x 256 bytes from the given logical sector.
    std::string subdirectory(const std::string& name, uint8_t units, int32_t firstlogical)
    {
        std::string e = entry(12, name, 0, firstlogical);
        e[213] = static_cast<char>(units);
        return e;
    }
    // The last sector of a subdirectory: 255, 255 where a link would be.
    void putlastsubdirectorysector(std::string sector, int32_t logical)
    {
        sector.resize(512, '\0');
        sector[510] = static_cast<char>(255);
        sector[511] = static_cast<char>(255);
        image.writesector(image.logicaltoimagesector(logical), sector);
    }
};

std::vector<int32_t> run(int32_t first, int32_t count)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}

TMGTFile& mgtfile(Tcommondiskfiles& list, int i)
{
    return *dynamic_cast<TMGTFile*>(list.getfile(i));
}

// A Spectrum file's 9-byte header: type, length, start, two more words.
std::string header9(uint8_t type, uint16_t length, uint16_t start)
{
    std::string h(9, '\0');
    h[0] = static_cast<char>(type);
    h[1] = static_cast<char>(length & 0xFF);
    h[2] = static_cast<char>(length >> 8);
    h[3] = static_cast<char>(start & 0xFF);
    h[4] = static_cast<char>(start >> 8);
    return h;
}

}  // namespace

TEST(MGTImage, SectorNumberingOfBothLayouts)
{
    TMGTimage mgt(1), img(2);
    uint8_t track = 0, sector = 0;
    ASSERT_TRUE(mgt.getsectoraddress(15, track, sector));
    EXPECT_EQ(track, 0x80);
    EXPECT_EQ(sector, 6);
    ASSERT_TRUE(img.getsectoraddress(15, track, sector));
    EXPECT_EQ(track, 1);
    EXPECT_EQ(sector, 6);
    EXPECT_EQ(mgt.getsectorindex(0, 0, 0), -1);
    EXPECT_EQ(mgt.getsectorindex(0, 0, 11), -1);
    EXPECT_EQ(mgt.getsectorindex(2, 0, 1), -1);
    EXPECT_EQ(mgt.getsectorindex(0, 80, 1), -1);
    EXPECT_EQ(mgt.getsectorindex(1, 79, 10), 1599);
    EXPECT_EQ(img.getsectorindex(1, 0, 1), 800);
    EXPECT_EQ(mgt.findsector(0x81, 1), 30);
    EXPECT_FALSE(mgt.getsectoraddress(1600, track, sector));
    for (TMGTimage* image : {&mgt, &img})
        for (int32_t i = 0; i < 1600; ++i) {
            ASSERT_EQ(image->imagetologicalsector(image->logicaltoimagesector(i)), i);
            ASSERT_TRUE(image->getsectoraddress(i, track, sector));
            ASSERT_EQ(image->findsector(track, sector), i);
        }
    EXPECT_EQ(mgt.logicaltoimagesector(-1), -1);
    EXPECT_EQ(img.imagetologicalsector(1600), -1);

    Tdisksections sections;
    mgt.getdirectorysections(sections);
    EXPECT_EQ(sections, (Tdisksections{{0, 5120, 0, 10}, {10240, 5120, 20, 10}, {20480, 5120, 40, 10}, {30720, 5120, 60, 10}}));
    img.getdirectorysections(sections);
    EXPECT_EQ(sections, (Tdisksections{{0, 20480, 0, 40}}));
    int32_t pieces = 0, size = 0;
    EXPECT_EQ(mgt.getdirectorysize(pieces, size), 20480);
    EXPECT_EQ(pieces, 4);
    EXPECT_EQ(img.getdirectorysize(pieces, size), 20480);
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(mgt.getreservedsize(0), 20480);
    EXPECT_EQ(mgt.getreservedsize(1), 0);
    EXPECT_STREQ(mgtformatnames[mgt.getlayout()], "MGT (double-sided, 80 tracks)");
}

TEST(MGTImage, LoadAndSave)
{
    struct Tcase {
        size_t size;
        uint8_t result;
    };
    // Mended: an image longer than the disk (819201 bytes, a sector more) was
    // read as sound, its extra bytes kept.
    for (const Tcase& c : {Tcase{0, 4}, Tcase{819199, 4}, Tcase{819200, 0}, Tcase{819201, 4}, Tcase{819712, 4},
                           Tcase{maxdiskimagesize + 1, 4}}) {
        TMGTimage image(1);
        TMemoryStream stream(std::string(c.size, '\x5A'));
        EXPECT_EQ(image.loadfromstream(stream), c.result) << c.size;
        EXPECT_EQ(image.imagedata.size(), c.result == 0 ? c.size : 0) << c.size;
    }
    Tdisk disk(2);
    disk.putchain(pattern(2000, 1), run(100, 4));
    TMemoryStream out;
    ASSERT_EQ(disk.image.savetostream(out), 0);
    TMGTimage again(2);
    out.seek(0);
    ASSERT_EQ(again.loadfromstream(out), 0);
    EXPECT_TRUE(again.imagedata == disk.image.imagedata);
    TMGTimage empty(1);
    TMemoryStream nothing;
    EXPECT_EQ(empty.savetostream(nothing), 4);
}

TEST(MGTImage, FilesFollowTheirChainsAndAreCheckedByType)
{
    for (uint8_t layout : {uint8_t(1), uint8_t(2)}) {
        Tdisk disk(layout);
        // BASIC: 9-byte header + 1200 bytes in 3 sectors (1530 bytes read).
        const std::string program = pattern(1200, 2);
        std::string basic = disk.entry(1, "hello", 3, 40);
        basic.replace(211, 9, header9(0, 1200, 10));
        disk.putentry(0, basic);
        const std::vector<int32_t> basicsectors = disk.putchain(header9(0, 1200, 10) + program, {40, 850, 41});
        // A 48K snapshot of 97 sectors and one a sector short.
        disk.putentry(1, disk.entry(5, "snap", 97, 200));
        disk.putchain(pattern(49152, 3), run(200, 97));
        disk.putentry(2, disk.entry(5, "short", 96, 400));
        disk.putchain(pattern(48960, 4), run(400, 96));
        // Code whose 9 bytes do not match its entry: a bad header.
        std::string code = disk.entry(4, "code", 1, 600);
        code.replace(211, 9, header9(3, 5, 32768));
        disk.putentry(3, code);
        disk.putchain(header9(3, 6, 32768) + "abcde", {600});
        // A chain that points back at its own first sector.
        disk.putentry(4, disk.entry(6, "loop", 5, 700));
        disk.putchain(header9(3, 100, 0), {700, 701});
        {
            std::string s;
            disk.image.readsector(disk.image.logicaltoimagesector(701), s);
            uint8_t t = 0, n = 0;
            disk.image.getsectoraddress(disk.image.logicaltoimagesector(700), t, n);
            s[510] = static_cast<char>(t);
            s[511] = static_cast<char>(n);
            disk.image.writesector(disk.image.logicaltoimagesector(701), s);
        }
        // An entry whose first sector lies in the directory tracks (track 1).
        std::string inside = disk.entry(6, "inside", 1, 15);
        disk.putentry(5, inside);
        // Type 14 is given up.
        disk.putentry(6, disk.entry(14, "reserved", 1, 900));
        // Count 0: no file.
        disk.putentry(7, disk.entry(4, "nothing", 0, 910));

        disk.image.readdirectory();
        ASSERT_EQ(disk.image.getcount(), 6) << int(layout);
        TMGTFile& b = mgtfile(disk.image, 0);
        EXPECT_EQ(b.status, dfs_intact);
        EXPECT_TRUE(b.body == program);
        EXPECT_EQ(b.blocks, basicsectors);
        EXPECT_EQ(b.getfullname(), "hello");
        EXPECT_EQ(b.filetype(), 1);
        EXPECT_EQ(mgtfile(disk.image, 1).status, dfs_intact);
        EXPECT_EQ(mgtfile(disk.image, 1).body.size(), 49152u);
        EXPECT_TRUE(mgtfile(disk.image, 1).body == pattern(49152, 3));
        EXPECT_EQ(mgtfile(disk.image, 2).status, dfs_damaged);
        EXPECT_EQ(mgtfile(disk.image, 3).status, dfs_badheader);
        TMGTFile& loop = mgtfile(disk.image, 4);
        EXPECT_EQ(loop.status, dfs_damaged);
        EXPECT_EQ(loop.blocks.size(), 2u);
        EXPECT_EQ(loop.body.size(), 5u * 510);
        EXPECT_TRUE(loop.body.substr(1020) == std::string(3 * 510, '\0'));
        EXPECT_EQ(mgtfile(disk.image, 5).status, dfs_damaged);
        EXPECT_EQ(disk.image.getentrystatus(0), de_fileok);
        EXPECT_EQ(disk.image.getentrystatus(2), de_filebroken);
        EXPECT_EQ(disk.image.getentrystatus(6), de_reserved);
        EXPECT_EQ(disk.image.getentrystatus(7), de_free);
        EXPECT_EQ(disk.image.getentrystatus(79), de_free);

        // What a writer stores for the BASIC file: the entry it came from,
        // with the sector map of its three sectors.
        std::string rebuilt;
        b.getdirectoryentry(disk.image, rebuilt);
        std::string expected = basic;
        for (int32_t logical : {40, 850, 41})
            expected[static_cast<size_t>(15 + (logical - 40) / 8)] |= static_cast<char>(1 << ((logical - 40) % 8));
        EXPECT_TRUE(rebuilt == expected) << int(layout);

        std::string directory, text;
        int32_t pieces = 0, size = 0, number = 0;
        bool valid = false;
        disk.image.getdirectorydata(pieces, size, directory);
        disk.image.getentryinfo(directory, 0, text, number, valid);
        EXPECT_TRUE(valid);
        EXPECT_EQ(text.substr(0, 14), std::string("hello (Basic)\0", 14));
        EXPECT_EQ(text.size(), 14u + 3 * 4);
        disk.image.getentryinfo(directory, 4, text, number, valid);
        EXPECT_FALSE(valid);
    }
}

TEST(MGTImage, BodyChecks)
{
    struct Tcase {
        const char* what;
        uint8_t type;
        size_t body;
        Tdiskfilestatus status;
        size_t cut;
        bool toolong;
    };
    const Tcase cases[] = {
        {"erased", 0, 510, dfs_notafile, 510, false},
        {"microdrive file unchanged", 6, 1020, dfs_intact, 1020, false},
        {"48K snapshot exact", 5, 97 * 510, dfs_intact, 49152, false},
        {"48K snapshot short", 5, 96 * 510, dfs_damaged, 96 * 510, false},
        {"128K snapshot", 9, 258 * 510, dfs_intact, 131073, false},
        {"execute file", 11, 510, dfs_intact, 510, false},
        {"subdirectory of 4 units", 12, 1024, dfs_intact, 1024, false},
        {"subdirectory of the wrong size", 12, 1536, dfs_damaged, 1536, false},
        {"reserved type", 15, 510, dfs_notafile, 510, true},
        {"SAM file", 17, 1020, dfs_intact, 1000, false},
        {"SAM file too short for its header", 17, 5, dfs_badheader, 5, false},
        {"type above 20", 25, 510, dfs_notafile, 510, true},
    };
    std::string bytes(256, '\0');
    bytes[213] = 4;  // subdirectory size in 256-byte units
    bytes[240] = static_cast<char>(1000 & 0xFF);
    bytes[241] = static_cast<char>(1000 >> 8);
    TByteReader reader(bytes);
    Tmgtentry entry;
    ASSERT_TRUE(entry.read(reader));
    for (const Tcase& c : cases) {
        std::string record(59, '\0');
        record[10] = static_cast<char>(c.type);
        std::string body(c.body, 'x');
        Tdiskfilestatus status = dfs_intact;
        bool toolong = false;
        checkmgtfilebody(record, body, entry, toolong, status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(body.size(), c.cut) << c.what;
        EXPECT_EQ(toolong, c.toolong) << c.what;
    }
}

// An entry from its named fields, against bytes written out by hand. Was: the
// fields were read with a helper that gave 0 for bytes past the entry's end,
// and the writer cut a sector count over 65535 to 65535.
TEST(MGTImage, EntriesFromTheirFields)
{
    std::string bytes(256, '\0');
    bytes[0] = static_cast<char>(0xC4);  // code, protected and hidden
    bytes.replace(1, 10, "screen    ");
    bytes[11] = 0x01;  // 270 sectors, high byte first
    bytes[12] = 0x0E;
    bytes[13] = static_cast<char>(0x84);
    bytes[14] = 7;
    bytes[15] = 0x21;
    bytes.replace(211, 9, std::string("\x03\x00\x1B\x00\x40\x00\x00\x00\x00", 9));
    bytes[239] = 2;
    TByteReader reader(bytes);
    Tmgtentry entry;
    ASSERT_TRUE(entry.read(reader));
    EXPECT_EQ(entry.type(), 4);
    EXPECT_EQ(entry.name, "screen    ");
    EXPECT_EQ(entry.sectors, 270);
    EXPECT_EQ(entry.chainlength(), 270);
    EXPECT_EQ(entry.firsttrack, 0x84);
    EXPECT_EQ(entry.firstsector, 7);
    EXPECT_EQ(entry.map.size(), 195u);
    EXPECT_EQ(entry.header(), std::string_view(bytes).substr(211, 9));
    EXPECT_EQ(entry.headerlength(), 6912u);
    EXPECT_EQ(entry.samlength(), 2u * 16384);
    EXPECT_EQ(recordofentry(entry), std::string("screen    \x04\x01\x01", 13) + bytes.substr(210));
    std::string back;
    TByteWriter writer(back);
    ASSERT_TRUE(entry.write(writer));
    EXPECT_EQ(back, bytes);

    TByteReader shortentry(std::string_view(bytes).substr(0, 255));
    EXPECT_FALSE(entry.read(shortentry));
    EXPECT_EQ(shortentry.position(), 0u);
    entry.name = "elevenchars";
    back.clear();
    EXPECT_FALSE(entry.write(writer));
    EXPECT_TRUE(back.empty());

    TMGTimage image(2);
    image.setimagedata(std::string(imagesize, '\0'));
    std::vector<int32_t> many(65536, 100);
    TMGTFile huge("", many, dfs_intact, "", std::string(59, '\0'));
    std::string stored = "stale";
    EXPECT_FALSE(huge.getdirectoryentry(image, stored));
    EXPECT_TRUE(stored.empty());
}

TEST(MGTImage, SubdirectoriesWithPathsLoopsAndDepth)
{
    Tdisk disk(1);
    // A subdirectory of 1024 bytes (4 units) in logical sectors 100..101,
    // holding one code file and an entry that names the subdirectory itself.
    const std::string inner = pattern(300, 5);
    std::string innerentries(1024, '\0');
    std::string code = disk.entry(4, "inner", 1, 300);
    code.replace(211, 9, header9(3, 300, 0));
    innerentries.replace(0, 256, code);
    innerentries.replace(256, 256, disk.subdirectory("again", 4, 100));
    disk.putchain(header9(3, 300, 0) + inner, {300});
    disk.image.writesector(disk.image.logicaltoimagesector(100), innerentries.substr(0, 512));
    disk.putlastsubdirectorysector(innerentries.substr(512, 512), 101);
    disk.putentry(0, disk.subdirectory("sub", 4, 100));

    disk.image.readalldirectories();
    ASSERT_EQ(disk.image.getcount(), 1);
    auto* subdirectory = dynamic_cast<TMGTsubdirectory*>(disk.image.getfile(0));
    ASSERT_NE(subdirectory, nullptr);
    EXPECT_EQ(subdirectory->body.size(), 1024u);
    EXPECT_EQ(subdirectory->directory->getmaxentries(), 4);
    ASSERT_EQ(subdirectory->directory->getcount(), 2);
    TMGTFile& file = mgtfile(*subdirectory->directory, 0);
    EXPECT_EQ(file.path, "sub");
    EXPECT_EQ(file.getfullname(), "sub/inner");
    EXPECT_TRUE(file.body == inner);
    // The entry naming its own subdirectory ends the descent there.
    auto* again = dynamic_cast<TMGTsubdirectory*>(subdirectory->directory->getfile(1));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getfullname(), "sub/again");
    EXPECT_EQ(again->directory->getcount(), 0);
    again->directory->readdirectory();  // read again by a caller: still nothing
    EXPECT_EQ(again->directory->getcount(), 0);

    // The writer's entry for the subdirectory counts the sectors inside it.
    std::string rebuilt;
    subdirectory->getdirectoryentry(disk.image, rebuilt);
    EXPECT_EQ(static_cast<uint8_t>(rebuilt[11]) * 256 + static_cast<uint8_t>(rebuilt[12]), 2 + 1 + 2);
    EXPECT_EQ(disk.image.getusedsize(1), (2 + 1 + 2) * 512);
}

TEST(MGTImage, NestedSubdirectoriesStopAtTheDepthLimit)
{
    // Twenty subdirectories, each the only entry of the one before.
    Tdisk disk(2);
    const int levels = 20;
    for (int level = 0; level < levels; ++level) {
        std::string sector(512, '\0');
        if (level + 1 < levels)
            sector.replace(0, 256, disk.subdirectory("d" + std::to_string(level + 1), 2, 200 + level + 1));
        disk.putlastsubdirectorysector(sector, 200 + level);
    }
    disk.putentry(0, disk.subdirectory("d0", 2, 200));
    disk.image.readalldirectories();
    int depth = 0;
    Tcommondiskfiles* list = &disk.image;
    while (list->getcount() > 0) {
        auto* sub = dynamic_cast<TMGTsubdirectory*>(list->getfile(0));
        ASSERT_NE(sub, nullptr);
        ++depth;
        list = sub->directory.get();
    }
    EXPECT_EQ(depth, maxmgtdepth + 1);
}

TEST(MGTImage, ForgedChainsEndQuickly)
{
    // Every entry claims 65535 sectors starting at a sector that loops to
    // itself or leaves the disk: reading stays bounded and gives files up.
    Tdisk disk(1);
    std::string sector(512, '\0');
    sector[510] = static_cast<char>(0x7F);  // track 127: not on the disk
    sector[511] = 1;
    disk.image.writesector(disk.image.logicaltoimagesector(100), sector);
    for (int k = 0; k < 80; ++k)
        disk.putentry(k, disk.entry(k % 2 ? 4 : 6, "f" + std::to_string(k), 65535, 100));
    disk.image.readdirectory();
    for (const auto& f : disk.image.files)
        EXPECT_NE(f->status, dfs_intact);
    for (int k = 0; k < 80; ++k)
        EXPECT_NE(disk.image.getentrystatus(k), de_fileok);
}

// Was: a blank image filled with E5h took 0.3 s to read (a zero-filled one
// 0.4 ms): every entry looked like a 48K snapshot of 58853 sectors whose chain
// started off the disk, and each was followed step by step until the image's
// budget ran out. An entry whose first sector is not on the disk is no file.
TEST(MGTImage, BlankDirectoriesEndTheWalkAtOnce)
{
    for (char fill : {'\xE5', '\0'}) {
        TMGTimage image(1);
        image.setimagedata(std::string(imagesize, fill));
        const int64_t budget = image.chainbudget;
        image.readalldirectories();
        EXPECT_EQ(image.getcount(), 0) << int(fill);
        EXPECT_EQ(image.getusedentrycount(), 0) << int(fill);
        EXPECT_EQ(image.chainbudget, budget) << "no chain was followed, fill " << int(fill);
    }
}

// Was: the walk ended at the first entry never used (all zero), so the files
// after it were not read: a disk whose slot 0 was never used read as empty.
// Every entry is visited; those never used stay free, and an erased one
// (type 0, name and sectors kept) gives no file.
TEST(MGTImage, FreeEntriesBeforeUsedOnesArePassed)
{
    Tdisk disk(2);
    disk.putchain(std::string(10, 'a'), {100});
    disk.putentry(0, disk.entry(0, "erased", 1, 100));
    disk.putentry(1, disk.entry(6, "first", 1, 100));
    disk.putentry(3, disk.entry(6, "after", 1, 100));
    disk.putentry(79, disk.entry(6, "last", 1, 100));
    disk.image.readdirectory();
    ASSERT_EQ(disk.image.getcount(), 3);
    EXPECT_EQ(mgtfile(disk.image, 0).getfullname(), "first");
    EXPECT_EQ(mgtfile(disk.image, 1).getfullname(), "after");
    EXPECT_EQ(mgtfile(disk.image, 2).getfullname(), "last");
    for (int k : {2, 4, 78})
        EXPECT_EQ(disk.image.getentrystatus(k), de_free) << k;
    for (int k : {1, 3, 79})
        EXPECT_EQ(disk.image.getentrystatus(k), de_fileok) << k;
}

TEST(MGTImage, SectorMapsIgnoreSectorsOutsideTheDisk)
{
    TMGTimage image(2);
    image.setimagedata(std::string(imagesize, '\0'));
    TMGTFile file("", {-5, 5000, 100, 10}, dfs_intact, "", std::string(59, '\0'));
    TBinaryArray map(40, 1599);
    image.markusedsectors(file, map);
    EXPECT_EQ(map.countbits(true), 1);
    EXPECT_TRUE(map.getbit(100));
}

TEST(MGTImage, NamesAndPaths)
{
    uint8_t type = 0;
    EXPECT_TRUE(findmgtfiletype("screen$", type));
    EXPECT_EQ(type, 7);
    EXPECT_TRUE(findmgtfiletype("EDOS HFREE", type));
    EXPECT_EQ(type, 31);
    EXPECT_FALSE(findmgtfiletype("picture", type));
    std::string path = "one/two/three";
    EXPECT_EQ(splitdirectorypath(path), "one/two");
    EXPECT_EQ(path, "three");
    path = "single";
    EXPECT_EQ(splitdirectorypath(path), "");
    EXPECT_EQ(path, "single");

    TMGTimage image(1);
    image.setimagedata(std::string(imagesize, '\0'));
    const std::string directory = pattern(20480, 7);
    EXPECT_FALSE(image.setdirectorydata(directory.substr(1)));
    ASSERT_TRUE(image.setdirectorydata(directory));
    std::string back;
    int32_t pieces = 0, size = 0;
    image.getdirectorydata(pieces, size, back);
    EXPECT_TRUE(back == directory);
    // In the MGT layout the directory is the side-0 half of tracks 0..3.
    EXPECT_TRUE(image.imagedata.substr(0, 5120) == directory.substr(0, 5120));
    EXPECT_TRUE(image.imagedata.substr(10240, 5120) == directory.substr(5120, 5120));
    TMGTimage shortimage(1);
    EXPECT_FALSE(shortimage.setdirectorydata(directory));
}

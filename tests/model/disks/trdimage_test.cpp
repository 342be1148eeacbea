// TR-DOS images built here byte by byte: geometry, the catalogue, the
// autostart trailer, multi-part "#" files, the writer's catalogue entries and
// damaged images.
#include "model/disks/trdimage.h"

#include "disktesting.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t fullsize = 655360;

// A zero image with the system sector of a disk of the given type byte.
std::string maketrd(uint8_t typebyte = 22, size_t size = fullsize)
{
    std::string image(size, '\0');
    if (size >= 2304) {
        image[2048 + 0xE3] = static_cast<char>(typebyte);
        image[2048 + 0xE7] = 16;
        image.replace(2048 + 0xF5, 8, " LABEL \x01");
    }
    return image;
}

void putentry(std::string& image, int k, const std::string& name, char type, uint32_t start, uint32_t length,
              uint8_t sectors, int firstsector, int firsttrack)
{
    std::string entry = (name + std::string(8, ' ')).substr(0, 8);
    entry.push_back(type);
    entry += le16(start) + le16(length);
    entry.push_back(static_cast<char>(sectors));
    entry.push_back(static_cast<char>(firstsector));
    entry.push_back(static_cast<char>(firsttrack));
    image.replace(static_cast<size_t>(k) * 16, 16, entry);
}

void putdata(std::string& image, int logicalsector, const std::string& data)
{
    image.replace(static_cast<size_t>(logicalsector) * 256, data.size(), data);
}

uint8_t load(TTRDimage& image, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return image.loadfromstream(stream);
}

// Loads an image and reads its catalogue as the TRD reader does, the parts
// of "#" files joined.
uint8_t loadcatalogue(TTRDimage& image, const std::string& bytes)
{
    const uint8_t result = load(image, bytes);
    image.readdirectory();
    image.joinmultipartfiles();
    return result;
}

TTRDFile& file(TTRDimage& image, int i)
{
    return *dynamic_cast<TTRDFile*>(image.getfile(i));
}

}  // namespace

TEST(TRDImage, GeometryOfAFullDoubleSidedDisk)
{
    TTRDimage image;
    ASSERT_EQ(load(image, maketrd(22)), dr_ok);
    EXPECT_EQ(image.getdisktype(), 1);
    EXPECT_EQ(image.getsides(), 2);
    EXPECT_EQ(image.gettracks(), 80);
    EXPECT_EQ(image.getsectors(), 16);
    EXPECT_EQ(image.getmaxblocks(), 2560);
    EXPECT_EQ(image.getimagesize(), 655360);
    EXPECT_EQ(image.getreservedsize(0), 4096);
    EXPECT_EQ(image.getreservedsize(1), 2048);
    EXPECT_EQ(image.getreservedsize(2), 4096);
    EXPECT_EQ(image.getreservedsize(3), 0);
    int32_t pieces = 0, piecesize = 0;
    EXPECT_EQ(image.getdirectorysize(pieces, piecesize), 2048);
    EXPECT_EQ(pieces, 1);
    int32_t a = 0, b = 77;
    EXPECT_EQ(image.getdirectoryblocks(a, b), 8);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 77);
    // Blanks and control characters are taken off the label's ends.
    EXPECT_EQ(image.label, "LABEL");
    EXPECT_STREQ(trddisktypenames[static_cast<size_t>(image.getdisktype())], "TR-DOS (double-sided, 80 tracks)");
}

TEST(TRDImage, DiskTypesAndShortImages)
{
    struct Tcase {
        uint8_t typebyte;
        int sides, tracks;
    };
    for (const Tcase& c : {Tcase{22, 2, 80}, Tcase{23, 2, 40}, Tcase{24, 1, 80}, Tcase{25, 1, 40}}) {
        TTRDimage image;
        // A short image is padded back to the size of its disk type.
        ASSERT_EQ(load(image, maketrd(c.typebyte, 3000)), dr_ok);
        EXPECT_EQ(image.getsides(), c.sides);
        EXPECT_EQ(image.gettracks(), c.tracks);
        EXPECT_EQ(image.imagedata.size(), static_cast<size_t>(c.sides * c.tracks * 16 * 256));
        EXPECT_EQ(image.imagedata.substr(3000), std::string(image.imagedata.size() - 3000, '\0'));
    }
}

TEST(TRDImage, RefusedImages)
{
    struct Tcase {
        const char* what;
        std::string bytes;
        uint8_t result;
    };
    std::string longer = maketrd(22, fullsize + 512);
    const Tcase cases[] = {
        {"empty", "", dr_baddirectorysize},
        {"shorter than the catalogue", std::string(2047, '\0'), dr_baddirectorysize},
        {"no room for the system sector", std::string(2300, '\0'), dr_badimagesize},
        {"unknown disk type", maketrd(21), dr_unknowndiskformat},
        {"not TR-DOS at all", maketrd(0x41), dr_unknowndiskformat},
        // Bigger than any disk: refused before it is read whole.
        {"beyond any disk", std::string(maxdiskimagesize + 1, '\0'), dr_badimagesize},
    };
    for (const Tcase& c : cases) {
        TTRDimage image;
        EXPECT_EQ(load(image, c.bytes), c.result) << c.what;
        EXPECT_TRUE(image.imagedata.empty()) << c.what;
        EXPECT_EQ(image.getdisktype(), 0) << c.what;
    }
    TTRDimage image;
    ASSERT_EQ(load(image, longer), dr_ok);  // a longer image is kept whole
    EXPECT_EQ(image.imagedata.size(), fullsize + 512);
}

TEST(TRDImage, CatalogueAndAutostartTrailer)
{
    std::string disk = maketrd();
    const std::string program = pattern(100, 1);
    // "B": start field = body length; trailer 0x80 0xAA and line 10.
    putentry(disk, 0, "prog", 'B', 100, 100, 1, 0, 1);
    putdata(disk, 16, program + "\x80\xAA\x0A" + std::string(1, '\0'));
    // The same without the trailer: all sectors kept.
    putentry(disk, 1, "notrail", 'B', 100, 100, 1, 1, 1);
    putdata(disk, 17, program);
    // "C" of 300 bytes in 2 sectors.
    putentry(disk, 2, "code", 'C', 32768, 300, 2, 2, 1);
    putdata(disk, 18, pattern(512, 2));
    // "C" whose sector count does not match its length.
    putentry(disk, 3, "odd", 'C', 0, 300, 3, 4, 1);
    // A catalogue pointing past the disk: zero sectors, damaged.
    putentry(disk, 4, "far", 'C', 0, 512, 2, 15, 255);
    // A deleted file is read like any other.
    putentry(disk, 5, "\x01gone", 'C', 0, 10, 1, 7, 1);

    TTRDimage image;
    ASSERT_EQ(load(image, disk), dr_ok);
    image.readdirectory();
    ASSERT_EQ(image.getcount(), 6);
    EXPECT_EQ(file(image, 0).status, dfs_intact);
    EXPECT_EQ(file(image, 0).body, program);
    EXPECT_EQ(file(image, 0).entryrecord.substr(13), std::string("\x0A\x00", 2));
    EXPECT_EQ(file(image, 0).blocks, std::vector<int32_t>{16});
    EXPECT_EQ(file(image, 1).status, dfs_notrailer);
    EXPECT_EQ(file(image, 1).body.size(), 256u);
    EXPECT_EQ(file(image, 2).status, dfs_intact);
    EXPECT_EQ(file(image, 2).body, pattern(512, 2).substr(0, 300));
    EXPECT_EQ(file(image, 2).blocks, (std::vector<int32_t>{18, 19}));
    EXPECT_EQ(file(image, 3).status, dfs_sectorcount);
    EXPECT_EQ(file(image, 3).body.size(), 768u);
    EXPECT_EQ(file(image, 4).status, dfs_damaged);
    EXPECT_EQ(file(image, 4).body, std::string(512, '\0'));
    EXPECT_EQ(file(image, 5).entryrecord[0], '\x01');
    EXPECT_EQ(image.getentrystatus(0), de_fileok);
    EXPECT_EQ(image.getentrystatus(1), de_filebroken);
    EXPECT_EQ(image.getentrystatus(4), de_filebroken);
    EXPECT_EQ(image.getentrystatus(6), de_free);
    EXPECT_EQ(image.getentrystatus(127), de_free);

    std::string text;
    int32_t number = -1;
    bool valid = false;
    std::string catalogue;
    int32_t pieces = 0, piecesize = 0;
    image.getdirectorydata(pieces, piecesize, catalogue);
    image.getentryinfo(catalogue, 2, text, number, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(text, std::string("code     (C)\0", 13) + std::string("\x12\0\0\0\x13\0\0\0", 8));
    image.getentryinfo(catalogue, 5, text, number, valid);
    EXPECT_FALSE(valid);
}

// An empty file as the writers lay it out (one zero byte, one sector) reads
// back intact (was: one sector for none expected marked it damaged, so every
// empty file saved came back as a fragment).
TEST(TRDImage, EmptyFileInOneSectorIsIntact)
{
    std::string disk = maketrd();
    putentry(disk, 0, "empty", 'C', 0, 0, 1, 0, 1);
    putentry(disk, 1, "none", 'C', 0, 0, 0, 1, 1);
    putentry(disk, 2, "two", 'C', 0, 0, 2, 1, 1);
    TTRDimage image;
    ASSERT_EQ(load(image, disk), dr_ok);
    image.readdirectory();
    ASSERT_EQ(image.getcount(), 3);
    EXPECT_EQ(file(image, 0).status, dfs_intact);
    EXPECT_TRUE(file(image, 0).body.empty());
    EXPECT_EQ(file(image, 1).status, dfs_intact);
    EXPECT_EQ(file(image, 2).status, dfs_sectorcount);
}

TEST(TRDImage, DiskBodies)
{
    // An empty file stays empty, padded or not: it takes no sector (was: one
    // zero byte, so a TRD gave it a sector and moved every file after it).
    TTRDFile empty(std::string("empty   C") + std::string(6, '\0'), "", dfs_intact, {});
    std::string body = "x";
    empty.getdiskbody(true, false, body);
    EXPECT_EQ(body, "");
    empty.getdiskbody(false, false, body);
    EXPECT_EQ(body, "");

    std::string record = "prog    B" + le16(3) + le16(3) + le16(10);
    TTRDFile program(record, "abc", dfs_intact, {});
    program.getdiskbody(false, false, body);
    EXPECT_EQ(body, std::string("abc\x80\xAA\x0A\0", 7));
    program.getdiskbody(false, true, body);
    EXPECT_EQ(body, "abc");
}

TEST(TRDImage, MultiPartFilesJoinAndSplitBack)
{
    std::string disk = maketrd();
    const std::string data = pattern(5000, 3);
    // Parts 0 and 1 of 4096 bytes (16 sectors) and 904 bytes (4 sectors),
    // catalogued out of order and with names differing in case.
    putentry(disk, 0, "LETTER", '#', (' ' << 8) | 1, 904, 4, 0, 3);
    putentry(disk, 1, "letter", '#', (' ' << 8) | 0, 4096, 16, 0, 1);
    putentry(disk, 2, "other", 'C', 0, 10, 1, 4, 3);
    putdata(disk, 16, data.substr(0, 4096));
    putdata(disk, 48, data.substr(4096));
    // Two parts whose numbers leave a gap stay separate files.
    putentry(disk, 3, "gap", '#', (' ' << 8) | 0, 10, 1, 5, 3);
    putentry(disk, 4, "gap", '#', (' ' << 8) | 2, 10, 1, 6, 3);

    TTRDimage image;
        ASSERT_EQ(loadcatalogue(image, disk), dr_ok);
    ASSERT_EQ(image.getcount(), 4);
    EXPECT_EQ(file(image, 0).entryrecord.substr(0, 3), "oth");
    EXPECT_EQ(file(image, 1).entryrecord.substr(0, 3), "gap");
    EXPECT_EQ(file(image, 2).entryrecord.substr(0, 3), "gap");
    TTRDFile& joined = file(image, 3);
    EXPECT_EQ(joined.entryrecord.substr(0, 9), "letter  #");  // part 0's record
    EXPECT_EQ(joined.status, dfs_intact);
    EXPECT_EQ(joined.body, data);
    EXPECT_EQ(joined.joinedlength(), 5000u);
    EXPECT_EQ(joined.entryrecord.substr(9, 6), std::string("\0\0\x88\x13\0\0", 6));
    EXPECT_EQ(joined.getblockcount(), 20);

    // Written back as two entries of 4096 and 904 bytes, 16 and 4 sectors.
    EXPECT_EQ(joined.getdirectoryentrycount(), 2);
    std::string entries;
    ASSERT_EQ(joined.getdirectoryentries(entries), dr_ok);
    ASSERT_EQ(entries.size(), 32u);
    EXPECT_EQ(entries.substr(0, 16), std::string("letter  #\0 ", 11) + le16(4096) + std::string("\x10\x00\x01", 3));
    EXPECT_EQ(entries.substr(16, 16), std::string("letter  #\x01 ") + le16(904) + std::string("\x04\x00\x03", 3));

    // Those entries and the split bodies make a disk that joins up again.
    std::string written = maketrd();
    written.replace(0, 32, entries);
    std::string body;
    joined.getdiskbody(true, false, body);
    putdata(written, 16, body.substr(0, 4096));
    putdata(written, 48, body.substr(4096));
    TTRDimage again;
        ASSERT_EQ(loadcatalogue(again, written), dr_ok);
    ASSERT_EQ(again.getcount(), 1);
    EXPECT_EQ(file(again, 0).body, data);
}

TEST(TRDImage, JoinedFileWithADamagedPartIsDamaged)
{
    // Part 1 lies beyond the disk: the joined file must not claim to be intact.
    std::string disk = maketrd();
    putentry(disk, 0, "seq", '#', (' ' << 8) | 0, 256, 1, 0, 1);
    putentry(disk, 1, "seq", '#', (' ' << 8) | 1, 256, 1, 0, 250);
    TTRDimage image;
        ASSERT_EQ(loadcatalogue(image, disk), dr_ok);
    ASSERT_EQ(image.getcount(), 1);
    EXPECT_EQ(file(image, 0).status, dfs_damaged);
}

TEST(TRDImage, CatalogueEntriesOfOneFile)
{
    struct Tcase {
        const char* what;
        int blocks;
        uint8_t result;
    };
    const Tcase cases[] = {
        {"no sectors", 0, dr_ok},
        {"255 sectors fit the count byte", 255, dr_ok},
        // 256 sectors were stored as a count of 0 and the file lost.
        {"256 sectors cannot be catalogued", 256, dr_badfilelength},
    };
    for (const Tcase& c : cases) {
        std::vector<int32_t> blocks;
        for (int i = 0; i < c.blocks; ++i)
            blocks.push_back(16 + i);
        TTRDFile code("big     C" + le16(0) + le16(65535) + le16(0), std::string(65535, 'x'), dfs_intact, blocks);
        std::string entries;
        EXPECT_EQ(code.getdirectoryentries(entries), c.result) << c.what;
        if (c.result == dr_ok) {
            ASSERT_EQ(entries.size(), 16u) << c.what;
            EXPECT_EQ(static_cast<uint8_t>(entries[13]), c.blocks) << c.what;
            EXPECT_EQ(entries[14], 0) << c.what;
            EXPECT_EQ(entries[15], c.blocks ? 1 : 0) << c.what;
        } else {
            EXPECT_TRUE(entries.empty()) << c.what;
        }
    }
}

// Entries and records from their named fields, against bytes written out by
// hand; a value too big for its field is refused, never cut.
TEST(TRDImage, EntriesAndRecordsFromTheirFields)
{
    const std::string bytes = std::string("game    C") + le16(32768) + le16(6912) + "\x1B\x05\x02";
    TByteReader reader(bytes);
    Ttrdosentry entry;
    ASSERT_TRUE(entry.read(reader));
    EXPECT_EQ(entry.name, "game    ");
    EXPECT_EQ(entry.type, 'C');
    EXPECT_EQ(entry.start, 32768);
    EXPECT_EQ(entry.length, 6912);
    EXPECT_EQ(entry.sectors, 27);
    EXPECT_EQ(entry.firstsector, 5);
    EXPECT_EQ(entry.firsttrack, 2);
    EXPECT_TRUE(reader.atend());
    std::string back;
    TByteWriter writer(back);
    ASSERT_TRUE(entry.write(writer));
    EXPECT_EQ(back, bytes);
    TByteReader scl(std::string_view(bytes).substr(0, Ttrdosentry::sclsize - 1));
    EXPECT_FALSE(entry.read(scl));
    EXPECT_EQ(scl.position(), 0u);

    entry.name = "ninechars";
    back.clear();
    EXPECT_FALSE(entry.write(writer));
    EXPECT_TRUE(back.empty());
    Ttrdosrecord record = Ttrdosentry().record();
    record.name = "ninechars";
    EXPECT_TRUE(record.encode().empty());
    EXPECT_FALSE(record.decode("short"));

    // A first sector beyond track 255 cannot be catalogued.
    TTRDFile far("far     C" + le16(0) + le16(256) + le16(0), std::string(256, 'x'), dfs_intact, {256 * 16});
    std::string entries;
    EXPECT_EQ(far.getdirectoryentries(entries), dr_internalerror);
    EXPECT_TRUE(entries.empty());
}

TEST(TRDImage, SavesByteIdentical)
{
    std::string disk = maketrd();
    putentry(disk, 0, "code", 'C', 0, 300, 2, 0, 1);
    putdata(disk, 16, pattern(512, 9));
    TTRDimage image;
    ASSERT_EQ(load(image, disk), dr_ok);
    TMemoryStream out;
    ASSERT_EQ(image.savetostream(out), dr_ok);
    EXPECT_EQ(out.bytes(), disk);

    TTRDimage empty;
    TMemoryStream nothing;
    EXPECT_EQ(empty.savetostream(nothing), dr_badimagesize);
    EXPECT_EQ(nothing.size(), 0u);

    std::string block;
    EXPECT_TRUE(image.readblock(16, block));
    EXPECT_EQ(block, pattern(512, 9).substr(0, 256));
    EXPECT_FALSE(image.readblock(-1, block));
    EXPECT_FALSE(image.readblock(2560, block));
    EXPECT_TRUE(image.readblock(2559, block));
}

TEST(TRDImage, HostileCataloguesEndCleanly)
{
    // Every entry in use, each naming 255 sectors from the last track: reads
    // stay inside the image and report damage instead.
    std::string disk = maketrd(25, 40 * 16 * 256);
    for (int k = 0; k < 128; ++k)
        putentry(disk, k, "x" + std::to_string(k), k % 2 ? 'B' : 'D', 65535, 65535, 255, 15, 255);
    TTRDimage image;
        ASSERT_EQ(loadcatalogue(image, disk), dr_ok);
    EXPECT_EQ(image.getcount(), 128);
    for (const auto& f : image.files)
        EXPECT_NE(f->status, dfs_intact);
}

TEST(TRDImage, DamagedImagesGiveTheirCodes)
{
    struct Tcase {
        const char* fixture;
        uint8_t result;
        int files;
    };
    const Tcase cases[] = {
        {"truncated-catalogue.trd", dr_baddirectorysize, 0},
        {"no-system-sector.trd", dr_badimagesize, 0},
        {"unknown-disk-type.trd", dr_unknowndiskformat, 0},
        // Loads; every file names sectors past the disk and is read as damaged.
        {"catalogue-beyond-disk.trd", dr_ok, 128},
    };
    for (const Tcase& c : cases) {
        std::string bytes;
        ASSERT_TRUE(readwholefile(testdatapath(std::string("model/disks/fixtures/") + c.fixture), bytes)) << c.fixture;
        TTRDimage image;
        EXPECT_EQ(loadcatalogue(image, bytes), c.result) << c.fixture;
        EXPECT_EQ(image.getcount(), c.files) << c.fixture;
        for (const auto& f : image.files)
            EXPECT_NE(f->status, dfs_intact) << c.fixture;
    }
}

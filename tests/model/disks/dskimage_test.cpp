// DSK images: the standard and extended containers, the +3DOS disk parameters,
// the CP/M directory and the format presets, on disks built here, on damaged
// containers beside the test, and on disks made by libdsk's dskform and
// cpmtools' cpmcp (run with an argument list, no shell).
#include "model/disks/dskimage.h"
#include "support/testsupport.h"

#include "disktesting.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "common/utility.h"

#include <gtest/gtest.h>

namespace {

struct Tsec {
    uint8_t r;
    uint8_t n = 2;
    std::string data;
};
struct Ttrk {
    std::vector<Tsec> sectors;
    uint8_t sizecode = 2;
};

// A container built by hand: tracks in file order (track-major, side-minor).
std::string builddsk(bool extended, int tracks, int sides, const std::vector<Ttrk>& list, int standardsize = -1)
{
    std::string h(256, '\0');
    h.replace(0, 34, extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n" : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n");
    h.replace(0x22, 4, "test");
    h[0x30] = static_cast<char>(tracks);
    h[0x31] = static_cast<char>(sides);
    std::string blocks;
    int largest = 0;
    for (const Ttrk& t : list) {
        int size = 0;
        for (const Tsec& s : t.sectors)
            size += static_cast<int>(s.data.size());
        largest = std::max(largest, size + 256);
    }
    if (!extended)
        h.replace(0x32, 2, le16(static_cast<uint32_t>(standardsize >= 0 ? standardsize : largest)));
    for (size_t i = 0; i < list.size(); ++i) {
        const Ttrk& t = list[i];
        std::string b(256, '\0');
        b.replace(0, 12, "Track-Info\r\n");
        b[0x10] = static_cast<char>(i / static_cast<size_t>(sides));
        b[0x11] = static_cast<char>(i % static_cast<size_t>(sides));
        b[0x14] = static_cast<char>(t.sizecode);
        b[0x15] = static_cast<char>(t.sectors.size());
        b[0x16] = 0x52;
        b[0x17] = static_cast<char>(0xE5);
        for (size_t k = 0; k < t.sectors.size(); ++k) {
            const size_t e = 0x18 + 8 * k;
            b[e] = b[0x10];
            b[e + 1] = b[0x11];
            b[e + 2] = static_cast<char>(t.sectors[k].r);
            b[e + 3] = static_cast<char>(t.sectors[k].n);
            if (extended)
                b.replace(e + 6, 2, le16(static_cast<uint32_t>(t.sectors[k].data.size())));
        }
        for (const Tsec& s : t.sectors)
            b += s.data;
        if (extended) {
            if (t.sectors.empty())
                continue;
            h[0x34 + i] = static_cast<char>((b.size() + 255) / 256);
            b.resize((b.size() + 255) / 256 * 256, '\0');
        } else {
            b.resize(static_cast<size_t>(standardsize >= 0 ? standardsize : largest), '\0');
        }
        blocks += b;
    }
    return h + blocks;
}

// A new disk as the document's creator makes one: preset, disk parameters, format.
std::unique_ptr<TDSKImage> makeformatted(uint8_t format, uint8_t kind)
{
    auto image = std::make_unique<TDSKImage>("Vorrekhaus");
    image->kind = kind;
    TDSKFormatPreset preset(format);
    TDSKDiskParameters& diskparams = image->diskparameters();
    diskparams.setformattype(preset.formattype);
    diskparams.setsidedness(preset.sidemode);
    diskparams.setblocksize(preset.blocksize);
    diskparams.setdirectoryblocks(preset.directoryblocks);
    diskparams.setgapformat(preset.gapformat);
    diskparams.setgaprw(preset.gaprw);
    diskparams.setreservedtracks(preset.reservedtracks);
    diskparams.setsectorspertrack(preset.sectorspertrack);
    diskparams.setsectorsizecode(preset.sectorsizecode);
    diskparams.setsectorsize(preset.sectorsize);
    diskparams.settracks(preset.tracks);
    diskparams.setfiddlebyte(0);
    diskparams.setdoubletrack(preset.tracks > 50);
    image->disk->formatdisk(preset);
    image->diskparameters().writediskparameters();
    return image;
}

uint8_t load(TDSKImage& image, const std::string& bytes)
{
    TMemoryStream stream(bytes);
    return image.loadfromstream(stream);
}

std::string save(TDSKImage& image, uint8_t kind)
{
    TMemoryStream out;
    EXPECT_EQ(image.savetostream(out, false, kind), dr_ok);
    return out.bytes();
}

struct Tplaced {
    std::string name;  // 11 bytes
    std::string body;
    bool readonly = false, system = false, archive = false;
    uint8_t user = 0;
};

// What a writer does: bodies into free blocks after the directory, then the
// directory entries, then the image data back into the sectors.
void placefiles(TDSKImage& image, const std::vector<Tplaced>& list)
{
    std::string logical;
    image.getimagedata(logical);
    const int32_t reserved = image.getreservedsize(1);
    const int32_t blocksize = image.getblocksize();
    const bool eightbit = image.diskparameters().eightbitblocks();
    int32_t next = image.getfirstfileblock();
    std::string directory(static_cast<size_t>(image.getmaxentries()) * 32, '\xE5');
    size_t entry = 0;
    for (const Tplaced& p : list) {
        std::vector<int32_t> blocks;
        for (size_t at = 0; at < p.body.size(); at += static_cast<size_t>(blocksize)) {
            logical.replace(static_cast<size_t>(reserved + next * blocksize), std::min<size_t>(blocksize, p.body.size() - at),
                            p.body.substr(at, static_cast<size_t>(blocksize)));
            blocks.push_back(next++);
        }
        auto file = TDSKFile::createwithattributes(p.name, p.body, dfs_intact, blocks, p.readonly, p.system, p.archive);
        file->user = p.user;
        std::string entries;
        ASSERT_EQ(file->getdirectoryentries(blocksize, eightbit, entries), dr_ok);
        directory.replace(entry, entries.size(), entries);
        entry += entries.size();
    }
    logical.replace(static_cast<size_t>(reserved), directory.size(), directory);
    image.setimagedata(logical);
}

TDSKFile& dskfile(TDSKImage& image, int i)
{
    return *dynamic_cast<TDSKFile*>(image.getfile(i));
}

}  // namespace

// ---- Containers -------------------------------------------------------------

TEST(DSKContainer, PresetsFormatSaveAndLoadBack)
{
    struct Tcase {
        uint8_t format;
        int sides, tracks;
        uint8_t firstid;
        int reserved, blocksize, entries;
    };
    const Tcase cases[] = {
        {0, 1, 40, 0x01, 1, 1024, 64},
        {1, 1, 40, 0x41, 2, 1024, 64},
        {2, 1, 40, 0xC1, 0, 1024, 64},
        {3, 2, 80, 0x01, 1, 2048, 256},
    };
    for (const Tcase& c : cases) {
        for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
            auto made = makeformatted(c.format, kind);
            const std::string bytes = save(*made, kind);
            TDSKImage image("Vorrekhaus");
            ASSERT_EQ(load(image, bytes), dr_ok) << int(c.format);
            EXPECT_EQ(image.kind, kind);
            EXPECT_EQ(image.creator, "Vorrekhaus");
            EXPECT_EQ(image.diskparameters().readdiskparameters(), c.format);
            EXPECT_EQ(image.getsides(), c.sides);
            EXPECT_EQ(image.gettracks(), c.tracks);
            EXPECT_EQ(image.getsectors(), 9);
            EXPECT_EQ(image.getsectorsize(), 512);
            EXPECT_EQ(image.getreservedtracks(), c.reserved);
            EXPECT_EQ(image.getreservedsize(1), c.reserved * 9 * 512);
            EXPECT_EQ(image.getblocksize(), c.blocksize);
            EXPECT_EQ(image.getmaxentries(), c.entries);
            EXPECT_EQ(image.getimagesize(), c.sides * c.tracks * 9 * 512);
            EXPECT_EQ(image.disk->getside(0)->gettrack(0)->sectors[0]->idsector, c.firstid);
            // Saved again in its own kind: the same bytes.
            EXPECT_EQ(save(image, 2), bytes);
            image.readdirectory();
            EXPECT_EQ(image.getcount(), 0);
            // A CPC data disk has no reserved track: no disk parameters
            // overwrites its first directory entry.
            EXPECT_EQ(image.getentrystatus(0), de_free);
            EXPECT_EQ(image.getentrystatus(c.entries - 1), de_free);
        }
    }
    TDSKFormatPreset other(9);
    EXPECT_EQ(other.formattype, 0);
}

TEST(DSKContainer, SectorIdsWithInterleaveAndSkew)
{
    TDSKFormatPreset preset(0);
    EXPECT_EQ(preset.sectorids, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    preset.interleave = 2;
    preset.buildsectorids();
    EXPECT_EQ(preset.sectorids, (std::vector<uint8_t>{1, 6, 2, 7, 3, 8, 4, 9, 5}));
    preset.interleave = -1;
    preset.buildsectorids();
    EXPECT_EQ(preset.sectorids, (std::vector<uint8_t>{1, 9, 8, 7, 6, 5, 4, 3, 2}));
    preset.interleave = 1;
    preset.buildsectorids();
    preset.trackskew = 2;
    EXPECT_EQ(preset.getsectorid(0, 0, 0), 1);
    EXPECT_EQ(preset.getsectorid(0, 1, 0), 3);
    EXPECT_EQ(preset.getsectorid(0, 4, 1), 1);  // (1 + 8) mod 9
}

TEST(DSKContainer, LogicalDataFollowsSectorIds)
{
    Ttrk interleaved;
    const uint8_t order[9] = {0xC1, 0xC6, 0xC2, 0xC7, 0xC3, 0xC8, 0xC4, 0xC9, 0xC5};
    for (uint8_t r : order)
        interleaved.sectors.push_back({r, 2, std::string(512, static_cast<char>(r))});
    Ttrk repeated = interleaved;
    repeated.sectors[1].r = 0xC1;
    for (int pass = 0; pass < 2; ++pass) {
        const Ttrk& t = pass == 0 ? interleaved : repeated;
        TDSKImage image("x");
        ASSERT_EQ(load(image, builddsk(true, 1, 1, {t})), dr_ok);
        std::string data;
        image.getimagedata(data);
        ASSERT_EQ(data.size(), 9u * 512);
        std::string expected;
        const bool byid = pass == 0;
        for (int i = 0; i < 9; ++i)
            expected += byid ? std::string(512, static_cast<char>(0xC1 + i)) : t.sectors[static_cast<size_t>(i)].data;
        EXPECT_TRUE(data == expected) << pass;
    }
}

TEST(DSKContainer, MixedSectorSizesCountTheSameForSizeAndData)
{
    // One track of 512 + 256 + 1024 bytes: the size was taken as 3 x 1024,
    // so the writer's image data never matched and a save kept old bytes.
    Ttrk mixed;
    mixed.sectors = {{1, 2, pattern(512, 1)}, {2, 1, pattern(256, 2)}, {3, 3, pattern(1024, 3)}};
    TDSKImage image("x");
    const std::string bytes = builddsk(true, 1, 1, {mixed});
    ASSERT_EQ(load(image, bytes), dr_ok);
    std::string data;
    image.getimagedata(data);
    EXPECT_EQ(image.getimagesize(), 1792);
    EXPECT_EQ(data.size(), 1792u);
    std::string changed(1792, 'z');
    image.setimagedata(changed);
    image.getimagedata(data);
    EXPECT_TRUE(data == changed);
    TDSKImage again("x");
    ASSERT_EQ(load(again, save(image, 1)), dr_ok);
    again.getimagedata(data);
    EXPECT_TRUE(data == changed);
}

TEST(DSKContainer, StandardTrackSizeIsTheLargestTrack)
{
    Ttrk small, large;
    for (int i = 0; i < 9; ++i)
        small.sectors.push_back({static_cast<uint8_t>(1 + i), 2, std::string(512, 'a')});
    for (int i = 0; i < 10; ++i)
        large.sectors.push_back({static_cast<uint8_t>(1 + i), 2, std::string(512, 'b')});
    TDSKImage image("x");
    ASSERT_EQ(load(image, builddsk(true, 2, 1, {small, large})), dr_ok);
    const std::string out = save(image, 0);
    EXPECT_EQ(static_cast<uint8_t>(out[0x32]) | static_cast<uint8_t>(out[0x33]) << 8, 5376);
    EXPECT_EQ(out.size(), 256u + 2 * 5376);
    TDSKImage again("x");
    ASSERT_EQ(load(again, out), dr_ok);
    EXPECT_EQ(again.disk->getside(0)->gettrack(1)->getsectorcount(), 10);
}

TEST(DSKContainer, AbsentExtendedTrackStaysAbsent)
{
    Ttrk one;
    one.sectors.push_back({1, 2, std::string(512, 'a')});
    TDSKImage image("x");
    const std::string bytes = builddsk(true, 3, 1, {one, Ttrk{}, one});
    ASSERT_EQ(load(image, bytes), dr_ok);
    EXPECT_EQ(image.disk->getside(0)->gettrack(1)->getsectorcount(), 0);
    const std::string out = save(image, 1);
    EXPECT_EQ(out[0x35], 0);
    EXPECT_EQ(out.size(), 256u + 2 * 768);
    EXPECT_EQ(out.substr(0x100), bytes.substr(0x100));
}

TEST(DSKContainer, DamagedContainersGiveTheirCodes)
{
    struct Tcase {
        const char* fixture;
        uint8_t result;
        bool corrupt;
    };
    const Tcase cases[] = {
        // Not a DSK at all: was "success with an empty disk".
        {"not-a-dsk.dsk", dr_illegalsignature, false},
        // Was "File read error!", which gave no reason.
        {"short-header.dsk", dr_unexpectedend, false},
        // Side counts outside 1..2 were read with the track order of 0 or 3 sides.
        {"zero-sides.dsk", dr_corrupt, true},
        {"three-sides.dsk", dr_corrupt, true},
        {"too-many-tracks.dsk", dr_corrupt, true},
        // 30 sector entries ran into the data area.
        {"thirty-sectors.dsk", dr_corrupt, true},
        // The header's tracks run past the end: track 0 is cut (corrupt) and
        // track 1 has no Track-Info block at all.
        {"truncated-track.dsk", dr_badimagesize, true},
        // A sector length beyond its track block was read past the data.
        {"oversized-sector.dsk", dr_corrupt, true},
        {"missing-track-info.dsk", dr_badimagesize, false},
    };
    for (const Tcase& c : cases) {
        std::string bytes;
        ASSERT_TRUE(readwholefile(testdatapath(std::string("model/disks/fixtures/") + c.fixture), bytes)) << c.fixture;
        TDSKImage image("Vorrekhaus");
        EXPECT_EQ(load(image, bytes), c.result) << c.fixture;
        EXPECT_EQ(image.corrupt, c.corrupt) << c.fixture;
        // Whatever was read stays usable and a corrupt image is not saved.
        std::string data;
        image.getimagedata(data);
        image.readdirectory();
        TMemoryStream out;
        if (c.corrupt) {
            EXPECT_EQ(image.savetostream(out, false, 2), dr_corrupt) << c.fixture;
        }
    }
    // Far bigger than any disk: refused before it is read whole.
    TDSKImage huge("x");
    std::string big(maxdiskimagesize + 1, '\0');
    big.replace(0, 8, "MV - CPC");
    EXPECT_EQ(load(huge, big), dr_badimagesize);
}

TEST(DSKContainer, StandardFileBeyondTheTrackTableIsReadOn)
{
    // 205 tracks of one sector each: the header cannot list them all, so the
    // image is corrupt, but standard blocks follow one another and every one
    // is read (tracks from 204 on were left without sectors).
    std::vector<Ttrk> list(205);
    for (size_t t = 0; t < list.size(); ++t)
        list[t].sectors.push_back({1, 2, std::string(512, static_cast<char>(t))});
    TDSKImage image("x");
    EXPECT_EQ(load(image, builddsk(false, 205, 1, list)), dr_corrupt);
    EXPECT_TRUE(image.corrupt);
    const TDSKTrack* last = image.disk->getside(0)->gettrack(204);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->getsectorcount(), 1);
    EXPECT_EQ(last->sectors[0]->data, std::string(512, static_cast<char>(204)));
}

TEST(DSKContainer, ShortFileWithAStandardHeader)
{
    // 40 tracks of 4864 bytes promised, 300 bytes present: corrupt, and the 44
    // bytes left are no Track-Info block.
    std::string bytes(256, '\0');
    bytes.replace(0, 34, "MV - CPCEMU Disk-File\r\nDisk-Info\r\n");
    bytes[0x30] = 40;
    bytes[0x31] = 1;
    bytes.replace(0x32, 2, le16(4864));
    bytes += std::string(44, 'x');
    TDSKImage image("x");
    EXPECT_EQ(load(image, bytes), dr_badimagesize);
    EXPECT_TRUE(image.corrupt);
}

TEST(DSKContainer, SavingWhatCannotBeSaved)
{
    TDSKImage refused("x");
    TMemoryStream out;
    EXPECT_EQ(load(refused, std::string(300, 'x')), dr_illegalsignature);
    // An image of no kind writes nothing, which is no success.
    EXPECT_EQ(refused.savetostream(out, false, 2), dr_unknownformat);
    EXPECT_EQ(out.size(), 0u);
    auto image = makeformatted(0, 0);
    image->disk->getside(0)->gettrack(3)->setsectorcount(30);
    EXPECT_EQ(image->savetostream(out, false, 1), dr_corrupt);
    EXPECT_EQ(out.size(), 0u);
}

// Was: saving an extended image as a standard one reported success but
// changed the data: a standard file stores no sector lengths, so a 647-byte
// sector came back as 512 bytes; and a disk without formatted tracks became a
// 256-byte file we refuse to read. A save that cannot hold the image fails
// with its code and writes nothing; an unformatted disk keeps its tracks.
TEST(DSKContainer, StandardSavesHoldTheImageOrFail)
{
    Ttrk odd, plain;
    odd.sectors = {{1, 2, std::string(512, 'a')}, {2, 2, pattern(647, 1)}};
    plain.sectors = {{1, 1, std::string(256, 'b')}, {2, 2, std::string(512, 'c')}, {3, 0, std::string(128, 'd')}};
    struct Tcase {
        const char* what;
        std::vector<Ttrk> tracks;
        uint8_t standard;
    };
    const Tcase cases[] = {
        {"sectors as long as their size codes", {plain, plain}, dr_ok},
        {"a 647-byte sector of size code 2", {plain, odd}, dr_badimagesize},
    };
    for (const Tcase& c : cases) {
        TDSKImage image("x");
        ASSERT_EQ(load(image, builddsk(true, 2, 1, c.tracks)), dr_ok) << c.what;
        std::string logical;
        image.getimagedata(logical);
        TMemoryStream out;
        EXPECT_EQ(image.savetostream(out, false, 0), c.standard) << c.what;
        if (c.standard != dr_ok) {
            EXPECT_EQ(out.size(), 0u) << c.what;
            EXPECT_EQ(image.kind, 1) << c.what << ": the failed save left the kind";
            out.clear();
            ASSERT_EQ(image.savetostream(out, false, 1), dr_ok) << c.what;
        }
        TDSKImage again("x");
        ASSERT_EQ(load(again, out.bytes()), dr_ok) << c.what;
        std::string back;
        again.getimagedata(back);
        EXPECT_TRUE(back == logical) << c.what;
    }

    // A disk of 40 tracks, none formatted: saved in either kind, read back
    // with its 40 tracks and no sectors.
    for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
        TDSKImage blank("x");
        blank.disk->setsidecount(1);
        blank.disk->getside(0)->settrackcount(40);
        TMemoryStream out;
        ASSERT_EQ(blank.savetostream(out, false, kind), dr_ok) << int(kind);
        TDSKImage again("x");
        ASSERT_EQ(load(again, out.bytes()), dr_ok) << int(kind);
        EXPECT_EQ(again.kind, kind);
        EXPECT_EQ(again.gettracks(), 40) << int(kind);
        EXPECT_FALSE(again.disk->isformatted()) << int(kind);
    }
}

TEST(DSKContainer, SectorOperations)
{
    TDSKTrack track(nullptr);
    track.filler = 0xE5;
    track.setsectorcount(1);
    TDSKSector& s = *track.sectors[0];
    EXPECT_EQ(s.getfillbyte(), -2);
    s.setsize(4);
    EXPECT_EQ(s.getdata(), std::string(4, '\xE5'));
    EXPECT_EQ(s.getfillbyte(), 0xE5);
    s.setbyte(5, 1);
    EXPECT_EQ(s.size(), 6);
    EXPECT_EQ(s.getfillbyte(), -1);
    s.setbyte(-1, 2);
    s.setbyte(1 << 30, 2);  // no gigabyte sector
    EXPECT_EQ(s.size(), 6);
    EXPECT_EQ(s.getbyte(99), 0xE5);
    s.fill(7);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.getfillbyte(), 7);
    s.changed = false;
    s.clearstatus();
    EXPECT_FALSE(s.changed);
    s.status2 = 0x40;
    s.clearstatus();
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(sectorsizecode(512), 2);
    EXPECT_EQ(sectorsizecode(513), 3);
    EXPECT_EQ(sectorsizecode(9000), 6);
}

// ---- Disk parameters and directory ------------------------------------------

TEST(DSKDiskParameters, ReadFromTheFirstSectorOrAssumed)
{
    Ttrk t;
    for (int i = 0; i < 9; ++i)
        t.sectors.push_back({static_cast<uint8_t>(1 + i), 2, std::string(512, '\xE5')});
    t.sectors[0].data.replace(0, 16, std::string("\0\0\x28\x09\x02\x01\x03\x02\x2A\x52\0\0\0\0\0\0", 16));
    TDSKImage image("x");
    ASSERT_EQ(load(image, builddsk(false, 1, 1, {t})), dr_ok);
    TDSKDiskParameters& diskparams = image.diskparameters();
    EXPECT_EQ(diskparams.readdiskparameters(), 0);
    EXPECT_EQ(diskparams.tracks, 40);
    EXPECT_EQ(diskparams.sectorspertrack, 9);
    EXPECT_EQ(diskparams.sectorsize, 512);
    EXPECT_EQ(diskparams.reservedtracks, 1);
    EXPECT_EQ(diskparams.blocksize, 1024);
    EXPECT_EQ(diskparams.getdirectorysize(), 2048);
    EXPECT_EQ(diskparams.getmaxentries(), 64);

    Ttrk cpc;
    for (int i = 0; i < 9; ++i)
        cpc.sectors.push_back({static_cast<uint8_t>(0x41 + i), 2, std::string(512, '\xE5')});
    TDSKImage system("x");
    ASSERT_EQ(load(system, builddsk(false, 1, 1, {cpc})), dr_ok);
    EXPECT_EQ(system.diskparameters().readdiskparameters(), 1);
    EXPECT_EQ(system.getreservedtracks(), 2);
    EXPECT_STREQ(dskformatnames[1], "Amstrad CPC (system-formatted)");

    TDSKImage empty("x");
    EXPECT_EQ(empty.diskparameters().readdiskparameters(), 5);
    EXPECT_EQ(empty.gettracks(), 0);
    EXPECT_EQ(empty.getsectors(), 0);
    EXPECT_FALSE(empty.diskparameters().writediskparameters());
}

TEST(DSKDirectory, EntriesOfOneFile)
{
    // 20000 bytes on 1024-byte blocks, 8-bit block numbers: 20 blocks in two
    // entries, 128 and 29 records; the last record holds 32 bytes, kept in
    // byte 13 as CP/M 3 and cpmtools have it.
    std::vector<int32_t> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(2 + i);
    auto file = TDSKFile::createwithattributes("LONGFILEBIN", std::string(20000, 'x'), dfs_intact, blocks, true, false, true);
    EXPECT_EQ(file->getdirectoryentrycount(true), 2);
    std::string e;
    ASSERT_EQ(file->getdirectoryentries(1024, true, e), dr_ok);
    ASSERT_EQ(e.size(), 64u);
    EXPECT_EQ(e.substr(0, 12), std::string("\0LONGFILE\xC2I\xCE", 12));
    EXPECT_EQ(e.substr(12, 4), std::string("\x00\x00\x00\x80", 4));
    EXPECT_EQ(e[16], 2);
    EXPECT_EQ(e[31], 17);
    EXPECT_EQ(e.substr(44, 4), std::string("\x01\x20\x00\x1D", 4));
    EXPECT_EQ(e.substr(48, 5), std::string("\x12\x13\x14\x15\x00", 5));

    // 16-bit block numbers: 8 per entry.
    ASSERT_EQ(file->getdirectoryentries(1024, false, e), dr_ok);
    EXPECT_EQ(e.size(), 3u * 32);
    EXPECT_EQ(e.substr(16, 4), std::string("\x02\x00\x03\x00", 4));

    // 2048-byte blocks, 8-bit numbers: an entry maps 32 KiB. Its record count
    // was 256, stored as 128, and half the entry was lost; the extent number
    // now carries the second 16 KiB (extent mask 1).
    auto wide = TDSKFile::createwithattributes("WIDE    BIN", std::string(40000, 'w'), dfs_intact, blocks, false, false, false);
    ASSERT_EQ(wide->getdirectoryentries(2048, true, e), dr_ok);
    ASSERT_EQ(e.size(), 64u);
    EXPECT_EQ(e.substr(12, 4), std::string("\x01\x00\x00\x80", 4));
    EXPECT_EQ(e.substr(44, 4), std::string("\x02\x40\x00\x39", 4));

    // An empty file still takes one entry.
    auto empty = TDSKFile::createwithattributes("EMPTY      ", "", dfs_intact, {}, false, true, false);
    ASSERT_EQ(empty->getdirectoryentries(1024, true, e), dr_ok);
    EXPECT_EQ(e, std::string("\0EMPTY    \xA0 \0\0\0\0", 16) + std::string(16, '\0'));

    // A block number its field cannot hold is refused, not stored as 0.
    auto far = TDSKFile::createwithattributes("FAR        ", "abc", dfs_intact, {300}, false, false, false);
    EXPECT_EQ(far->getdirectoryentries(1024, true, e), dr_internalerror);
    EXPECT_TRUE(e.empty());
}

TEST(DSKDirectory, FilesRoundTripThroughTheDirectory)
{
    struct Tcase {
        const char* what;
        uint8_t format;
        int32_t blocksize;
    };
    const Tcase cases[] = {
        {"+3 single-sided", 0, 1024},
        {"+3 double-sided, 16-bit blocks", 3, 2048},
        {"2048-byte blocks with 8-bit numbers", 0, 2048},
    };
    const std::vector<Tplaced> files = {
        {"THREEK  BIN", pattern(3000, 1), true, false, false},
        {"TWENTYK BIN", pattern(20000, 2), false, true, false},
        {"EXACT   BIN", pattern(16384, 3), false, false, true},
        {"BIG     BIN", pattern(40000, 4)},
        {"EMPTY      ", ""},
        {"ODD     TXT", "hello"},
        // The same names in user area 3: files of their own.
        {"BIG     BIN", pattern(5000, 5), false, false, false, 3},
        {"ODD     TXT", "world!", false, false, false, 3},
    };
    for (const Tcase& c : cases) {
        auto image = makeformatted(c.format, 1);
        if (c.blocksize != image->getblocksize()) {
            image->diskparameters().setblocksize(c.blocksize);
            image->diskparameters().setdirectoryblocks(1);
            image->diskparameters().writediskparameters();
        }
        placefiles(*image, files);
        TDSKImage loaded("x");
        ASSERT_EQ(load(loaded, save(*image, 1)), dr_ok) << c.what;
        EXPECT_EQ(loaded.getblocksize(), c.blocksize) << c.what;
        loaded.readdirectory();
        ASSERT_EQ(loaded.getcount(), static_cast<int32_t>(files.size())) << c.what;
        for (size_t i = 0; i < files.size(); ++i) {
            TDSKFile& f = dskfile(loaded, static_cast<int>(i));
            EXPECT_EQ(f.status, dfs_intact) << c.what << " " << files[i].name;
            EXPECT_EQ(f.cpmname, files[i].name) << c.what;
            EXPECT_EQ(f.user, files[i].user) << c.what << " " << files[i].name;
            EXPECT_EQ(f.body.size(), files[i].body.size()) << c.what << " " << files[i].name;
            EXPECT_TRUE(f.body == files[i].body) << c.what << " " << files[i].name;
            EXPECT_EQ(f.readonly, files[i].readonly) << c.what;
            EXPECT_EQ(f.system, files[i].system) << c.what;
            EXPECT_EQ(f.archive, files[i].archive) << c.what;
        }
    }
}

TEST(DSKDirectory, DamagedAndSpecialEntries)
{
    auto image = makeformatted(0, 0);
    std::string logical;
    image->getimagedata(logical);
    const size_t dir = 9 * 512;
    auto put = [&](int e, const std::string& bytes32) { logical.replace(dir + 32 * e, 32, bytes32); };
    auto entry = [](uint8_t user, const std::string& name, uint8_t extent, uint8_t records, uint8_t block) {
        std::string b(32, '\0');
        b[0] = static_cast<char>(user);
        b.replace(1, 11, name);
        b[12] = static_cast<char>(extent);
        b[15] = static_cast<char>(records);
        b[16] = static_cast<char>(block);
        return b;
    };
    // Extents 0 and 2 of one file: extent 1 is missing.
    put(1, entry(0, "GAPPED  BIN", 0, 128, 2));
    put(2, entry(0, "GAPPED  BIN", 2, 8, 3));
    // Names that differ only in letter case are one file.
    put(3, entry(0, "MIXED   BIN", 0, 128, 4));
    put(4, entry(0, "mixed   bin", 1, 8, 5));
    // A volume label keeps its blanks.
    put(5, entry(0x20, "MY DISK    ", 0, 0, 0));
    // Date stamps and the like stay reserved.
    put(6, entry(0x21, "xxxxxxxxxxx", 0, 0, 0));
    // Entry 0 half formatted: read as no file.
    put(0, std::string(16, 'A') + std::string(16, '\xE5'));
    image->setimagedata(logical);
    image->readdirectory();
    ASSERT_EQ(image->getcount(), 2);
    EXPECT_EQ(dskfile(*image, 0).cpmname, "GAPPED  BIN");
    EXPECT_EQ(dskfile(*image, 0).status, dfs_extentmissing);
    EXPECT_EQ(dskfile(*image, 0).body.size(), 16384u);
    EXPECT_EQ(image->getentrystatus(1), de_filebroken);
    EXPECT_EQ(image->getentrystatus(2), de_filebroken);
    EXPECT_EQ(dskfile(*image, 1).status, dfs_intact);
    EXPECT_EQ(dskfile(*image, 1).body.size(), 16384u + 1024);
    EXPECT_EQ(image->getentrystatus(3), de_fileok);
    EXPECT_EQ(image->getentrystatus(0), de_reserved);
    EXPECT_EQ(image->getentrystatus(5), de_reserved);
    EXPECT_EQ(image->getentrystatus(6), de_reserved);
    EXPECT_EQ(image->getentrystatus(7), de_free);
    EXPECT_EQ(image->label, "MY DISK    ");

    std::string block;
    EXPECT_TRUE(image->readblock(0, block));
    EXPECT_TRUE(block.empty());
    EXPECT_FALSE(image->readblock(10000, block));
    EXPECT_EQ(block, std::string(1024, '\0'));

    std::string directory, text;
    int32_t pieces = 0, size = 0, number = 0;
    bool valid = false;
    image->getdirectorydata(pieces, size, directory);
    ASSERT_EQ(directory.size(), 2048u);
    image->getentryinfo(directory, 2, text, number, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(text.substr(0, 11), std::string("GAPPED.BIN\0", 11));
    EXPECT_EQ(text.size(), 11u + 16 * 4);
}

// Was: the directory key left out the user number, so files of one name in
// two user areas were merged into one broken file (25 of 53 disks made with
// cpmcp lost a file). The user area is part of a file's identity.
TEST(DSKDirectory, UserAreasKeepFilesOfOneNameApart)
{
    auto image = makeformatted(0, 0);
    const std::vector<Tplaced> files = {
        {"GAME    BIN", pattern(20000, 21), false, false, false, 0},
        {"GAME    BIN", pattern(3000, 22), false, false, false, 3},
        {"game    bin", pattern(100, 23), false, false, false, 15},
    };
    placefiles(*image, files);
    image->readdirectory();
    ASSERT_EQ(image->getcount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dskfile(*image, i).status, dfs_intact) << i;
        EXPECT_EQ(dskfile(*image, i).user, files[static_cast<size_t>(i)].user) << i;
        EXPECT_TRUE(dskfile(*image, i).body == files[static_cast<size_t>(i)].body) << i;
    }
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(image->getentrystatus(e), de_fileok) << e;

    // A user area the entry cannot hold is refused.
    TDSKFile label("LABEL      ", "", dfs_intact, {});
    label.user = 0x20;
    std::string entries;
    EXPECT_EQ(label.getdirectoryentries(1024, true, entries), dr_internalerror);
    EXPECT_TRUE(entries.empty());
}

TEST(DSKDirectory, ForgedEntriesCannotMultiplyTheWork)
{
    // Every entry a different file whose 16 block numbers all name block 2 and
    // whose record count is 255: the bodies stop at what the disk can hold.
    auto image = makeformatted(0, 0);
    std::string logical;
    image->getimagedata(logical);
    for (int e = 0; e < 64; ++e) {
        std::string b(32, '\x02');
        b[0] = 0;
        b.replace(1, 11, "F" + std::to_string(100 + e) + "    BIN");
        b[12] = 0;
        b[13] = 0;
        b[14] = 0;
        b[15] = static_cast<char>(255);
        logical.replace(9 * 512 + 32 * e, 32, b);
    }
    image->setimagedata(logical);
    image->readdirectory();
    size_t total = 0;
    for (const auto& f : image->files)
        total += f->body.size();
    EXPECT_EQ(image->getcount(), 64);
    EXPECT_LE(total, logical.size() + 64 * 128);
}

TEST(DSKNames, Conversions)
{
    EXPECT_EQ(filenametocpmname("screen.scr"), "screen  scr");
    EXPECT_EQ(filenametocpmname("averylongname.text"), "averylontex");
    EXPECT_EQ(filenametocpmname("noext"), "noext      ");
    EXPECT_EQ(filenametodotted("prog.bas"), "prog    .bas");
    EXPECT_EQ(cpmnametodotted("PROG    BAS"), "PROG    .BAS");
    EXPECT_EQ(dottedtocpmname("PROG    .BAS"), "PROG    BAS");
    EXPECT_EQ(cpmnametotext("PROG    BAS"), "PROG.BAS");
    EXPECT_EQ(cpmnametotext("PROG       "), "PROG");
    EXPECT_EQ(dottedtotext("A       .B  "), "A.B");
    std::string name = "NAME    \xC2\xC1S";
    bool r = false, s = false, a = false;
    getcpmattributes(name, r, s, a);
    EXPECT_TRUE(r);
    EXPECT_TRUE(s);
    EXPECT_FALSE(a);
    EXPECT_EQ(name, "NAME    BAS");
    setcpmattributes(name, false, true, true);
    EXPECT_EQ(name, "NAME    B\xC1\xD3");
}

// The container's blocks and a directory entry from their named fields,
// against bytes written out by hand; a value too big for its field is
// refused, never cut.
TEST(DSKFields, BlocksAndEntriesFromTheirOffsets)
{
    std::string headerbytes(256, '\0');
    headerbytes.replace(0, 34, "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
    headerbytes.replace(0x22, 4, "tool");
    headerbytes[0x30] = 40;
    headerbytes[0x31] = 2;
    headerbytes[0x34] = 0x13;
    headerbytes[0x34 + 203] = 0x01;
    TByteReader reader(headerbytes);
    Tdskheader header;
    ASSERT_TRUE(header.read(reader));
    EXPECT_EQ(header.creator, std::string("tool") + std::string(10, '\0'));
    EXPECT_EQ(header.tracks, 40);
    EXPECT_EQ(header.sides, 2);
    EXPECT_EQ(header.tracktable.size(), 204u);
    std::string back;
    TByteWriter writer(back);
    ASSERT_TRUE(header.write(writer));
    EXPECT_EQ(back, headerbytes);
    header.creator = "fifteen chars!!";
    back.clear();
    EXPECT_FALSE(header.write(writer));
    EXPECT_TRUE(back.empty());

    const std::string entrybytes = std::string("\x03NAME    B\xC1S\x05\x20\x01\x80", 16) + "\x02\x03" + std::string(14, '\0');
    TByteReader entryreader(entrybytes);
    Tcpmentry entry;
    ASSERT_TRUE(entry.read(entryreader));
    EXPECT_EQ(entry.user, 3);
    EXPECT_EQ(entry.name, "NAME    B\xC1S");
    EXPECT_EQ(entry.extentnumber(), 5 + 32);
    EXPECT_EQ(entry.bytecount, 0x20);
    EXPECT_EQ(entry.records, 0x80);
    EXPECT_EQ(entry.blocknumbers(true).size(), 16u);
    EXPECT_EQ(entry.blocknumbers(false).front(), 0x0302);
    ASSERT_TRUE(entry.write(writer));
    EXPECT_EQ(back, entrybytes);
    entry.extent = 32;  // the low part holds 5 bits
    back.clear();
    EXPECT_FALSE(entry.write(writer));
    EXPECT_TRUE(back.empty());

    // A block number that does not fit an eight-bit slot.
    TDSKFile file("BIG     BIN", std::string(1024, 'x'), dfs_intact, {256});
    std::string entries;
    EXPECT_EQ(file.getdirectoryentries(1024, true, entries), dr_internalerror);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(file.getdirectoryentries(1024, false, entries), dr_ok);
}

// ---- Disks made by libdsk and cpmtools ---------------------------------------

namespace {

struct Toracledisk {
    const char* dskformat;  // libdsk's format name
    const char* cpmformat;  // cpmtools' disk definition
    const char* dsktype;    // dsk or edsk
    int sides, tracks, blocksize;
};

const Toracledisk oracledisks[] = {
    {"pcw180", "pcw", "dsk", 1, 40, 1024},
    {"pcw180", "pcw", "edsk", 1, 40, 1024},
    {"pcw720", "cf2dd", "edsk", 2, 80, 2048},
};

bool oraclesavailable()
{
    return toolavailable("dskform") && toolavailable("cpmcp") && toolavailable("cpmchattr") && toolavailable("cpmls");
}

}  // namespace

TEST(DSKOracle, FilesCopiedWithCpmcpListAndRead)
{
    if (!oraclesavailable())
        GTEST_SKIP() << "libdsk-utils or cpmtools not installed";
    for (const Toracledisk& d : oracledisks) {
        TTempFolder folder;
        const std::string disk = folder.file("disk.dsk");
        ASSERT_EQ(runtool({"dskform", "-type", d.dsktype, "-format", d.dskformat, disk}), 0) << d.dskformat;
        const std::vector<Tplaced> files = {
            {"THREEK  BIN", pattern(3000, 5)},
            {"TWENTYK BIN", pattern(20000, 6)},
            {"EXACT   BIN", pattern(16384, 7)},
            {"BIG     DAT", pattern(70000, 8)},
            {"HELLO   TXT", "hello"},
        };
        std::vector<std::string> args = {"cpmcp", "-f", d.cpmformat, "-T", d.dsktype, disk};
        for (const Tplaced& p : files) {
            const std::string host = folder.file(cpmnametotext(p.name));
            ASSERT_TRUE(writewholefile(host, p.body));
            args.push_back(host);
        }
        args.push_back("0:");
        ASSERT_EQ(runtool(args), 0) << d.dskformat;
        ASSERT_EQ(runtool({"cpmchattr", "-f", d.cpmformat, "-T", d.dsktype, disk, "r", "0:threek.bin"}), 0);
        ASSERT_EQ(runtool({"cpmchattr", "-f", d.cpmformat, "-T", d.dsktype, disk, "s", "0:hello.txt"}), 0);
        ASSERT_EQ(runtool({"cpmchattr", "-f", d.cpmformat, "-T", d.dsktype, disk, "a", "0:twentyk.bin"}), 0);

        std::string bytes;
        ASSERT_TRUE(readwholefile(disk, bytes));
        TDSKImage image("Vorrekhaus");
        ASSERT_EQ(load(image, bytes), dr_ok) << d.dskformat << " " << d.dsktype;
        EXPECT_EQ(image.kind, std::string(d.dsktype) == "edsk" ? 1 : 0);
        EXPECT_EQ(image.getsides(), d.sides);
        EXPECT_EQ(image.gettracks(), d.tracks);
        EXPECT_EQ(image.getblocksize(), d.blocksize);
        image.readdirectory();
        ASSERT_EQ(image.getcount(), static_cast<int32_t>(files.size())) << d.dskformat;
        for (const Tplaced& p : files) {
            bool found = false;
            for (int i = 0; i < image.getcount(); ++i) {
                TDSKFile& f = dskfile(image, i);
                if (f.cpmname != p.name)
                    continue;
                found = true;
                EXPECT_EQ(f.status, dfs_intact) << p.name;
                EXPECT_TRUE(f.body == p.body) << d.dskformat << " " << p.name;
                EXPECT_EQ(f.readonly, p.name == "THREEK  BIN") << p.name;
                EXPECT_EQ(f.system, p.name == "HELLO   TXT") << p.name;
                EXPECT_EQ(f.archive, p.name == "TWENTYK BIN") << p.name;
            }
            EXPECT_TRUE(found) << p.name;
        }
        // Saved again in its own kind: the same bytes as libdsk wrote.
        EXPECT_TRUE(save(image, 2) == bytes) << d.dskformat << " " << d.dsktype;
    }
}

// cpmcp puts files of one name into user areas 0 and 3; both are read as
// files of their own, and a disk written here with both is read back by
// cpmcp from each area.
TEST(DSKOracle, UserAreasAgreeWithCpmtools)
{
    if (!oraclesavailable())
        GTEST_SKIP() << "libdsk-utils or cpmtools not installed";
    TTempFolder folder;
    const std::string disk = folder.file("theirs.dsk");
    ASSERT_EQ(runtool({"dskform", "-type", "dsk", "-format", "pcw180", disk}), 0);
    const std::vector<Tplaced> files = {
        {"SAME    BIN", pattern(20000, 31), false, false, false, 0},
        {"SAME    BIN", pattern(3000, 32), false, false, false, 3},
        {"OTHER   TXT", "area three", false, false, false, 3},
    };
    for (const Tplaced& p : files) {
        const std::string host = folder.file("host-" + std::to_string(p.user) + "-" + cpmnametotext(p.name));
        ASSERT_TRUE(writewholefile(host, p.body));
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", "dsk", disk, host,
                       std::to_string(p.user) + ":" + cpmnametotext(p.name)}),
                  0)
            << p.name;
    }
    std::string bytes;
    ASSERT_TRUE(readwholefile(disk, bytes));
    TDSKImage image("x");
    ASSERT_EQ(load(image, bytes), dr_ok);
    image.readdirectory();
    ASSERT_EQ(image.getcount(), static_cast<int32_t>(files.size()));
    for (const Tplaced& p : files) {
        int found = 0;
        for (int i = 0; i < image.getcount(); ++i) {
            TDSKFile& f = dskfile(image, i);
            if (sametext(f.cpmname, p.name) && f.user == p.user) {
                ++found;
                EXPECT_EQ(f.status, dfs_intact) << p.name << " " << int(p.user);
                EXPECT_TRUE(f.body == p.body) << p.name << " " << int(p.user);
            }
        }
        EXPECT_EQ(found, 1) << p.name << " " << int(p.user);
    }

    auto ours = makeformatted(0, 0);
    placefiles(*ours, files);
    const std::string written = folder.file("ours.dsk");
    ASSERT_TRUE(writewholefile(written, save(*ours, 0)));
    for (const Tplaced& p : files) {
        const std::string out = folder.file("out-" + std::to_string(p.user) + "-" + cpmnametotext(p.name));
        ASSERT_EQ(runtool({"cpmcp", "-f", "pcw", "-T", "dsk", written,
                       std::to_string(p.user) + ":" + cpmnametotext(p.name), out}),
                  0)
            << p.name;
        std::string body;
        ASSERT_TRUE(readwholefile(out, body));
        EXPECT_TRUE(body == p.body) << p.name << " " << int(p.user);
    }
}

TEST(DSKOracle, DisksWrittenHereReadWithCpmtools)
{
    if (!oraclesavailable())
        GTEST_SKIP() << "libdsk-utils or cpmtools not installed";
    struct Tcase {
        uint8_t format, kind;
        const char* cpmformat;
    };
    for (const Tcase& c : {Tcase{0, 0, "pcw"}, Tcase{0, 1, "pcw"}, Tcase{3, 1, "cf2dd"}}) {
        auto image = makeformatted(c.format, c.kind);
        const std::vector<Tplaced> files = {
            {"THREEK  BIN", pattern(3000, 9), true},
            {"BIG     DAT", pattern(70000, 10)},
            {"HELLO   TXT", "hello"},
        };
        placefiles(*image, files);
        TTempFolder folder;
        const std::string disk = folder.file("ours.dsk");
        ASSERT_TRUE(writewholefile(disk, save(*image, c.kind)));
        for (const Tplaced& p : files) {
            const std::string out = folder.file("out-" + cpmnametotext(p.name));
            ASSERT_EQ(runtool({"cpmcp", "-f", c.cpmformat, "-T", c.kind ? "edsk" : "dsk", disk, "0:" + cpmnametotext(p.name), out}), 0)
                << p.name;
            std::string body;
            ASSERT_TRUE(readwholefile(out, body));
            // cpmtools cuts the last record to byte 13's count, as written.
            EXPECT_TRUE(body == p.body) << int(c.format) << " " << p.name;
        }
    }
}

// 2048-byte blocks on a 180K disk keep 8-bit block numbers, so one entry maps
// 32 KiB and carries its second 16 KiB in the extent number (the extent mask).
// cpmtools, given such a disk definition, is the outside judge both ways.
TEST(DSKOracle, WideBlocksWithEightBitNumbersAgreeWithCpmtools)
{
    if (!oraclesavailable())
        GTEST_SKIP() << "libdsk-utils or cpmtools not installed";
    TTempFolder folder;
    // cpmtools reads a diskdefs file in its working folder before its own.
    ASSERT_TRUE(writewholefile(folder.file("diskdefs"), "diskdef wide\n  seclen 512\n  tracks 40\n  sectrk 9\n"
                                                        "  blocksize 2048\n  maxdir 64\n  skew 1\n  boottrk 1\n"
                                                        "  os 3\nend\n"));
    const std::vector<Tplaced> files = {
        {"BIG     DAT", pattern(40000, 11)},
        {"HUGE    DAT", pattern(70000, 12)},
        {"EXACT   BIN", pattern(32768, 13)},
        {"HELLO   TXT", "hello"},
    };

    // cpmtools writes, we read: the +3DOS disk parameters is set to the same
    // geometry (block size 2048, one directory block), as a +3 disk would carry.
    const std::string theirs = folder.file("theirs.dsk");
    ASSERT_EQ(runtool({"dskform", "-type", "edsk", "-format", "pcw180", theirs}), 0);
    std::vector<std::string> args = {"cpmcp", "-f", "wide", "-T", "edsk", theirs};
    for (const Tplaced& p : files) {
        ASSERT_TRUE(writewholefile(folder.file(cpmnametotext(p.name)), p.body));
        args.push_back(cpmnametotext(p.name));
    }
    args.push_back("0:");
    ASSERT_EQ(runtool(args, folder.path()), 0);
    std::string bytes;
    ASSERT_TRUE(readwholefile(theirs, bytes));
    TDSKImage image("x");
    ASSERT_EQ(load(image, bytes), dr_ok);
    TDSKSector& first = *image.disk->getside(0)->gettrack(0)->sectors[0];
    first.setbyte(6, 4);  // 128 << 4 = 2048
    first.setbyte(7, 1);
    image.diskparameters().readdiskparameters();
    ASSERT_EQ(image.getblocksize(), 2048);
    ASSERT_TRUE(image.diskparameters().eightbitblocks());
    image.readdirectory();
    ASSERT_EQ(image.getcount(), static_cast<int32_t>(files.size()));
    for (const Tplaced& p : files) {
        bool found = false;
        for (int i = 0; i < image.getcount(); ++i) {
            TDSKFile& f = dskfile(image, i);
            if (f.cpmname != p.name)
                continue;
            found = true;
            EXPECT_EQ(f.status, dfs_intact) << p.name;
            EXPECT_TRUE(f.body == p.body) << p.name << " " << f.body.size();
        }
        EXPECT_TRUE(found) << p.name;
    }

    // We write, cpmtools reads.
    auto ours = makeformatted(0, 1);
    ours->diskparameters().setblocksize(2048);
    ours->diskparameters().setdirectoryblocks(1);
    ASSERT_TRUE(ours->diskparameters().writediskparameters());
    placefiles(*ours, files);
    ASSERT_TRUE(writewholefile(folder.file("ours.dsk"), save(*ours, 1)));
    for (const Tplaced& p : files) {
        const std::string out = "out-" + cpmnametotext(p.name);
        ASSERT_EQ(runtool({"cpmcp", "-f", "wide", "-T", "edsk", "ours.dsk", "0:" + cpmnametotext(p.name), out},
                      folder.path()),
                  0)
            << p.name;
        std::string body;
        ASSERT_TRUE(readwholefile(folder.file(out), body));
        EXPECT_TRUE(body == p.body) << p.name << " " << body.size();
    }
}

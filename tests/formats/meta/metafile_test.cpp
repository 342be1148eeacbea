// The family meta file: a mixed block list round-trips exactly, the header
// and record bytes match the layout written out by hand, and damaged or
// foreign files give their codes with what was read before kept.
#include "formats/meta/metafile.h"

#include "common/bytereader.h"
#include "common/memorystream.h"
#include "model/disks/dskimage.h"
#include "model/fileplaces.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/spectrumfile.h"
#include "support/floodfiles.h"

#include <gtest/gtest.h>

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The writer stores 1.06: its targets count in the file's own numbers (1.05),
// and each record says where it stands among the document's files.
std::string fileheader(uint32_t version = metafileversion)
{
    return std::string("Vorrekhaus Meta File\x1A", 21) + le32(version) + std::string(16, '\0');
}

// Where a record stands among the files (version 1.06): flags, the file it
// begins, the file it was read with.
struct Tstoredplace {
    uint8_t flags = 0;
    uint32_t begins = 0, origin = 0;
};

std::string record(unsigned type, int32_t length, int32_t pause, const std::string& params,
                   int32_t number, const std::string& data = "", const std::string& extra = "",
                   Tstoredplace place = {})
{
    return le16(type) + le32(uint32_t(length)) + le32(uint32_t(pause)) +
           le32(uint32_t(params.size())) + le32(uint32_t(number)) + char(extra.size()) + char(place.flags) +
           le32(place.begins) + le32(place.origin) + std::string(6, '\0') + params + data + extra;
}

// Every field set somewhere: groups, data of several sizes, pauses, address,
// skip and expand, information records without data, a length of 0.
void buildmixed(TSpectrumFile& f)
{
    f.addfiletypeinfo(ft_tap, "0000ABCD", true, 1234);
    f.addblockparams(tapebyteheader, {std::string("code"), int64_t(32768), int64_t(3)},
                     std::string(17, 'h'), 17, 1000, false);
    f.addblock(standardblock, std::string("xyz"), 3, 250, false);
    f.setblockaddress(3, 32768);
    f.addinfoblock(tzxturbodata,
                   {int64_t(2168), int64_t(667), int64_t(735), int64_t(855), int64_t(1710),
                    int64_t(3223), int64_t(8)},
                   true);
    f.addblock(screensblock, std::string(6912, 's'), 6912, -1, false);
    f.setblockskip(5, -3);
    f.setblockexpand(5, 6912);
    f.addblock(romblock, std::string(), 0, 0, false);
    f.addinfoblock(metablock, {std::string("")}, false);  // one empty text value
    f.addblockparams(customblock, {int64_t(66)}, std::string("\0\x01\xFF", 3), 3, -1, false);
}

}  // namespace

TEST(MetaFile, MixedBlockListRoundTripsExactly)
{
    TSpectrumFile source;
    buildmixed(source);
    TMemoryStream stream;
    ASSERT_EQ(writemetafile(source, stream, true, nullptr), meta_ok);
    stream.seek(0);
    TSpectrumFile back;
    ASSERT_EQ(readmetafile(back, stream, "", 0, false, nullptr), meta_ok);
    ASSERT_EQ(back.getblockcount(), source.getblockcount());
    for (int i = 0; i < source.getblockcount(); ++i) {
        EXPECT_EQ(back.getblockrecord(i), source.getblockrecord(i)) << i;
        EXPECT_EQ(back.getblockdatastring(i), source.getblockdatastring(i)) << i;
    }
    EXPECT_EQ(back.getblockskip(5), -3);
    EXPECT_EQ(back.getblockexpand(5), 6912);
}

TEST(MetaFile, WriterBytesFollowTheLayout)
{
    TSpectrumFile f;
    f.addblock(standardblock, std::string("ab"), 2, 500, false);
    f.setblockaddress(0, 32768);
    f.addinfoblock(commonversioninfo, {std::string("1.2")}, false);
    TMemoryStream stream;
    ASSERT_EQ(writemetafile(f, stream, true, nullptr), meta_ok);
    const std::string expected = fileheader() +
                                 record(standardblock, 2, 500, "", 0, "ab", "32768\x01" "0\x01-1") +
                                 record(commonversioninfo, -1, -1, "1.2", 1);
    EXPECT_EQ(stream.bytes(), expected);
    EXPECT_EQ(versiontotext(104), "1.04");
    EXPECT_EQ(versiontotext(250), "2.50");
    EXPECT_EQ(texttoversion("1.04"), 104);
    EXPECT_EQ(texttoversion(" 2.5 "), 250);
    EXPECT_EQ(texttoversion("x"), -1);
}

TEST(MetaFile, StoredNumbersGroupRecordsWhateverTheirValues)
{
    const std::string bytes = fileheader() + record(romblock, 1, -1, "", 7, "a") +
                              record(screensblock, 1, -1, "", 7, "b") +
                              record(standardblock, 1, -1, "", 9, "c");
    TSpectrumFile f;
    f.addemptyblock(tzxpauseblock, false);  // records already there are not joined
    TMemoryStream stream(bytes);
    ASSERT_EQ(readmetafile(f, stream, "", 0, false, nullptr), meta_ok);
    ASSERT_EQ(f.getblockcount(), 4);
    EXPECT_EQ(f.getblocknumber(0), 1);
    EXPECT_EQ(f.getblocknumber(1), 2);
    EXPECT_EQ(f.getblocknumber(2), 2);
    EXPECT_EQ(f.getblocknumber(3), 3);

    // Was: a first record stored with number -1 joined the document's last record.
    TSpectrumFile g;
    g.addemptyblock(tzxpauseblock, false);
    TMemoryStream minus(fileheader() + record(romblock, 1, -1, "", -1, "a"));
    ASSERT_EQ(readmetafile(g, minus, "", 0, false, nullptr), meta_ok);
    EXPECT_EQ(g.getblocknumber(1), 2);
}

TEST(MetaFile, DamagedAndForeignFilesGiveTheirCodes)
{
    const std::string good = record(romblock, 1, -1, "", 0, "a");
    struct Tcase {
        const char* what;
        std::string bytes;
        int code;
        int records;  // besides the file information
    };
    const Tcase cases[] = {
        {"header only", fileheader(), meta_ok, 0},
        {"short header", fileheader().substr(0, 40), meta_endoffile, 0},
        {"bad signature", "Vorrekhaus Meta Filx" + fileheader().substr(20), meta_badsignature, 0},
        {"bad end byte", fileheader().substr(0, 20) + "\x1B" + fileheader().substr(21),
         meta_badsignature, 0},
        {"cut in a fixed part", fileheader() + good + good.substr(0, 20), meta_endoffile, 1},
        {"cut in the data", fileheader() + good + record(romblock, 10, -1, "", 1, "abc"),
         meta_endoffile, 1},
        {"cut in the extra text",
         fileheader() + good + record(romblock, 1, -1, "", 1, "a", "12").substr(0, 36),
         meta_endoffile, 1},
        {"negative parameter length",
         fileheader() + good + le16(romblock) + le32(0) + le32(0) + le32(0xFFFFFFFF) + le32(0) +
             std::string(16, '\0'),
         meta_endoffile, 1},
        {"type beyond the table", fileheader() + good + record(300, 0, -1, "", 1), meta_unknownblock,
         1},
        {"too few values for the template",
         fileheader() + good + record(tapebyteheader, 0, -1, "name", 1), meta_unknownblock, 1},
        {"a newer version reads like any other", fileheader(250) + good, meta_ok, 1},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile f;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(readmetafile(f, stream, "", 0, false, nullptr), c.code) << c.what;
        EXPECT_EQ(f.getblockcount(), c.records) << c.what;
    }
}

TEST(MetaFile, FileInformationAndWriteAllOff)
{
    TSpectrumFile f;
    TMemoryStream stream(fileheader(250));
    ASSERT_EQ(readmetafile(f, stream, "12345678", 41, true, nullptr), meta_ok);
    ASSERT_EQ(f.getblockcount(), 3);
    EXPECT_EQ(f.getblocktype(0), commonfiletypeinfo);
    EXPECT_EQ(f.getblocktype(1), commonfileinfo);
    EXPECT_EQ(f.getblockinfo(1), "Format:VRM,  CRC:12345678,  Size:41");
    EXPECT_EQ(f.getblocktype(2), commonversioninfo);
    EXPECT_EQ(f.getblockinfo(2), "2.50");

    TSpectrumFile g;
    g.addfileversioninfo(1, "", "1.00", 5);
    g.addinfoblock(commonfiletypeinfo, {std::string("Extended DSK")}, false);
    g.addblock(standardblock, std::string("q"), 1, -1, false);
    TMemoryStream out;
    ASSERT_EQ(writemetafile(g, out, false, nullptr), meta_ok);
    out.seek(0);
    TSpectrumFile back;
    ASSERT_EQ(readmetafile(back, out, "", 0, false, nullptr), meta_ok);
    // FILE INFO and Version go; each FILE TYPE stays, marking where its
    // file began (the DSK's names the image's kind as well).
    ASSERT_EQ(back.getblockcount(), 3);
    EXPECT_EQ(back.getblocktype(0), commonfiletypeinfo);
    EXPECT_EQ(back.getblockinfo(0), g.getblockinfo(g.findblocktype(commonfiletypeinfo, true)));
    EXPECT_EQ(back.getblockinfo(1), "Extended DSK");
    EXPECT_EQ(back.getblocktype(2), standardblock);
}

TEST(MetaFile, ControlCharactersInStoredTextsKeepTheRecordWhole)
{
    struct Tcase {
        const char* what;
        std::string name;
        std::string shown;
    };
    const Tcase cases[] = {
        // Was: the NUL ended the name field and the rest became the information.
        {"a NUL in the name", std::string("ab\0cd", 5), "ab?cd"},
        {"a tab in the name", "a\tb", "a?b"},
        {"a carriage return stays", "a\rb", "a\rb"},
    };
    for (const Tcase& c : cases) {
        const std::string params = c.name + "\x01" "32768\x01" "3";
        const std::string bytes =
            fileheader() + record(tapebyteheader, 17, -1, params, 0, std::string(17, 'h'));
        TSpectrumFile f;
        TMemoryStream stream(bytes);
        ASSERT_EQ(readmetafile(f, stream, "", 0, false, nullptr), meta_ok) << c.what;
        ASSERT_EQ(f.getblockcount(), 1) << c.what;
        EXPECT_EQ(f.getblockname(0), "BYTES \"" + c.shown + "\" CODE 32768,3") << c.what;
        EXPECT_EQ(f.getblockinfo(0), "") << c.what;
    }
}

TEST(MetaFile, HostileSkipAndExpandAreNotTaken)
{
    const std::string bytes =
        fileheader() + record(romblock, 1, -1, "", 0, "a", "5\x01" "-2000000000\x01" "2000000000");
    TSpectrumFile f;
    TMemoryStream stream(bytes);
    ASSERT_EQ(readmetafile(f, stream, "", 0, false, nullptr), meta_ok);
    EXPECT_EQ(f.getblockaddress(0, false), 5);
    EXPECT_EQ(f.getblockskip(0), 0);
    EXPECT_EQ(f.getblockexpand(0), -1);
}

TEST(MetaFile, LoadsThroughTheDispatch)
{
    TSpectrumFile source;
    buildmixed(source);
    TMemoryStream stream;
    ASSERT_EQ(writemetafile(source, stream, true, nullptr), meta_ok);
    stream.seek(0);
    TSpectrumFile f;
    EXPECT_EQ(f.loadfromstream(stream, "dir/Blocks.VRM", 0, 0x1F, nullptr, false, true, false,
                               nullptr),
              ft_vrm);
    EXPECT_EQ(f.getblockcount(), source.getblockcount() + 3);
    EXPECT_NE(f.getblockinfo(1).find("CRC:0000001F"), std::string::npos);
    EXPECT_EQ(f.updatecount(), 0);
}

// Reading a meta file of n records cost the square of n: every record's
// fields went through a change of its text, which dropped the kept last
// block number, so appending the next record counted every record again
// (249,000 records had not been read after 15 minutes). Now each record is
// touched a few times, numbered apart or all in one group; with the block
// list's caches switched off the same read shows the square.
TEST(MetaFile, ReadingVisitsEachRecordAFewTimes)
{
    constexpr uint32_t count = 2000;
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered apart" : "all numbered 0");
        for (const bool caching : {true, false}) {
            TSpectrumFile file;
            file.blocks().setcaching(caching);
            TMemoryStream stream(floodfiles::metaflood(count, numbered));
            file.blocks().resetvisits();
            ASSERT_EQ(readmetafile(file, stream, "", 0, false, nullptr), meta_ok);
            ASSERT_EQ(file.getblockcount(), int(count));
            EXPECT_EQ(file.lastblocknumber(), file.getblocknumber(int(count) - 1));
            EXPECT_EQ(file.getblocknumber(int(count) - 1) - file.getblocknumber(0), numbered ? int(count) - 1 : 0);
            EXPECT_EQ(file.blocks().countofnumber(file.getblocknumber(0)), numbered ? 1 : int(count));
            if (caching)
                EXPECT_LE(file.blocks().visits(), 20u * count);
            else
                EXPECT_GE(file.blocks().visits(), uint64_t(count) * count / 4);
        }
    }
}

// A meta file of the last version carries a document's DSK image as the data
// of the record naming the image's kind; read back, the image is the
// document's again and the record as the disk reader makes it. Bytes that
// are no DSK image, or a record of another kind, keep their data as any
// record does. Where no disk format record names the image's format, the
// image goes on that way, on the last such record where a document holds
// several, also on the clipboard (write all); a meta block's records hold
// no image (tests/formats/disks/diskimagecarry_test.cpp has the rest).
TEST(MetaFile, TheRecordNamingADskKindCarriesTheImage)
{
    // An image that no new one is: a data rate and a byte of boot code.
    const auto makeimage = [] {
        auto image = TDSKImage::createempty(0, 1);
        image->disk->gettrack(0)->datarate = 1;
        image->disk->gettrack(0)->getsector(0)->setbyte(20, 0xC9);
        return image;
    };
    const auto image = makeimage();
    TMemoryStream saved;
    ASSERT_EQ(image->savetostream(saved, false, 2), dr_ok);
    const std::string disk = saved.bytes();
    const std::string extended = "Extended DSK";

    struct Tcase {
        const char* what;
        std::string kind;  // the file type record's text
        std::string data;
        bool taken;
    };
    const Tcase cases[] = {
        {"an image on the kind's record", extended, disk, true},
        {"bytes that are no image", extended, std::string(300, 'x'), false},
        {"a cut image", extended, disk.substr(0, 1000), false},
        {"an image on another file type's record", "+3 Disk image files", disk, false},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = fileheader() +
                                  record(commonfiletypeinfo, int32_t(c.data.size()), -1, c.kind, 0, c.data) +
                                  record(standardblock, 1, -1, "", 1, "q");
        TSpectrumFile f;
        TMemoryStream stream(bytes);
        ASSERT_EQ(readmetafile(f, stream, "", 0, false, nullptr), meta_ok);
        ASSERT_EQ(f.getblockcount(), 2);
        auto* taken = dynamic_cast<TDSKImage*>(f.diskimage());
        EXPECT_EQ(taken != nullptr, c.taken);
        EXPECT_EQ(f.getblockdata(0) == nullptr, c.taken);
        if (taken) {
            TMemoryStream again;
            ASSERT_EQ(taken->savetostream(again, false, 2), dr_ok);
            EXPECT_TRUE(again.bytes() == disk);
            EXPECT_EQ(taken->diskparameters().formattype, image->diskparameters().formattype);
            // The record as the disk reader adds it.
            TSpectrumFile read;
            read.addinfoblock(commonfiletypeinfo, {extended}, false);
            EXPECT_EQ(f.getblockrecord(0), read.getblockrecord(0));
        } else {
            EXPECT_TRUE(f.getblockdatastring(0) == c.data);
        }
        if (c.kind != extended)
            continue;
        // Written again, the record carries what it carried.
        TMemoryStream out;
        ASSERT_EQ(writemetafile(f, out, false, nullptr), meta_ok);
        EXPECT_TRUE(out.bytes() == bytes);
    }

    // Two disks read one after the other: the image is the last one's; a
    // record after them that kept bytes which were no image keeps them.
    TSpectrumFile two;
    two.addinfoblock(commonfiletypeinfo, {std::string("Standard DSK")}, false);
    two.addinfoblock(commonfiletypeinfo, {extended}, false);
    two.addblockparams(commonfiletypeinfo, {extended}, std::string(300, 'x'), 300, -1, false);
    two.setdiskimage(makeimage());
    TMemoryStream all, own;
    ASSERT_EQ(writemetafile(two, all, true, nullptr), meta_ok);
    ASSERT_EQ(writemetafile(two, own, false, nullptr), meta_ok);
    const std::string kept = record(commonfiletypeinfo, 300, -1, extended, 2, std::string(300, 'x'));
    EXPECT_TRUE(all.bytes() == fileheader() + record(commonfiletypeinfo, -1, -1, "Standard DSK", 0) +
                                   record(commonfiletypeinfo, int32_t(disk.size()), -1, extended, 1, disk) + kept);
    EXPECT_TRUE(own.bytes() == fileheader() + record(commonfiletypeinfo, -1, -1, "Standard DSK", 0) +
                                   record(commonfiletypeinfo, int32_t(disk.size()), -1, extended, 1, disk) + kept);
}

// From version 1.06 bytes 19..27 of a record say where it stands among the
// document's files: byte 19 1 it begins a file, 2 what it begins is untold
// (an older meta file's run); then the number of the file it begins and of
// the file it was read with. A record of the first file moved into the
// second: the second begins at its file type record, the moved record is
// the second's, read with the first; a file whose start was a record the
// meta file leaves out (its information record, its file type record
// deleted) begins at the next record written. Read back, the files are
// where they were; as a file of its own the meta file begins at its file
// type record, untold, up to the first file it tells.
TEST(MetaFile, EachRecordKeepsWhereItStandsAmongTheFiles)
{
    const uint64_t f1 = 101, f2 = 102, f3 = 103, f4 = 104;
    TSpectrumFile document;
    auto add = [&document](int type, Ttemplatevalues values, bool join, Tfileplace place) {
        document.addinfoblock(type, values, join);
        document.blocks().setplace(document.getblockcount() - 1, place);
    };
    const std::string sna = "Mirage Microdriver snapshots";
    const Ttemplatevalues info = {std::string("SNA"), std::string(""), int64_t(0)};
    add(commonfiletypeinfo, {sna}, false, {f1, false, f1});
    add(commonfiletypeinfo, {sna}, false, {f2, false, f2});
    add(borderinfo, {int64_t(2)}, false, {0, false, f2});
    add(borderinfo, {int64_t(1)}, false, {0, false, f1});  // moved into the second file
    add(commonfileinfo, info, false, {f3, false, f3});     // its file type record deleted
    add(borderinfo, {int64_t(3)}, false, {0, false, f3});
    add(commonfiletypeinfo, {sna}, false, {f4, false, f4});
    add(commonfileinfo, info, true, {0, false, f4});
    add(borderinfo, {int64_t(4)}, false, {0, false, f4});

    TMemoryStream out;
    ASSERT_EQ(writemetafile(document, out, false, nullptr), meta_ok);
    // The third file's information record is left out: its start goes on
    // to the third file's border.
    const std::string expected =
        fileheader() + record(commonfiletypeinfo, -1, -1, sna, 0, "", "", {1, 1, 1}) +
        record(commonfiletypeinfo, -1, -1, sna, 1, "", "", {1, 2, 2}) +
        record(borderinfo, -1, -1, "2", 2, "", "", {0, 0, 2}) + record(borderinfo, -1, -1, "1", 3, "", "", {0, 0, 1}) +
        record(borderinfo, -1, -1, "3", 5, "", "", {1, 3, 3}) +
        record(commonfiletypeinfo, -1, -1, sna, 6, "", "", {1, 4, 4}) +
        record(borderinfo, -1, -1, "4", 7, "", "", {0, 0, 4});
    EXPECT_EQ(out.bytes(), expected);

    out.seek(0);
    TSpectrumFile back;
    ASSERT_EQ(readmetafile(back, out, "", 0, true, nullptr), meta_ok);
    ASSERT_EQ(back.getblockcount(), 10);
    const std::vector<uint64_t> files = recordfiles(back);
    // The meta file's own records, untold.
    EXPECT_TRUE(back.blocks().place(0).untold);
    EXPECT_EQ(files[2], files[0]);
    for (int i : {3, 4, 7, 8})
        EXPECT_TRUE(beginstoldfile(back, i)) << i;
    EXPECT_EQ(files[5], files[4]);
    EXPECT_EQ(files[6], files[4]);
    for (int i : {3, 4, 5, 7, 8, 9})
        EXPECT_TRUE(ownrecord(back, files, i)) << i;
    EXPECT_FALSE(ownrecord(back, files, 6));
    // The moved record was read with the first file, as that file's records.
    EXPECT_EQ(back.blocks().place(6).origin, back.blocks().place(3).origin);
    // Read again without file information (the block clipboard), the same.
    out.seek(0);
    TSpectrumFile pasted;
    ASSERT_EQ(readmetafile(pasted, out, "", 0, false, nullptr), meta_ok);
    ASSERT_EQ(pasted.getblockcount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(beginstoldfile(pasted, i), beginstoldfile(back, i + 3)) << i;
        EXPECT_EQ(ownrecord(pasted, recordfiles(pasted), i), ownrecord(back, files, i + 3)) << i;
    }
}

// A meta file of before 1.06 says nothing of where its files began, whatever
// byte 19 holds: read as a file of its own it is one untold run, its file
// type records as they were read then; read into a document (the block
// clipboard) its records stand in the file they are put in.
TEST(MetaFile, FilesOfBeforeTellNoFiles)
{
    const std::string sna = "Mirage Microdriver snapshots";
    const std::string records = record(commonfiletypeinfo, -1, -1, sna, 0, "", "", {1, 1, 1}) +
                                record(borderinfo, -1, -1, "2", 1, "", "", {0, 0, 1});
    for (const uint32_t version : {104u, 105u}) {
        SCOPED_TRACE(version);
        TSpectrumFile f;
        TMemoryStream stream(fileheader(version) + records);
        ASSERT_EQ(readmetafile(f, stream, "", 0, true, nullptr), meta_ok);
        ASSERT_EQ(f.getblockcount(), 5);
        EXPECT_TRUE(f.blocks().place(0).untold);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(f.blocks().place(i), Tfileplace{}) << i;

        TSpectrumFile pasted;
        TMemoryStream again(fileheader(version) + records);
        ASSERT_EQ(readmetafile(pasted, again, "", 0, false, nullptr), meta_ok);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(pasted.blocks().place(i), Tfileplace{}) << i;
    }
}

// A record whose byte 19 says it begins a file, but which gives no number
// for the file, begins none (written back, it says nothing), untold or not.
// Was: read as beginning an untold run of no file, written back as none.
TEST(MetaFile, AStartWithoutItsFilesNumberBeginsNothing)
{
    const std::string sna = "Mirage Microdriver snapshots";
    for (const uint8_t flags : {uint8_t(1), uint8_t(3)}) {
        SCOPED_TRACE(int(flags));
        TMemoryStream stream(fileheader() + record(commonfiletypeinfo, -1, -1, sna, 0, "", "", {flags, 0, 1}));
        TSpectrumFile f;
        ASSERT_EQ(readmetafile(f, stream, "", 0, false, nullptr), meta_ok);
        ASSERT_EQ(f.getblockcount(), 1);
        EXPECT_EQ(f.blocks().place(0).begins, 0u);
        EXPECT_FALSE(f.blocks().place(0).untold);
        EXPECT_NE(f.blocks().place(0).origin, 0u);
    }
}

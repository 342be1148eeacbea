// The data-block builders and the disk-format builders: blocks from byte
// strings (refused when the length given is not the string's), empty char
// maps, picture blocks, and the format records of a new disk, each format
// pinned to its name and geometry and checked against the disk images.
#include "model/diskformats.h"
#include "model/disks/dskimage.h"
#include "model/disks/mgtimage.h"
#include "model/disks/trdimage.h"
#include "model/headertables.h"
#include "model/spectrumfile.h"
#include "support/shownvalues.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each case builds one block in an empty file and checks its type, bytes, length, shown values and
// pause. It then calls the same builder with a two-byte string but a declared length of 3, and
// expects no block and no message.
TEST(DataBlockBuilders, EachBuildsTheBlockItsTypeNamesWithACopyOfTheBytes)
{
    // Every builder below gets a length of 3, which equals bytes.size(), so only the refusal
    // branch further down has a length mismatch.
    const std::string bytes = "\x01\x02\x03";
    struct Tcase {
        const char* what;
        std::function<bool(TSpectrumFile&)> build;
        int type;
        // shown is the text shownvalues gives for the block, with its values joined by '|' as in
        // "7|9". pause is its pause text: 250 and 0 are kept as given, and -1 or no pause argument
        // gives an empty text.
        std::string shown;
        std::string pause;
    } cases[] = {
        {"any type, with pause", [&](TSpectrumFile& f) { return f.addblockfromstring(mcodeblock, 3, bytes, 250, false); },
         mcodeblock, "", "250"},
        {"file content", [&](TSpectrumFile& f) { return f.appendfilecontent(3, bytes, "game.bin"); }, filecontent,
         "game.bin", ""},
        {"custom", [&](TSpectrumFile& f) { return f.appendcustomblock(3, 7, bytes, 100); }, customblock, "7", "100"},
        {"broken", [&](TSpectrumFile& f) { return f.appendbrokenblock(3, 9, bytes, -1); }, brokenblock, "9", ""},
        {"broken custom", [&](TSpectrumFile& f) { return f.appendbrokencustomblock(3, 7, 9, bytes, -1); },
         brokencustomblock, "7|9", ""},
        {"fragment", [&](TSpectrumFile& f) { return f.appendfragmentblock(3, bytes, 0); }, fragmentblock, "", "0"},
        // Mended: the extended fragment builder made no block at all.
        {"extended fragment", [&](TSpectrumFile& f) { return f.appendextendedfragmentblock(3, bytes); },
         extendedfragmentblock, "", ""},
        {"custom info", [&](TSpectrumFile& f) { return f.appendtzxcustominfoblock(3, "POKEs", bytes); },
         tzxcustominfoblock, "POKEs", ""},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TSpectrumFile file;
        // ASSERT ends this case at once if the builder fails, so the reads below never run against
        // an empty file.
        ASSERT_TRUE(c.build(file));
        ASSERT_EQ(file.getblockcount(), 1);
        EXPECT_EQ(file.getblocktype(0), c.type);
        EXPECT_EQ(file.getblockdatastring(0), bytes);
        EXPECT_EQ(file.getblocklength(0), 3);
        EXPECT_EQ(shownvalues(file, 0), c.shown);
        // A pause of -1, as passed in the broken cases, shows as an empty pause text, while 0 in
        // the fragment case is shown as "0".
        EXPECT_EQ(file.getpause(0), c.pause);

        // The same with a length that is not the string's: nothing.
        TSpectrumFile refused;
        // The recorder collects messages posted while it lives, so a length refusal must post
        // nothing, unlike the picture refusals further down, which each post one.
        TRecordedMessages recorded;
        const std::string shorter = bytes.substr(0, 2);
        bool built = false;
        // Each branch repeats its case's builder with the two-byte string and the same declared
        // length of 3. The default branch covers tzxcustominfoblock, the only type in the table
        // without a case of its own.
        switch (c.type) {
        case mcodeblock: built = refused.addblockfromstring(mcodeblock, 3, shorter, -1, false); break;
        case filecontent: built = refused.appendfilecontent(3, shorter, "x"); break;
        case customblock: built = refused.appendcustomblock(3, 7, shorter, -1); break;
        case brokenblock: built = refused.appendbrokenblock(3, 9, shorter, -1); break;
        case brokencustomblock: built = refused.appendbrokencustomblock(3, 7, 9, shorter, -1); break;
        case fragmentblock: built = refused.appendfragmentblock(3, shorter, -1); break;
        case extendedfragmentblock: built = refused.appendextendedfragmentblock(3, shorter); break;
        default: built = refused.appendtzxcustominfoblock(3, "x", shorter); break;
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(refused.getblockcount(), 0);
        EXPECT_TRUE(recorded.sink.messages.empty());
    }
}

// Only the last block is built with the join flag set, so this checks that the flag, not the
// builder alone, decides whether a block shares its neighbour's block number.
TEST(DataBlockBuilders, ALengthOf0GivesABlockWithoutDataAndOnlyTheStringBuilderJoins)
{
    TSpectrumFile file;
    // The header sets a program length of 3 and a variables length of 2; -1 is the pause argument.
    ASSERT_TRUE(appendtapeheader(file, hk_program, {.name = "p", .programlength = 3, .variableslength = 2}, -1));
    ASSERT_TRUE(file.addblockfromstring(programblock, 3, "abc", -1, false));
    // Length 0 with an empty string is accepted. The last argument, true, makes this block take
    // the block number of the one before it, as the checks below show.
    ASSERT_TRUE(file.addblockfromstring(varsblock, 0, "", -1, true));
    // A block without data has no data buffer at all: getblockdata gives nullptr rather than a
    // pointer to zero bytes.
    EXPECT_EQ(file.getblockdata(2), nullptr);
    EXPECT_EQ(file.getblocklength(2), 0);
    // The variables join the program; the program does not join its header.
    EXPECT_EQ(file.getblocknumber(2), file.getblocknumber(1));
    EXPECT_NE(file.getblocknumber(1), file.getblocknumber(0));
    // A declared length of 10 with 9 bytes is refused, and the count stays at the three blocks
    // already built.
    EXPECT_FALSE(file.addblockfromstring(programblock, 10, std::string(9, 'x'), -1, false));
    EXPECT_EQ(file.getblockcount(), 3);
}

TEST(CharMapBuilder, ColouredMapsHoldAttribute56TransparentOnesPixelsOnly)
{
    struct Tcase {
        bool transparent;
        int32_t columns, rows;
        size_t size;
    } cases[] = {{false, 32, 24, 6912}, {true, 32, 24, 6144}, {false, 0, 24, 0}, {true, 3, 1, 24}};
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        TSpectrumFile file;
        ASSERT_TRUE(file.appendcharmap(c.transparent, "MAP", c.columns, c.rows));
        EXPECT_EQ(file.getblocktype(0), c.transparent ? transparentcharmap : colouredcharmap);
        const std::string data = file.getblockdatastring(0);
        ASSERT_EQ(data.size(), c.size);
        EXPECT_EQ(shownvalues(file, 0), "MAP|" + std::to_string(c.columns) + "|" + std::to_string(c.rows));
        // A coloured cell is 8 pixel bytes followed by one attribute byte, so offsets 8, 17, 26
        // and so on hold 56. Every other byte, and every byte of a transparent map, is 0.
        const size_t step = c.transparent ? 8 : 9;
        for (size_t i = 0; i < data.size(); ++i)
            ASSERT_EQ(uint8_t(data[i]), !c.transparent && i % step == 8 ? 56 : 0) << i;
    }
}

TEST(PictureBlockBuilder, TakesPicturesByTheirExtensionAndCutsTheDescription)
{
    TRecordedMessages recorded;
    TSpectrumFile file;
    const std::string picture = "GIF89a...";
    std::string description;
    // 30 lines of 11 characters, newline included, make a 330-character description.
    for (int i = 0; i < 30; ++i)
        description += "0123456789\n";
    ASSERT_TRUE(file.appendtzxpictureblock(int32_t(picture.size()), "folder/Title.GIF", description, picture));
    EXPECT_EQ(file.getblocktype(0), tzxpictureblock);
    EXPECT_EQ(file.getblockdatastring(0), picture);
    std::string expected;
    for (int i = 0; i < 30; ++i)
        expected += "0123456789";
    // The builder drops the newlines, which leaves 300 digits, and then keeps only the first 255
    // characters. The path and case of "folder/Title.GIF" are dropped, and "gif" is stored.
    expected.resize(255);
    EXPECT_EQ(shownvalues(file, 0), expected + "|gif");
    EXPECT_TRUE(recorded.sink.messages.empty());

    for (const char* name : {"notes.txt", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(file.appendtzxpictureblock(int32_t(picture.size()), name, "x", picture));
    }
    // "GIF89a..." is 9 bytes, so a declared length of 3 is refused, in the same way as a
    // mismatched length for the data builders.
    EXPECT_FALSE(file.appendtzxpictureblock(3, "a.bmp", "x", picture));
    EXPECT_EQ(file.getblockcount(), 1);
    // Each of the three refusals above posts exactly one message, and nothing is appended.
    ASSERT_EQ(recorded.sink.messages.size(), 3u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Missing picture file content!");
}

// The picture kinds a picture block may carry, each stored as its type's
// first extension; other picture and screen files are no such picture.
TEST(PictureBlockBuilder, TakesEveryPictureKindAndNoOther)
{
    const struct {
        const char* name;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"a.bmp", "bmp"},  {"a.gif", "gif"},   {"a.JPG", "jpg"}, {"a.jpeg", "jpg"},
        {"a.png", "png"},  {"a.fnp", "fnp"},   {"a.fnm", "fnm"},
        {"a.scr", nullptr}, {"a.sev", nullptr}, {"a.ctile", nullptr}, {"a.mlt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordedMessages recorded;
        TSpectrumFile file;
        const std::string picture = "bytes";
        // The result must be true exactly when the table gives a stored extension, so screen-style
        // files such as .scr are refused.
        EXPECT_EQ(file.appendtzxpictureblock(int32_t(picture.size()), c.name, "x", picture), c.stored != nullptr);
        if (c.stored) {
            ASSERT_EQ(file.getblockcount(), 1);
            // The stored text is the lower-case first extension of the kind: "a.JPG" and "a.jpeg"
            // both store "jpg".
            EXPECT_EQ(shownvalues(file, 0), std::string("x|") + c.stored);
        } else {
            EXPECT_EQ(file.getblockcount(), 0);
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
        }
    }
}

// ---------------------------------------------------------------- disk formats

struct Tformatcase {
    uint16_t blocktype;
    const char* name;
    // The expected values in field order. As a worked check, the +3 single-sided reserved size is
    // 1 track × 9 × 512 = 4608. TR-DOS maxblocks is sides × tracks × sectors, with a block equal
    // to a 256-byte sector: 2 × 80 × 16 = 2560.
    Tdiskdescription geometry;
};

// The names and values every format must give, whatever order the tables keep.
const Tformatcase formatcases[] = {
    {dskformat_180k_plus3, "Amstrad PCW/Spectrum +3 (single-sided)", {1, 40, 9, 512, 1024, 180, 4608, 1, 2048, 64}},
    {dskformat_720k_plus3, "Amstrad PCW/Spectrum +3 (double-sided)", {2, 80, 9, 512, 2048, 360, 4608, 1, 8192, 256}},
    {dskformat_180k_CPCdata, "Amstrad CPC (data-formatted)", {1, 40, 9, 512, 1024, 180, 0, 0, 2048, 64}},
    {dskformat_180k_CPCsystem, "Amstrad CPC (system-formatted)", {1, 40, 9, 512, 1024, 180, 9216, 2, 2048, 64}},
    {trdformat_ds80tracks, "TR-DOS (double-sided, 80 tracks)", {2, 80, 16, 256, 256, 2560, 4096, 1, 2048, 128}},
    {trdformat_ds40tracks, "TR-DOS (double-sided, 40 tracks)", {2, 40, 16, 256, 256, 1280, 4096, 1, 2048, 128}},
    {trdformat_ss80tracks, "TR-DOS (single-sided, 80 tracks)", {1, 80, 16, 256, 256, 1280, 4096, 1, 2048, 128}},
    {trdformat_ss40tracks, "TR-DOS (single-sided, 40 tracks)", {1, 40, 16, 256, 256, 640, 4096, 1, 2048, 128}},
    {mgtformat, "MGT (double-sided, 80 tracks)", {2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80}},
    {imgformat, "DSK/IMG (double-sided, 80 tracks)", {2, 80, 10, 512, 512, 1600, 20480, 4, 20480, 80}},
};

// Each field gets its own EXPECT, so a failure names the field, and every mismatching field is
// reported rather than only the first.
void expectdescription(const Tdiskdescription& a, const Tdiskdescription& b)
{
    EXPECT_EQ(a.sides, b.sides);
    EXPECT_EQ(a.tracks, b.tracks);
    EXPECT_EQ(a.sectors, b.sectors);
    EXPECT_EQ(a.sectorsize, b.sectorsize);
    EXPECT_EQ(a.blocksize, b.blocksize);
    EXPECT_EQ(a.maxblocks, b.maxblocks);
    EXPECT_EQ(a.reservedsize, b.reservedsize);
    EXPECT_EQ(a.reservedtracks, b.reservedtracks);
    EXPECT_EQ(a.fatsize, b.fatsize);
    EXPECT_EQ(a.maxfatentries, b.maxfatentries);
}

TEST(DiskFormatBuilders, EachFormatIsPinnedToItsNameAndGeometry)
{
    // Equal sizes mean a format added to diskformats without a row here makes this test fail.
    ASSERT_EQ(std::size(formatcases), diskformats.size());
    for (const Tformatcase& c : formatcases) {
        SCOPED_TRACE(c.name);
        TSpectrumFile file;
        // The 1 passed here is read back as kind by getdskdiskinfo below; appenddskformat with 0
        // reads back kind 0.
        ASSERT_TRUE(file.appenddiskformatblock(c.blocktype, 1));
        const int typeindex = file.findblocktype(commondisktypeinfo, true);
        ASSERT_GE(typeindex, 0);
        EXPECT_EQ(shownvalues(file, typeindex), c.name);
        int format = -1, kind = -1;
        Tdiskdescription read;
        const Tdiskformatrow* row = finddiskformatblock(c.blocktype);
        ASSERT_NE(row, nullptr);
        // The format's group in the table picks the reader that matches its family. Only the DSK
        // reader returns a kind.
        switch (row->group) {
        case dfg_dsk: ASSERT_TRUE(file.getdskdiskinfo(format, read, kind)); EXPECT_EQ(kind, 1); break;
        case dfg_trd: ASSERT_TRUE(file.gettrddiskinfo(format, read)); break;
        case dfg_mgt: ASSERT_TRUE(file.getmgtdiskinfo(format, read)); break;
        }
        expectdescription(read, c.geometry);
        // All records of a format are one group.
        EXPECT_EQ(file.getblocknumber(file.getblockcount() - 1), file.getblocknumber(typeindex));
    }
}

// Mended: the DSK builder's numbers (single-sided +3, double-sided +3, CPC
// data, CPC system) are not the order of the format names (+3DOS format
// byte 0..3), so format 2 was named as a CPC system disk.
TEST(DiskFormatBuilders, DskFormatsNameThePresetOfTheirOwnGeometry)
{
    // DSK numbers 1 to 4 are the ones the builder accepts; 0 and 5 are refused in the last test.
    for (int format = 1; format <= 4; ++format) {
        SCOPED_TRACE(format);
        TSpectrumFile file;
        ASSERT_TRUE(file.appenddskformat(format, 0));
        int index = -1, kind = -1;
        Tdiskdescription read;
        ASSERT_TRUE(file.getdskdiskinfo(index, read, kind));
        EXPECT_EQ(kind, 0);
        // The preset is built from the format index read back, not from the loop number, so the
        // stored name index and the stored geometry must describe the same disk.
        const TDSKFormatPreset preset{uint8_t(index)};
        EXPECT_EQ(preset.getsides(), read.sides);
        EXPECT_EQ(preset.tracks, read.tracks);
        EXPECT_EQ(preset.sectorspertrack, read.sectors);
        EXPECT_EQ(preset.sectorsize, read.sectorsize);
        EXPECT_EQ(preset.blocksize, read.blocksize);
        EXPECT_EQ(preset.reservedtracks, read.reservedtracks);
        // fatsize is directory blocks × block size, and maxfatentries divides it by 32. For the +3
        // single-sided disk this gives 2048 / 32 = 64.
        EXPECT_EQ(int32_t(preset.directoryblocks) * preset.blocksize, read.fatsize);
        EXPECT_EQ(int32_t(preset.directoryblocks) * preset.blocksize / 32, read.maxfatentries);
        EXPECT_EQ(int32_t(preset.reservedtracks) * preset.sectorspertrack * preset.sectorsize, read.reservedsize);
    }
}

TEST(DiskFormatBuilders, TrdosAndMgtFormatsMatchTheirImages)
{
    // TTRDimage is set to the same number, so the builder's geometry and the image class must
    // agree for each of the four TR-DOS formats.
    for (int format = 1; format <= 4; ++format) {
        SCOPED_TRACE(format);
        TSpectrumFile file;
        ASSERT_TRUE(file.appendtrdformat(format));
        TTRDimage image;
        image.setdisktype(format);
        int read = -1;
        Tdiskdescription d;
        ASSERT_TRUE(file.gettrddiskinfo(read, d));
        EXPECT_EQ(read, format);
        EXPECT_EQ(image.getsides(), d.sides);
        EXPECT_EQ(image.gettracks(), d.tracks);
        EXPECT_EQ(image.getsectors(), d.sectors);
        EXPECT_EQ(image.getsectorsize(), d.sectorsize);
        EXPECT_EQ(image.getmaxblocks(), d.maxblocks);
    }
    // MGT accepts only numbers 1 and 2, and 3 is refused below. The image is built from the same
    // number.
    for (int format = 1; format <= 2; ++format) {
        SCOPED_TRACE(format);
        TSpectrumFile file;
        ASSERT_TRUE(file.appendmgtformat(format));
        TMGTimage image{uint8_t(format)};
        int read = -1;
        Tdiskdescription d;
        ASSERT_TRUE(file.getmgtdiskinfo(read, d));
        EXPECT_EQ(read, format);
        EXPECT_EQ(image.getsides(), d.sides);
        EXPECT_EQ(image.gettracks(), d.tracks);
        EXPECT_EQ(image.getsectors(), d.sectors);
        EXPECT_EQ(image.getsectorsize(), d.sectorsize);
    }
}

TEST(DiskFormatBuilders, ANumberOutsideTheTableAppendsNothing)
{
    TSpectrumFile file;
    // DSK and TR-DOS take 1 to 4 and MGT takes 1 to 2. A tape header type is not in the disk
    // format table, so appenddiskformatblock refuses it too.
    EXPECT_FALSE(file.appenddskformat(5, 0));
    EXPECT_FALSE(file.appenddskformat(0, 0));
    EXPECT_FALSE(file.appendtrdformat(5));
    EXPECT_FALSE(file.appendmgtformat(3));
    EXPECT_FALSE(file.appenddiskformatblock(tapeprogramheader, 0));
    EXPECT_EQ(file.getblockcount(), 0);
}

}  // namespace

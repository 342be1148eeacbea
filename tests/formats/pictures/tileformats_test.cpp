// Tile files: whole tiles read into records, the 64-byte writer by case
// table and round trip, and tiles drawn through the global palette.
#include "formats/pictures/tileformats.h"

#include "formats/pictures/ulapalette.h"
#include "model/filetypes.h"
#include "pictesting.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Byte i is i*5 + seed mod 256, so each tile's bytes show which slice of the file it is.
std::string tile(int size, int seed)
{
    std::string t(size_t(size), '\0');
    for (int i = 0; i < size; ++i)
        t[size_t(i)] = char(i * 5 + seed);
    return t;
}

// Default colour n, with 8 added to the index for its bright form, as RGBA.
Trgba colour(int n, bool bright)
{
    return colortorgba(defaultspectrumcolors[size_t(n + (bright ? 8 : 0))]);
}

}  // namespace

TEST(TileFiles, WholeTilesBecomeRecordsAndTheRestIsIgnored)
{
    TRecordedMessages recorded;
    struct Tcase {
        const char* name;
        size_t size;
        int type;
        std::vector<int> records;
    };
    // 100 bytes are two 48-byte tiles and 4 spare, 191 are two 64-byte tiles and 63 spare, and an
    // empty file gives no tile. The short extensions read as the long ones.
    const Tcase cases[] = {
        {"a.btile", 100, ft_btile, {commonfiletypeinfo, commonfileinfo, btileblock, btileblock}},
        {"a.bti", 48, ft_btile, {commonfiletypeinfo, commonfileinfo, btileblock}},
        {"a.ctile", 0, ft_ctile, {commonfiletypeinfo, commonfileinfo}},
        {"a.cti", 191, ft_ctile, {commonfiletypeinfo, commonfileinfo, ctileblock, ctileblock}},
    };
    for (const Tcase& c : cases) {
        const std::string bytes = tile(int(c.size), 1);
        TSpectrumFile file;
        ASSERT_EQ(loadbytes(file, bytes, c.name), c.type) << c.name;
        EXPECT_EQ(types(file), c.records) << c.name;
        const int size = c.type == ft_btile ? btilesize : ctilesize;
        // Tile record i holds the file from (i - 2) * size, so the second 48-byte tile is bytes 48
        // to 95.
        for (int i = 2; i < file.getblockcount(); ++i)
            EXPECT_EQ(file.getblockdatastring(i), bytes.substr(size_t((i - 2) * size), size_t(size)));
    }
    // The spare bytes are dropped without a message.
    EXPECT_TRUE(recorded.sink.messages.empty());

    // A size promising more than the stream holds: the reading stops there.
    TSpectrumFile file;
    TMemoryStream stream(tile(70, 2));
    // A stated size of 128 over 70 bytes: one tile is read, the second read fails and is reported,
    // and the call still returns true.
    EXPECT_TRUE(readctilefile(file, stream, "", true, 128));
    EXPECT_EQ(types(file), (std::vector<int>{commonfiletypeinfo, commonfileinfo, ctileblock}));
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "File read error!");
}

TEST(TileFiles, The64ByteWriterWritesEveryTileInOrder)
{
    auto build = [](std::initializer_list<int> sizes) {
        auto file = std::make_unique<TSpectrumFile>();
        file->addfiletypeinfo(ft_ctile, "", true, 0);
        int seed = 0;
        for (int size : sizes) {
            // A negative size adds a text record. Only tiles advance the seed, so 64, text, 64
            // gives tiles of seeds 1 and 2.
            if (size < 0)
                file->addinfoblock(tzxtextblock, {std::string("x")}, false);
            else
                file->addblock(ctileblock, tile(size, ++seed), size, -1, false);
        }
        return file;
    };
    struct Tcase {
        const char* what;
        std::unique_ptr<TSpectrumFile> file;
        int code;
        std::string bytes;
        bool skipped;
    };
    // The 48-byte tile stops the writer after the first tile is already written. A text record is
    // passed over and reported as skipped, and no tiles gives an empty file.
    Tcase cases[] = {
        {"three tiles", build({64, 64, 64}), ctile_ok, tile(64, 1) + tile(64, 2) + tile(64, 3), false},
        {"a 48-byte tile among them", build({64, 48, 64}), ctile_badsize, tile(64, 1), false},
        {"a text among them", build({64, -1, 64}), ctile_ok, tile(64, 1) + tile(64, 2), true},
        {"no tiles", build({}), ctile_ok, "", false},
    };
    for (Tcase& c : cases) {
        TMemoryStream out;
        bool skipped = false;
        EXPECT_EQ(writectilefile(*c.file, out, skipped), c.code) << c.what;
        EXPECT_EQ(out.bytes(), c.bytes) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
    // Read and written back through the dispatch.
    const std::string bytes = tile(64, 9) + tile(64, 10);
    TSpectrumFile file;
    ASSERT_EQ(loadbytes(file, bytes, "t.ctile"), ft_ctile);
    const Tsaved saved = savebytes(file, "t.ctile");
    EXPECT_EQ(saved.code, ctile_ok);
    EXPECT_EQ(saved.bytes, bytes);
    // There is no writer for 48-byte tiles.
    EXPECT_EQ(savebytes(file, "t.btile").code, save_unsupported);
}

TEST(TileFiles, TilesAreDrawnWithTheirAttributeCells)
{
    // Drawing uses the global palette, so it is reset to its defaults first.
    ulacolorpalette.reset();
    // 64-byte tile: every pixel byte 0xF0, attribute of byte i by row.
    std::string c(64, '\xF0');
    // 0xF0 sets the left four pixels of each 8 as ink and leaves the right four as paper.
    // Attribute bytes 32 and 33 (0x47) colour row 0, and the rest (0x0A) give ink 2 on paper 1, as
    // row 1 shows at x 8 and 12.
    for (int i = 0; i < 32; ++i)
        c[size_t(32 + i)] = char(i < 2 ? 0x47 : 0x0A);  // row 0 BRIGHT white on black
    TRgbaImage image;
    ASSERT_TRUE(drawctile(c, image));
    ASSERT_EQ(image.width(), 16);
    ASSERT_EQ(image.height(), 16);
    EXPECT_EQ(image.pixel(0, 0), colour(7, true));
    EXPECT_EQ(image.pixel(4, 0), colour(0, true));
    EXPECT_EQ(image.pixel(8, 1), colour(2, false));
    EXPECT_EQ(image.pixel(12, 1), colour(1, false));
    EXPECT_EQ(image.pixel(15, 1), colour(1, false));

    // 48-byte tile: attribute of column c and row pair p at 32 + 8c + p.
    std::string b(48, '\x80');
    for (int column = 0; column < 2; ++column)
        for (int pair = 0; pair < 8; ++pair)
            b[size_t(32 + 8 * column + pair)] = char((column * 8 + pair) % 8 | 0x38);
    ASSERT_TRUE(drawbtile(b, image));
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 16; ++row) {
            const int ink = (column * 8 + row / 2) % 8;
            EXPECT_EQ(image.pixel(column * 8, row), colour(ink, false)) << column << "," << row;
            EXPECT_EQ(image.pixel(column * 8 + 1, row), colour(7, false));
        }

    // The global palette is what tiles are drawn with.
    {
        TULAColorPaletteKeeper keep;
        // Attribute 0x47 picks ink register 23, so pixel (0,0) takes the new colour; the keeper
        // puts the palette back when the block ends.
        ulacolorpalette.setulapluscolor(23, 0xE0);  // CLUT 1 ink 7
        ASSERT_TRUE(drawctile(c, image));
        EXPECT_EQ(image.pixel(0, 0), colortorgba(ulaplustocolor(0xE0)));
    }
    TRgbaImage kept(2, 2);
    // Each drawer refuses the other's tile size and leaves the image as it was.
    EXPECT_FALSE(drawctile(b, kept));
    EXPECT_FALSE(drawbtile(c, kept));
    EXPECT_EQ(kept.width(), 2);
}

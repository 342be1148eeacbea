// The block preview: which records give a picture and with which colours,
// the screen copy, the global palette left alone, and the shrinker's boxes,
// sharpening and plain stretch.
#include "formats/pictures/blockpreview.h"

#include "common/memorystream.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/imagedecoders.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/ulapalette.h"
#include "imagefiles.h"
#include "pictesting.h"
#include "screens.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

const std::string screen = standardscreen(goldenpixels, goldencellattribute);

TRgbaImage drawn(const std::string& bytes, const Tulacolors& colours)
{
    TRgbaImage image;
    drawstandardscreen(bytes, std::string_view(bytes).substr(6144), image, colours);
    return image;
}

Tulacolors defaultcolours()
{
    Tulacolors c;
    TULAColorPalette::getdefaultcolors(c);
    return c;
}

bool preview(const TSpectrumFile& file, int index, TRgbaImage& image)
{
    return drawblockpreview(image, file, index, nullptr, true);
}

}  // namespace

TEST(BlockPreview, ScreensTakeThePaletteOfTheRecordAfterThem)
{
    ulacolorpalette.reset();
    const std::string ramp = rampulaplus();
    for (int length : {64, 63}) {
        TSpectrumFile file;
        file.addblock(screensblock, screen, 6912, -1, false);
        file.addblock(ulapluspalette, ramp.substr(0, size_t(length)), length, -1, true);
        TRgbaImage image;
        TMemoryStream copy;
        ASSERT_TRUE(drawblockpreview(image, file, 0, &copy, true)) << length;
        Tulacolors colours = defaultcolours();
        if (length == 64) {
            TULAColorPalette::ulaplusstringtocolors(colours, ramp);
            EXPECT_EQ(copy.bytes(), screen + ramp);  // the screen drawn, palette included
        } else {
            EXPECT_EQ(copy.bytes(), screen);
        }
        EXPECT_EQ(image, drawn(screen, colours)) << length;
    }
}

// A screen with its own palette is drawn from a table of its own: the global
// palette, which the palette editor may have changed, is neither used nor
// touched.
TEST(BlockPreview, AScreensOwnPaletteLeavesTheGlobalPaletteAlone)
{
    ulacolorpalette.reset();
    TULAColorPaletteKeeper keep;
    ulacolorpalette.setulapluscolor(7, 0x03);
    const Tulacolors global = ulacolorpalette.colors;
    int changes = 0;
    ulacolorpalette.OnChange = [&](TULAColorPalette&) { ++changes; };
    TSpectrumFile file;
    file.addblock(screensblock, screen, 6912, -1, false);
    file.addblock(ulapluspalette, rampulaplus(), 64, -1, true);
    file.addblock(screensblock, screen, 6912, -1, false);
    TRgbaImage own, plain;
    ASSERT_TRUE(preview(file, 0, own));
    ASSERT_TRUE(preview(file, 2, plain));
    ulacolorpalette.OnChange = nullptr;
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ulacolorpalette.colors, global);
    EXPECT_EQ(plain, drawn(screen, global));  // the global palette as it is now
    EXPECT_NE(own, plain);
}

TEST(BlockPreview, RecordsGiveAPictureByTheirTypeAndSize)
{
    ulacolorpalette.reset();
    const std::string gif1x1 = encodegif(TRgbaImage(1, 1, makergba(1, 1, 1)));
    const std::string gif2x2 = encodegif(TRgbaImage(2, 2, makergba(1, 1, 1)));
    struct Tcase {
        const char* what;
        int type;
        std::string data;
        Ttemplatevalues params;
        bool result;
        int width, height;
    };
    const Tcase cases[] = {
        {"a 6912-byte standard block", standardblock, screen, {}, true, 256, 192},
        {"a 6913-byte standard block", standardblock, screen + "x", {}, false, 0, 0},
        {"a 6144-byte pixels record", pixelsscreenblock, screen.substr(0, 6144), {}, true, 256, 192},
        {"12289 bytes of data", customblock, std::string(12289, '\x0F'), {int64_t(255)}, true, 512, 192},
        {"a hi-res screen record", timexhiresscreensblock, std::string(12289, '\x0F'), {}, false, 0, 0},
        {"a hi-colour screen", timexhicolorscreensblock, std::string(12288, '\x0F'), {}, true, 256, 192},
        {"a multicolour screen", mltscreensblock, std::string(12288, '\x0F'), {}, true, 256, 192},
        {"a 6912-byte MLT screen", mltscreensblock, screen, {}, false, 0, 0},
        {"a program", programblock, screen, {}, false, 0, 0},
        {"a 2 x 2 coloured map of 36 bytes", colouredcharmap, std::string(36, '\x55'),
         {std::string("A"), int64_t(2), int64_t(2)}, true, 16, 16},
        {"a 2 x 2 coloured map of 32 bytes", colouredcharmap, std::string(32, '\x55'),
         {std::string("A"), int64_t(2), int64_t(2)}, false, 0, 0},
        {"a 3 x 1 transparent map", transparentcharmap, std::string(24, '\x55'),
         {std::string("A"), int64_t(3), int64_t(1)}, true, 24, 8},
        {"a map of -1 cells", transparentcharmap, std::string(8, '\x55'),
         {std::string("A"), int64_t(-1), int64_t(-1)}, false, 0, 0},
        {"a map of a million cells", transparentcharmap, std::string(8, '\x55'),
         {std::string("A"), int64_t(1000000), int64_t(1000000)}, false, 0, 0},
        {"a 64-byte tile", ctileblock, std::string(64, '\x38'), {}, true, 16, 16},
        {"a 63-byte tile", ctileblock, std::string(63, '\x38'), {}, false, 0, 0},
        {"a 48-byte tile", btileblock, std::string(48, '\x38'), {}, true, 16, 16},
        {"a GIF of 1 x 1", tzxpictureblock, gif1x1, {std::string("GIF-picture"), std::string("GIF")},
         false, 0, 0},
        {"a GIF of 2 x 2", tzxpictureblock, gif2x2, {std::string("GIF-picture"), std::string("gif")},
         true, 2, 2},
        {"a picture of unknown type", tzxpictureblock, gif2x2, {std::string("x"), std::string("TIF")},
         false, 0, 0},
        {"a SEV picture record", tzxpictureblock, gif2x2, {std::string("x"), std::string("SEV")},
         false, 0, 0},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        file.addblockparams(c.type, c.params, c.data, int32_t(c.data.size()), -1, false);
        TRgbaImage image;
        EXPECT_EQ(preview(file, 0, image), c.result) << c.what;
        EXPECT_EQ(image.width(), c.width) << c.what;
        EXPECT_EQ(image.height(), c.height) << c.what;
    }
    TSpectrumFile file;
    TRgbaImage image;
    EXPECT_FALSE(preview(file, 0, image));  // no record
    file.addemptyblock(screensblock, false);
    EXPECT_FALSE(preview(file, 0, image));  // no data
}

TEST(BlockPreview, CharacterMapsAndPicturesDrawTheirCells)
{
    ulacolorpalette.reset();
    // Coloured: cell 0 red ink on blue (left half inked), cell 1 BRIGHT.
    std::string map = std::string(8, '\xF0') + '\x0A' + std::string(8, '\x0F') + '\x47';
    TRgbaImage image;
    ASSERT_TRUE(drawcharmap(map, image, 2, 1, false));
    EXPECT_EQ(image.pixel(0, 0), colortorgba(defaultspectrumcolors[2]));
    EXPECT_EQ(image.pixel(4, 7), colortorgba(defaultspectrumcolors[1]));
    EXPECT_EQ(image.pixel(8, 0), colortorgba(defaultspectrumcolors[8]));
    EXPECT_EQ(image.pixel(15, 0), colortorgba(defaultspectrumcolors[15]));
    // Transparent maps are black on white.
    ASSERT_TRUE(drawcharmap(std::string(8, '\x80'), image, 1, 1, true));
    EXPECT_EQ(image.pixel(0, 3), makergba(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 3), makergba(255, 255, 255));

    // A record viewed through its skip and expand fields.
    TSpectrumFile file;
    file.addblock(standardblock, "xx" + screen.substr(0, 6000), 6002, -1, false);
    file.setblockskip(0, 2);
    file.setblockexpand(0, 6912);
    ASSERT_TRUE(preview(file, 0, image));
    EXPECT_EQ(image.width(), 256);

    // The paint program's pictures and maps.
    const std::string fnp = "Fennick image\r\n\r\n" + std::string(8, '1') + "\r\n\r\n0A\r\n";
    TSpectrumFile pictures;
    pictures.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, fnp,
                            int32_t(fnp.size()), -1, false);
    const std::string fnm = "[Base FNP picture]\r\n" + fnp;
    pictures.addblockparams(tzxpictureblock, {std::string("x"), std::string("FNM")}, fnm,
                            int32_t(fnm.size()), -1, false);
    ASSERT_TRUE(preview(pictures, 0, image));
    EXPECT_EQ(image.width(), 8);
    EXPECT_EQ(image.height(), 1);
    EXPECT_EQ(image.pixel(3, 0), colortorgba(defaultspectrumcolors[2]));
    ASSERT_TRUE(preview(pictures, 1, image));
    EXPECT_EQ(image.width(), 8);
}

TEST(BlockPreview, ShrinkingAveragesBoxesAndSharpens)
{
    // Columns alternate black and white, rows alternate every other line:
    // the box boundaries at trunc(i x 256 / 120) decide each grey.
    TRgbaImage source(256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            source.setpixel(x, y, (x % 2) ? makergba(255, 255, 255) : makergba(0, 0, 0));
    TRgbaImage target(120, 96);
    shrinkbitmap(source, target);
    // Row 0 is not sharpened; column i covers trunc(i*256/120) .. trunc((i+1)*256/120) - 1.
    for (int i = 0; i < 120; ++i) {
        const int left = i * 256 / 120, right = (i + 1) * 256 / 120;
        int white = 0;
        for (int x = left; x < right; ++x)
            white += x % 2;
        const int count = (right - left) * 2;
        const int expected = int(uint64_t(white * 2 * 255) * uint64_t(65525 / count) / 65536);
        EXPECT_EQ(rgbared(target.pixel(i, 0)), expected) << i;
        EXPECT_EQ(rgbaalpha(target.pixel(i, 0)), 255);
    }
    // A flat picture stays flat through the sharpening.
    TRgbaImage flat(256, 192, makergba(100, 150, 200));
    shrinkbitmap(flat, target);
    EXPECT_EQ(target.pixel(60, 50), makergba(99, 149, 199));  // 65525 / count, not 65536
    // The thumbnail of a screen, as the view shows it.
    TRgbaImage thumbnail(120, 96);
    shrinkbitmap(drawn(screen, defaultcolours()), thumbnail);
    EXPECT_TRUE(matchesgolden(thumbnail, "preview-standard-120x96"));
}

TEST(BlockPreview, ATargetAsLargeAsThePictureGetsAPlainStretch)
{
    TRgbaImage source(4, 2);
    source.setpixel(1, 0, makergba(255, 0, 0));
    TRgbaImage same(4, 2);
    shrinkbitmap(source, same);
    EXPECT_EQ(same.pixel(1, 0), makergba(255, 0, 0));
    EXPECT_EQ(same.pixel(0, 0), makergba(0, 0, 0));  // opaque
    TRgbaImage larger(8, 4);
    shrinkbitmap(source, larger);
    EXPECT_EQ(larger.pixel(2, 0), makergba(255, 0, 0));
    EXPECT_EQ(larger.pixel(3, 1), makergba(255, 0, 0));
    EXPECT_EQ(larger.pixel(4, 0), makergba(0, 0, 0));
    // Wider but lower: a box of no columns, so a stretch instead.
    TRgbaImage wide(8, 1);
    shrinkbitmap(source, wide);
    EXPECT_EQ(wide.pixel(2, 0), makergba(255, 0, 0));
    TRgbaImage none;
    shrinkbitmap(source, none);
    EXPECT_TRUE(none.empty());
}

// The block-type icons: every type's drawn at the three sizes, each one a shape
// with transparent surroundings, the families told apart by colour. With
// TAMSEL_ICON_SHEET set to a file name, a contact sheet of every icon at the
// three sizes is written there as PNG, so the set can be looked at.
#include "model/spectrumblockimages.h"

#include "model/blocktypes.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace {

Trgba centrecolour(const TRgbaImage& image)
{
    // The most frequent opaque colour: the shape's fill.
    std::map<Trgba, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (rgbaalpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    Trgba best = 0;
    int most = 0;
    for (auto [colour, n] : counts)
        if (n > most)
            best = colour, most = n;
    return best;
}

}  // namespace

TEST(BlockImages, EveryTypeIsDrawnAtEverySize)
{
    for (int size : {16, 24, 32}) {
        std::set<std::vector<Trgba>> distinct;
        for (int type = 0; type < blocktypecount; ++type) {
            const TRgbaImage icon = TSpectrumBlockImages::drawblockicon(type, size);
            ASSERT_EQ(icon.width(), size);
            ASSERT_EQ(icon.height(), size);
            // Transparent corners, an opaque body.
            EXPECT_EQ(rgbaalpha(icon.pixel(0, 0)), 0) << type;
            EXPECT_EQ(rgbaalpha(icon.pixel(size - 1, size - 1)), 0) << type;
            int opaque = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque += rgbaalpha(icon.pixel(x, y)) == 255;
            EXPECT_GT(opaque, size * size / 3) << type;
            distinct.insert(std::vector<Trgba>(icon.bits(), icon.bits() + size * size));
        }
        // Kinds that share a label and family share an icon; nearly all differ.
        EXPECT_GT(distinct.size(), 260u) << size;
    }
}

TEST(BlockImages, FamiliesHaveTheirOwnColour)
{
    const int tapeheader = tapeprogramheader, plus3header = dskprogramheader,
              trdheader = trdprogramheader, page = rampage5block, info = pcinfo;
    std::set<Trgba> colours;
    for (int type : {tapeheader, plus3header, trdheader, page, info})
        colours.insert(centrecolour(TSpectrumBlockImages::drawblockicon(type, 32)));
    EXPECT_EQ(colours.size(), 5u);
    // Same family, same colour.
    EXPECT_EQ(centrecolour(TSpectrumBlockImages::drawblockicon(rampage0block, 32)),
              centrecolour(TSpectrumBlockImages::drawblockicon(rampage63block, 32)));
    // Drawing is deterministic; out-of-range types draw the icon of type 0.
    EXPECT_EQ(TSpectrumBlockImages::drawblockicon(7, 24), TSpectrumBlockImages::drawblockicon(7, 24));
    EXPECT_EQ(TSpectrumBlockImages::drawblockicon(-5, 16), TSpectrumBlockImages::drawblockicon(0, 16));
    EXPECT_EQ(TSpectrumBlockImages::drawblockicon(3, 100000).width(), 256);
}

TEST(BlockImages, TheImageListFollowsTheScaling)
{
    TSpectrumBlockImages images;
    EXPECT_EQ(images.count(), blocktypecount);
    EXPECT_EQ(images.IconScaling(), ics_small);
    EXPECT_EQ(images.image(0), TSpectrumBlockImages::drawblockicon(noblock, 16));
    images.seticonscaling(ics_medium);
    EXPECT_EQ(images.iconsize(), 24);
    EXPECT_EQ(images.image(100).width(), 24);
    EXPECT_TRUE(images.image(blocktypecount).empty());
    EXPECT_TRUE(images.image(-1).empty());
}

// Was: every new document drew every type's icon at once (1.6 ms each time), most
// of them never shown. Now each is drawn on its first request, once per size.
TEST(BlockImages, IconsAreDrawnWhenFirstAskedFor)
{
    TSpectrumBlockImages images;
    EXPECT_EQ(images.drawncount(), 0);
    const TRgbaImage* first = &images.image(5);
    EXPECT_EQ(*first, TSpectrumBlockImages::drawblockicon(5, 16));
    EXPECT_EQ(&images.image(5), first);  // the same icon, not drawn again
    EXPECT_EQ(images.drawncount(), 1);
    images.seticonscaling(ics_large);
    EXPECT_EQ(images.image(5), TSpectrumBlockImages::drawblockicon(5, 32));
    EXPECT_EQ(images.drawncount(), 2);
    images.seticonscaling(ics_small);
    EXPECT_EQ(&images.image(5), first);  // back at a size drawn before
    EXPECT_EQ(images.drawncount(), 2);
}

TEST(BlockImages, ContactSheet)
{
    const char* target = std::getenv("TAMSEL_ICON_SHEET");
    if (!target || !*target)
        GTEST_SKIP() << "set TAMSEL_ICON_SHEET to a PNG file name to write the sheet";
    // 24 icons a row; for each row of types, one band per size.
    const int perrow = 24, cell = 36, rows = (blocktypecount + perrow - 1) / perrow;
    TRgbaImage sheet(perrow * cell, rows * 3 * cell, makergba(235, 235, 235));
    for (int type = 0; type < blocktypecount; ++type) {
        for (int band = 0; band < 3; ++band) {
            const int size = 16 + band * 8;
            const int ox = (type % perrow) * cell + 2, oy = ((type / perrow) * 3 + band) * cell + 2;
            sheet.draw(TSpectrumBlockImages::drawblockicon(type, size), ox, oy, true);
        }
    }
    // Written with libpng, which the core links: this test stays off Qt Gui.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const Trgba c = sheet.pixel(x, y);
            bytes.insert(bytes.end(), {rgbared(c), rgbagreen(c), rgbablue(c), rgbaalpha(c)});
        }
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(sheet.width());
    png.height = static_cast<png_uint_32>(sheet.height());
    png.format = PNG_FORMAT_RGBA;
    EXPECT_NE(png_image_write_to_file(&png, target, 0, bytes.data(), 0, nullptr), 0);
}

// The core's plain image: sizes are capped, drawing is clipped.
#include "common/rgbaimage.h"

#include <gtest/gtest.h>

TEST(RgbaImage, SizesAreCapped)
{
    struct Tcase {
        int width, height;
        bool ok;
    };
    const Tcase cases[] = {
        {1, 1, true},         {256, 192, true}, {8192, 16, true}, {0, 10, false},
        {-1, 10, false},      {8193, 1, false}, {8192, 8192, false},  // beyond the pixel cap
        {2147483647, 2, false},
    };
    for (const Tcase& c : cases) {
        TRgbaImage image;
        EXPECT_EQ(image.create(c.width, c.height), c.ok) << c.width << "x" << c.height;
        // A refused size leaves the image empty and zero wide, as if it had never been created.
        EXPECT_EQ(image.empty(), !c.ok);
        EXPECT_EQ(image.width(), c.ok ? c.width : 0);
    }
}

TEST(RgbaImage, DrawingIsClippedToTheImage)
{
    TRgbaImage image(4, 3);
    const Trgba red = makergba(255, 0, 0);
    EXPECT_EQ(rgbared(red), 255);
    EXPECT_EQ(rgbaalpha(red), 255);
    image.setpixel(-1, 0, red);
    image.setpixel(4, 0, red);
    EXPECT_EQ(image.pixel(9, 9), rgbatransparent);
    // The rectangle spans x from -10 to before 2 and y from -10 to before 1, so only the first two
    // pixels of row 0 lie inside.
    image.fillrect(-10, -10, 12, 11, red);  // covers (0,0) and (1,0)
    EXPECT_EQ(image.pixel(0, 0), red);
    EXPECT_EQ(image.pixel(1, 0), red);
    EXPECT_EQ(image.pixel(2, 0), rgbatransparent);
    EXPECT_EQ(image.pixel(0, 1), rgbatransparent);
    // 2 plus 2147483647 is past the int range, and the fill must still reach the last column and
    // row.
    image.fillrect(2, 2, 2147483647, 2147483647, red);
    EXPECT_EQ(image.pixel(3, 2), red);

    TRgbaImage lines(5, 5);
    lines.line(0, 0, 4, 4, red);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines.pixel(i, i), red);
    lines.line(-1000000, 2, 1000000, 2, red);  // far ends: clipped, and it ends
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(lines.pixel(x, 2), red);

    TRgbaImage box(4, 4);
    // Only the border is drawn: (0,3) lies on it and (1,1) inside stays transparent.
    box.rectangle(0, 0, 4, 4, red);
    EXPECT_EQ(box.pixel(0, 3), red);
    EXPECT_EQ(box.pixel(1, 1), rgbatransparent);

    TRgbaImage target(3, 3, makergba(0, 0, 255));
    TRgbaImage source(2, 2);
    source.setpixel(1, 1, red);
    // Source (0,0) is transparent and lands on (2,2); source (1,1) would land at (3,3), outside
    // the 3x3 target.
    target.draw(source, 2, 2, true);
    EXPECT_EQ(target.pixel(2, 2), makergba(0, 0, 255));  // transparent source pixel skipped
    // Placed at (1,1), the red source pixel lands on (2,2).
    target.draw(source, 1, 1, true);
    EXPECT_EQ(target.pixel(2, 2), red);
    // Row 3 of a three-row image is past its end.
    EXPECT_EQ(target.scanline(3), nullptr);
}

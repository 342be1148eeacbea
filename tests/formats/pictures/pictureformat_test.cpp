// Picture import and the picture decoders: BMP, GIF, JPEG and PNG files made
// here by the libraries (a bitmap from its layout) are kept byte for byte
// and decode to the pictures they were made from; hostile sizes are refused
// before any pixel buffer is made.
#include "formats/pictures/pictureformat.h"

#include "formats/pictures/blockpreview.h"
#include "formats/pictures/imagedecoders.h"
#include "imagefiles.h"
#include "model/filetypes.h"
#include "pictesting.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// A small picture of eight colours in bands and a diagonal.
TRgbaImage sample(int width = 24, int height = 10)
{
    TRgbaImage image(width, height);
    const Trgba colours[] = {makergba(0, 0, 0),     makergba(255, 0, 0),   makergba(0, 255, 0),
                             makergba(0, 0, 255),   makergba(255, 255, 0), makergba(0, 255, 255),
                             makergba(255, 0, 255), makergba(255, 255, 255)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setpixel(x, y, x == y ? colours[7] : colours[(x / 3) % 7]);
    return image;
}

// Two colours in 16 x 16 blocks: what a JPEG keeps nearly exactly.
TRgbaImage blocks()
{
    TRgbaImage image(32, 16);
    image.fillrect(0, 0, 16, 16, makergba(200, 40, 40));
    image.fillrect(16, 0, 16, 16, makergba(40, 40, 200));
    return image;
}

// Pixels within the tolerance; a JPEG's colours bleed one pixel either side
// of an edge (its colour is kept at half the resolution), so with edges the
// columns 15 and 16 of blocks() are passed over.
bool near(const TRgbaImage& a, const TRgbaImage& b, int tolerance, bool edges = false)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (edges && (x == 15 || x == 16))
                continue;
            const Trgba p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(rgbared(p) - rgbared(q)) > tolerance ||
                std::abs(rgbagreen(p) - rgbagreen(q)) > tolerance ||
                std::abs(rgbablue(p) - rgbablue(q)) > tolerance)
                return false;
        }
    return true;
}

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A BITMAPINFOHEADER bitmap with the given fields and data after the table.
std::string bmp(int32_t width, int32_t height, int bpp, uint32_t compression,
                const std::string& table, const std::string& data, const std::string& masks = "")
{
    const uint32_t offset = uint32_t(14 + 40 + masks.size() + table.size());
    return "BM" + le32(uint32_t(offset + data.size())) + le32(0) + le32(offset) + le32(40) +
           le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) + le16(unsigned(bpp)) +
           le32(compression) + le32(uint32_t(data.size())) + le32(0) + le32(0) +
           le32(uint32_t(table.size() / 4)) + le32(0) + masks + table + data;
}

}  // namespace

TEST(PictureImport, PicturesAreKeptByteForByteAndPreviewed)
{
    const TRgbaImage picture = sample();
    struct Tcase {
        const char* name;
        std::string bytes;
        const char* recordname;
        const char* type;
        int filetype;
        int tolerance;
    };
    const Tcase cases[] = {
        {"p.png", encodepng(picture), "PNG-picture", "PNG", ft_png, 0},
        {"p.gif", encodegif(picture), "GIF-picture", "GIF", ft_gif, 0},
        {"p.jpg", encodejpeg(blocks()), "JPG-picture", "JPG", ft_jpg, 8},
        {"p.jpeg", encodejpeg(blocks()), "JPG-picture", "JPG", ft_jpg, 8},
        {"p.bmp", encodebmp24(picture), "BMP-picture", "BMP", ft_bmp, 0},
        {"q.bmp", encodebmp8(picture), "BMP-picture", "BMP", ft_bmp, 0},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        ASSERT_EQ(loadbytes(file, c.bytes, c.name), c.filetype) << c.name;
        ASSERT_EQ(types(file), (std::vector<int>{commonfiletypeinfo, commonfileinfo, tzxpictureblock}));
        EXPECT_EQ(file.getblockdatastring(2), c.bytes) << c.name;
        EXPECT_EQ(params(file, 2), values({c.recordname, c.type})) << c.name;
        TRgbaImage full;
        ASSERT_TRUE(drawblockpreview(full, file, 2, nullptr, true)) << c.name;
        const bool jpeg = c.filetype == ft_jpg;
        EXPECT_TRUE(near(full, jpeg ? blocks() : picture, c.tolerance, jpeg)) << c.name;
        TRgbaImage thumbnail(12, 5);
        EXPECT_TRUE(drawblockpreview(thumbnail, file, 2, nullptr, false)) << c.name;
        EXPECT_EQ(thumbnail.width(), 12);
    }
}

TEST(PictureImport, AnythingIsKeptAndOnlyDrawingFails)
{
    TSpectrumFile file;
    ASSERT_EQ(loadbytes(file, "no picture at all", "x.png"), ft_png);
    EXPECT_EQ(file.getblockdatastring(2), "no picture at all");
    TRgbaImage target(10, 10, makergba(1, 2, 3));
    EXPECT_FALSE(drawblockpreview(target, file, 2, nullptr, false));
    EXPECT_EQ(target, TRgbaImage(10, 10, makergba(1, 2, 3)));  // the "no preview" state

    TSpectrumFile empty;
    ASSERT_EQ(loadbytes(empty, "", "e.png"), ft_png);
    ASSERT_EQ(empty.getblockcount(), 3);
    EXPECT_EQ(empty.getblockdata(2), nullptr);
    EXPECT_FALSE(drawblockpreview(target, empty, 2, nullptr, false));

    // A stream that holds less than its size gives "File read error!".
    TRecordedMessages recorded;
    TSpectrumFile shortfile;
    TMemoryStream stream(std::string("abc"));
    stream.seek(1);
    EXPECT_EQ(readpicturefile(shortfile, false, stream, true, false, true, ft_png, 3, ""),
              pict_readerror);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "File read error!");
    // Another type adds nothing.
    TSpectrumFile other;
    TMemoryStream s2(std::string("abc"));
    EXPECT_EQ(readpicturefile(other, false, s2, false, false, false, 1, 3, ""), pict_ok);
    EXPECT_EQ(other.getblockcount(), 0);
}

TEST(PictureDecoders, LosslessFilesDecodeToTheirPictures)
{
    const TRgbaImage picture = sample(37, 23);
    TRgbaImage image;
    EXPECT_EQ(decodepng(encodepng(picture), image), pd_ok);
    EXPECT_EQ(image, picture);
    EXPECT_EQ(decodegif(encodegif(picture), image), pd_ok);
    EXPECT_EQ(image, picture);
    EXPECT_EQ(decodegif(encodegif(picture, -1, true), image), pd_ok);
    EXPECT_EQ(image, picture);  // interlaced
    EXPECT_EQ(decodebmp(encodebmp24(picture), image), pd_ok);
    EXPECT_EQ(image, picture);
    EXPECT_EQ(decodebmp(encodebmp8(picture), image), pd_ok);
    EXPECT_EQ(image, picture);
    EXPECT_EQ(decodejpeg(encodejpeg(blocks(), 100), image), pd_ok);
    EXPECT_TRUE(near(image, blocks(), 4, true));

    // A transparent GIF colour shows the ground after flattening.
    TRgbaImage two(4, 2, makergba(0, 0, 0));
    two.setpixel(1, 1, makergba(255, 0, 0));
    ASSERT_EQ(decodegif(encodegif(two, 0), image), pd_ok);
    EXPECT_EQ(rgbaalpha(image.pixel(0, 0)), 0);
    flattenimage(image, makergba(255, 255, 255));
    EXPECT_EQ(image.pixel(0, 0), makergba(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 1), makergba(255, 0, 0));
}

TEST(PictureDecoders, BitmapVariantsFromTheirLayout)
{
    const std::string table = le32(0x000000) + le32(0xFF0000) + le32(0x00FF00) + le32(0x0000FF);
    TRgbaImage image;
    // 1 bit, 9 x 2, bottom-up: the lower line all set.
    ASSERT_EQ(decodebmp(bmp(9, 2, 1, 0, table.substr(0, 8), le32(0xFF80) + le32(0)), image), pd_ok);
    EXPECT_EQ(image.pixel(0, 1), makergba(255, 0, 0));
    EXPECT_EQ(image.pixel(8, 1), makergba(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), makergba(0, 0, 0));
    // 4 bits, top-down (negative height).
    ASSERT_EQ(decodebmp(bmp(3, -2, 4, 0, table, std::string("\x12\x30\0\0\x33\x30\0\0", 8)), image),
              pd_ok);
    EXPECT_EQ(image.pixel(0, 0), makergba(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), makergba(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), makergba(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), makergba(0, 0, 255));
    // RLE8: a run of 3 of colour 2, the end of the line, a literal run, the end.
    const std::string rle = std::string("\x03\x02\x00\x00\x00\x03\x01\x03\x02\x00\x00\x01", 12);
    ASSERT_EQ(decodebmp(bmp(3, 2, 8, 1, table, rle), image), pd_ok);
    EXPECT_EQ(image.pixel(0, 1), makergba(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 1), makergba(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 0), makergba(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), makergba(0, 0, 255));
    // 16 bits with 5-6-5 bit fields.
    const std::string masks = le32(0xF800) + le32(0x07E0) + le32(0x001F);
    ASSERT_EQ(decodebmp(bmp(2, 1, 16, 3, "", le16(0xF800) + le16(0x001F), masks), image), pd_ok);
    EXPECT_EQ(image.pixel(0, 0), makergba(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), makergba(0, 0, 255));
    // 32 bits without masks: X8R8G8B8.
    ASSERT_EQ(decodebmp(bmp(1, 1, 32, 0, "", le32(0x00102030)), image), pd_ok);
    EXPECT_EQ(image.pixel(0, 0), makergba(0x10, 0x20, 0x30));
    // The OS/2 core header with 3-byte colour entries.
    const std::string core = "BM" + le32(0) + le32(0) + le32(14 + 12 + 6) + le32(12) + le16(1) +
                             le16(1) + le16(1) + le16(1) + std::string("\0\0\0\xFF\xFF\xFF", 6) +
                             le32(0x80);
    ASSERT_EQ(decodebmp(core, image), pd_ok);
    EXPECT_EQ(image.pixel(0, 0), makergba(255, 255, 255));
}

TEST(PictureDecoders, DamagedFilesAreRefused)
{
    const TRgbaImage picture = sample();
    const std::string png = encodepng(picture), gif = encodegif(picture),
                      jpeg = encodejpeg(picture), bitmap = encodebmp24(picture);
    struct Tcase {
        const char* what;
        std::string bytes;
        int kind;
    };
    const Tcase cases[] = {
        {"a PNG cut short", png.substr(0, png.size() / 2), pic_png},
        {"a GIF cut short", gif.substr(0, gif.size() - 12), pic_gif},
        {"a JPEG cut to its header", jpeg.substr(0, 200), pic_jpeg},
        {"a bitmap cut short", bitmap.substr(0, bitmap.size() - 10), pic_bmp},
        {"a bitmap of 7 bits", bmp(1, 1, 7, 0, "", le32(0)), pic_bmp},
        {"a bitmap of width 0", bmp(0, 1, 24, 0, "", le32(0)), pic_bmp},
        {"RLE4 in 8 bits", bmp(1, 1, 8, 2, le32(0), le32(0)), pic_bmp},
        {"an empty file", "", pic_png},
        {"a PNG signature alone", png.substr(0, 8), pic_png},
        {"a GIF without images", gif.substr(0, 13 + 3 * 8) + ";", pic_gif},
    };
    for (const Tcase& c : cases) {
        TRgbaImage image;
        EXPECT_EQ(decodepicture(c.bytes, c.kind, image), pd_damaged) << c.what;
        EXPECT_TRUE(image.empty()) << c.what;
    }
    TRgbaImage image;
    EXPECT_EQ(decodepicture(png, pic_fnp, image), pd_unknownkind);
}

// A picture whose header claims a huge size was given to the decoder as it
// stood; such pictures are now refused from their header, before any pixel
// buffer is made, and their preview shows nothing.
TEST(PictureDecoders, HostileSizesAreRefusedBeforeAnyBuffer)
{
    const TRgbaImage picture = sample();
    struct Tcase {
        const char* what;
        std::string bytes;
        int kind;
        const char* type;
    };
    const Tcase cases[] = {
        {"a PNG of 100,000 x 100,000", pngwithsize(encodepng(picture), 100000, 100000), pic_png, "PNG"},
        {"a PNG of 9000 x 1", pngwithsize(encodepng(picture), 9000, 1), pic_png, "PNG"},
        {"a PNG of 5000 x 5000", pngwithsize(encodepng(picture), 5000, 5000), pic_png, "PNG"},
        {"a GIF bomb of 65535 x 65535", gifbomb(65535, 65535), pic_gif, "GIF"},
        {"a GIF frame of 65535 x 65535 on a small screen",
         [] {
             std::string g = gifbomb(65535, 65535);
             g.replace(6, 4, std::string("\x10\0\x10\0", 4));
             return g;
         }(),
         pic_gif, "GIF"},
        {"a JPEG of 65500 x 65500", jpegwithsize(encodejpeg(picture), 65500, 65500), pic_jpeg, "JPG"},
        {"a bitmap of 100,000 x 100,000", bmp(100000, 100000, 24, 0, "", le32(0)), pic_bmp, "BMP"},
        {"a bitmap of 8192 x -8192", bmp(8192, -8192, 1, 0, le32(0) + le32(~0u), le32(0)), pic_bmp,
         "BMP"},
    };
    for (const Tcase& c : cases) {
        TRgbaImage image;
        EXPECT_EQ(decodepicture(c.bytes, c.kind, image), pd_toolarge) << c.what;
        EXPECT_TRUE(image.empty()) << c.what;
        TSpectrumFile file;
        file.addblockparams(tzxpictureblock, {std::string("x"), std::string(c.type)}, c.bytes,
                            int32_t(c.bytes.size()), -1, false);
        TRgbaImage target(120, 96, makergba(9, 9, 9));
        EXPECT_FALSE(drawblockpreview(target, file, 0, nullptr, false)) << c.what;
        EXPECT_EQ(target, TRgbaImage(120, 96, makergba(9, 9, 9))) << c.what;
    }
}

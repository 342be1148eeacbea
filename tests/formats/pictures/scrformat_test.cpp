// Screen files: every layout read into its records, written back byte for
// byte, the writer's rules by case table, and the renderers checked pixel by
// pixel against the colour table and against golden pictures.
#include "formats/pictures/scrformat.h"

#include "goldenpictures.h"
#include "imagefiles.h"
#include "model/filetypes.h"
#include "pictesting.h"
#include "screens.h"
#include "common/utility.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 31 + size_t(seed) * 7 + i / 256) & 0xFF);
    return s;
}

Trgba defaultpixel(int colour, bool bright)
{
    return colortorgba(defaultspectrumcolors[size_t(colour + (bright ? 8 : 0))]);
}

Tulacolors defaultcolours()
{
    Tulacolors c;
    TULAColorPalette::getdefaultcolors(c);
    return c;
}

}  // namespace

TEST(ScreenFiles, EachSizeReadsIntoTheRecordsOfItsLayout)
{
    struct Tcase {
        size_t size;
        const char* name;
        std::vector<int> records;  // after FILE TYPE and FILE INFO
        std::vector<int> lengths;
    };
    const Tcase cases[] = {
        {6912, "a.scr", {screensblock}, {6912}},
        {6976, "a.scr", {screensblock, ulapluspalette}, {6912, 64}},
        {12288, "a.scr", {timexhicolorscreensblock}, {12288}},
        {12352, "a.scr", {timexhicolorscreensblock, ulapluspalette}, {12288, 64}},
        {12289, "a.scr", {timexhiresscreensblock, outffinfo}, {12289, 0}},
        {12353, "a.scr", {timexhiresscreensblock, ulapluspalette, outffinfo}, {12289, 64, 0}},
        {12288, "a.mlt", {mltscreensblock}, {12288}},
        {12352, "a.mlt", {mltscreensblock, ulapluspalette}, {12288, 64}},
        {6144, "a.scr", {pixelsscreenblock}, {6144}},
    };
    for (const Tcase& c : cases) {
        const std::string bytes = pattern(c.size, int(c.size));
        TSpectrumFile file;
        const bool mlt = std::string(c.name) == "a.mlt";
        ASSERT_EQ(loadbytes(file, bytes, c.name), mlt ? ft_mlt : ft_scr) << c.size;
        std::vector<int> expected{commonfiletypeinfo, commonfileinfo};
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        ASSERT_EQ(types(file), expected) << c.size;
        size_t at = 0;
        for (size_t i = 0; i < c.records.size(); ++i) {
            const int index = int(i) + 2;
            if (c.records[i] == outffinfo) {
                EXPECT_EQ(params(file, index), inttohex(uint8_t(bytes[12288]), 2));
                continue;
            }
            EXPECT_EQ(file.getblockdatastring(index), bytes.substr(at, size_t(c.lengths[i])));
            at += size_t(c.lengths[i]);
            // Everything after the screen record shares its block number.
            EXPECT_EQ(file.getblocknumber(index), file.getblocknumber(2));
        }
        EXPECT_EQ(at, c.size);
    }
}

TEST(ScreenFiles, SizesWithoutALayoutAndShortStreamsAreRefused)
{
    TRecordedMessages recorded;
    struct Tcase {
        size_t size;
        bool mlt;
        size_t skipfirst;
        int code;
    };
    const Tcase cases[] = {
        {6912, true, 0, scr_unknownsize},    // an MLT file of a standard screen's size
        {6913, false, 0, scr_unknownsize},
        {6144, true, 0, scr_unknownsize},
        {6912, false, 1, scr_readerror},     // the stream does not start at the file's start
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        TMemoryStream stream(std::string(c.size, '\x55'));
        stream.seek(c.skipfirst);
        int kind = -1;
        EXPECT_EQ(readscreenfile(file, stream, c.mlt, "", int64_t(c.size), false, true, kind), c.code)
            << c.size;
        EXPECT_EQ(file.getblockcount(), 0) << c.size;
    }
    ASSERT_EQ(recorded.sink.messages.size(), 4u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Unknown screen size!");
    EXPECT_EQ(recorded.sink.messages[3].text, "File read error!");
}

TEST(ScreenFiles, EveryWritableLayoutRoundTrips)
{
    const struct {
        size_t size;
        const char* name;
    } cases[] = {{6912, "s.scr"},  {6976, "s.scr"},  {12288, "s.scr"}, {12352, "s.scr"},
                 {6144, "s.scr"},  {12288, "s.mlt"}, {12352, "s.mlt"},
                 // Was: a hi-res screen read was refused, its port FFh record taken for a second screen.
                 {12289, "s.scr"}, {12353, "s.scr"}};
    for (const auto& c : cases) {
        const std::string bytes = pattern(c.size, 3);
        TSpectrumFile file;
        ASSERT_NE(loadbytes(file, bytes, c.name), 0);
        const Tsaved saved = savebytes(file, c.name);
        EXPECT_EQ(saved.code, scr_ok) << c.size << c.name;
        EXPECT_FALSE(saved.skipped);
        EXPECT_EQ(saved.bytes, bytes) << c.size << c.name;
    }
}

TEST(ScreenFiles, TheWriterTakesOneScreenAndAFinalPalette)
{
    const std::string screen = pattern(6912, 1);
    auto build = [&](std::initializer_list<int> layout, int palettelength = 64) {
        auto file = std::make_unique<TSpectrumFile>();
        for (int type : layout) {
            if (type == commonfiletypeinfo)
                file->addfiletypeinfo(ft_scr, "", true, 6912);
            else if (type == screensblock || type == timexhiresscreensblock)
                file->addblock(type, type == screensblock ? screen : pattern(12289, 2),
                               type == screensblock ? 6912 : 12289, -1, false);
            else if (type == ulapluspalette)
                file->addblock(ulapluspalette, std::string(size_t(palettelength), '\x1C'),
                               palettelength, -1, true);
            else
                file->addinfoblock(type, {std::string("note")}, false);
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
    Tcase cases[] = {
        {"file information and a screen", build({commonfiletypeinfo, screensblock}), scr_ok,
         screen, false},
        {"a text before the screen", build({commonfiletypeinfo, tzxtextblock, screensblock}),
         scr_ok, screen, true},
        {"screen and palette", build({screensblock, ulapluspalette}), scr_ok,
         screen + std::string(64, '\x1C'), false},
        {"a text after the screen", build({screensblock, tzxtextblock}), scr_onlyonescreen, "",
         true},
        {"a hi-res screen alone", build({timexhiresscreensblock}), scr_ok, pattern(12289, 2), false},
        {"a hi-res screen and its port value", build({timexhiresscreensblock, outffinfo}), scr_ok,
         pattern(12289, 2), false},
        {"no records", build({}), scr_noscreen, "", false},
        {"a 63-byte palette", build({screensblock, ulapluspalette}, 63), scr_paletteexpected,
         screen, false},
    };
    for (Tcase& c : cases) {
        TMemoryStream out;
        bool skipped = false;
        EXPECT_EQ(writescreenfile(*c.file, out, false, false, skipped), c.code) << c.what;
        EXPECT_EQ(out.bytes(), c.bytes) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
    // Through the dispatch the records passed over are named.
    const Tsaved saved = savebytes(*build({commonfiletypeinfo, tzxtextblock, screensblock}), "x.scr");
    EXPECT_EQ(saved.skippedrecords, std::vector<int>{2});
}

// ---------------------------------------------------------------- renderers

TEST(ScreenRenderers, StandardAttributesGiveTheColoursOfTheTable)
{
    // Cell (c, r) has every pixel of its left half set (ink), the right half clear.
    struct Tcase {
        int column, row;
        uint8_t attribute;
        int ink, paper;
        bool bright;
    };
    const Tcase cases[] = {
        {0, 0, 0x38, 0, 7, false},    // black on white
        {1, 0, 0x0A, 2, 1, false},    // red on blue
        {2, 5, 0x47, 7, 0, true},     // BRIGHT white on black
        {31, 23, 0x9E, 6, 3, false},  // FLASH yellow on magenta: FLASH changes nothing
        {17, 12, 0xE5, 5, 4, true},   // FLASH BRIGHT cyan on green
    };
    const std::string bytes = standardscreen([](int x, int) { return x % 8 < 4; },
                                             [&](int y, int column) -> uint8_t {
                                                 for (const Tcase& c : cases)
                                                     if (c.column == column && c.row == y / 8)
                                                         return c.attribute;
                                                 return 0x38;
                                             });
    TRgbaImage image;
    ASSERT_TRUE(drawstandardscreen(std::string_view(bytes).substr(0, 6144),
                                   std::string_view(bytes).substr(6144), image, defaultcolours()));
    ASSERT_EQ(image.width(), 256);
    ASSERT_EQ(image.height(), 192);
    for (const Tcase& c : cases)
        for (int line = 0; line < 8; ++line) {
            const int x = c.column * 8, y = c.row * 8 + line;
            EXPECT_EQ(image.pixel(x, y), defaultpixel(c.ink, c.bright)) << int(c.attribute);
            EXPECT_EQ(image.pixel(x + 3, y), defaultpixel(c.ink, c.bright));
            EXPECT_EQ(image.pixel(x + 4, y), defaultpixel(c.paper, c.bright)) << int(c.attribute);
            EXPECT_EQ(image.pixel(x + 7, y), defaultpixel(c.paper, c.bright));
        }
    EXPECT_TRUE(matchesgolden(image, "layout-cells")) << "cells";
}

TEST(ScreenRenderers, PixelBytesSitWhereTheDisplayLayoutPutsThem)
{
    // One set bit at each of a few screen positions, found through the
    // third/row/line interleave.
    const int points[][2] = {{0, 0}, {255, 0}, {8, 1}, {100, 63}, {101, 64}, {7, 191}, {200, 130}};
    std::string bytes(6912, '\0');
    for (int i = 6144; i < 6912; ++i)
        bytes[size_t(i)] = 0x38;
    for (const auto& p : points)
        bytes[size_t(screenpixeloffset(p[1], p[0] / 8))] |= char(0x80 >> (p[0] % 8));
    EXPECT_EQ(screenpixeloffset(1, 0), 256);
    EXPECT_EQ(screenpixeloffset(8, 0), 32);
    EXPECT_EQ(screenpixeloffset(64, 0), 2048);
    TRgbaImage image;
    ASSERT_TRUE(drawstandardscreen(bytes, std::string_view(bytes).substr(6144), image,
                                   defaultcolours()));
    int inked = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            inked += image.pixel(x, y) == defaultpixel(0, false);
    EXPECT_EQ(inked, int(std::size(points)));
    for (const auto& p : points)
        EXPECT_EQ(image.pixel(p[0], p[1]), defaultpixel(0, false)) << p[0] << "," << p[1];
}

TEST(ScreenRenderers, HiColourAndMulticolourHaveAnAttributePerPixelLine)
{
    const auto set = [](int x, int) { return x % 2 == 0; };
    const std::string hicolour = hicolourscreen(set, goldenlineattribute);
    const std::string mlt = mltscreen(set, goldenlineattribute);
    TRgbaImage a, b;
    const Tulacolors colours = defaultcolours();
    ASSERT_TRUE(drawhicolorscreen(hicolour, std::string_view(hicolour).substr(6144), a, colours));
    ASSERT_TRUE(drawmltscreen(mlt, std::string_view(mlt).substr(6144), b, colours));
    EXPECT_EQ(a, b);  // the same picture from the two attribute orders
    for (int y : {0, 1, 7, 8, 65, 191})
        for (int column : {0, 9, 31}) {
            const uint8_t attribute = goldenlineattribute(y, column);
            const bool bright = attribute & 0x40;
            EXPECT_EQ(a.pixel(column * 8, y), defaultpixel(attribute & 7, bright));
            EXPECT_EQ(a.pixel(column * 8 + 1, y), defaultpixel((attribute >> 3) & 7, bright));
        }
}

TEST(ScreenRenderers, HiResDrawsBothDisplayFilesInTwoColours)
{
    // Port FFh 28h: ink 5 (cyan), paper its complement 2 (red), both BRIGHT.
    const auto set = [](int x, int y) { return x == 8 * (y % 64) || x == 511 - y; };
    const std::string bytes = hiresscreen(set, 0x28);
    TRgbaImage image;
    ASSERT_TRUE(drawhiresscreen(bytes, uint8_t(bytes[12288]), image, defaultcolours()));
    ASSERT_EQ(image.width(), 512);
    ASSERT_EQ(image.height(), 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ(image.pixel(x, y), defaultpixel(set(x, y) ? 5 : 2, true)) << x << "," << y;
    EXPECT_EQ(hiresattribute(0x00), 0x78);  // black ink on white paper
    EXPECT_EQ(hiresattribute(0x3E), 0x47);  // white ink on black paper
}

TEST(ScreenRenderers, AScreensOwnPaletteGivesItsColours)
{
    const std::string ramp = rampulaplus();
    Tulacolors colours = defaultcolours();
    TULAColorPalette::ulaplusstringtocolors(colours, ramp);
    const std::string bytes = standardscreen([](int x, int) { return x % 8 < 4; },
                                             [](int y, int column) {
                                                 return uint8_t((y / 8) * 32 + column);
                                             });
    TRgbaImage image;
    ASSERT_TRUE(drawstandardscreen(bytes, std::string_view(bytes).substr(6144), image, colours));
    for (int attribute : {0x00, 0x47, 0x8A, 0xFF}) {
        const int column = attribute % 32, row = attribute / 32;
        int ink, paper;
        attributetopaletteindexes(uint8_t(attribute), ink, paper);
        EXPECT_EQ(image.pixel(column * 8, row * 8), colortorgba(ulaplustocolor(uint8_t(ramp[size_t(ink)]))));
        EXPECT_EQ(image.pixel(column * 8 + 4, row * 8),
                  colortorgba(ulaplustocolor(uint8_t(ramp[size_t(paper)]))));
    }
}

TEST(ScreenRenderers, ShortDataDrawNothing)
{
    TRgbaImage image(3, 3);
    const Tulacolors colours = defaultcolours();
    const std::string few(6143, '\0');
    EXPECT_FALSE(drawstandardscreen(few, std::string(768, '\0'), image, colours));
    EXPECT_FALSE(drawstandardscreen(std::string(6144, '\0'), std::string(767, '\0'), image, colours));
    EXPECT_FALSE(drawhicolorscreen(std::string(6144, '\0'), few, image, colours));
    EXPECT_FALSE(drawmltscreen(few, std::string(6144, '\0'), image, colours));
    EXPECT_FALSE(drawpixelsscreen(few, image, colours));
    EXPECT_FALSE(drawhiresscreen(std::string(12287, '\0'), 0, image, colours));
    EXPECT_EQ(image.width(), 3);
}

TEST(ScreenRenderers, EachLayoutMatchesItsGoldenPicture)
{
    const Tulacolors colours = defaultcolours();
    Tulacolors ramp = colours;
    TULAColorPalette::ulaplusstringtocolors(ramp, rampulaplus());
    const std::string standard = standardscreen(goldenpixels, goldencellattribute);
    const std::string hicolour = hicolourscreen(goldenpixels, goldenlineattribute);
    const std::string mlt = mltscreen(goldenpixels, goldenlineattribute);
    const std::string hires = hiresscreen(goldenpixels, 0x30);
    const std::string_view s(standard), h(hicolour), m(mlt);
    TRgbaImage image;
    ASSERT_TRUE(drawstandardscreen(s, s.substr(6144), image, colours));
    EXPECT_TRUE(matchesgolden(image, "layout-standard"));
    ASSERT_TRUE(drawstandardscreen(s, s.substr(6144), image, ramp));
    EXPECT_TRUE(matchesgolden(image, "layout-standard-ulaplus"));
    ASSERT_TRUE(drawhicolorscreen(h, h.substr(6144), image, colours));
    EXPECT_TRUE(matchesgolden(image, "layout-hicolour"));
    ASSERT_TRUE(drawmltscreen(m, m.substr(6144), image, ramp));
    EXPECT_TRUE(matchesgolden(image, "layout-mlt-ulaplus"));
    ASSERT_TRUE(drawhiresscreen(hires, 0x30, image, colours));
    EXPECT_TRUE(matchesgolden(image, "layout-hires"));
    ASSERT_TRUE(drawpixelsscreen(s, image, colours));
    EXPECT_TRUE(matchesgolden(image, "layout-pixels"));
}

// ---------------------------------------------------------------- one-bit conversions

TEST(ScreenConversions, PixelsBecomeBlackAndAttributesComeInLineOrder)
{
    const auto set = [](int x, int y) { return (x * 3 + y) % 7 == 0; };
    const std::string hicolour = hicolourscreen(set, goldenlineattribute);
    const std::string mlt = mltscreen(set, goldenlineattribute);
    TMonoBitmap a, b, c;
    std::string aa, ba, ca;
    ASSERT_TRUE(hicolortobitmap(hicolour, a, aa));
    ASSERT_TRUE(mlttobitmap(mlt, b, ba));
    EXPECT_EQ(a, b);
    EXPECT_EQ(aa, ba);  // hi-colour attributes reordered into line order
    EXPECT_EQ(aa, mlt.substr(6144));
    for (int y = 0; y < 192; y += 5)
        for (int x = 0; x < 256; x += 3)
            EXPECT_EQ(a.black(x, y), set(x, y));
    const std::string standard = standardscreen(set, goldencellattribute);
    ASSERT_TRUE(screentobitmap(standard, c, ca));
    EXPECT_EQ(c, a);
    EXPECT_EQ(ca, standard.substr(6144));
    EXPECT_TRUE(pixelstobitmap(standard.substr(0, 6144), c));
    EXPECT_FALSE(screentobitmap(standard.substr(0, 6911), c, ca));
}

// Paint-program maps: maps built here section by section, the reader's
// records and codes by case table, the composed drawing, and maps written
// and read back unchanged, also when the base is a screen.
#include "formats/pictures/fnmformat.h"

#include "formats/pictures/scrformat.h"
#include "model/filetypes.h"
#include "pictesting.h"
#include "screens.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// Joins the lines, each ended by CR LF, the last one too.
std::string lines(std::initializer_list<std::string> list)
{
    std::string text;
    for (const std::string& line : list)
        text += line + "\r\n";
    return text;
}

// count copies of row, each ended by CR LF.
std::string rows(int count, const std::string& row)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += row + "\r\n";
    return text;
}

// A picture of width x height with attribute rows of the row height, pixels
// set on the diagonal.
std::string picture(int width, int height, int rowheight, uint8_t attribute,
                    const std::string& palette = "")
{
    // The plain identifier is used only for a row height of 8 without a palette; any other picture
    // gets the extended one. An empty line follows it.
    std::string text = lines({rowheight == 8 && palette.empty() ? "Fennick image"
                                                                 : "Fennick extended image",
                              ""});
    // Pixel rows of '0' and '1', one character per pixel, with '1' where x % 8 == y % 8, so each 8
    // x 8 cell has its diagonal set; row 0 of a 32-wide picture has ones at 0, 8, 16 and 24.
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += (x % 8 == y % 8) ? '1' : '0';
        text += row + "\r\n";
    }
    // An empty line ends the pixels.
    text += "\r\n";
    // One attribute line per band of rowheight pixel rows, each with width / 8 bytes of two hex
    // digits separated by spaces: 32 x 16 at row height 8 gives two lines of four.
    for (int r = 0; r < height / rowheight; ++r) {
        std::string row;
        for (int c = 0; c < width / 8; ++c)
            row += (c ? " " : "") + inttohex(attribute, 2);
        text += row + "\r\n";
    }
    // A palette, when given, follows its own empty line.
    if (!palette.empty())
        text += "\r\n" + palette + "\r\n";
    return text;
}

// 0x38 is ink 0 on paper 7 (black on white) and 0x0A is ink 2 on paper 1 (red on blue), the
// colours the drawing test checks.
const std::string base = picture(32, 16, 8, 0x38);
const std::string element = picture(8, 8, 8, 0x0A);

int readmap(TSpectrumFile& file, const std::string& text)
{
    TMemoryStream stream(text);
    return readfnmfile(file, stream, "", int64_t(text.size()), false);
}

// Draws a whole map text; the row height the call reports is dropped.
int drawmap(const std::string& text, TRgbaImage& image)
{
    int rowheight;
    return drawfnmpicture(splitfnplines(text), image, false, nullptr, rowheight);
}

}  // namespace

TEST(FnmMaps, AMapReadsIntoABaseAndPairsOfPositionsAndElements)
{
    // The base section, then a position list and the element it places; the line after "[End of
    // file]" adds no record.
    const std::string map = lines({"[Base FNP picture]"}) + base +
                            lines({"[Map positions]", "(0,0) (16,8)", "[Map FNP picture]"}) +
                            element + lines({"[End of file]", "ignored"});
    TSpectrumFile file;
    ASSERT_EQ(readmap(file, map), fnm_ok);
    // The base and each element become picture records, with the list of positions as an
    // information record between them.
    ASSERT_EQ(types(file), (std::vector<int>{commonfiletypeinfo, commonfileinfo, tzxpictureblock,
                                             mappositiondata, tzxpictureblock}));
    EXPECT_EQ(params(file, 0), "Fennick map");
    // A picture record holds the picture text without its section header.
    EXPECT_EQ(file.getblockdatastring(2), base);
    // Positions are kept as text, groups separated by commas with no spaces.
    EXPECT_EQ(params(file, 3), "(0,0),(16,8)");
    EXPECT_EQ(file.getblockdatastring(4), element);
    EXPECT_EQ(params(file, 4), values({"FNP-picture", "FNP"}));
}

TEST(FnmMaps, FaultsGiveTheirCodes)
{
    const std::string b = lines({"[Base FNP picture]"}) + base;
    struct Tcase {
        const char* what;
        std::string text;
        int code;
    };
    // Section headers match in any case, and lines before the first header are passed over. An x
    // of 4 is refused where 0, 8 and 16 are placed; an 8-wide element at x 32 or y 16 would end
    // past the 32 x 16 base. fnm_badposition is a placement out of range, fnm_badpositions a list
    // that does not parse. An element's own fault is counted from fnm_elementoffset.
    const Tcase cases[] = {
        {"only a base", b, fnm_ok},
        {"a base header in lower case", lines({"[base fnp PICTURE]"}) + base, fnm_ok},
        {"lines before the first header", lines({"hello"}) + b, fnm_ok},
        {"x of 4", b + lines({"[Map positions]", "(4,0)", "[Map FNP picture]"}) + element,
         fnm_badposition},
        {"past the right edge", b + lines({"[Map positions]", "(32,0)", "[Map FNP picture]"}) + element,
         fnm_badposition},
        {"past the bottom", b + lines({"[Map positions]", "(0,16)", "[Map FNP picture]"}) + element,
         fnm_badposition},
        {"a negative x", b + lines({"[Map positions]", "(-8,0)", "[Map FNP picture]"}) + element,
         fnm_badposition},
        {"a row height of 1 on 8",
         b + lines({"[Map positions]", "(0,0)", "[Map FNP picture]"}) + picture(8, 8, 1, 0x0A),
         fnm_rowheightmismatch},
        {"an element straight after the base", b + lines({"[Map FNP picture]"}) + element,
         fnm_nopositions},
        {"two position lists", b + lines({"[Map positions]", "(0,0)", "[Map positions]", "(0,0)"}),
         fnm_missingelement},
        {"a position list at the end", b + lines({"[Map positions]", "(0,0)"}), fnm_missingelement},
        {"an empty position list", b + lines({"[Map positions]", "[Map FNP picture]"}) + element,
         fnm_nopositions},
        {"a bad position", b + lines({"[Map positions]", "(1;2)", "[Map FNP picture]"}) + element,
         fnm_badpositions},
        {"an open group", b + lines({"[Map positions]", "(1,2", "[Map FNP picture]"}) + element,
         fnm_badpositions},
        {"another header", b + lines({"[Palette]"}), fnm_unknownsection},
        {"no header", base, fnm_nobase},
        {"two bases", b + b, fnm_twobases},
        {"positions before the base", lines({"[Map positions]", "(0,0)"}) + b, fnm_missingbase},
        {"a monochrome base", lines({"[Base FNP picture]", "Fennick image", "", "0101"}),
         fnm_basetransparent},
        {"a base without identifier", lines({"[Base FNP picture]", "0101"}), 3},
        {"an element with a bad pixel",
         b + lines({"[Map positions]", "(0,0)", "[Map FNP picture]", "Fennick image", ""}) +
             rows(8, "0120000") + lines({"", "38"}),
         fnm_elementoffset + 6},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        EXPECT_EQ(readmap(file, c.text), c.code) << c.what;
    }
    // An element's palette must be the base's.
    std::string palette;
    // One palette line of 64 bytes, all 1C; the other palette differs only in its first byte, E0.
    for (int i = 0; i < 64; ++i)
        palette += (i ? " " : "") + std::string("1C");
    std::string other = palette;
    other.replace(0, 2, "E0");
    const std::string withpalette = lines({"[Base FNP picture]"}) + picture(32, 16, 8, 0x38, palette) +
                                    lines({"[Map positions]", "(0,0)", "[Map FNP picture]"});
    TSpectrumFile same, differ;
    // The element's palette equals the base's here, so only the changed byte makes the second map
    // fail.
    EXPECT_EQ(readmap(same, withpalette + picture(8, 8, 8, 0x0A, palette)), fnm_ok);
    EXPECT_EQ(readmap(differ, withpalette + picture(8, 8, 8, 0x0A, other)), fnm_palettemismatch);
}

TEST(FnmMaps, TheMapIsDrawnWithEveryElementPlaced)
{
    // Elements placed at (8,0) and (24,8) on the 32 x 16 base, which the checks below read pixel
    // by pixel.
    const std::string map = lines({"[Base FNP picture]"}) + base +
                            lines({"[Map positions]", "(8,0),(24,8)", "[Map FNP picture]"}) + element;
    TRgbaImage image;
    ASSERT_EQ(drawmap(map, image), fnm_ok);
    ASSERT_EQ(image.width(), 32);
    ASSERT_EQ(image.height(), 16);
    const Trgba black = colortorgba(defaultspectrumcolors[0]);
    const Trgba white = colortorgba(defaultspectrumcolors[7]);
    const Trgba red = colortorgba(defaultspectrumcolors[2]);
    const Trgba blue = colortorgba(defaultspectrumcolors[1]);
    // Base cells: black ink on white; placed cells: red ink on blue.
    EXPECT_EQ(image.pixel(0, 0), black);
    EXPECT_EQ(image.pixel(1, 0), white);
    // (8,0) is the element's own (0,0), set, so red; (9,0) is its clear (1,0), blue. From (24,8),
    // (25,9) is its set (1,1) and (24,9) its clear (0,1). (16,8) lies under no element and is the
    // base cell's set (0,0).
    EXPECT_EQ(image.pixel(8, 0), red);
    EXPECT_EQ(image.pixel(9, 0), blue);
    EXPECT_EQ(image.pixel(25, 9), red);
    EXPECT_EQ(image.pixel(24, 9), blue);
    EXPECT_EQ(image.pixel(16, 8), black);
    EXPECT_EQ(image.pixel(17, 8), white);
}

TEST(FnmMaps, PlacingHasALimit)
{
    // A few kilobytes of positions would place a big element millions of times.
    const std::string big = picture(256, 192, 8, 0x38);
    std::string positions;
    // One placement more than fnmmaxplacedpixels allows for a 256 x 192 element, so the total of
    // placed pixels passes the limit.
    const int64_t count = fnmmaxplacedpixels / (256 * 192) + 1;
    // The groups follow each other with nothing between them; text outside parentheses is passed
    // over (see PositionHelpers).
    for (int64_t i = 0; i < count; ++i)
        positions += "(0,0)";
    const std::string map = lines({"[Base FNP picture]"}) + big +
                            lines({"[Map positions]", positions, "[Map FNP picture]"}) + big;
    TRgbaImage image;
    // Drawing stops with fnm_badposition and leaves the image empty, with no partial picture.
    EXPECT_EQ(drawmap(map, image), fnm_badposition);
    EXPECT_TRUE(image.empty());
    TSpectrumFile file;
    EXPECT_EQ(readmap(file, map), fnm_ok);  // reading places nothing
}

TEST(FnmMaps, AMapWrittenAndReadBackIsUnchanged)
{
    // Blank lines around a list, a space after its comma, and a second list and element; the
    // written map must read back to the same records.
    const std::string map = lines({"[Base FNP picture]"}) + base +
                            lines({"[Map positions]", "", "(0,0), (16,8)", ""}) +
                            lines({"", "[Map FNP picture]"}) + element +
                            lines({"[Map positions]", "(8,0)", "[Map FNP picture]"}) + element;
    TSpectrumFile first;
    ASSERT_EQ(loadbytes(first, map, "m.fnm"), ft_fnm);
    const Tsaved saved = savebytes(first, "m.fnm");
    ASSERT_EQ(saved.code, fnm_ok);
    EXPECT_FALSE(saved.skipped);
    // The written map opens with the base section header, 18 characters, then CR LF.
    EXPECT_EQ(saved.bytes.substr(0, 20), "[Base FNP picture]\r\n");
    TSpectrumFile second;
    ASSERT_EQ(loadbytes(second, saved.bytes, "m.fnm"), ft_fnm);
    // Records read back equal the first file's, and a second save gives the same bytes, so writing
    // is stable after one round.
    EXPECT_EQ(records(second), records(first));
    EXPECT_EQ(savebytes(second, "m.fnm").bytes, saved.bytes);
    TRgbaImage a, b;
    ASSERT_EQ(drawmap(map, a), fnm_ok);
    ASSERT_EQ(drawmap(saved.bytes, b), fnm_ok);
    // The original text and the written one draw the same picture.
    EXPECT_EQ(a, b);

    // Only a base: the header and the picture text.
    TSpectrumFile only;
    ASSERT_EQ(loadbytes(only, lines({"[Base FNP picture]"}) + base, "b.fnm"), ft_fnm);
    // A base alone is written as its header and the picture text, with no empty list or element
    // after it.
    EXPECT_EQ(savebytes(only, "b.fnm").bytes, lines({"[Base FNP picture]"}) + base);
}

// The map writer looked for the first position list at the file's first
// record when the base was a screen, so any file with information records
// failed; it now goes on after the base (and its palette), as the reader
// puts the lists.
TEST(FnmMaps, AScreenBaseIsFollowedByItsPositionLists)
{
    const std::string screen = standardscreen(goldenpixels, goldencellattribute);
    TSpectrumFile file;
    file.addfiletypeinfo(ft_scr, "", true, 6912);
    file.addblock(screensblock, screen, 6912, -1, false);
    // (8,8) and (240,184) put the 8 x 8 element near the top left and against the far corner,
    // ending at 248, 192 inside the 256 x 192 screen.
    file.addinfoblock(mappositiondata, {std::string("(8,8),(240,184)")}, false);
    file.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, element,
                        int32_t(element.size()), -1, false);
    const Tsaved saved = savebytes(file, "s.fnm");
    ASSERT_EQ(saved.code, fnm_ok);
    EXPECT_FALSE(saved.skipped);
    TSpectrumFile back;
    ASSERT_EQ(loadbytes(back, saved.bytes, "s.fnm"), ft_fnm);
    // The screen comes back as a picture base, so the record types match those of a map read from
    // text.
    ASSERT_EQ(types(back), (std::vector<int>{commonfiletypeinfo, commonfileinfo, tzxpictureblock,
                                             mappositiondata, tzxpictureblock}));
    EXPECT_EQ(params(back, 3), "(8,8),(240,184)");
    EXPECT_EQ(back.getblockdatastring(4), element);
    EXPECT_EQ(savebytes(back, "s.fnm").bytes, saved.bytes);

    // The composed map is the screen with the element on it.
    TRgbaImage image;
    ASSERT_EQ(drawmap(saved.bytes, image), fnm_ok);
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    TRgbaImage drawn;
    drawstandardscreen(screen, std::string_view(screen).substr(6144), drawn, colours);
    // Where no element lies, the map is the screen as drawn directly.
    EXPECT_EQ(image.pixel(0, 0), drawn.pixel(0, 0));
    // (8,8) is the element's set (0,0), red ink; (9,8) is clear, blue paper; (247,191) is the
    // (7,7) of the element at (240,184), on its diagonal.
    EXPECT_EQ(image.pixel(8, 8), colortorgba(defaultspectrumcolors[2]));
    EXPECT_EQ(image.pixel(9, 8), colortorgba(defaultspectrumcolors[1]));
    EXPECT_EQ(image.pixel(247, 191), colortorgba(defaultspectrumcolors[2]));
}

TEST(FnmMaps, TheWriterNeedsPositionsBeforeEachElement)
{
    TSpectrumFile file;
    // Two pictures with no list between them: nothing places the second.
    file.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, base,
                        int32_t(base.size()), -1, false);
    file.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, element,
                        int32_t(element.size()), -1, false);
    EXPECT_EQ(savebytes(file, "m.fnm").code, fnm_nopositions);
    TSpectrumFile nopicture;
    nopicture.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, base,
                             int32_t(base.size()), -1, false);
    // A list with no element after it.
    nopicture.addinfoblock(mappositiondata, {std::string("(0,0)")}, false);
    EXPECT_EQ(savebytes(nopicture, "m.fnm").code, fnm_missingelement);
}

// Every map the writer writes opens again (was: a screen of pixels alone
// was written as a base without attributes, which the reader refuses as
// transparent, code 1). Such a screen gets the attribute it is drawn with;
// a base or element the reader would refuse is refused by the writer with
// the reader's code, and nothing is written.
TEST(FnmMaps, TheWriterWritesOnlyWhatTheReaderOpens)
{
    // A pixels-only screen: the written base must draw exactly as drawpixelsscreen draws those
    // pixels.
    const std::string pixels = displayfile(goldenpixels);
    TSpectrumFile screen;
    screen.addblock(pixelsscreenblock, pixels, 6144, -1, false);
    const Tsaved saved = savebytes(screen, "p.fnm");
    ASSERT_EQ(saved.code, fnm_ok);
    TSpectrumFile back;
    ASSERT_EQ(loadbytes(back, saved.bytes, "p.fnm"), ft_fnm);
    TRgbaImage image, drawn;
    ASSERT_EQ(drawmap(saved.bytes, image), fnm_ok);
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    ASSERT_TRUE(drawpixelsscreen(pixels, drawn, colours));
    EXPECT_EQ(image, drawn);

    auto pictureblock = [](TSpectrumFile& f, const std::string& text) {
        f.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, text,
                         int32_t(text.size()), -1, false);
    };
    // Pixels with no attribute section, which the reader takes as monochrome and refuses as a base
    // or an element.
    const std::string monochrome = lines({"Fennick image", "", "10101010", "01010101"});
    struct Tcase {
        const char* what;
        std::string basetext;
        std::string positions;  // none: the base alone
        std::string elementtext;
        int code;
    };
    // Each refusal carries the code the reader gives the same map, and no bytes are written.
    const Tcase cases[] = {
        {"a monochrome base", monochrome, "", "", fnm_basetransparent},
        {"a monochrome element", base, "(0,0)", monochrome, fnm_elementtransparent},
        {"an element placed past the base", base, "(32,0)", element, fnm_badposition},
        {"an element of another row height", base, "(0,0)", picture(8, 8, 4, 0x0A), fnm_rowheightmismatch},
    };
    for (const Tcase& c : cases) {
        TSpectrumFile file;
        pictureblock(file, c.basetext);
        // An empty positions field leaves the base alone, with no list and no element.
        if (!c.positions.empty()) {
            file.addinfoblock(mappositiondata, {c.positions}, false);
            pictureblock(file, c.elementtext);
        }
        const Tsaved refused = savebytes(file, "m.fnm");
        EXPECT_EQ(refused.code, c.code) << c.what;
        EXPECT_TRUE(refused.bytes.empty()) << c.what;
    }
}

TEST(FnmMaps, PositionHelpers)
{
    TPointArray points;
    // Text outside parentheses is passed over, spaces and a + sign are allowed inside, and the
    // list is written back without them.
    EXPECT_TRUE(parsefnmpositions("x(1, 2)y( -3 ,+4 )", points));
    EXPECT_EQ(points, (TPointArray{{1, 2}, {-3, 4}}));
    EXPECT_EQ(fnmpositionstotext(points), "(1,2),(-3,4)");
    // A group needs exactly two whole numbers.
    EXPECT_FALSE(parsefnmpositions("(1,2,3)", points));
    EXPECT_FALSE(parsefnmpositions("(a,2)", points));
    // An empty text parses and gives an empty list.
    EXPECT_TRUE(parsefnmpositions("", points));
    EXPECT_TRUE(points.empty());
}

// Paint-program pictures: texts parsed by case table, screens of every
// layout converted and drawn back to the screen's own pixels, kept pictures
// written back byte for byte.
#include "formats/pictures/fnpformat.h"

#include "formats/pictures/scrformat.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "pictesting.h"
#include "screens.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

// The lines of a text given with "|" for line ends.
std::vector<std::string_view> linesof(const std::string& text)
{
    // Splits on the line ends; the texts here use LF while the writer's use CR LF, and both are
    // read.
    return splitfnplines(text);
}

// Turns each '|' into LF so a case's whole text fits on one line.
std::string withbars(std::string text)
{
    for (char& c : text)
        if (c == '|')
            c = '\n';
    return text;
}

int parse(const std::string& text, TMonoBitmap& bitmap, Tfnpcontent& content)
{
    // The lines are views into t, so t must outlive the parse; splitting withbars(text) directly
    // would leave them pointing into a destroyed temporary.
    const std::string t = withbars(text);
    return parsefnptext(linesof(t), bitmap, content);
}

int parse(const std::string& text)
{
    TMonoBitmap bitmap;
    Tfnpcontent content;
    return parse(text, bitmap, content);
}

// count copies of row, each ended by '|'.
std::string rows(int count, const std::string& row)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += row + "|";
    return text;
}

// Draws raw screen bytes with the library's screen drawers, as the reference the converted text
// must match.
TRgbaImage drawscreenbytes(const std::string& bytes, bool mlt)
{
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    int kind;
    // The layout is chosen by the byte count and the mlt flag.
    getscreenformat(int64_t(bytes.size()), mlt, kind);
    // Layouts with a palette keep it in their last 64 bytes, loaded over the default colours.
    if (screenformats[size_t(kind)].palette)
        TULAColorPalette::ulaplusstringtocolors(colours, std::string_view(bytes).substr(bytes.size() - 64));
    // The first 6144 bytes are pixels; the rest, with any palette after them, are handed to the
    // drawer as attributes.
    const std::string_view b(bytes);
    TRgbaImage image;
    if (kind == sk_hicolour || kind == sk_hicolourpalette)
        drawhicolorscreen(b, b.substr(6144), image, colours);
    else if (kind == sk_mlt || kind == sk_mltpalette)
        drawmltscreen(b, b.substr(6144), image, colours);
    else
        drawstandardscreen(b, b.substr(6144), image, colours);
    return image;
}

// A document holding just the screen (and its palette) as the reader makes it.
std::string screenasfnp(const std::string& bytes, const char* name, int& code)
{
    // Loads the bytes as a file of the given name, so the reader picks the screen layout, then
    // writes that file as picture text; code receives the writer's result.
    TSpectrumFile file;
    loadbytes(file, bytes, name);
    TMemoryStream out;
    bool skipped;
    int index;
    code = writefnpfile(0, file, out, skipped, index);
    EXPECT_EQ(index, -1);
    return out.bytes();
}

}  // namespace

TEST(FnpPictures, TextsAreParsedSectionBySection)
{
    const std::string id = "Fennick image||";
    struct Tcase {
        const char* what;
        std::string text;
        int code;
    };
    // 16 pixel rows over 2 attribute rows give a row height of 8; 3 rows, or rows of the wrong
    // byte count for 16 pixels (2 each), do not fit. 15 rows over 5 give a height of 3, which is
    // refused. Attribute bytes take one or two hex digits; a palette must be exactly 64 bytes, one
    // per line here, and lines after it are ignored.
    const Tcase cases[] = {
        {"16 rows and 2 attribute rows", id + rows(16, "0101010111110000") + "|38 07|47 0a|", fnp_ok},
        {"16 rows and 3 attribute rows", id + rows(16, "0101010111110000") + "|38 07|47 0a|38 38|",
         fnp_attributemismatch},
        {"attribute row of other width", id + rows(8, "0101010111110000") + "|38|", fnp_attributemismatch},
        {"15 rows over 5 attribute rows: a height of 3", id + rows(15, "01010101") + "|1|2|3|4|5|",
         fnp_attributemismatch},
        {"no identifier", "Fennick picture||" + rows(8, "01010101"), fnp_noidentifier},
        {"an empty text", "", fnp_noidentifier},
        {"rows of other lengths", id + "01010101|0101010|", fnp_pixelwidth},
        {"a 2 among the pixels", id + "01210101|", fnp_badpixels},
        {"a star inside", id + "01*10101|", fnp_badpixels},
        {"margins that move", id + "*0101010|**010101|", fnp_badtransparentarea},
        {"an attribute of 100h", id + rows(8, "01010101") + "|100|", fnp_badattributes},
        {"a bad attribute digit", id + rows(8, "01010101") + "|3G|", fnp_badattributes},
        {"attribute rows of other counts", id + rows(16, "0101010101010101") + "|38 38|38|",
         fnp_badattributes},
        {"a palette of 63 bytes", id + rows(8, "01010101") + "|38||" + rows(63, "1C"), fnp_badpalette},
        {"a palette of 65 bytes", id + rows(8, "01010101") + "|38||" + rows(65, "1C"), fnp_badpalette},
        {"a palette of 64 bytes", id + rows(8, "01010101") + "|38||" + rows(64, "1C"), fnp_ok},
        {"a bad palette line", id + rows(8, "01010101") + "|38||1C X|", fnp_badpalette},
        {"anything after the palette", id + rows(8, "01010101") + "|38||" + rows(64, "1C") + "|junk|",
         fnp_ok},
    };
    for (const Tcase& c : cases)
        EXPECT_EQ(parse(c.text), c.code) << c.what;
}

TEST(FnpPictures, ParsingGivesPixelsAttributesAndRowHeight)
{
    TMonoBitmap bitmap;
    Tfnpcontent content;
    // Spaces around the identifier are allowed. Two attribute rows for 8 pixel rows give a row
    // height of 4; one- and two-digit hex in either case read alike.
    ASSERT_EQ(parse("  Fennick extended image  ||" + rows(8, "1000000011111111") +
                        "|A 0a|0A ff|",
                    bitmap, content),
              fnp_ok);
    EXPECT_EQ(content.rowheight, 4);
    EXPECT_FALSE(content.monochrome);
    EXPECT_EQ(content.attributes, std::string("\x0A\x0A\x0A\xFF", 4));  // A, 0a, 0A alike
    EXPECT_TRUE(content.palette.empty());
    ASSERT_EQ(bitmap.width(), 16);
    ASSERT_EQ(bitmap.height(), 8);
    // Row 3 is "1000000011111111": pixel 0 set, 1 clear, 15 set.
    EXPECT_TRUE(bitmap.black(0, 3));
    EXPECT_FALSE(bitmap.black(1, 3));
    EXPECT_TRUE(bitmap.black(15, 7));

    // Star margins of 2 rows on top, 1 below and one column each side; the bitmap keeps only the 2
    // x 3 inside, and with no attribute section the picture is monochrome at row height 8.
    ASSERT_EQ(parse("Fennick image|||" + rows(2, "****") + rows(3, "*01*") + rows(1, "****"),
                    bitmap, content),
              fnp_ok);
    EXPECT_TRUE(content.monochrome);
    EXPECT_EQ(content.rowheight, 8);
    EXPECT_EQ(content.top, 2);
    EXPECT_EQ(content.bottom, 1);
    EXPECT_EQ(content.left, 1);
    EXPECT_EQ(content.right, 1);
    EXPECT_EQ(bitmap.width(), 2);
    EXPECT_EQ(bitmap.height(), 3);
    // Inner row 2 is "01", so (1,2) is set and (0,2) clear.
    EXPECT_TRUE(bitmap.black(1, 2));
    EXPECT_FALSE(bitmap.black(0, 2));
}

TEST(FnpPictures, OnlyOpaqueColouredPicturesAreDrawn)
{
    TRecordedMessages recorded;
    TRgbaImage image;
    bool monochrome;
    int rowheight;
    const std::string margin = withbars("Fennick image||********|" + rows(7, "01010101") + "|38|");
    EXPECT_EQ(parse(margin), fnp_ok);  // a top margin parses...
    // Drawing refuses any transparency: here a margin row, and below a picture with no attributes.
    EXPECT_EQ(drawfnppicture(linesof(margin), image, monochrome, nullptr, rowheight, true),
              fnp_transparent);  // ...but is not drawn
    const std::string mono = withbars("Fennick image||" + rows(8, "01010101"));
    EXPECT_EQ(drawfnppicture(linesof(mono), image, monochrome, nullptr, rowheight, false),
              fnp_transparent);
    EXPECT_TRUE(monochrome);
    // After both refusals exactly one message is recorded.
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Transparent FNP images are not allowed!");

    // Ink where the text has "1", the attribute of the cell, the text's palette.
    const std::string coloured = withbars("Fennick extended image||" + rows(2, "1000000001111111") +
                                          "|0A 47||" + rows(64, "E3"));
    Tulacolors colours;
    ASSERT_EQ(drawfnppicture(linesof(coloured), image, monochrome, &colours, rowheight, false), fnp_ok);
    EXPECT_EQ(rowheight, 2);
    ASSERT_EQ(image.width(), 16);
    EXPECT_EQ(colours[0], ulaplustocolor(0xE3));
    EXPECT_EQ(image.pixel(0, 0), colortorgba(ulaplustocolor(0xE3)));
}

TEST(FnpPictures, EveryScreenLayoutConvertsToTextThatDrawsTheSamePicture)
{
    const std::string ramp = rampulaplus();
    struct Tcase {
        const char* what;
        std::string bytes;
        const char* name;
        std::string_view identifier;
        size_t attributerows;
        bool palette;
    };
    // Standard screens have one attribute row per 8 pixel rows (24), hi-colour and multicolour one
    // per pixel row (192); only a plain standard screen keeps the plain identifier.
    const Tcase cases[] = {
        {"standard", standardscreen(goldenpixels, goldencellattribute), "s.scr", fnpidentifier, 24,
         false},
        {"standard with palette", standardscreen(goldenpixels, goldencellattribute) + ramp, "s.scr",
         fnpextendedidentifier, 24, true},
        {"hi-colour", hicolourscreen(goldenpixels, goldenlineattribute), "s.scr",
         fnpextendedidentifier, 192, false},
        {"hi-colour with palette", hicolourscreen(goldenpixels, goldenlineattribute) + ramp, "s.scr",
         fnpextendedidentifier, 192, true},
        {"multicolour", mltscreen(goldenpixels, goldenlineattribute), "s.mlt", fnpextendedidentifier,
         192, false},
        {"multicolour with palette", mltscreen(goldenpixels, goldenlineattribute) + ramp, "s.mlt",
         fnpextendedidentifier, 192, true},
    };
    for (const Tcase& c : cases) {
        int code;
        const std::string text = screenasfnp(c.bytes, c.name, code);
        ASSERT_EQ(code, fnp_ok) << c.what;
        const std::vector<std::string_view> lines = linesof(text);
        // Identifier and empty line, 192 pixel rows, an empty line, the attribute rows, and with a
        // palette an empty line and one palette line.
        const size_t expected = 2 + 192 + 1 + c.attributerows + (c.palette ? 2 : 0);
        ASSERT_EQ(lines.size(), expected) << c.what;
        EXPECT_EQ(lines[0], c.identifier) << c.what;
        // Index 2 is the first pixel row, one character per pixel.
        EXPECT_EQ(lines[2].size(), 256u);
        // Index 195 starts the attribute rows; each holds 32 bytes of two digits with 31 spaces,
        // 95 characters.
        EXPECT_EQ(lines[195 + 1].size(), 32u * 3 - 1);  // "38 07 ..."
        EXPECT_NE(text.find("\r\n"), std::string::npos);
        TRgbaImage image;
        bool monochrome;
        int rowheight;
        ASSERT_EQ(drawfnppicture(lines, image, monochrome, nullptr, rowheight, false), fnp_ok) << c.what;
        // The parsed text draws exactly the image the screen bytes draw.
        EXPECT_EQ(image, drawscreenbytes(c.bytes, std::string(c.name) == "s.mlt")) << c.what;
    }
}

TEST(FnpPictures, PixelsOnlyAndHiResScreens)
{
    int code;
    const std::string pixels = displayfile(goldenpixels);
    const std::string text = screenasfnp(pixels, "p.scr", code);
    ASSERT_EQ(code, fnp_ok);
    const std::vector<std::string_view> lines = linesof(text);
    // Identifier, empty line and 192 pixel rows.
    ASSERT_EQ(lines.size(), 194u);  // no attribute section
    EXPECT_EQ(lines[0], fnpidentifier);
    TMonoBitmap bitmap;
    Tfnpcontent content;
    ASSERT_EQ(parsefnptext(lines, bitmap, content), fnp_ok);
    EXPECT_TRUE(content.monochrome);
    // A sample of pixels, every 7th row and every 5th column, matches the pattern the screen was
    // built from.
    for (int y = 0; y < 192; y += 7)
        for (int x = 0; x < 256; x += 5)
            EXPECT_EQ(bitmap.black(x, y), goldenpixels(x, y));

    TRecordedMessages recorded;
    TSpectrumFile file;
    // 12289 bytes match no screen layout the writer converts.
    file.addblock(standardblock, std::string(12289, '\0'), 12289, -1, false);
    TMemoryStream out;
    bool skipped;
    int index;
    EXPECT_EQ(writefnpfile(0, file, out, skipped, index), fnp_unsupportedscreen);
    EXPECT_EQ(out.size(), 0u);
    // The writer says nothing itself: the save dispatch says it, once.
    EXPECT_TRUE(recorded.sink.messages.empty());
    // Through the save dispatch with messages on, the same code comes back and the one message is
    // recorded.
    Twriterarguments saving(file, out);
    saving.showmessages = true;
    EXPECT_EQ(savetostream(saving, "x.fnp"), fnp_unsupportedscreen);
    EXPECT_EQ(out.size(), 0u);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "Unsupported screen format!");
}

TEST(FnpPictures, MadeTextKeepsMarginsAndChoosesTheRowHeight)
{
    TMonoBitmap bitmap;
    bitmap.create(8, 4);
    bitmap.setblack(0, 0, true);
    bitmap.setblack(7, 3, true);
    TStringList lines;
    // 16 x 8 with margins: 2 columns of 8, 8 lines: 2 attributes per row.
    EXPECT_EQ(makefnptext(bitmap, std::string(4, '\x38'), 4, true, nullptr, false, lines, 2, 4, 2),
              fnp_ok);
    const std::string text = fnplinestotext(lines);
    EXPECT_EQ(lines[0], fnpextendedidentifier);  // a row height of 4
    EXPECT_EQ(lines[2], "****************");
    EXPECT_EQ(lines[4], "****10000000****");
    EXPECT_EQ(lines[7], "****00000001****");
    EXPECT_EQ(lines[11], "38 38");
    TMonoBitmap back;
    Tfnpcontent content;
    ASSERT_EQ(parsefnptext(splitfnplines(text), back, content), fnp_ok);
    // Reading the text back gives the same bitmap and the margins and row height it was made with.
    EXPECT_EQ(back, bitmap);
    EXPECT_EQ(content.rowheight, 4);
    EXPECT_EQ(content.top, 2);
    EXPECT_EQ(content.left, 4);
    // Attribute bytes that fit no row height.
    EXPECT_EQ(makefnptext(bitmap, std::string(3, '\x38'), 0, true, nullptr, false, lines, 0, 0, 0),
              fnp_attributemismatch);
    // A default colour table is no palette.
    Tulacolors colours;
    // The default table adds no palette, so the text ends after one attribute line: identifier,
    // empty line, 8 rows, empty line, attributes.
    TULAColorPalette::getdefaultcolors(colours);
    bitmap.create(8, 8);
    ASSERT_EQ(makefnptext(bitmap, "\x38", 0, true, &colours, false, lines, 0, 0, 0), fnp_ok);
    EXPECT_EQ(lines[0], fnpidentifier);
    EXPECT_EQ(lines.size(), 2u + 8 + 2);
}

TEST(FnpPictures, AKeptPictureIsWrittenBackByteForByte)
{
    // A picture with LF line ends and a lower-case attribute, neither of which the writer's own
    // text would produce.
    const std::string picture = "Fennick image\n\n" + withbars(rows(8, "11110000")) + "\n3a\n";
    TSpectrumFile file;
    ASSERT_EQ(loadbytes(file, picture, "p.fnp"), ft_fnp);
    ASSERT_EQ(types(file), (std::vector<int>{commonfiletypeinfo, commonfileinfo, tzxpictureblock}));
    EXPECT_EQ(params(file, 2), values({"FNP-picture", "FNP"}));
    // The record keeps the file's bytes as read.
    EXPECT_EQ(file.getblockdatastring(2), picture);
    Tsaved saved = savebytes(file, "q.fnp");
    EXPECT_EQ(saved.code, fnp_ok);
    // Saving writes the kept text unchanged, not a new conversion.
    EXPECT_EQ(saved.bytes, picture);
    EXPECT_FALSE(saved.skipped);
    // Another record beside the kept picture is named as passed over.
    file.addinfoblock(tzxtextblock, {std::string("x")}, false);
    // The extra text record, index 3, is reported as skipped while the picture is still written.
    saved = savebytes(file, "q.fnp");
    EXPECT_EQ(saved.bytes, picture);
    EXPECT_EQ(saved.skippedrecords, std::vector<int>{3});

    // An empty file is an empty picture record; writing it back fails.
    TSpectrumFile empty;
    // An empty file still loads as a picture document: two information records and one picture
    // record with no data.
    ASSERT_EQ(loadbytes(empty, "", "e.fnp"), ft_fnp);
    ASSERT_EQ(empty.getblockcount(), 3);
    EXPECT_EQ(empty.getblockdata(2), nullptr);
    EXPECT_EQ(savebytes(empty, "e.fnp").code, fnp_badcontent);
}

TEST(FnpPictures, HelpersAnswerByTheirRules)
{
    int left = -1, right = -1;
    std::string_view pixels;
    // Leading stars count as the left margin and trailing ones as the right; a star followed by
    // pixels, after a pixel, is refused.
    EXPECT_EQ(splitfnprow("**0110*", left, right, pixels), fnp_ok);
    EXPECT_EQ(pixels, "0110");
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(splitfnprow("*0110**", left, right, pixels), fnp_badtransparentarea);
    std::string bytes;
    // Bytes are separated by spaces or tabs and take one or two hex digits; three digits or a sign
    // are refused.
    EXPECT_TRUE(fnphexlinetobytes("0 ff  A0\t1", bytes));
    EXPECT_EQ(bytes, std::string("\x00\xFF\xA0\x01", 4));
    EXPECT_FALSE(fnphexlinetobytes("1FF", bytes));
    EXPECT_FALSE(fnphexlinetobytes("-1", bytes));
    // With true the first parameter must read FNP-picture, in any case; with false it is not
    // looked at, but the second must still be FNP. The record type must be tzxpictureblock.
    EXPECT_TRUE(isfnppictureblock(tzxpictureblock, values({"fnp-PICTURE", "fnp"}), true));
    EXPECT_FALSE(isfnppictureblock(tzxpictureblock, values({"PNG-picture", "FNP"}), true));
    EXPECT_TRUE(isfnppictureblock(tzxpictureblock, values({"PNG-picture", "FNP"}), false));
    EXPECT_FALSE(isfnppictureblock(tzxpictureblock, values({"FNP-picture", "PNG"}), false));
    EXPECT_FALSE(isfnppictureblock(screensblock, values({"FNP-picture", "FNP"}), true));
}

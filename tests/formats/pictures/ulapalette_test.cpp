// The ULAplus palette: the default table against the published colours,
// conversions both ways, the change event, the global palette kept and put
// back on every path, and the BASIC palette loader read from a TAP file.
#include "formats/pictures/ulapalette.h"

#include "common/memorystream.h"
#include "common/progress.h"
#include "model/loadmessagesink.h"
#include "formats/tape/tapfile.h"
#include "model/spectrumfile.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

// Register i holds i*4 + 3, so the 64 values run 3, 7, ..., 255 and all differ.
Tulaplusdata rampdata()
{
    Tulaplusdata d;
    for (int i = 0; i < 64; ++i)
        d[size_t(i)] = uint8_t(i * 4 + 3);
    return d;
}

}  // namespace

TEST(UlaPalette, DefaultColoursFollowTheSpectrumTable)
{
    struct Tcase {
        int colour;
        int r, g, b, br, bg, bb;
    };
    const Tcase cases[] = {
        {0, 0, 0, 0, 0, 0, 0},           {1, 0, 0, 160, 0, 0, 172},
        {2, 220, 0, 0, 240, 0, 0},       {3, 228, 0, 180, 252, 0, 220},
        {4, 0, 212, 0, 0, 240, 0},       {5, 0, 212, 212, 0, 252, 252},
        {6, 208, 208, 0, 252, 252, 0},   {7, 200, 200, 200, 252, 252, 252},
    };
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    for (const Tcase& c : cases)
        for (int flash = 0; flash < 2; ++flash)
            for (int half = 0; half < 2; ++half) {
                // Each block of 32 registers (the second for FLASH) holds the colours twice, as
                // ink 0-7 and paper 8-15, then their bright forms from 16 on. Colour 3 in the
                // FLASH paper half is register 43, and bright 59.
                const int base = flash * 32 + half * 8 + c.colour;
                EXPECT_EQ(colours[size_t(base)], rgbtocolor(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)))
                    << base;
                EXPECT_EQ(colours[size_t(base + 16)],
                          rgbtocolor(uint8_t(c.br), uint8_t(c.bg), uint8_t(c.bb)))
                    << base + 16;
            }
}

TEST(UlaPalette, DefaultPaletteConvertsToThePublishedRegisterBytes)
{
    Tulaplusdata data;
    TULAColorPalette::getdefaultulaplusdata(data);
    const uint8_t normal[8] = {0x00, 0x02, 0x18, 0x1E, 0xC0, 0xC3, 0xD8, 0xDB};
    const uint8_t bright[8] = {0x00, 0x02, 0x1C, 0x1F, 0xE0, 0xE3, 0xFC, 0xFF};
    for (int clut = 0; clut < 4; ++clut) {
        // CLUTs 1 and 3 hold the bright bytes, and 0 and 2 the normal ones; the ink and paper
        // halves repeat the same eight.
        const uint8_t* expected = (clut & 1) ? bright : normal;
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(int(data[size_t(clut * 16 + n)]), int(expected[n % 8]))
                << "register " << clut * 16 + n;
    }
}

TEST(UlaPalette, ConversionsDropLowBitsWithoutReplicatingThem)
{
    // Three bits each of red and green and two of blue move to the top of a byte with zeros below,
    // so all bits set give 224 and 192 rather than 255.
    EXPECT_EQ(ulaplustocolor(0xFF), rgbtocolor(224, 224, 192));
    EXPECT_EQ(ulaplustocolor(0x00), rgbtocolor(0, 0, 0));
    EXPECT_EQ(ulaplustocolor(0x1C), rgbtocolor(224, 0, 0));
    EXPECT_EQ(colortoulaplus(rgbtocolor(255, 255, 255)), 0xFF);
    // 31 and 63 sit just under the first steps of 32 and 64, so they round to 0.
    EXPECT_EQ(colortoulaplus(rgbtocolor(31, 31, 63)), 0x00);  // rounded down, never up
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(colortoulaplus(ulaplustocolor(uint8_t(b))), b);
    // swaprgb puts red in bits 16-23 and blue lowest.
    EXPECT_EQ(swaprgb(rgbtocolor(1, 2, 3)), 0x00010203u);
    EXPECT_EQ(colortorgba(rgbtocolor(1, 2, 3)), makergba(1, 2, 3));
}

TEST(UlaPalette, AttributesPickRegistersByBrightAndFlash)
{
    struct Tcase {
        uint8_t attribute;
        int ink, paper;
    };
    // BRIGHT adds 16, FLASH adds 32, and paper sits 8 above ink. 0x8A is ink 2, paper 1 with
    // FLASH, so ink is 32 + 2 = 34 and paper is 32 + 8 + 1 = 41.
    const Tcase cases[] = {
        {0x38, 0, 15},     // black on white
        {0x47, 23, 24},    // BRIGHT white ink on black paper
        {0x8A, 34, 41},    // FLASH red on blue
        {0xFF, 55, 63},    // FLASH BRIGHT white on white
    };
    for (const Tcase& c : cases) {
        int ink, paper;
        attributetopaletteindexes(c.attribute, ink, paper);
        EXPECT_EQ(ink, c.ink) << int(c.attribute);
        EXPECT_EQ(paper, c.paper) << int(c.attribute);
    }
}

TEST(UlaPalette, SettersChooseTheModeAndFireOncePerChange)
{
    TULAColorPalette palette;
    int changes = 0;
    palette.OnChange = [&](TULAColorPalette&) { ++changes; };
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    // The default colours fit the standard mode and fire the first event.
    palette.setcolors(colours);
    EXPECT_EQ(palette.mode, ula_standard);
    colours[5] = rgbtocolor(1, 2, 3);  // no register byte can hold it
    palette.setcolors(colours);
    EXPECT_EQ(palette.mode, ula_plus);
    EXPECT_EQ(changes, 2);
    palette.setmode(ula_plus);  // the same mode: no event
    EXPECT_EQ(changes, 2);
    palette.setmode(ula_custom);
    EXPECT_EQ(changes, 3);
    palette.reset();
    EXPECT_EQ(palette.mode, ula_standard);
    palette.setulapluscolor(64, 0xFF);  // out of range: no colour, still an event
    EXPECT_EQ(palette.mode, ula_plus);
    EXPECT_TRUE(TULAColorPalette::isdefaultpalette(palette.colors));
    EXPECT_EQ(changes, 5);
    // With updatecount nonzero, the next three calls fire no event, so the count stays 5.
    palette.updatecount = 1;
    palette.setulaplusdata(rampdata());
    palette.reset();
    palette.setulaplusmode();
    EXPECT_EQ(changes, 5);
}

TEST(UlaPalette, UlaplusModeRoundsEveryColour)
{
    TULAColorPalette palette;
    palette.setulaplusmode();
    // Each colour is rounded to a step a register byte can hold: red and green to multiples of 32,
    // blue to multiples of 64. The default white 200 falls to 192.
    for (TColor c : palette.colors) {
        EXPECT_EQ(colorred(c) % 32, 0);
        EXPECT_EQ(colorgreen(c) % 32, 0);
        EXPECT_EQ(colorblue(c) % 64, 0);
    }
    EXPECT_EQ(palette.colors[7], rgbtocolor(192, 192, 192));  // default white
}

TEST(UlaPalette, HelpersGuardTheirRanges)
{
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    const Tulacolors before = colours;
    // Strings of 63 and 65 bytes and registers -1 and 64 are all ignored, leaving the colours
    // untouched, and out-of-range reads give 0.
    TULAColorPalette::ulaplusstringtocolors(colours, std::string(63, '\xFF'));
    TULAColorPalette::ulaplusstringtocolors(colours, std::string(65, '\xFF'));
    TULAColorPalette::putcolor(colours, -1, 0xFF);
    TULAColorPalette::putcolor(colours, 64, 0xFF);
    EXPECT_EQ(colours, before);
    EXPECT_EQ(TULAColorPalette::getcolor(colours, -1), 0u);
    EXPECT_EQ(TULAColorPalette::getcolor(colours, 64), 0u);
    // 64 bytes of 0x1C make every register red 224, as register 40 shows, and converting back
    // gives 0x1C in each.
    TULAColorPalette::ulaplusstringtocolors(colours, std::string(64, '\x1C'));
    EXPECT_EQ(TULAColorPalette::getcolor(colours, 40), rgbtocolor(224, 0, 0));
    Tulaplusdata back;
    TULAColorPalette::colorstoulaplusdata(back, colours);
    Tulaplusdata red;
    red.fill(0x1C);
    EXPECT_EQ(back, red);
}

TEST(UlaPalette, TheKeeperPutsTheGlobalPaletteBackOnEveryPath)
{
    // Start from the defaults so the keeper's restore can be compared with them.
    ulacolorpalette.reset();
    const Tulacolors standard = ulacolorpalette.colors;
    {
        TULAColorPaletteKeeper keep;
        ulacolorpalette.setulaplusdata(rampdata());
        // The ramp and the mode both change inside the block, and both are undone when the keeper
        // leaves scope.
        ulacolorpalette.setulaplusmode();
    }
    EXPECT_EQ(ulacolorpalette.colors, standard);
    EXPECT_EQ(ulacolorpalette.mode, ula_standard);

    // Leaving by an exception restores it too, a custom mode included.
    ulacolorpalette.setulaplusdata(rampdata());
    // The ramp and custom mode are set before the keeper, so it must restore them, not the
    // defaults, when the exception unwinds its scope.
    ulacolorpalette.setmode(ula_custom);
    const Tulacolors ramp = ulacolorpalette.colors;
    try {
        TULAColorPaletteKeeper keep;
        ulacolorpalette.reset();
        throw std::runtime_error("dialog failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ulacolorpalette.colors, ramp);
    EXPECT_EQ(ulacolorpalette.mode, ula_custom);
    ulacolorpalette.reset();
}

// ---------------------------------------------------------------- the loader

namespace {

// A TAP block is its length (counting flag and parity, low byte first), then the flag, the data,
// and the XOR of the flag and every data byte. For flag 0xFF and data "AB" the length is 4 and the
// parity is 0xFF ^ 0x41 ^ 0x42.
std::string tapblock(uint8_t flag, const std::string& data)
{
    uint8_t parity = flag;
    for (char c : data)
        parity ^= uint8_t(c);
    const size_t n = data.size() + 2;
    return std::string{char(n & 0xFF), char(n >> 8), char(flag)} + data + char(parity);
}

// A TAP file of a program header and the program.
std::string programtap(const std::string& program)
{
    // Type 0 marks a program header, followed by a ten-character name.
    std::string header(1, '\0');
    header += "palette   ";
    const size_t n = program.size();
    header += std::string{char(n & 0xFF), char(n >> 8), 0, 0, char(n & 0xFF), char(n >> 8)};
    return tapblock(0, header) + tapblock(0xFF, program);
}

}  // namespace

TEST(UlaPalette, TheLoaderTemplateIsBasicLineZeroWithTheCode)
{
    // A BASIC line starts with its number and its two-byte length, so the length covers every byte
    // after those four.
    EXPECT_EQ(ulaplusloadertemplate[2] | (ulaplusloadertemplate[3] << 8), ulaplusloadersize - 4);
    EXPECT_EQ(ulaplusloadertemplate[4], 0xF9);   // RANDOMIZE
    EXPECT_EQ(ulaplusloadertemplate[48], 0xF3);  // DI at PROG + 48
    EXPECT_EQ(ulaplusloadertemplate[85], 0xC9);  // RET
}

TEST(UlaPalette, ThePaletteLoaderIsReadFromATapFile)
{
    const Tulaplusdata data = rampdata();
    const std::string loader = makeulaplusloader(data);
    ASSERT_EQ(loader.size(), size_t(ulaplusloadersize));

    struct Tcase {
        const char* what;
        std::string tap;
        int code;
    };
    std::string wrongcode = loader;
    // One byte of the loader's code is changed, and in the other copy the last byte is replaced so
    // the line no longer ends as a BASIC line must.
    wrongcode[60] = '\0';
    std::string noend = loader;
    noend.back() = ':';
    // Three bytes claim a 5-byte block but hold one, and code without a program header is no
    // program. One extra byte after the line makes the program longer than the loader, and changed
    // code or a missing line end is no loader.
    const Tcase cases[] = {
        {"the loader", programtap(loader), ulr_ok},
        {"no TAP blocks", std::string("\x05\x00\x00", 3), ulr_notatapfile},
        {"only code", tapblock(0xFF, loader), ulr_noprogram},
        {"a longer program", programtap(loader + "\x0D"), ulr_wronglength},
        {"other code", programtap(wrongcode), ulr_noloader},
        {"no line end", programtap(noend), ulr_noloader},
    };
    for (const Tcase& c : cases) {
        Tulaplusdata out{};
        EXPECT_EQ(readulaplusloader(c.tap, out), c.code) << c.what;
        if (c.code == ulr_ok) {
            EXPECT_EQ(out, data);
        }
    }

    TTempFolder folder;
    TRecordedMessages recorded;
    Tulaplusdata out{};
    ASSERT_TRUE(writewholefile(folder.file("p.tap"), programtap(loader)));
    EXPECT_EQ(loadulapluspalette(folder.file("p.tap"), out, true), ulr_ok);
    EXPECT_EQ(out, data);
    // The same bytes under a .scr name are refused as no TAP file, so the extension alone decides
    // here.
    ASSERT_TRUE(writewholefile(folder.file("p.scr"), programtap(loader)));
    EXPECT_EQ(loadulapluspalette(folder.file("p.scr"), out, true), ulr_notatapfile);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    // Said as every failed read is: the file and why.
    EXPECT_EQ(recorded.sink.messages[0].text, "File \"" + folder.file("p.scr") +
                                                  "\" could not be read: File must be a TAP file containing an ULA "
                                                  "Plus palette!");
}

// A palette tape is read under the display from its first byte: a tape that
// cannot be read is said with why (it was called no TAP file), one larger
// than a load reads is refused before a byte is read, and a read the user
// stops through the display changes nothing and says nothing.
TEST(UlaPalette, APaletteTapeIsReadUnderTheDisplayOrRefusedUnread)
{
    // A display whose userbreak turns true after the first progress update, so a read that reports
    // any progress is stopped there.
    struct Tdisplay final : TProgress {
        void start(const std::string&, int64_t, bool) override { ++starts; }
        void set(int64_t) override { ++sets; }
        void stop() override {}
        bool userbreak() const override { return sets > 0; }
        int starts = 0, sets = 0;
    };
    TTempFolder folder;
    // A tape the loader reads, which this display stops at its first progress step.
    const std::string good = folder.write("p.tap", programtap(makeulaplusloader(rampdata())));
    const std::string huge = folder.write("huge.tap", "");
    // A file one byte past the largest size a load reads.
    std::filesystem::resize_file(huge, uint64_t(TSpectrumFile::maxloadfilesize) + 1);
    ASSERT_TRUE(std::filesystem::create_directory(folder.file("dir.tap")));
    struct Tcase {
        const char* what;
        std::string file;
        int sets;  // the display's sets before the answer
        std::string message;
    };
    const Tcase cases[] = {
        {"stopped at the first piece", good, 1, ""},
        {"gone", folder.file("gone.tap"), 0,
         "File \"" + folder.file("gone.tap") + "\" could not be read: " + loadfailuremessage(lfm_missing)},
        {"a folder", folder.file("dir.tap"), 0,
         "File \"" + folder.file("dir.tap") + "\" could not be read: " + loadfailuremessage(lfm_folder)},
        {"larger than a load reads", huge, 0,
         "File \"" + huge + "\" could not be read: " + loadfailuremessage(lfm_toolarge)},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        TRecordedMessages recorded;
        Tdisplay display;
        Tulaplusdata out{};
        EXPECT_EQ(loadulapluspalette(c.file, out, true, &display), ulr_refused);
        // out keeps its starting value, so a refused read changes nothing.
        EXPECT_EQ(out, Tulaplusdata{});
        // A missing file, a folder and an oversized file are refused with no progress update.
        EXPECT_EQ(display.sets, c.sets);
        if (c.message.empty()) {
            EXPECT_TRUE(recorded.sink.messages.empty());
        } else {
            ASSERT_EQ(recorded.sink.messages.size(), 1u);
            EXPECT_EQ(recorded.sink.messages[0].text, c.message);
        }
    }
}

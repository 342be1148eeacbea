// The ULAplus palette, its global instance and the BASIC palette loader.
#include "formats/pictures/ulapalette.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "model/filetypes.h"
#include "model/loaddispatch.h"
#include "model/loadmessagesink.h"
#include "model/spectrumfile.h"

#include <algorithm>

// Holds the 64-register palette and the conversions that renderers use. An attribute picks its ink
// and paper registers, a register finds its colour through its CLUT's BRIGHT and FLASH, and
// register bytes and RGB colours convert both ways with the low bits dropped. TULAColorPalette
// keeps the mode and colour table of the global instance and calls OnChange after each setter
// unless updates are held; its static helpers work on any table. TULAColorPaletteKeeper takes a
// snapshot of a palette and restores it on destruction. The loader part recognises and builds a
// 151-byte BASIC program made of a fixed template, 64 palette bytes and a closing 0Dh.
const std::array<Tclutbrightflash, 4> clutbrightflash = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};

const std::array<TColor, 16> defaultspectrumcolors = {
    rgbtocolor(0, 0, 0),       rgbtocolor(0, 0, 160),     rgbtocolor(220, 0, 0),
    rgbtocolor(228, 0, 180),   rgbtocolor(0, 212, 0),     rgbtocolor(0, 212, 212),
    rgbtocolor(208, 208, 0),   rgbtocolor(200, 200, 200),
    rgbtocolor(0, 0, 0),       rgbtocolor(0, 0, 172),     rgbtocolor(240, 0, 0),
    rgbtocolor(252, 0, 220),   rgbtocolor(0, 240, 0),     rgbtocolor(0, 252, 252),
    rgbtocolor(252, 252, 0),   rgbtocolor(252, 252, 252),
};

// Line 0, length 147: RANDOMIZE USR ((PEEK VAL "23635" + VAL "256" * PEEK
// VAL "23636") + VAL "48"): LOAD "": REM, then at PROG + 48: DI; LD HL,38;
// ADD HL,BC; LD BC,BF3Bh; LD A,40h; OUT (C),A; LD A,1; LD B,FFh; OUT (C),A;
// XOR A; loop: LD B,BFh; OUT (C),A; EX AF,AF'; LD A,(HL); LD B,FFh;
// OUT (C),A; EX AF,AF'; INC HL; INC A; CP 40h; JR NZ,loop; EI; RET.
const std::array<uint8_t, ulaplusloadertemplatesize> ulaplusloadertemplate = {
    0x00, 0x00, 0x93, 0x00, 0xF9, 0xC0, 0x28, 0x28, 0xBE, 0xB0, 0x22, 0x32, 0x33, 0x36, 0x33, 0x35,
    0x22, 0x2B, 0xB0, 0x22, 0x32, 0x35, 0x36, 0x22, 0x2A, 0xBE, 0xB0, 0x22, 0x32, 0x33, 0x36, 0x33,
    0x36, 0x22, 0x29, 0x2B, 0xB0, 0x22, 0x34, 0x38, 0x22, 0x29, 0x3A, 0xEF, 0x22, 0x22, 0x3A, 0xEA,
    0xF3, 0x21, 0x26, 0x00, 0x09, 0x01, 0x3B, 0xBF, 0x3E, 0x40, 0xED, 0x79, 0x3E, 0x01, 0x06, 0xFF,
    0xED, 0x79, 0xAF, 0x06, 0xBF, 0xED, 0x79, 0x08, 0x7E, 0x06, 0xFF, 0xED, 0x79, 0x08, 0x23, 0x3C,
    0xFE, 0x40, 0x20, 0xEF, 0xFB, 0xC9,
};

TULAColorPalette ulacolorpalette;

// Green's top three bits go to bits 7..5, red's to 4..2 and blue's top two to 1..0: red 200, green
// 100, blue 255 gives (3 << 5) | (6 << 2) | 3 = 123.
uint8_t colortoulaplus(TColor colour)
{
    return uint8_t(((colorgreen(colour) >> 5) << 5) | ((colorred(colour) >> 5) << 2) |
                   (colorblue(colour) >> 6));
}

// 123 gives green 3, red 6, blue 3, and so red 192, green 96, blue 192; a round trip keeps only
// the top bits.
TColor ulaplustocolor(uint8_t value)
{
    const uint8_t green = uint8_t((value >> 5) & 7);
    const uint8_t red = uint8_t((value >> 2) & 7);
    const uint8_t blue = uint8_t(value & 3);
    return rgbtocolor(uint8_t(red << 5), uint8_t(green << 5), uint8_t(blue << 6));
}

void attributetopaletteindexes(uint8_t attribute, int& ink, int& paper)
{
    // Attribute bits 6 and 7 pick the CLUT of 16 registers: 0xC5 gives CLUT 3, ink 48 + 5 = 53 and
    // paper 48 + 8 + 0 = 56.
    const int clut = (attribute >> 6) * 16;
    ink = (attribute & 7) + clut;
    paper = ((attribute >> 3) & 7) + 8 + clut;
}

TColor swaprgb(TColor colour)
{
    // The alpha byte and green stay in place, while the low and third bytes trade places.
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
}

Tattributepixels attributepixels(uint8_t attribute, const Tulacolors& colours)
{
    int ink, paper;
    attributetopaletteindexes(attribute, ink, paper);
    return {colortorgba(TULAColorPalette::getcolor(colours, ink)),
            colortorgba(TULAColorPalette::getcolor(colours, paper))};
}

// ---------------------------------------------------------------- the palette

TULAColorPalette::TULAColorPalette()
{
    // reset sets the default palette; OnChange is still empty at this point, so changed calls
    // nothing.
    reset();
}

void TULAColorPalette::changed()
{
    // While updatecount is nonzero no call is made, and this method keeps no record of the changes
    // it passed over.
    if (updatecount == 0 && OnChange)
        OnChange(*this);
}

void TULAColorPalette::setmode(Tulamode value)
{
    if (value == mode)
        return;
    mode = value;
    changed();
}

void TULAColorPalette::reset()
{
    mode = ula_standard;
    getdefaultcolors(colors);
    changed();
}

void TULAColorPalette::setcolors(const Tulacolors& values)
{
    colors = values;
    // The mode follows the colours, not the caller: a ULAplus table that happens to equal the
    // default ends in ula_standard.
    mode = isdefaultpalette(values) ? ula_standard : ula_plus;
    changed();
}

void TULAColorPalette::setulaplusdata(const Tulaplusdata& data)
{
    mode = ula_plus;
    // Each register byte passes through putcolor, so the stored colours have their low bits zero.
    ulaplusdatatocolors(colors, data);
    changed();
}

void TULAColorPalette::setulapluscolor(int reg, uint8_t value)
{
    mode = ula_plus;
    putcolor(colors, reg, value);
    changed();
}

void TULAColorPalette::setulaplusmode()
{
    mode = ula_plus;
    // Afterwards every colour is one a register byte can hold, so getulaplusdata gives bytes that
    // turn back into the same colours.
    roundtoulaplus(colors);
    changed();
}

void TULAColorPalette::getulaplusdata(Tulaplusdata& data) const
{
    colorstoulaplusdata(data, colors);
}

void TULAColorPalette::getdefaultulaplusdata(Tulaplusdata& data)
{
    Tulacolors values;
    getdefaultcolors(values);
    colorstoulaplusdata(data, values);
}

void TULAColorPalette::getdefaultcolors(Tulacolors& values)
{
    // Each CLUT takes the normal or bright colours by its BRIGHT flag, the same eight for ink and
    // for paper, so the FLASH CLUTs repeat the others. Register 24 (CLUT 1, paper 0) gets
    // defaultspectrumcolors[8].
    for (int clut = 0; clut < 4; ++clut) {
        const int bright = clutbrightflash[size_t(clut)].bright;
        for (int n = 0; n < 8; ++n) {
            const TColor c = defaultspectrumcolors[size_t(bright * 8 + n)];
            values[size_t(clut * 16 + n)] = c;
            values[size_t(clut * 16 + 8 + n)] = c;
        }
    }
}

bool TULAColorPalette::isdefaultpalette(const Tulacolors& values)
{
    Tulacolors standard;
    getdefaultcolors(standard);
    // An exact comparison of all 64 colours, so a colour differing in its low bits counts as not
    // default.
    return values == standard;
}

void TULAColorPalette::roundtoulaplus(Tulacolors& values)
{
    for (TColor& c : values)
        c = ulaplustocolor(colortoulaplus(c));
}

void TULAColorPalette::ulaplusdatatocolors(Tulacolors& values, const Tulaplusdata& data)
{
    for (int reg = 0; reg < 64; ++reg)
        putcolor(values, reg, data[size_t(reg)]);
}

void TULAColorPalette::colorstoulaplusdata(Tulaplusdata& data, const Tulacolors& values)
{
    for (int reg = 0; reg < 64; ++reg)
        data[size_t(reg)] = colortoulaplus(getcolor(values, reg));
}

void TULAColorPalette::ulaplusstringtocolors(Tulacolors& values, std::string_view data)
{
    // Any other length leaves values unchanged.
    if (data.size() != 64)
        return;
    for (int reg = 0; reg < 64; ++reg)
        putcolor(values, reg, uint8_t(data[size_t(reg)]));
}

namespace {

// The entry of a register, found through the CLUT's BRIGHT and FLASH.
int paletteentry(int reg)
{
    // With clutbrightflash as given, each register maps to its own index: 37 is CLUT 2, FLASH 1
    // and BRIGHT 0, so 32 + 5 = 37.
    const Tclutbrightflash& bf = clutbrightflash[size_t(reg / 16)];
    return bf.flash * 32 + bf.bright * 16 + reg % 16;
}

}  // namespace

void TULAColorPalette::putcolor(Tulacolors& values, int reg, uint8_t value)
{
    // Registers outside 0..63 are ignored.
    if (reg < 0 || reg > 63)
        return;
    values[size_t(paletteentry(reg))] = ulaplustocolor(value);
}

TColor TULAColorPalette::getcolor(const Tulacolors& values, int reg)
{
    if (reg < 0 || reg > 63)
        return 0;
    return values[size_t(paletteentry(reg))];
}

// ---------------------------------------------------------------- keeping the palette

TULAColorPaletteKeeper::TULAColorPaletteKeeper(TULAColorPalette& palette)
    : palette_(palette), savedmode_(palette.mode), savedcolors_(palette.colors)
{
}

TULAColorPaletteKeeper::~TULAColorPaletteKeeper()
{
    // setcolors picks a mode from the colours, so the saved mode is set after it to restore modes
    // setcolors would not choose, such as ula_custom; each of the two calls can fire OnChange.
    palette_.setcolors(savedcolors_);
    palette_.setmode(savedmode_);
}

// ---------------------------------------------------------------- the palette loader

const std::string_view ulaplusloadermessages[7] = {
    "",
    "File must be a TAP file containing an ULA Plus palette!",
    "File must contain a Basic program block!",
    "Error reading Basic program block!",
    "Basic program must have 151 bytes length!",
    "Basic program needs specified palette loader!",
    "File was not read whole: it makes too many blocks, or its reading was stopped!",
};
static_assert(std::size(ulaplusloadermessages) == ulr_refused + 1);

namespace {

// The palette of a TAP file's bytes in the stream, which the reader may take.
Tulaplusloaderresult readpaletteloader(TMemoryStream& stream, Tulaplusdata& data, TProgress* progress,
                                       std::string* stoptext)
{
    // The file is read as a load reads it: a tape of millions of one-byte
    // blocks stops at the load's record limit, not after making them all.
    TSpectrumFile file;
    const int type = file.loadfromstream(stream, "palette.tap", 0, 0, progress, false, true, false, nullptr);
    if (type == ft_tap)
        file.explodeall(false, progress);
    // The stop is checked before the type, so a stopped or limited load answers ulr_refused even
    // for data that are not a TAP file.
    if (file.loadstop() != TSpectrumFile::ls_none) {
        if (stoptext)
            *stoptext = file.loadstoptext();
        return ulr_refused;
    }
    if (type != ft_tap)
        return ulr_notatapfile;
    int index = -1;
    // Only the first program record, searched from record 0, is examined.
    if (!file.findnextblock(0, programblock, index))
        return ulr_noprogram;
    const std::string* program = file.getblockdata(index);
    if (!program)
        return ulr_programreaderror;
    // Both the stated length and the data must be 151 bytes, which keeps bytes.back() and the
    // 64-byte copy below inside the data.
    if (file.getblocklength(index) != ulaplusloadersize || program->size() != ulaplusloadersize)
        return ulr_wronglength;
    const std::string_view bytes(*program);
    // The first 86 bytes must equal the template and the last byte must be 0Dh; bytes 86..149 are
    // then taken as the palette.
    if (!std::equal(ulaplusloadertemplate.begin(), ulaplusloadertemplate.end(), bytes.begin(),
                    [](uint8_t a, char b) { return a == uint8_t(b); }) ||
        bytes.back() != '\x0D')
        return ulr_noloader;
    std::copy_n(bytes.begin() + ulaplusloadertemplatesize, 64, data.begin());
    return ulr_ok;
}

}  // namespace

Tulaplusloaderresult readulaplusloader(std::string_view tapbytes, Tulaplusdata& data, TProgress* progress,
                                       std::string* stoptext)
{
    // The bytes are copied into a stream of the function's own.
    TMemoryStream stream{std::string(tapbytes)};
    return readpaletteloader(stream, data, progress, stoptext);
}

Tulaplusloaderresult loadulapluspalette(const std::string& filename, Tulaplusdata& data, bool showmessages,
                                        TProgress* progress)
{
    // Under the display from the file's first byte, and read into the stream
    // the reader takes, not copied again.
    TMemoryStream stream;
    std::string stoptext;
    Tulaplusloaderresult code = ulr_notatapfile;
    // A name that is not a TAP file gives ulr_notatapfile without any read. code starts as
    // ulr_refused so that a failed read reports a refusal with the read's reason.
    if (getfiletype(filename) == ft_tap) {
        code = ulr_refused;
        const Tfilereadresult read = readwholefile(filename, stream.bytes(), progress, TSpectrumFile::maxloadfilesize);
        if (read == frr_ok)
            code = readpaletteloader(stream, data, progress, &stoptext);
        else
            stoptext = filereadreason(read, filename);
    }
    // Said as every failed read is: the file and why; a file refused by the
    // load's limits in the load's words; a read the user stopped needs no word.
    if (showmessages && code == ulr_refused) {
        // An empty stoptext, from a stop the user asked for, shows nothing.
        if (!stoptext.empty())
            showmessage(loadfailuretext(filename, stoptext), mk_error);
    } else if (showmessages && code != ulr_ok) {
        showmessage(loadfailuretext(filename, std::string(ulaplusloadermessages[code])), mk_error);
    }
    return code;
}

std::string makeulaplusloader(const Tulaplusdata& data)
{
    // 86 template bytes + 64 + 1 = 151, the length readpaletteloader accepts, so the result reads
    // back to the same data.
    std::string program(ulaplusloadertemplate.begin(), ulaplusloadertemplate.end());
    program.append(data.begin(), data.end());
    program += '\x0D';
    return program;
}

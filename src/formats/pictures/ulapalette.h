// The 64-entry colour palette through which every screen, picture, tile and
// character-map renderer turns Spectrum attributes into colours. It follows
// the ULAplus extension of the Spectrum display (the 64-colour RGB palette of
// the published ULAplus registers, register port BF3Bh, data port FF3Bh):
// 64 palette registers in four colour look-up tables (CLUTs) of 16 entries,
// one per BRIGHT/FLASH combination, ink colours 0..7 then paper colours 0..7,
// each register a colour byte GGGRRRBB. Without a ULAplus palette the table
// holds the standard Spectrum colours laid out in the same 64 registers, so a
// renderer has one lookup path. The one global palette, ulacolorpalette, is
// what the palette editor changes while it is open; renderers of data that
// carry their own 64 palette bytes build a private table and leave the global
// one alone. The module also holds the BASIC palette loader that writes 64
// palette bytes to the ULAplus ports, and reads such a loader back from a
// TAP file.
#pragma once

#include "common/rgbaimage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TProgress;

// A colour 0x00BBGGRR: red in the low byte, blue in the third.
using TColor = uint32_t;

constexpr TColor rgbtocolor(uint8_t red, uint8_t green, uint8_t blue)
{
    return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}
constexpr uint8_t colorred(TColor c) { return uint8_t(c); }
constexpr uint8_t colorgreen(TColor c) { return uint8_t(c >> 8); }
constexpr uint8_t colorblue(TColor c) { return uint8_t(c >> 16); }

enum Tulamode : uint8_t {
    ula_standard = 0,  // the palette equals the default palette
    ula_plus = 1,      // the palette holds ULAplus colours
    ula_custom = 2,    // carried by other components; the palette never sets it
};

// 64 colours in ULAplus register order: FLASH x 32 + BRIGHT x 16 + (0 ink,
// 8 paper) + colour.
using Tulacolors = std::array<TColor, 64>;
// The 64 register bytes GGGRRRBB in register order.
using Tulaplusdata = std::array<uint8_t, 64>;

struct Tclutbrightflash {
    uint8_t bright;
    uint8_t flash;
};
// CLUT 0..3: (BRIGHT, FLASH) = (0,0), (1,0), (0,1), (1,1).
extern const std::array<Tclutbrightflash, 4> clutbrightflash;
// The eight normal colours followed by the eight bright ones.
extern const std::array<TColor, 16> defaultspectrumcolors;

// The first 86 bytes of BASIC line 0 of the palette loader: RANDOMIZE USR
// (PROG + 48): LOAD "": REM, then the Z80 code that switches ULAplus on and
// writes the 64 bytes that follow the template to the palette registers.
constexpr int ulaplusloadertemplatesize = 86;
extern const std::array<uint8_t, ulaplusloadertemplatesize> ulaplusloadertemplate;
// Template, 64 palette bytes and the line's closing 0Dh.
constexpr int ulaplusloadersize = ulaplusloadertemplatesize + 64 + 1;

// GGGRRRBB from the top bits of each component; low bits are dropped.
uint8_t colortoulaplus(TColor colour);
// The components of a register byte with their low bits 0 (FFh gives 224,
// 224, 192).
TColor ulaplustocolor(uint8_t value);
// The ink and paper registers of an attribute: bits 0-2 ink, 3-5 paper, the
// CLUT from BRIGHT (bit 6) and FLASH (bit 7).
void attributetopaletteindexes(uint8_t attribute, int& ink, int& paper);
// The colour with red and blue exchanged (0x00RRGGBB).
TColor swaprgb(TColor colour);
// The opaque pixel of the core's image type for a palette colour.
constexpr Trgba colortorgba(TColor colour)
{
    return makergba(colorred(colour), colorgreen(colour), colorblue(colour));
}

// The ink and paper pixels of an attribute through a colour table.
struct Tattributepixels {
    Trgba ink;
    Trgba paper;
};
Tattributepixels attributepixels(uint8_t attribute, const Tulacolors& colours);
// Eight pixels of a display byte, bit 7 first: ink where a bit is set.
inline Trgba* drawpixelbyte(Trgba* out, uint8_t bits, const Tattributepixels& pixels)
{
    for (int bit = 0; bit < 8; ++bit)
        *out++ = (bits & (0x80 >> bit)) ? pixels.ink : pixels.paper;
    return out;
}

class TULAColorPalette {
public:
    TULAColorPalette();

    // Called with the palette after every change while updatecount is 0.
    std::function<void(TULAColorPalette&)> OnChange;
    uint32_t updatecount = 0;
    Tulamode mode = ula_standard;
    Tulacolors colors{};

    void changed();
    // Stores a different mode and reports the change; the same mode does nothing.
    void setmode(Tulamode value);
    // The default palette in mode ula_standard.
    void reset();
    // ula_standard when the colours equal the default palette, else ula_plus.
    void setcolors(const Tulacolors& values);
    void setulaplusdata(const Tulaplusdata& data);
    // A register outside 0..63 changes no colour but still reports a change.
    void setulapluscolor(int reg, uint8_t value);
    // Rounds every colour to what a register byte can hold.
    void setulaplusmode();

    void getulaplusdata(Tulaplusdata& data) const;
    static void getdefaultulaplusdata(Tulaplusdata& data);

    // Helpers on any colour table; they read nothing of a palette object.
    static void getdefaultcolors(Tulacolors& values);
    static bool isdefaultpalette(const Tulacolors& values);
    static void roundtoulaplus(Tulacolors& values);
    static void ulaplusdatatocolors(Tulacolors& values, const Tulaplusdata& data);
    static void colorstoulaplusdata(Tulaplusdata& data, const Tulacolors& values);
    // Converts the bytes only when there are exactly 64 of them.
    static void ulaplusstringtocolors(Tulacolors& values, std::string_view data);
    static void putcolor(Tulacolors& values, int reg, uint8_t value);
    // 0 for a register outside 0..63.
    static TColor getcolor(const Tulacolors& values, int reg);
};

// The palette of the whole program, from start to end.
extern TULAColorPalette ulacolorpalette;

// Keeps a palette's colours and mode and puts them back when it goes out of
// scope, whichever way the scope is left: the palette editor holds one while
// it lets the user change the global palette.
class TULAColorPaletteKeeper {
public:
    explicit TULAColorPaletteKeeper(TULAColorPalette& palette = ulacolorpalette);
    ~TULAColorPaletteKeeper();
    TULAColorPaletteKeeper(const TULAColorPaletteKeeper&) = delete;
    TULAColorPaletteKeeper& operator=(const TULAColorPaletteKeeper&) = delete;

    Tulamode savedmode() const { return savedmode_; }
    const Tulacolors& savedcolors() const { return savedcolors_; }

private:
    TULAColorPalette& palette_;
    Tulamode savedmode_;
    Tulacolors savedcolors_;
};

// Result codes of loadulapluspalette; code n shows ulaplusloadermessages[n].
enum Tulaplusloaderresult : int {
    ulr_ok = 0,
    ulr_notatapfile = 1,
    ulr_noprogram = 2,
    ulr_programreaderror = 3,
    ulr_wronglength = 4,
    ulr_noloader = 5,
    ulr_refused = 6,  // not read whole: the load's limits or its size refused it, it
                      // could not be read, or the user stopped it
};
extern const std::string_view ulaplusloadermessages[7];

// The 64 palette bytes of the first BASIC program of a TAP file's bytes,
// when that program is the 151-byte palette loader. The file is read as a
// load reads it, under the progress display given: a file that makes more
// records than a load may, or that the user stops, gives ulr_refused, and
// stoptext the load's words for it (empty for a stop the user asked for).
Tulaplusloaderresult readulaplusloader(std::string_view tapbytes, Tulaplusdata& data, TProgress* progress = nullptr,
                                       std::string* stoptext = nullptr);
// The same for a TAP file by name, read under the display from its first
// byte (one larger than a load reads is refused before); the message of a
// failure is shown when asked.
Tulaplusloaderresult loadulapluspalette(const std::string& filename, Tulaplusdata& data, bool showmessages,
                                        TProgress* progress = nullptr);
// The 151-byte loader program that sets the given palette.
std::string makeulaplusloader(const Tulaplusdata& data);

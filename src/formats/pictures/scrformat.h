// Raw screen dumps: ".scr" files and Timex ".mlt" files. A screen file has no
// header; its layout follows from its size alone (the screen kinds of the
// file model's screenformats table): the standard 6912-byte screen, Timex
// hi-colour (8 x 1 attribute cells) and hi-res (512 x 192 in two colours set
// by the value written to port FFh), the multicolour MLT layout, pixels only,
// each optionally followed by the 64 ULAplus palette bytes. The reader turns a
// file into one screen record, followed where the file carries them by a
// palette record and the port FFh value; the writer writes the screen record
// and a palette record after it back as raw bytes. The module also draws
// screens of every layout into RGBA images through a 64-colour palette table
// and turns screens into a one-bit picture and attribute rows for the
// paint-program picture writer.
#pragma once

#include "formats/pictures/monobitmap.h"
#include "formats/pictures/ulapalette.h"
#include "model/blocktypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
class TMemoryStream;

// Result codes; code n shows scrresultmessages[n].
enum Tscrresult : int {
    scr_ok = 0,
    scr_internalerror = 1,
    scr_noscreen = 2,
    scr_writeerror = 3,
    scr_readerror = 4,
    scr_onlyonescreen = 5,
    scr_unknownsize = 6,
    scr_paletteexpected = 7,
};
extern const std::string_view scrresultmessages[8];

constexpr int screenwidth = 256;
constexpr int screenheight = 192;
constexpr int hireswidth = 512;
constexpr int screenpixelsize = 6144;     // one display file
constexpr int screenattributesize = 768;  // 32 x 24 standard attributes
constexpr int standardscreensize = screenpixelsize + screenattributesize;
constexpr int ulaplusdatasize = 64;

// The record types the writer takes as the screen, for ".scr" and ".mlt".
extern const Tblockarray scrscreenblocktypes;
extern const Tblockarray mltscreenblocktypes;
const Tblockarray& screenblocktypes(bool mlt);

// The offset of the pixel byte of screen line y (0..191) and column 0..31 in
// a display file: third x 2048 + pixel line x 256 + character row x 32.
constexpr int screenpixeloffset(int y, int column)
{
    return (y >> 6) * 2048 + (y & 7) * 256 + ((y >> 3) & 7) * 32 + column;
}

// Reads the rest of the stream as one screen file of the given size; the
// kind found is given back (sk_none when the size is no known layout).
Tscrresult readscreenfile(TSpectrumFile& file, TMemoryStream& stream, bool mlt, std::string_view crctext,
                   int64_t size, bool addinfo, bool showmessages, int& screenkind);
// Writes the one screen record of the document and a palette record that
// directly follows it. Records passed over set the skipped flag and are
// listed in skippedrecords when one is given.
Tscrresult writescreenfile(const TSpectrumFile& file, TMemoryStream& stream, bool mlt, bool showmessages,
                    bool& skipped, std::vector<int>* skippedrecords = nullptr);

// Renderers into a 256 x 192 image (512 x 192 for hi-res), colours looked up
// in the given table. False, with the image untouched, when the bytes are
// fewer than the layout needs.
bool drawstandardscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                        const Tulacolors& colours);
bool drawhicolorscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                       const Tulacolors& colours);
bool drawmltscreen(std::string_view pixels, std::string_view attributes, TRgbaImage& bitmap,
                   const Tulacolors& colours);
// Black ink on white paper.
constexpr uint8_t pixelsattribute = 56;
bool drawpixelsscreen(std::string_view pixels, TRgbaImage& bitmap, const Tulacolors& colours);
// 12288 bytes: the byte columns of the two display files interleaved, the
// first file's byte on the left. Bits 3-5 of the port FFh value give the
// BRIGHT ink, the paper is its complement.
bool drawhiresscreen(std::string_view screen, uint8_t portff, TRgbaImage& bitmap,
                     const Tulacolors& colours);
// The attribute a hi-res screen is drawn with.
uint8_t hiresattribute(uint8_t portff);

// One-bit conversions of a whole screen: pixels only (6144 bytes), standard
// (6912; the 768 attribute bytes as stored), hi-colour (12288; the 6144
// attribute bytes in screen-line order) and multicolour (12288; as stored).
bool pixelstobitmap(std::string_view screen, TMonoBitmap& bitmap);
bool screentobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes);
bool hicolortobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes);
bool mlttobitmap(std::string_view screen, TMonoBitmap& bitmap, std::string& attributes);

class Treadertable;
class Twritertable;
// The load and save dispatch's rows for ".scr" and ".mlt" files.
void registerscreenreaders(Treadertable& table);
void registerscreenwriters(Twritertable& table);

// The picture files of the family's paint program (".fnp"). A picture is plain
// text: an identifier line, rows of "0" and "1" for the pixels, rows of
// hexadecimal attribute bytes (attribute cells 8 pixels wide and 8, 4, 2 or 1
// pixels high) and an optional ULAplus palette of 64 bytes, sections divided
// by empty lines; "*" stands for transparent margins around the picture. The
// reader keeps a picture file unchanged as one picture record; the text is
// parsed only to draw it or to place it in a picture map. The writer writes a
// kept picture record back unchanged, or turns the document's screen into
// picture text.
#pragma once

#include "common/utility.h"
#include "formats/pictures/monobitmap.h"
#include "formats/pictures/ulapalette.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
struct Trefusedrecord;
class TMemoryStream;

// Result codes; code n shows fnpresultmessages[n].
enum Tfnpresult : int {
    fnp_ok = 0,
    fnp_transparent = 1,
    fnp_badcontent = 2,
    fnp_noidentifier = 3,
    fnp_attributemismatch = 4,
    fnp_pixelwidth = 5,
    fnp_badpixels = 6,
    fnp_badattributes = 7,
    fnp_badtransparentarea = 8,
    fnp_badsize = 9,
    fnp_badpalette = 10,
    fnp_unsupportedscreen = 11,
    fnp_writeerror = 12,
    fnp_readerror = 13,
};
constexpr int fnpresultcount = 14;
extern const std::string_view fnpresultmessages[fnpresultcount];

constexpr std::string_view fnpidentifier = "Fennick image";
constexpr std::string_view fnpextendedidentifier = "Fennick extended image";
constexpr std::string_view fnppicturename = "FNP-picture";
constexpr std::string_view fnppicturetype = "FNP";

using Tfnplines = std::span<const std::string_view>;

// The lines of a text cut at CR LF, LF or CR, as views into it.
std::vector<std::string_view> splitfnplines(std::string_view text);

// What a picture text holds besides its pixels.
struct Tfnpcontent {
    std::string attributes;  // all attribute rows joined
    std::string palette;     // 0 or 64 register bytes
    int rowheight = 8;       // pixel lines per attribute row; 8 without attributes
    bool monochrome = true;  // no attribute rows
    int top = 0, bottom = 0, left = 0, right = 0;  // margin rows and columns
};

// Parses a picture text; the bitmap gets the pixels inside the margins.
Tfnpresult parsefnptext(Tfnplines lines, TMonoBitmap& bitmap, Tfnpcontent& content);
// A one-bit picture in colour: a black pixel takes the ink, a white one the
// paper of its attribute cell (8 pixels wide, rowheight lines high). False
// (and an empty target) when the attributes do not cover the picture.
bool drawattributedbitmap(const TMonoBitmap& bitmap, std::string_view attributes, int rowheight,
                          const Tulacolors& colours, TRgbaImage& target);
// Draws a picture in colour. colours (when given) receives the table used.
Tfnpresult drawfnppicture(Tfnplines lines, TRgbaImage& target, bool& monochrome, Tulacolors* colours,
                   int& rowheight, bool showmessages);
// Picture text from a one-bit picture, its attribute bytes and margins; with
// header the identifier and the empty line after it come first. Code 0 or 4.
Tfnpresult makefnptext(const TMonoBitmap& bitmap, std::string_view attributes, int left, bool header,
                const Tulacolors* colours, bool showmessages, TStringList& lines, int bottom,
                int right, int top);

// A pixel row: L "*", then "0"/"1", then R "*". Code 0, 6 or 8 (the margins
// must be the given ones when those are not negative).
Tfnpresult splitfnprow(std::string_view row, int& left, int& right, std::string_view& pixels);
// Blank-separated hexadecimal values of 0..255; false for anything else.
bool fnphexlinetobytes(std::string_view line, std::string& bytes);
// A picture record holding a paint-program picture: type tzxpictureblock,
// type text "FNP" and (strict) name "FNP-picture", case ignored.
bool isfnppictureblock(int type, std::string_view params, bool strict);

Tfnpresult readfnpfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, bool addinfo,
                bool showmessages, int64_t size);
// Writes the first kept picture record from start on, or the document's
// screen as picture text; pictureindex is the record written, -1 for a screen.
// The records the screen's conversion passed over go into skippedrecords; a
// picture record refused is named in refused.
Tfnpresult writefnpfile(int start, const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 int& pictureindex,
                 std::vector<int>* skippedrecords = nullptr, Trefusedrecord* refused = nullptr);

// Picture text of screen bytes of a known size (palette bytes included); a
// hi-res screen gives code 11. With coloured, a screen of pixels alone gets
// the attribute it is drawn with (56) in every cell instead of none.
Tfnpresult screentofnptext(std::string_view bytes, bool mlt, TStringList& lines, bool coloured = false);

// Lines saved as text: each followed by CR LF.
std::string fnplinestotext(const TStringList& lines);

class Treadertable;
class Twritertable;
void registerfnpreaders(Treadertable& table);
void registerfnpwriters(Twritertable& table);

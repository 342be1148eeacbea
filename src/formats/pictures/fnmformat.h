// The picture maps of the family's paint program (".fnm"). A map is a text of
// sections under "[...]" headers: one base picture ("[Base FNP picture]"),
// then pairs of a position list ("[Map positions]", groups "(x,y)") and a
// small picture ("[Map FNP picture]") placed at each of those positions on
// the base; every picture inside is paint-program picture text. The reader
// splits a map into records (the base as a picture record, then for each
// element its position list and its picture record); the writer joins such
// records back into a map; the renderer draws the composed map.
#pragma once

#include "common/utility.h"
#include "formats/pictures/fnpformat.h"

#include <string>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;

// Result codes; code n shows fnmresultmessages[n]. Codes 1..13 are the
// picture codes raised by the base, 14..26 the same raised by an element.
enum Tfnmresult : int {
    fnm_ok = 0,
    fnm_basetransparent = 1,
    fnm_basebadcontent = 2,
    fnm_elementoffset = 13,
    fnm_elementtransparent = 14,
    fnm_elementbadcontent = 15,
    fnm_unknownsection = 27,
    fnm_twobases = 28,
    fnm_nobase = 29,
    fnm_nopositions = 30,
    fnm_badpositions = 31,
    fnm_missingbase = 32,
    fnm_missingelement = 33,
    fnm_rowheightmismatch = 34,
    fnm_palettemismatch = 35,
    fnm_badposition = 36,
    fnm_internalerror = 37,
};
constexpr int fnmresultcount = 38;
extern const std::string_view fnmresultmessages[fnmresultcount];

constexpr std::string_view fnmbaseheader = "[Base FNP picture]";
constexpr std::string_view fnmpositionsheader = "[Map positions]";
constexpr std::string_view fnmelementheader = "[Map FNP picture]";
constexpr std::string_view fnmendheader = "[End of file]";
// Pixels placing may write in one map: a text of a few kilobytes could
// otherwise ask for billions.
constexpr int64_t fnmmaxplacedpixels = int64_t(64) * 1024 * 1024;

// "(x,y)" groups of a position list; false when a group is not two integers.
bool parsefnmpositions(std::string_view text, TPointArray& positions);
// The inside of one group, "x,y".
bool parsefnmposition(std::string_view text, TPoint& position);
// "(x,y),(x,y)".
std::string fnmpositionstotext(const TPointArray& positions);
// Copies an element's pixels onto the base at x, y and its attribute cells
// into the base's attribute rows; cells outside the base are passed over.
void placefnmelement(TMonoBitmap& base, std::string& baseattributes, int rowheight,
                     const TMonoBitmap& element, std::string_view elementattributes, int x, int y);

// Parses a map. With a document the records are appended to it; with placing
// each element is placed on the base bitmap and into its attributes.
Tfnmresult parsefnmtext(Tfnplines lines, TMonoBitmap& base, std::string& baseattributes,
                 TSpectrumFile* file, bool placing, std::string& palette, int& rowheight);
Tfnmresult drawfnmpicture(Tfnplines lines, TRgbaImage& target, bool showmessages, Tulacolors* colours,
                   int& rowheight);

Tfnmresult readfnmfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool showmessages);
Tfnmresult writefnmfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 bool showmessages, std::vector<int>* skippedrecords = nullptr);

class Treadertable;
class Twritertable;
void registerfnmreaders(Treadertable& table);
void registerfnmwriters(Twritertable& table);

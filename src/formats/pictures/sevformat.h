// SEV picture files (".sev") of an outside Spectrum graphics program, as its
// published file layout gives them (versions 0.0, 0.6 and 0.8; the writer
// writes 0.8). A SEV file holds one picture or up to 32 frames of a sprite,
// each a character map: a grid of 8 x 8 cells, each cell 8 pixel bytes and
// an attribute, in sprites optionally with a mask of 8 bytes per cell after
// each frame. In a document a SEV picture is an image format record (its size
// in pixels) followed by one coloured character map per frame and, for masked
// sprites, one transparent character map (the mask) after each.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class TSpectrumFile;
struct Trefusedrecord;
class TMemoryStream;

// Result codes; code n shows sevresultmessages[n]. 1..5 come from the reader,
// 6..16 from the writer.
enum Tsevresult : int {
    sev_ok = 0,
    sev_readerror = 1,
    sev_endoffile = 2,
    sev_badversion = 3,
    sev_badheader = 4,
    sev_noheader = 5,
    sev_noimageformat = 6,
    sev_twoimageformats = 7,
    sev_badorder = 8,
    sev_nomaps = 9,
    sev_formatnotfirst = 10,
    sev_badpixelsize = 11,
    sev_toomanymaps = 12,
    sev_unmatchedmasks = 13,
    sev_writeerror = 14,
    sev_internalerror = 15,
    sev_mapmismatch = 16,
};
extern const std::string_view sevresultmessages[17];

constexpr int sevheadersize = 14;
constexpr int sevmaxframes = 32;
constexpr int sevmaxwidth = 256;
constexpr int sevmaxheight = 192;

// The image format record only with imageformat; the file-type and version
// records only with addinfo.
Tsevresult readsevfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext, int64_t size,
                bool addinfo, bool imageformat, bool showmessages);
// A record refused is named in refused.
Tsevresult writesevfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 std::vector<int>* skippedrecords = nullptr,
                 Trefusedrecord* refused = nullptr);

class Twritertable;
// The save dispatch's row; SEV files are read through the picture import.
void registersevwriters(Twritertable& table);

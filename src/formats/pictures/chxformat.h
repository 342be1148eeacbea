// Big character files (".chx"): up to 256 large characters, each known by
// its character code 0..255 and drawn as a character map of 1..4 x 1..4 cells
// of 8 x 8 pixels, coloured (8 pixel bytes and an attribute per cell) or
// transparent (8 bytes per cell). The file is a 517-byte header ("CHX", a
// zero byte, version 0, 256 little-endian offsets, 0 for an undefined
// character) followed by the definitions in ascending code order, each a
// kind byte, width and height in cells and the cells. The space (code 32)
// must be defined. Each character becomes one character-map record whose ID
// text names its code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSpectrumFile;
struct Trefusedrecord;
class TMemoryStream;

// Result codes; code n shows chxresultmessages[n].
enum Tchxresult : int {
    chx_ok = 0,
    chx_readerror = 1,
    chx_endoffile = 2,
    chx_nospace = 3,
    chx_badcharacterheader = 4,
    chx_badversion = 5,
    chx_noheader = 6,
    chx_badsize = 7,
    chx_duplicate = 8,
    chx_badid = 9,
    chx_writeerror = 10,
    chx_internalerror = 11,
};
extern const std::string_view chxresultmessages[12];

constexpr int chxheadersize = 517;

// 33..126 as the character itself, other codes 0..255 as "[n]", anything else
// the empty text.
std::string chxidtotext(int id);
// The reverse; -1 for a text that names no code.
int chxtexttoid(std::string_view text);

Tchxresult readchxfile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                bool showmessages, int64_t size);
Tchxresult writechxfile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                 std::vector<int>* skippedrecords = nullptr,
                 Trefusedrecord* refused = nullptr);

class Treadertable;
class Twritertable;
void registerchxreaders(Treadertable& table);
void registerchxwriters(Twritertable& table);

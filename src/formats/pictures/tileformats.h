// Files of 16 x 16 pixel colour tiles for the multicolour sprite engines of
// the Spectrum: ".btile" files of 48-byte tiles (attributes for 8 x 2 pixel
// cells) and ".ctile" files of 64-byte tiles (attributes for 8 x 1 cells). A
// tile file is tiles one after another, without a header; each tile becomes
// one record, and 64-byte tiles are written back. A tile is 32 pixel bytes
// (16 rows of two bytes, bit 7 leftmost, a set bit is ink) and its
// attributes: in a 48-byte tile the attribute of byte column c and row pair
// p is byte 32 + 8c + p, in a 64-byte tile the attribute of pixel byte i is
// byte 32 + i. The tiles are drawn through the global palette.
#pragma once

#include "common/rgbaimage.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TSpectrumFile;
struct Trefusedrecord;
class TMemoryStream;

constexpr int btilesize = 48;
constexpr int ctilesize = 64;
constexpr int tileside = 16;

// Result codes of the tile files; code n shows ctileresultmessages[n]. The
// readers fail with 1, the 64-byte tile writer with 2..4.
enum Tctileresult : int {
    ctile_ok = 0,
    ctile_readerror = 1,
    ctile_writeerror = 2,
    ctile_internalerror = 3,
    ctile_badsize = 4,
};
extern const std::string_view ctileresultmessages[5];
extern const std::string_view tilereadmessage;

// Each answers true when a tile read fell short.
bool readbtilefile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                   bool showmessages, int64_t size);
bool readctilefile(TSpectrumFile& file, TMemoryStream& stream, std::string_view crctext,
                   bool showmessages, int64_t size);
Tctileresult writectilefile(const TSpectrumFile& file, TMemoryStream& stream, bool& skipped,
                   std::vector<int>* skippedrecords = nullptr,
                   Trefusedrecord* refused = nullptr);

// Draw a tile of exactly 48 (64) bytes into a 16 x 16 image; other data
// leave the image as it was and answer false.
bool drawbtile(std::string_view tile, TRgbaImage& target);
bool drawctile(std::string_view tile, TRgbaImage& target);

class Treadertable;
class Twritertable;
void registertilereaders(Treadertable& table);
void registertilewriters(Twritertable& table);

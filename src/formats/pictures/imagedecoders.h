// Decoding of the picture files a document keeps whole (PNG, JPEG, GIF and
// Windows bitmaps) into the core's RGBA image, for block previews. PNG, JPEG
// and GIF go through libpng, libjpeg and giflib; Windows bitmaps (BITMAPCORE,
// BITMAPINFO and its V4/V5 forms; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8
// and bit fields) are read here. A picture's size is read from its header and
// checked against the image caps before any pixel buffer is made, so a small
// hostile file cannot ask for gigabytes; of an animated GIF only the first
// frame is decoded.
#pragma once

#include "common/rgbaimage.h"

#include <string_view>

// Picture kinds: those of the file model's getpicturekind (where 6 is a SEV
// file), and for a preview 6 a character map.
enum Tpicturekind : int {
    pic_none = 0,
    pic_gif = 1,
    pic_jpeg = 2,
    pic_bmp = 3,
    pic_fnp = 4,
    pic_png = 5,
    pic_charmap = 6,
    pic_fnm = 7,
};

enum Tdecoderesult : int {
    pd_ok = 0,
    pd_unknownkind = 1,  // no decoder for the picture kind
    pd_damaged = 2,      // not a picture of the kind, or cut short
    pd_toolarge = 3,     // a size beyond the image caps
};
extern const std::string_view decoderesultmessages[4];

Tdecoderesult decodepng(std::string_view bytes, TRgbaImage& image);
Tdecoderesult decodejpeg(std::string_view bytes, TRgbaImage& image);
Tdecoderesult decodegif(std::string_view bytes, TRgbaImage& image);
Tdecoderesult decodebmp(std::string_view bytes, TRgbaImage& image);
// By picture kind: 1 GIF, 2 JPEG, 3 BMP, 5 PNG.
Tdecoderesult decodepicture(std::string_view bytes, int kind, TRgbaImage& image);

// Puts every pixel onto an opaque background of the colour, by its alpha.
void flattenimage(TRgbaImage& image, Trgba background);

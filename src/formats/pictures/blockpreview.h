// The block preview: a small picture of one record of a document, for the
// visual block view. Screens (with the ULAplus palette of the record that
// follows them), data records of a screen's size, kept pictures (GIF, JPEG,
// BMP, PNG and the paint program's pictures and maps), character maps and
// 16 x 16 tiles are drawn; anything else answers false, and the view shows
// no picture for it. The module also holds the shrinker that fits a picture
// into the thumbnail's size.
#pragma once

#include "common/rgbaimage.h"

#include <string_view>

class TSpectrumFile;
class TMemoryStream;

// Draws record index. Without fullsize the picture is shrunk into the
// target's current size; with it the target takes the picture's own size.
// A screen drawn is appended to screencopy (palette bytes included) when one
// is given. False, with the target as it was, when there is nothing to show.
bool drawblockpreview(TRgbaImage& target, const TSpectrumFile& file, int index,
                      TMemoryStream* screencopy, bool fullsize);
// A screen of any known layout, from the start of the stream.
bool drawscreen(TRgbaImage& target, TMemoryStream& screen, bool mlt, bool fullsize);
// A picture of the kind (Tpicturekind) from the start of the stream; cells
// across and down and transparent are for character maps.
bool drawpicture(TRgbaImage& target, TMemoryStream& data, int kind, int across, int down,
                 bool transparent, bool fullsize);
// A character map of exactly across x down cells of 9 (coloured) or 8
// (transparent) bytes into an image of 8 x across by 8 x down pixels.
bool drawcharmap(std::string_view data, TRgbaImage& bitmap, int across, int down, bool transparent);
// One 8 x 8 cell: paper, then ink where a bit is set.
void drawcharcell(TRgbaImage& bitmap, std::string_view cell, int x, int y, Trgba ink, Trgba paper);
// Fits the source into the target's size: box averages and a sharpening
// pass when shrinking, a plain stretch otherwise.
void shrinkbitmap(const TRgbaImage& source, TRgbaImage& target);

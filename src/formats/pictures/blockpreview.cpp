// The block preview renderer and the thumbnail shrinker.
#include "formats/pictures/blockpreview.h"

#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/imagedecoders.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/pictures/ulapalette.h"
#include "model/blockfields.h"
#include "model/machinestate.h"
#include "model/spectrumfile.h"

#include <algorithm>

namespace {

// The picture is the target's (full size) or is shrunk into it.
void output(TRgbaImage& target, TRgbaImage& picture, bool fullsize)
{
    if (fullsize)
        target = std::move(picture);
    else
        shrinkbitmap(picture, target);
}

int parameter(std::string_view params, int n)
{
    return texttointeger(getfield(params, n, templatevalueseparator), -1);
}

// Pictures on a white ground, as they show on a new bitmap.
constexpr Trgba pictureground = makergba(255, 255, 255);

}  // namespace

bool drawscreen(TRgbaImage& target, TMemoryStream& screen, bool mlt, bool fullsize)
{
    const std::string_view bytes = screen.bytes();
    int kind;
    if (!getscreenformat(int64_t(bytes.size()), mlt, kind))
        return false;
    const Tscreenformat& format = screenformats[size_t(kind)];
    Tulacolors colours = ulacolorpalette.colors;
    if (format.palette) {
        Tulaplusdata data;
        std::copy_n(bytes.end() - ulaplusdatasize, ulaplusdatasize, data.begin());
        TULAColorPalette::ulaplusdatatocolors(colours, data);
    }
    const std::string_view pixels = bytes.substr(0, screenpixelsize);
    const std::string_view attributes = bytes.substr(screenpixelsize);
    TRgbaImage picture;
    bool drawn = false;
    switch (kind) {
    case sk_standard:
    case sk_standardpalette:
        drawn = drawstandardscreen(pixels, attributes, picture, colours);
        break;
    case sk_hicolour:
    case sk_hicolourpalette:
        drawn = drawhicolorscreen(pixels, attributes, picture, colours);
        break;
    case sk_hires:
    case sk_hirespalette:
        drawn = drawhiresscreen(bytes, uint8_t(bytes[2 * screenpixelsize]), picture, colours);
        break;
    case sk_mlt:
    case sk_mltpalette:
        drawn = drawmltscreen(pixels, attributes, picture, colours);
        break;
    case sk_pixels:
        drawn = drawpixelsscreen(pixels, picture, colours);
        break;
    default:
        break;
    }
    if (!drawn)
        return false;
    output(target, picture, fullsize);
    return true;
}

bool drawcharmap(std::string_view data, TRgbaImage& bitmap, int across, int down, bool transparent)
{
    if (across <= 0 || down <= 0 || !TRgbaImage::validsize(across, down) ||
        !TRgbaImage::validsize(across * 8, down * 8))
        return false;
    const int cellsize = transparent ? 8 : 9;
    if (data.size() != size_t(across) * size_t(down) * size_t(cellsize))
        return false;
    TRgbaImage picture(across * 8, down * 8);
    const Tulacolors& colours = ulacolorpalette.colors;
    const Trgba black = makergba(0, 0, 0), white = makergba(255, 255, 255);
    size_t at = 0;
    for (int row = 0; row < down; ++row)
        for (int column = 0; column < across; ++column, at += size_t(cellsize)) {
            const std::string_view cell = data.substr(at, 8);
            if (transparent) {
                drawcharcell(picture, cell, column * 8, row * 8, black, white);
                continue;
            }
            const Tattributepixels pixels = attributepixels(uint8_t(data[at + 8]), colours);
            drawcharcell(picture, cell, column * 8, row * 8, pixels.ink, pixels.paper);
        }
    bitmap = std::move(picture);
    return true;
}

void drawcharcell(TRgbaImage& bitmap, std::string_view cell, int x, int y, Trgba ink, Trgba paper)
{
    bitmap.fillrect(x, y, 8, 8, paper);
    for (int line = 0; line < 8 && line < int(cell.size()); ++line) {
        const uint8_t bits = uint8_t(cell[size_t(line)]);
        for (int bit = 0; bit < 8; ++bit)
            if (bits & (0x80 >> bit))
                bitmap.setpixel(x + bit, y + line, ink);
    }
}

bool drawpicture(TRgbaImage& target, TMemoryStream& data, int kind, int across, int down,
                 bool transparent, bool fullsize)
{
    const std::string_view bytes = data.bytes();
    TRgbaImage picture;
    switch (kind) {
    case pic_gif:
    case pic_jpeg:
    case pic_bmp:
    case pic_png:
        if (decodepicture(bytes, kind, picture) != pd_ok || picture.width() <= 1 ||
            picture.height() <= 1)
            return false;
        flattenimage(picture, pictureground);
        break;
    case pic_fnp:
    case pic_fnm: {
        const std::vector<std::string_view> lines = splitfnplines(bytes);
        int rowheight;
        bool monochrome;
        const bool drawn = kind == pic_fnp
                               ? drawfnppicture(lines, picture, monochrome, nullptr, rowheight, false) == fnp_ok
                               : drawfnmpicture(lines, picture, false, nullptr, rowheight) == fnm_ok;
        if (!drawn)
            return false;
        break;
    }
    case pic_charmap:
        if (!drawcharmap(bytes, picture, across, down, transparent))
            return false;
        break;
    default:
        return false;
    }
    output(target, picture, fullsize);
    return true;
}

bool drawblockpreview(TRgbaImage& target, const TSpectrumFile& file, int index,
                      TMemoryStream* screencopy, bool fullsize)
{
    int type;
    std::string params;
    if (!file.getblockparams(index, type, params))
        return false;
    const int32_t length = file.getblocklength(index);
    if (length <= 0)
        return false;
    int kind = pic_none, across = 0, down = 0;
    bool transparent = false;
    if (type == tzxpictureblock) {
        kind = getpicturekind(getfield(params, pcf_kind, templatevalueseparator));
        if (kind == pic_charmap)  // a SEV name has no decoder here
            kind = pic_none;
    } else if (type == colouredcharmap || type == transparentcharmap) {
        kind = pic_charmap;
        across = parameter(params, cmf_columns);
        down = parameter(params, cmf_rows);
        transparent = type == transparentcharmap;
    }
    TMemoryStream data;
    writedatatostream(file.getblockdata(index), length, file.getblockskip(index),
                      file.getblockexpand(index), data);

    auto screen = [&](bool mlt) {
        if (!drawscreen(target, data, mlt, fullsize))
            return false;
        if (screencopy)
            screencopy->write(data.bytes());
        return true;
    };
    switch (type) {
    case screensblock:
    case tzxseparatescreensblock:
    case timexhicolorscreensblock:
    case mltscreensblock: {
        Tulaplusdata palette;
        if (file.getulapluspalette(index + 1, palette)) {
            data.seek(data.size());
            data.write(palette.data(), palette.size());
        }
        return screen(type == mltscreensblock);
    }
    case standardblock:
    case customblock:
    case brokenblock:
    case brokencustomblock:
    case extendeddatablock:
    case pixelsscreenblock:
        return screen(false);
    case tzxpictureblock:
    case colouredcharmap:
    case transparentcharmap:
        return drawpicture(target, data, kind, across, down, transparent, fullsize);
    case ctileblock:
    case btileblock: {
        TRgbaImage tile;
        const bool drawn = type == ctileblock ? drawctile(data.bytes(), tile)
                                              : drawbtile(data.bytes(), tile);
        if (!drawn)
            return false;
        output(target, tile, fullsize);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- shrinking

namespace {

// Nearest-neighbour stretch of the whole source onto the whole target.
void stretch(const TRgbaImage& source, TRgbaImage& target)
{
    if (source.empty() || target.empty())
        return;
    const int64_t sw = source.width(), sh = source.height();
    const int64_t tw = target.width(), th = target.height();
    Trgba* out = target.bits();
    for (int64_t y = 0; y < th; ++y) {
        const Trgba* in = source.scanline(int(y * sh / th));
        for (int64_t x = 0; x < tw; ++x)
            *out++ = in[x * sw / tw] | 0xFF000000u;
    }
}

// Box averages; false when a target pixel would cover no source pixel.
bool boxaverage(const TRgbaImage& source, TRgbaImage& target)
{
    const int64_t sw = source.width(), sh = source.height();
    const int64_t tw = target.width(), th = target.height();
    // Column boundaries once for all rows.
    std::vector<int64_t> lefts(size_t(tw) + 1);
    for (int64_t i = 0; i <= tw; ++i)
        lefts[size_t(i)] = i * sw / tw;
    std::vector<Trgba> pixels(size_t(tw) * size_t(th));
    for (int64_t j = 0; j < th; ++j) {
        const int64_t top = j * sh / th, bottom = (j + 1) * sh / th;
        for (int64_t i = 0; i < tw; ++i) {
            const int64_t left = lefts[size_t(i)], right = lefts[size_t(i) + 1];
            const int64_t count = (right - left) * (bottom - top);
            if (count <= 0)
                return false;
            uint64_t r = 0, g = 0, b = 0;
            for (int64_t y = top; y < bottom; ++y) {
                const Trgba* in = source.scanline(int(y));
                for (int64_t x = left; x < right; ++x) {
                    const Trgba c = in[x];
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                }
            }
            const uint64_t f = uint64_t(65525 / count);
            pixels[size_t(j * tw + i)] =
                makergba(uint8_t(r * f / 65536), uint8_t(g * f / 65536), uint8_t(b * f / 65536));
        }
    }
    std::copy(pixels.begin(), pixels.end(), target.bits());
    return true;
}

// One channel: (12 x centre - the four diagonal neighbours) / 8, truncated
// toward zero and clamped.
inline uint32_t sharpened(Trgba c, Trgba a, Trgba b, Trgba d, Trgba e, int shift)
{
    auto v = [shift](Trgba p) { return int((p >> shift) & 0xFF); };
    const int value = (12 * v(c) - v(a) - v(b) - v(d) - v(e)) / 8;
    return uint32_t(std::clamp(value, 0, 255)) << shift;
}

// Over the inner pixels, in place, so a row sees the row above already
// sharpened.
void sharpen(TRgbaImage& image)
{
    const int w = image.width(), h = image.height();
    Trgba* p = image.bits();
    for (int y = 1; y < h - 1; ++y) {
        Trgba* above = p + size_t(y - 1) * size_t(w);
        Trgba* row = above + w;
        Trgba* below = row + w;
        for (int x = 1; x < w - 1; ++x) {
            const Trgba c = row[x], a = above[x - 1], b = above[x + 1], d = below[x - 1],
                        e = below[x + 1];
            row[x] = 0xFF000000u | sharpened(c, a, b, d, e, 16) | sharpened(c, a, b, d, e, 8) |
                     sharpened(c, a, b, d, e, 0);
        }
    }
}

}  // namespace

void shrinkbitmap(const TRgbaImage& source, TRgbaImage& target)
{
    if (source.empty() || target.empty() ||
        (target.width() >= source.width() && target.height() >= source.height())) {
        stretch(source, target);
        return;
    }
    if (!boxaverage(source, target)) {
        stretch(source, target);
        return;
    }
    if (target.height() > 2)
        sharpen(target);
}

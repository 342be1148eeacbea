// Writes the seeds of the picture fuzz targets: small files made by our own
// writers (screens, pictures, maps, tiles, SEV, CHX), picture files made by
// libpng, libjpeg and giflib, and records for the preview.
#include "seedgenerators.h"
#include "common/memorystream.h"
#include "formats/pictures/chxformat.h"
#include "formats/pictures/fnmformat.h"
#include "formats/pictures/fnpformat.h"
#include "formats/pictures/scrformat.h"
#include "formats/pictures/sevformat.h"
#include "formats/pictures/tileformats.h"
#include "formats/pictures/ulapalette.h"
#include "model/savedispatch.h"
#include "model/spectrumfile.h"
#include "formats/pictures/imagefiles.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Folder that every seed in this file is written under; writepictureseeds sets it before any
// helper runs, so the helpers must not be called before that assignment.
std::filesystem::path root;

void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    writeseed(root.string(), target, name, bytes);
}

// Deterministic filler whose bytes differ by index and seed: byte i is (37·i + 11·seed + i/97) mod
// 256, so with seed 0 the first bytes are 0, 37, 74, and seed 1 starts at 11. The i/97 term adds
// one more for every 97 bytes.
std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 37 + size_t(seed) * 11 + i / 97) & 0xFF);
    return s;
}

// Runs a writer of the five-argument kind into a fresh memory stream and returns whatever bytes it
// produced. The writer's result and the skipped flag are ignored, and the record list pointer is
// null. Tresult is deduced from the writer's return type, so one template covers writers with
// different result types.
template <typename Tresult>
std::string written(Tresult (*writer)(const TSpectrumFile&, TMemoryStream&, bool&, bool, std::vector<int>*),
                    const TSpectrumFile& file)
{
    TMemoryStream out;
    bool skipped;
    writer(file, out, skipped, false, nullptr);
    return out.bytes();
}

// The writers that also name a record they refuse (and leave the message
// to the save dispatch).
template <typename Tresult>
std::string written(Tresult (*writer)(const TSpectrumFile&, TMemoryStream&, bool&, std::vector<int>*,
                                      Trefusedrecord*),
                    const TSpectrumFile& file)
{
    TMemoryStream out;
    bool skipped;
    writer(file, out, skipped, nullptr, nullptr);
    return out.bytes();
}

// Each layout names a block type and length, whether a 64-byte ULAplus palette block follows it,
// and the flag passed to writescreenfile; each screen's bytes are seeded by its own length, so no
// two layouts share data.
void screens()
{
    const struct {
        const char* name;
        int type;
        int length;
        bool palette;
        bool mlt;
    } layouts[] = {
        {"standard.scr", screensblock, 6912, false, false},
        {"standard-palette.scr", screensblock, 6912, true, false},
        {"hicolour.scr", timexhicolorscreensblock, 12288, false, false},
        {"hires.scr", standardblock, 12289, false, false},
        {"hires-palette.scr", standardblock, 12289, true, false},
        {"pixels.scr", pixelsscreenblock, 6144, false, false},
        {"mlt-palette.mlt", mltscreensblock, 12288, true, true},
    };
    for (const auto& l : layouts) {
        TSpectrumFile file;
        file.addblock(l.type, pattern(size_t(l.length), l.length), l.length, -1, false);
        if (l.palette)
            file.addblock(ulapluspalette, pattern(64, 3), 64, -1, true);
        TMemoryStream out;
        bool skipped;
        writescreenfile(file, out, l.mlt, false, skipped);
        seed("screenfile", l.name, out.bytes());
    }
}

// Builds FNP text for a width by height picture with black pixels on every third diagonal ((x+y)%3
// == 0). The attribute string is sized for the picture plus its margin on every side, one byte per
// 8 columns by 4 rows; for 8 by 8 with margin 4 that is (16/8)·(16/4) = 8 bytes. The colours start
// as the defaults, then are overwritten from 64 pattern bytes, and are passed only when palette is
// true.
std::string smallpicture(int width, int height, int margin, bool palette)
{
    TMonoBitmap bitmap;
    bitmap.create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setblack(x, y, (x + y) % 3 == 0);
    const int full = width + 2 * margin;
    std::string attributes = pattern(size_t(full / 8) * size_t((height + 2 * margin) / 4), 5);
    Tulacolors colours;
    TULAColorPalette::getdefaultcolors(colours);
    TULAColorPalette::ulaplusstringtocolors(colours, pattern(64, 9));
    TStringList lines;
    makefnptext(bitmap, attributes, margin, true, palette ? &colours : nullptr, false, lines, margin,
                margin, margin);
    return fnplinestotext(lines);
}

// Three FNP pictures, then a map document of a 32 by 16 base and two 8 by 8 elements. A position
// info record with coordinate text sits before each element: three pairs before the first, one
// before the second. A second map holds the base alone.
void pictures()
{
    seed("fnppicture", "plain.fnp", smallpicture(16, 8, 0, false));
    seed("fnppicture", "palette.fnp", smallpicture(24, 16, 0, true));
    seed("fnppicture", "margins.fnp", smallpicture(8, 8, 4, false));

    TSpectrumFile map;
    const std::string base = smallpicture(32, 16, 0, false);
    const std::string element = smallpicture(8, 8, 0, false);
    map.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, base,
                       int32_t(base.size()), -1, false);
    map.addinfoblock(mappositiondata, {std::string("(0,0),(8,4),(24,8)")}, false);
    map.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, element,
                       int32_t(element.size()), -1, false);
    map.addinfoblock(mappositiondata, {std::string("(16,0)")}, false);
    map.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, element,
                       int32_t(element.size()), -1, false);
    seed("fnmmap", "map.fnm", written(writefnmfile, map));
    TSpectrumFile only;
    only.addblockparams(tzxpictureblock, {std::string("FNP-picture"), std::string("FNP")}, base,
                        int32_t(base.size()), -1, false);
    seed("fnmmap", "base.fnm", written(writefnmfile, only));
}

// The CTILE seed goes through the writer from three 64-byte blocks; the BTILE seed is 96 raw
// pattern bytes with no writer involved.
void tiles()
{
    TSpectrumFile file;
    for (int i = 0; i < 3; ++i)
        file.addblock(ctileblock, pattern(64, i), 64, -1, false);
    seed("tilefile", "three.ctile", written(writectilefile, file));
    seed("tilefile", "two.btile", pattern(96, 4));
}

// Four seeds: one or three frames, each with or without a mask. A 3 by 2 coloured frame is 3·2·9 =
// 54 bytes and its mask 3·2·8 = 48, both named by the frame number as text after the 20, 12
// description record.
void sev()
{
    for (int frames : {1, 3}) {
        for (bool masks : {false, true}) {
            TSpectrumFile file;
            file.addinfoblock(imageformatdescription, {int64_t(20), int64_t(12)}, false);
            for (int f = 1; f <= frames; ++f) {
                file.addblockparams(colouredcharmap, {std::to_string(f), int64_t(3), int64_t(2)},
                                    pattern(54, f), 54, -1, false);
                if (masks)
                    file.addblockparams(transparentcharmap, {std::to_string(f), int64_t(3), int64_t(2)},
                                        pattern(48, f + 9), 48, -1, false);
            }
            seed("sevfile", "frames" + std::to_string(frames) + (masks ? "-masks" : "") + ".sev",
                 written(writesevfile, file));
        }
    }
}

// Alternates coloured and transparent charmaps with sizes taken from the index: n=0 gives 1×1
// coloured (9 bytes), n=1 2×4 transparent (64), n=2 3×3 coloured (81), n=3 4×2 transparent (64).
// Coloured cells take 9 bytes and transparent cells take 8.
void chx()
{
    TSpectrumFile file;
    const int ids[] = {0, 32, 65, 200};
    int n = 0;
    for (int id : ids) {
        const bool transparent = n % 2 == 1;
        const int w = 1 + n % 4, h = 1 + (n * 3) % 4;
        const int length = w * h * (transparent ? 8 : 9);
        file.addblockparams(transparent ? transparentcharmap : colouredcharmap,
                            {chxidtotext(id), int64_t(w), int64_t(h)}, pattern(size_t(length), id),
                            length, -1, false);
        ++n;
    }
    seed("chxfile", "four.chx", written(writechxfile, file));
}

// Colour gradient whose channels wrap through the uint8_t casts, e.g. red for x=16 in the 20-wide
// image is 0 again.
TRgbaImage smallimage(int w, int h)
{
    TRgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setpixel(x, y, makergba(uint8_t(x * 16), uint8_t(y * 32), uint8_t((x ^ y) * 20)));
    return image;
}

// Each file is prefixed by one byte that is the same within a family: 0 for both GIFs, 1 for JPEG,
// 2 for both BMPs, 3 for both PNGs.
void decoders()
{
    const TRgbaImage image = smallimage(12, 7);
    seed("picturedecoders", "gif", std::string(1, '\0') + encodegif(image));
    seed("picturedecoders", "gif-interlaced", std::string(1, '\0') + encodegif(image, 3, true));
    seed("picturedecoders", "jpeg", std::string(1, '\1') + encodejpeg(image, 50));
    seed("picturedecoders", "bmp24", std::string(1, '\2') + encodebmp24(image));
    seed("picturedecoders", "bmp8", std::string(1, '\2') + encodebmp8(image));
    seed("picturedecoders", "png", std::string(1, '\3') + encodepng(image));
    seed("picturedecoders", "png-rgb", std::string(1, '\3') + encodepng(smallimage(20, 16)));
}

void previews()
{
    // select, across, down, flags, skip, expand (two bytes), data
    auto record = [](uint8_t select, uint8_t across, uint8_t down, uint8_t flags,
                     const std::string& data) {
        // Seven-byte header: select, across, down, flags, then three zero bytes for skip and the
        // two-byte expand, followed by the data.
        return std::string{char(select), char(across), char(down), char(flags), 0, 0, 0} + data;
    };
    seed("blockpreview", "screen-palette", record(0, 0x1C, 0, 0x40, pattern(6912, 1)));
    seed("blockpreview", "hicolour", record(2, 0, 0, 0, pattern(12288, 2)));
    seed("blockpreview", "data-hires", record(4, 0, 0, 0, pattern(12289, 3)));
    seed("blockpreview", "charmap", record(11, 2, 2, 0, pattern(36, 4)));
    seed("blockpreview", "mask", record(12, 3, 1, 0, pattern(24, 5)));
    seed("blockpreview", "ctile", record(13, 0, 0, 0, pattern(64, 6)));
    seed("blockpreview", "btile", record(14, 0, 0, 0, pattern(48, 7)));
    seed("blockpreview", "fnp", record(10, 0, 0, 3, smallpicture(16, 8, 0, true)));
    seed("blockpreview", "png", record(10, 0, 0, 4, encodepng(smallimage(9, 9))));
    seed("blockpreview", "gif", record(10, 0, 0, 0, encodegif(smallimage(9, 3))));
}

// TAP block: a little-endian length counting the flag, data and parity, then the flag, the data,
// and a parity byte that is the XOR of the flag and every data byte; a 17-byte header gives length
// 19, stored as 0x13, 0x00.
std::string tapblock(uint8_t flag, const std::string& data)
{
    uint8_t parity = flag;
    for (char c : data)
        parity = uint8_t(parity ^ uint8_t(c));
    const size_t n = data.size() + 2;
    return std::string{char(n & 0xFF), char(n >> 8), char(flag)} + data + char(parity);
}

void loader()
{
    Tulaplusdata palette;
    TULAColorPalette::getdefaultulaplusdata(palette);
    const std::string program = makeulaplusloader(palette);
    const size_t n = program.size();
    // Standard 17-byte tape header: type 0 (program), a ten-character name, then three
    // little-endian words: data length n, parameter 0 and program length n.
    const std::string header = std::string(1, '\0') + "palette   " +
                               std::string{char(n & 0xFF), char(n >> 8), 0, 0, char(n & 0xFF),
                                           char(n >> 8)};
    seed("ulaplusloader", "loader.tap", tapblock(0, header) + tapblock(0xFF, program));
}

}  // namespace

// Sets the folder first because every helper writes through it, then writes every group in turn;
// always returns 0, whether or not the writes succeed.
int writepictureseeds(const std::string& seeds)
{
    root = seeds;
    screens();
    pictures();
    tiles();
    sev();
    chx();
    decoders();
    previews();
    loader();
    return 0;
}

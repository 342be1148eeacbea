// Picture decoders for previews: PNG (libpng's simplified reader), JPEG
// (libjpeg), GIF (giflib, first frame) and Windows bitmaps (our own reader).
#include "formats/pictures/imagedecoders.h"

#include "common/bytereader.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// Indexed by the decode result: entry 0, empty, is for success. The static_assert below keeps the
// table exactly one longer than the last code, pd_toolarge, so adding a code without a message
// fails to compile.
const std::string_view decoderesultmessages[4] = {
    "",
    "Unknown picture kind!",
    "Damaged picture!",
    "Picture too large!",
};
static_assert(std::size(decoderesultmessages) == pd_toolarge + 1);

// Blends every pixel that is not fully opaque over the background, with rounding. For a = 128,
// front 255 and back 0: (32640 + 0 + 127) / 255 = 128. With a = 0 the result is the background
// exactly, since (back * 255 + 127) / 255 = back.
void flattenimage(TRgbaImage& image, Trgba background)
{
    Trgba* p = image.bits();
    // The product is taken in size_t so a large width times height cannot overflow int.
    const size_t count = size_t(image.width()) * size_t(image.height());
    for (size_t i = 0; i < count; ++i) {
        const Trgba c = p[i];
        const unsigned a = rgbaalpha(c);
        if (a == 255)
            continue;
        auto mix = [a](unsigned front, unsigned back) {
            return uint8_t((front * a + back * (255 - a) + 127) / 255);
        };
        p[i] = makergba(mix(rgbared(c), rgbared(background)),
                        mix(rgbagreen(c), rgbagreen(background)),
                        mix(rgbablue(c), rgbablue(background)));
    }
}

// ---------------------------------------------------------------- PNG

Tdecoderesult decodepng(std::string_view bytes, TRgbaImage& image)
{
    // Every failure path returns with the image empty: it is cleared here, and again wherever a
    // later step fails after create.
    image.clear();
    png_image png;
    // libpng's simplified API needs the png_image zeroed with only the version set before the
    // first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return pd_damaged;
    // The header's size, before any row is made.
    if (png.width > uint32_t(TRgbaImage::maxside) || png.height > uint32_t(TRgbaImage::maxside) ||
        !TRgbaImage::validsize(int(png.width), int(png.height))) {
        png_image_free(&png);
        return pd_toolarge;
    }
    png.format = PNG_FORMAT_RGBA;
    if (!image.create(int(png.width), int(png.height))) {
        png_image_free(&png);
        return pd_toolarge;
    }
    // The rows come as R, G, B, A bytes; each pixel is then made a value.
    if (!png_image_finish_read(&png, nullptr, image.bits(), int32_t(png.width) * 4, nullptr)) {
        png_image_free(&png);
        image.clear();
        return pd_damaged;
    }
    // The conversion runs in place. Pixel i's four bytes are read before out[i] overwrites those
    // same four bytes, so no second buffer is needed.
    unsigned char* p = reinterpret_cast<unsigned char*>(image.bits());
    Trgba* out = image.bits();
    const size_t count = size_t(png.width) * size_t(png.height);
    for (size_t i = 0; i < count; ++i, p += 4)
        out[i] = makergba(p[0], p[1], p[2], p[3]);
    return pd_ok;
}

// ---------------------------------------------------------------- JPEG

namespace {

// The library's manager comes first, so the err pointer libjpeg hands back can be cast to the
// whole struct to reach the jump buffer.
struct Tjpegerror {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default error exit, which would end the program, with a jump back to the
// setjmp in decodejpegframe.
void jpegerrorexit(j_common_ptr info)
{
    longjmp(reinterpret_cast<Tjpegerror*>(info->err)->jump, 1);
}

// Warnings and messages from the library are dropped, not printed.
void jpegnomessage(j_common_ptr) {}

// A progressive JPEG may hold any number of scans, each a pass over the
// whole picture: beyond this many it is a hostile file.
constexpr int jpegmaxscans = 256;

// libjpeg calls this during decoding. Once the input scan count passes jpegmaxscans, it takes the
// error path, so the frame ends as pd_damaged.
void jpegprogress(j_common_ptr info)
{
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > jpegmaxscans)
        jpegerrorexit(info);
}

// Only plain C data lives in this frame, so the jump back from the library
// leaves nothing undestroyed.
Tdecoderesult decodejpegframe(const unsigned char* data, size_t size, TRgbaImage& image)
{
    jpeg_decompress_struct info;
    Tjpegerror error;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegerrorexit;
    error.manager.output_message = jpegnomessage;
    // It is volatile because it is written after setjmp and read after the longjmp; a non-volatile
    // local could hold a stale value at that point.
    volatile bool decoded = false;
    if (setjmp(error.jump)) {
        // A failure after the last line still leaves the whole picture.
        jpeg_destroy_decompress(&info);
        if (decoded)
            return pd_ok;
        image.clear();
        return pd_damaged;
    }
    jpeg_create_decompress(&info);
    // Caps the library's own working memory at 512 MiB for one picture.
    info.mem->max_memory_to_use = 512L * 1024 * 1024;
    progress.progress_monitor = jpegprogress;
    info.progress = &progress;
    // The source reads the caller's bytes in place, so they must stay alive until decoding ends.
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return pd_damaged;
    }
    if (info.image_width > JDIMENSION(TRgbaImage::maxside) ||
        info.image_height > JDIMENSION(TRgbaImage::maxside) ||
        !TRgbaImage::validsize(int(info.image_width), int(info.image_height))) {
        jpeg_destroy_decompress(&info);
        return pd_toolarge;
    }
    // Adobe CMYK and YCCK both come out as four CMYK channels. Everything else, grayscale
    // included, is asked for as three RGB channels.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int channels = info.output_components;
    // The pixel loop indexes by channels, so any other count is refused before a row is read.
    if ((channels != 3 && channels != 4) || !image.create(int(info.output_width),
                                                          int(info.output_height))) {
        jpeg_destroy_decompress(&info);
        image.clear();
        return pd_damaged;
    }
    // The row buffer comes from the image pool, which libjpeg frees itself when it finishes or is
    // destroyed.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(channels), 1);
    while (info.output_scanline < info.output_height) {
        // The line number is taken before reading, because jpeg_read_scanlines advances
        // output_scanline.
        const JDIMENSION y = info.output_scanline;
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            break;
        Trgba* out = image.bits() + size_t(y) * info.output_width;
        const JSAMPLE* in = row[0];
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += channels) {
            if (cmyk) {
                // Adobe's CMYK JPEGs store the inks inverted.
                const unsigned k = in[3];
                // Each channel is scaled by k. Stored C = 255 with k = 128 gives red 255 * 128 /
                // 255 = 128.
                out[x] = makergba(uint8_t(in[0] * k / 255), uint8_t(in[1] * k / 255),
                                  uint8_t(in[2] * k / 255));
            } else {
                out[x] = makergba(in[0], in[1], in[2]);
            }
        }
    }
    // A short read that ended the loop early leaves decoded false, so the picture counts as
    // damaged.
    decoded = info.output_scanline >= info.output_height;
    if (!decoded) {
        jpeg_destroy_decompress(&info);
        image.clear();
        return pd_damaged;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pd_ok;
}

}  // namespace

Tdecoderesult decodejpeg(std::string_view bytes, TRgbaImage& image)
{
    image.clear();
    if (bytes.empty())
        return pd_damaged;
    return decodejpegframe(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           image);
}

// ---------------------------------------------------------------- GIF

namespace {

// giflib's input callback. It copies as many of the requested bytes as remain and returns that
// count; a negative request reads nothing.
int gifread(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* reader = static_cast<TByteReader*>(gif->UserData);
    std::string_view part;
    const size_t n = std::min(size_t(count < 0 ? 0 : count), reader->left());
    if (!reader->view(n, part))
        return 0;
    std::memcpy(buffer, part.data(), n);
    return int(n);
}

// Closes the GIF handle on every return path of decodegif.
struct Tgifcloser {
    GifFileType* gif;
    ~Tgifcloser()
    {
        int error;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

}  // namespace

Tdecoderesult decodegif(std::string_view bytes, TRgbaImage& image)
{
    image.clear();
    TByteReader reader(bytes);
    int error = 0;
    // The reader is declared before the closer, so it is destroyed after it and stays valid while
    // giflib still holds it as UserData.
    Tgifcloser gif{DGifOpen(&reader, gifread, &error)};
    if (!gif.gif)
        return pd_damaged;
    const int screenwidth = gif.gif->SWidth, screenheight = gif.gif->SHeight;
    // A logical screen of size 0 is allowed; the canvas then takes the frame's size.
    if (screenwidth > 0 && screenheight > 0 && !TRgbaImage::validsize(screenwidth, screenheight))
        return pd_toolarge;
    // The last graphics control extension seen before the image decides its transparent index.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.gif, &record) == GIF_ERROR)
            return pd_damaged;
        // The stream ended before any image, so there is nothing to show.
        if (record == TERMINATE_RECORD_TYPE)
            return pd_damaged;  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.gif, &code, &extension) == GIF_ERROR)
                return pd_damaged;
            // extension[0] is the block's length byte; a graphics control block needs at least 4
            // data bytes.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The rest of the extension's sub-blocks are read and dropped; the loop ends when
            // giflib sets extension to null.
            while (extension)
                if (DGifGetExtensionNext(gif.gif, &extension) == GIF_ERROR)
                    return pd_damaged;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return pd_damaged;
        if (DGifGetImageDesc(gif.gif) == GIF_ERROR)
            return pd_damaged;
        const GifImageDesc& desc = gif.gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0)
            return pd_damaged;
        if (!TRgbaImage::validsize(desc.Width, desc.Height))
            return pd_toolarge;
        // The frame's own colour map wins over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif.gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0)
            return pd_damaged;
        // The canvas is the logical screen when it has a size, else the frame.
        const bool screen = screenwidth > 0 && screenheight > 0;
        if (!image.create(screen ? screenwidth : desc.Width, screen ? screenheight : desc.Height))
            return pd_toolarge;
        std::vector<GifPixelType> line(size_t(desc.Width));
        auto drawline = [&](int y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[size_t(x)];
                // Transparent indices and indices beyond the map leave that canvas pixel as create
                // made it.
                if (index == transparent || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                // On a logical screen the frame sits at its Left/Top offset; otherwise it starts
                // at the corner.
                image.setpixel((screen ? desc.Left : 0) + x, (screen ? desc.Top : 0) + y,
                               makergba(c.Red, c.Green, c.Blue));
            }
        };
        // Interlaced rows arrive in four passes. For a height of 10: rows 0 and 8, then 4, then 2
        // and 6, then 1, 3, 5, 7 and 9.
        static constexpr int passstart[4] = {0, 4, 2, 1};
        static constexpr int passstep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass)
            for (int y = desc.Interlace ? passstart[pass] : 0; y < desc.Height;
                 y += desc.Interlace ? passstep[pass] : 1) {
                if (DGifGetLine(gif.gif, line.data(), desc.Width) == GIF_ERROR) {
                    image.clear();
                    return pd_damaged;
                }
                drawline(y);
            }
        // Only the first image is decoded; later frames are never read.
        return pd_ok;
    }
}

// ---------------------------------------------------------------- Windows bitmaps

namespace {

// Compression codes as stored in the bitmap info header.
enum Tbmpcompression : uint32_t {
    bi_rgb = 0,
    bi_rle8 = 1,
    bi_rle4 = 2,
    bi_bitfields = 3,
    bi_alphabitfields = 6,
};

struct Tbmpmask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

// shift counts the mask's trailing zero bits, and bits the run of ones after them. For 0x03E0:
// shift 5, bits 5. Only the lowest run of ones is counted.
Tbmpmask makemask(uint32_t mask)
{
    Tbmpmask m;
    m.mask = mask;
    if (!mask)
        return m;
    while (!(mask & 1)) {
        mask >>= 1;
        ++m.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++m.bits;
    }
    return m;
}

// Scales the masked field to 0..255. With 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131. A
// 32-bit field is special-cased, because 1u << 32 is undefined.
uint8_t maskvalue(uint32_t value, const Tbmpmask& m)
{
    if (!m.mask || m.bits == 0)
        return 0;
    const uint32_t v = (value & m.mask) >> m.shift;
    const uint32_t max = m.bits >= 32 ? 0xFFFFFFFFu : ((1u << m.bits) - 1);
    return uint8_t(uint64_t(v) * 255 / max);
}

}  // namespace

Tdecoderesult decodebmp(std::string_view bytes, TRgbaImage& image)
{
    image.clear();
    TByteReader file(bytes);
    std::string_view magic;
    uint32_t filesize, reserved, pixeloffset, headersize;
    // The 14-byte file header: "BM", file size, four reserved bytes and the pixel offset. The
    // header size is read right after it.
    if (!file.view(2, magic) || magic != "BM" || !file.u32le(filesize) || !file.u32le(reserved) ||
        !file.u32le(pixeloffset) || !file.u32le(headersize))
        return pd_damaged;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bpp = 0;
    uint32_t compression = bi_rgb, colours = 0;
    std::array<uint32_t, 4> masks{};
    // A 12-byte header uses 16-bit sizes and 3-byte colour table entries.
    const bool core = headersize == 12;
    if (core) {
        uint16_t w, h;
        if (!file.u16le(w) || !file.u16le(h) || !file.u16le(planes) || !file.u16le(bpp))
            return pd_damaged;
        width = w;
        height = h;
    } else {
        if (headersize < 40 || headersize > 4096)
            return pd_damaged;
        TByteReader header;
        // The header is read through its own sub-reader, starting after its size field. file is
        // then expected past the header, where a 40-byte header's masks and the colour table
        // follow.
        if (!file.seek(14 + 4) || !file.sub(headersize - 4, header))
            return pd_damaged;
        uint32_t w, h, skip;
        // The skipped fields are image size, the two pixels-per-metre values and, after colours,
        // the important-colour count.
        if (!header.u32le(w) || !header.u32le(h) || !header.u16le(planes) || !header.u16le(bpp) ||
            !header.u32le(compression) || !header.u32le(skip) || !header.u32le(skip) ||
            !header.u32le(skip) || !header.u32le(colours) || !header.u32le(skip))
            return pd_damaged;
        width = int32_t(w);
        height = int32_t(h);
        if (compression == bi_bitfields || compression == bi_alphabitfields) {
            // The masks follow a 40-byte header; larger headers hold them.
            TByteReader& source = headersize >= 52 ? header : file;
            // Four masks are read for alpha bitfields or headers of 56 bytes or more, three
            // otherwise; only the first three are used for colour.
            const int count = compression == bi_alphabitfields || headersize >= 56 ? 4 : 3;
            for (int i = 0; i < count; ++i)
                if (!source.u32le(masks[size_t(i)]))
                    return pd_damaged;
        }
    }
    // A negative height means rows are stored top-down. INT32_MIN is refused because negating it
    // would overflow.
    const bool topdown = height < 0;
    if (height == INT32_MIN || width <= 0 || height == 0)
        return pd_damaged;
    if (topdown)
        height = -height;
    if (!TRgbaImage::validsize(width, height))
        return pd_toolarge;
    if (planes != 1)
        return pd_damaged;

    // The colour table right after the header (and masks).
    std::vector<Trgba> palette;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8)
            return pd_damaged;
        const uint32_t most = 1u << bpp;
        // A count of 0, or one above 2^bpp, means a full table: 16 entries at 4 bits.
        const uint32_t count = colours == 0 || colours > most ? most : colours;
        const int entry = core ? 3 : 4;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t b, g, r, x = 0;
            if (!file.u8(b) || !file.u8(g) || !file.u8(r) || (entry == 4 && !file.u8(x)))
                return pd_damaged;
            palette.push_back(makergba(r, g, b));
        }
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return pd_damaged;
    }
    const bool rle = compression == bi_rle8 || compression == bi_rle4;
    // RLE8 needs 8 bits, RLE4 needs 4 bits, and RLE needs bottom-up rows. Bitfields need 16 or 32
    // bits. Any other compression is refused.
    if ((compression == bi_rle8 && bpp != 8) || (compression == bi_rle4 && bpp != 4) ||
        (rle && topdown) ||
        ((compression == bi_bitfields || compression == bi_alphabitfields) &&
         bpp != 16 && bpp != 32) ||
        (compression != bi_rgb && !rle && compression != bi_bitfields &&
         compression != bi_alphabitfields))
        return pd_damaged;
    // Uncompressed 16-bit pixels default to 5-5-5, and 32-bit to 8-8-8 with the top byte unused.
    if (compression == bi_rgb && bpp == 16)
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    else if (compression == bi_rgb && bpp == 32)
        masks = {0xFF0000, 0xFF00, 0xFF, 0};
    TByteReader pixels;
    // Pixel data run from the header's offset to the end of the file.
    if (!file.seek(pixeloffset) || !file.sub(file.left(), pixels))
        return pd_damaged;

    // Indices beyond the colour table come out black.
    auto colourof = [&](uint32_t index) {
        return index < palette.size() ? palette[index] : makergba(0, 0, 0);
    };

    if (rle) {
        // Every pixel the run-length data leave out has colour 0.
        if (!image.create(width, height, colourof(0)))
            return pd_toolarge;
        // put clamps x at width, so a run that overshoots the line drops its extra pixels instead
        // of wrapping.
        int x = 0, y = 0;  // y counts from the bottom line
        // Positions stop at the edge, so no run can take them further.
        auto put = [&](uint32_t index) {
            if (x < width && y < height)
                image.setpixel(x, height - 1 - y, colourof(index));
            x = std::min(x + 1, width);
        };
        for (;;) {
            uint8_t count, value;
            if (!pixels.u8(count) || !pixels.u8(value))
                break;  // data cut short: what came is shown
            if (count > 0) {
                // RLE4 alternates the high and the low nibble. A count of 5 with value 0x12 gives
                // 1, 2, 1, 2, 1.
                for (int i = 0; i < count; ++i)
                    put(compression == bi_rle8 ? value : (i & 1 ? value & 15 : value >> 4));
                continue;
            }
            // Escape codes: 0 ends the line, 1 ends the bitmap, 2 moves by the next two bytes, and
            // any other value is an absolute run of that many pixels.
            if (value == 0) {
                x = 0;
                ++y;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                uint8_t dx, dy;
                if (!pixels.u8(dx) || !pixels.u8(dy))
                    break;
                x = std::min(x + dx, width);
                y = std::min(y + dy, height);
            } else {
                const size_t n = compression == bi_rle8 ? value : (size_t(value) + 1) / 2;
                std::string_view run;
                if (!pixels.view(n, run))
                    break;
                for (int i = 0; i < value; ++i) {
                    const uint8_t b = uint8_t(run[size_t(compression == bi_rle8 ? i : i / 2)]);
                    put(compression == bi_rle8 ? b : (i & 1 ? b & 15 : b >> 4));
                }
                // Absolute runs are padded to an even byte count. For example, 5 RLE8 pixels take
                // 5 bytes plus one pad byte, while 3 RLE4 pixels take 2 bytes and no pad.
                if (n & 1)
                    pixels.skip(1);
            }
            if (y >= height)
                break;
        }
        return pd_ok;
    }

    // Rows are padded to 4 bytes. At 24 bits, width 3 is 72 bits, so (72 + 31) / 32 * 4 = 12
    // bytes.
    const uint64_t rowsize = (uint64_t(width) * bpp + 31) / 32 * 4;
    // The whole pixel area is checked before the image is made, so a truncated file is refused
    // outright.
    if (rowsize * uint64_t(height) > pixels.left())
        return pd_damaged;
    if (!image.create(width, height))
        return pd_toolarge;
    const Tbmpmask red = makemask(masks[0]), green = makemask(masks[1]), blue = makemask(masks[2]);
    for (int row = 0; row < height; ++row) {
        std::string_view line;
        if (!pixels.view(size_t(rowsize), line))
            return pd_damaged;
        // In a bottom-up file the first stored row becomes the image's last line.
        Trgba* out = image.bits() + size_t(topdown ? row : height - 1 - row) * size_t(width);
        const auto* in = reinterpret_cast<const unsigned char*>(line.data());
        for (int x = 0; x < width; ++x) {
            switch (bpp) {
            // One-bit pixels are read most significant bit first, and four-bit pixels high nibble
            // first.
            case 1: out[x] = colourof((in[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: out[x] = colourof((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: out[x] = colourof(in[x]); break;
            case 24: out[x] = makergba(in[3 * x + 2], in[3 * x + 1], in[3 * x]); break;
            case 16: {
                // 16- and 32-bit pixels are little-endian and split by the masks.
                const uint32_t v = uint32_t(in[2 * x]) | (uint32_t(in[2 * x + 1]) << 8);
                out[x] = makergba(maskvalue(v, red), maskvalue(v, green), maskvalue(v, blue));
                break;
            }
            default: {
                const uint32_t v = uint32_t(in[4 * x]) | (uint32_t(in[4 * x + 1]) << 8) |
                                   (uint32_t(in[4 * x + 2]) << 16) | (uint32_t(in[4 * x + 3]) << 24);
                out[x] = makergba(maskvalue(v, red), maskvalue(v, green), maskvalue(v, blue));
                break;
            }
            }
        }
    }
    return pd_ok;
}

// Picks the decoder by the given kind; an unknown kind leaves the image empty.
Tdecoderesult decodepicture(std::string_view bytes, int kind, TRgbaImage& image)
{
    switch (kind) {
    case pic_gif: return decodegif(bytes, image);
    case pic_jpeg: return decodejpeg(bytes, image);
    case pic_bmp: return decodebmp(bytes, image);
    case pic_png: return decodepng(bytes, image);
    default:
        image.clear();
        return pd_unknownkind;
    }
}

// Picture files made by the libraries, hostile variants and golden pictures.
#include "imagefiles.h"

#include "common/crc32.h"
#include "common/memorystream.h"
#include "formats/pictures/imagedecoders.h"
#include "support/testsupport.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

void pngwrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void pngflush(png_structp) {}

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

}  // namespace

namespace {

// The libpng calls alone, so that nothing the jump back could spoil lives
// in their frame.
std::string writepng(const TRgbaImage& image, bool indexed, bool alpha,
                     const std::vector<png_color>& palette,
                     const std::vector<std::vector<png_byte>>& rows)
{
    std::string out;
    std::vector<png_bytep> pointers;
    for (const std::vector<png_byte>& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the picture");
    }
    png_set_write_fn(png, &out, pngwrite, pngflush);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE
                         : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (indexed)
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

std::string encodepng(const TRgbaImage& image)
{
    std::map<Trgba, int> colours;
    bool alpha = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Trgba c = image.pixel(x, y);
            alpha = alpha || rgbaalpha(c) != 255;
            if (colours.size() <= 256)
                colours.emplace(c, 0);
        }
    const bool indexed = colours.size() <= 256 && !alpha;
    int n = 0;
    for (auto& entry : colours)
        entry.second = n++;

    std::vector<png_color> palette;
    if (indexed)
        for (const auto& entry : colours)
            palette.push_back({rgbared(entry.first), rgbagreen(entry.first), rgbablue(entry.first)});
    std::vector<std::vector<png_byte>> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::vector<png_byte>& row = rows[size_t(y)];
        for (int x = 0; x < image.width(); ++x) {
            const Trgba c = image.pixel(x, y);
            if (indexed) {
                row.push_back(png_byte(colours[c]));
            } else {
                row.push_back(rgbared(c));
                row.push_back(rgbagreen(c));
                row.push_back(rgbablue(c));
                if (alpha)
                    row.push_back(rgbaalpha(c));
            }
        }
    }
    return writepng(image, indexed, alpha, palette, rows);
}

std::string encodejpeg(const TRgbaImage& image, int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < image.width(); ++x) {
            const Trgba c = image.pixel(x, y);
            row[size_t(3 * x)] = rgbared(c);
            row[size_t(3 * x + 1)] = rgbagreen(c);
            row[size_t(3 * x + 2)] = rgbablue(c);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

namespace {

int gifwrite(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data),
                                                     size_t(length));
    return length;
}

}  // namespace

std::string encodegif(const TRgbaImage& image, int transparentindex, bool interlaced)
{
    std::map<Trgba, int> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.emplace(image.pixel(x, y), 0);
    if (colours.size() > 256)
        throw std::runtime_error("a GIF holds at most 256 colours");
    int n = 0;
    for (auto& entry : colours)
        entry.second = n++;
    int size = 2;
    while (size < int(colours.size()) || size < transparentindex + 1)
        size *= 2;
    std::vector<GifColorType> table(size_t(size), GifColorType{0, 0, 0});
    for (const auto& entry : colours)
        table[size_t(entry.second)] = {rgbared(entry.first), rgbagreen(entry.first),
                                       rgbablue(entry.first)};
    ColorMapObject* map = GifMakeMapObject(size, table.data());

    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifwrite, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map);
    if (transparentindex >= 0) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentindex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
    }
    EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), interlaced, nullptr);
    std::vector<int> order;
    if (interlaced) {
        for (int y = 0; y < image.height(); y += 8)
            order.push_back(y);
        for (int y = 4; y < image.height(); y += 8)
            order.push_back(y);
        for (int y = 2; y < image.height(); y += 4)
            order.push_back(y);
        for (int y = 1; y < image.height(); y += 2)
            order.push_back(y);
    } else {
        for (int y = 0; y < image.height(); ++y)
            order.push_back(y);
    }
    std::vector<GifPixelType> line(size_t(image.width()));
    for (int y : order) {
        for (int x = 0; x < image.width(); ++x)
            line[size_t(x)] = GifPixelType(colours[image.pixel(x, y)]);
        EGifPutLine(gif, line.data(), image.width());
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

namespace {

std::string le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string bmpheaders(int width, int height, int bpp, uint32_t colours, uint32_t pixelbytes)
{
    const uint32_t offset = 14 + 40 + colours * 4;
    return "BM" + le32(offset + pixelbytes) + le32(0) + le32(offset) + le32(40) +
           le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) + le16(unsigned(bpp)) +
           le32(0) + le32(pixelbytes) + le32(2835) + le32(2835) + le32(colours) + le32(0);
}

}  // namespace

std::string encodebmp24(const TRgbaImage& image)
{
    const int rowsize = (image.width() * 3 + 3) / 4 * 4;
    std::string pixels;
    for (int y = image.height() - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const Trgba c = image.pixel(x, y);
            row += char(rgbablue(c));
            row += char(rgbagreen(c));
            row += char(rgbared(c));
        }
        row.resize(size_t(rowsize), '\0');
        pixels += row;
    }
    return bmpheaders(image.width(), image.height(), 24, 0, uint32_t(pixels.size())) + pixels;
}

std::string encodebmp8(const TRgbaImage& image)
{
    std::map<Trgba, int> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.emplace(image.pixel(x, y), 0);
    int n = 0;
    std::string table;
    for (auto& entry : colours) {
        entry.second = n++;
        table += char(rgbablue(entry.first));
        table += char(rgbagreen(entry.first));
        table += char(rgbared(entry.first));
        table += '\0';
    }
    const int rowsize = (image.width() + 3) / 4 * 4;
    std::string pixels;
    for (int y = image.height() - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += char(colours[image.pixel(x, y)]);
        row.resize(size_t(rowsize), '\0');
        pixels += row;
    }
    return bmpheaders(image.width(), image.height(), 8, uint32_t(colours.size()),
                      uint32_t(pixels.size())) +
           table + pixels;
}

std::string pngwithsize(std::string png, uint32_t width, uint32_t height)
{
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC.
    const size_t ihdr = 12;
    png.replace(ihdr + 4, 4, be32(width));
    png.replace(ihdr + 8, 4, be32(height));
    const uint32_t crc = calculatecrc32(png.data() + ihdr, 17);
    png.replace(ihdr + 17, 4, be32(crc));
    return png;
}

std::string jpegwithsize(std::string jpeg, uint16_t width, uint16_t height)
{
    // The frame header (SOF0, FFC0h): length, precision, height, width.
    const size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos)
        throw std::runtime_error("no frame header");
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

std::string gifbomb(uint16_t width, uint16_t height)
{
    std::string gif = "GIF89a" + le16(width) + le16(height);
    gif += '\x80';  // a global colour table of 2 entries
    gif += '\0';
    gif += '\0';
    gif += std::string("\0\0\0\xFF\xFF\xFF", 6);
    gif += ',' + le16(0) + le16(0) + le16(width) + le16(height);
    gif += '\0';
    gif += '\x02';                                // LZW minimum code size
    gif += std::string("\x02\x4C\x01\x00", 4);   // a clear code and a pixel
    gif += ';';
    return gif;
}

::testing::AssertionResult matchesgolden(const TRgbaImage& image, const std::string& name)
{
    const std::string path = testdatapath("formats/pictures/golden/" + name + ".png");
    const std::string png = encodepng(image);
    const char* update = std::getenv("TAMSEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        if (!writewholefile(path, png))
            return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::string golden;
    if (!readwholefile(path, golden))
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (TAMSEL_UPDATE_GOLDEN=1 writes it)";
    if (golden == png)
        return ::testing::AssertionSuccess();
    TRgbaImage kept;
    const bool samepixels = decodepng(golden, kept) == dr_ok && kept == image;
    return ::testing::AssertionFailure()
           << name << ".png differs from the rendering"
           << (samepixels ? " in its bytes only (another libpng or zlib?)" : " in its pixels");
}

// A plain 32-bit image of the core. Screens, pictures, thumbnails and the
// block-type icons are drawn into it without any window library; the windows
// wrap its pixels in a QImage to show them. A pixel is one 32-bit value
// 0xAARRGGBB (alpha in the top byte), rows stored top to bottom without
// padding, so the memory matches QImage's ARGB32 format on any byte order.
// Sizes are capped: an image read from a file cannot ask for gigabytes.
#pragma once

#include <cstdint>
#include <vector>

using Trgba = uint32_t;

constexpr Trgba makergba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
{
    return (Trgba(alpha) << 24) | (Trgba(red) << 16) | (Trgba(green) << 8) | Trgba(blue);
}
constexpr uint8_t rgbared(Trgba c) { return uint8_t(c >> 16); }
constexpr uint8_t rgbagreen(Trgba c) { return uint8_t(c >> 8); }
constexpr uint8_t rgbablue(Trgba c) { return uint8_t(c); }
constexpr uint8_t rgbaalpha(Trgba c) { return uint8_t(c >> 24); }

constexpr Trgba rgbatransparent = 0;

class TRgbaImage {
public:
    static constexpr int maxside = 8192;
    static constexpr int64_t maxpixels = int64_t(4096) * 4096;

    TRgbaImage() = default;
    // An image of the size filled with the colour; empty when the size is
    // not positive or beyond the caps.
    TRgbaImage(int width, int height, Trgba fill = rgbatransparent);

    static bool validsize(int width, int height);

    // Resizes and fills; false (and the image left empty) beyond the caps.
    bool create(int width, int height, Trgba fill = rgbatransparent);
    void clear();

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }

    // Outside the image a read gives transparent and a write does nothing.
    Trgba pixel(int x, int y) const;
    void setpixel(int x, int y, Trgba colour);
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    void fill(Trgba colour);
    // The rectangle x..x+w-1, y..y+h-1, clipped to the image.
    void fillrect(int x, int y, int w, int h, Trgba colour);
    // Its one-pixel outline.
    void rectangle(int x, int y, int w, int h, Trgba colour);
    // A line from one point to another, both ends included.
    void line(int x0, int y0, int x1, int y1, Trgba colour);
    // Copies another image with its top-left corner at x, y; alpha 0 pixels
    // of the source are skipped when transparent is set.
    void draw(const TRgbaImage& source, int x, int y, bool transparent = false);

    const Trgba* bits() const { return pixels_.data(); }
    Trgba* bits() { return pixels_.data(); }
    const Trgba* scanline(int y) const;
    int bytesperline() const { return width_ * 4; }

    bool operator==(const TRgbaImage& other) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Trgba> pixels_;
};

// The core's plain 32-bit image and its few drawing helpers.
#include "common/rgbaimage.h"

#include <algorithm>
#include <cstdlib>

TRgbaImage::TRgbaImage(int width, int height, Trgba fill)
{
    create(width, height, fill);
}

bool TRgbaImage::validsize(int width, int height)
{
    return width > 0 && height > 0 && width <= maxside && height <= maxside &&
           int64_t(width) * height <= maxpixels;
}

bool TRgbaImage::create(int width, int height, Trgba fill)
{
    clear();
    if (!validsize(width, height))
        return false;
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width) * size_t(height), fill);
    return true;
}

void TRgbaImage::clear()
{
    width_ = 0;
    height_ = 0;
    pixels_.clear();
}

Trgba TRgbaImage::pixel(int x, int y) const
{
    return contains(x, y) ? pixels_[size_t(y) * size_t(width_) + size_t(x)] : rgbatransparent;
}

void TRgbaImage::setpixel(int x, int y, Trgba colour)
{
    if (contains(x, y))
        pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
}

void TRgbaImage::fill(Trgba colour)
{
    std::fill(pixels_.begin(), pixels_.end(), colour);
}

void TRgbaImage::fillrect(int x, int y, int w, int h, Trgba colour)
{
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + w, width_);
    int64_t bottom = std::min<int64_t>(int64_t(y) + h, height_);
    for (int64_t row = top; row < bottom; ++row)
        for (int64_t col = left; col < right; ++col)
            pixels_[size_t(row) * size_t(width_) + size_t(col)] = colour;
}

void TRgbaImage::rectangle(int x, int y, int w, int h, Trgba colour)
{
    if (w <= 0 || h <= 0)
        return;
    fillrect(x, y, w, 1, colour);
    fillrect(x, y + h - 1, w, 1, colour);
    fillrect(x, y, 1, h, colour);
    fillrect(x + w - 1, y, 1, h, colour);
}

void TRgbaImage::line(int x0, int y0, int x1, int y1, Trgba colour)
{
    // Bresenham in 64 bits, so far-away end points cannot overflow; the walk
    // stops once it has left the image on its way to a far end.
    int64_t dx = std::llabs(int64_t(x1) - x0), sx = x0 < x1 ? 1 : -1;
    int64_t dy = -std::llabs(int64_t(y1) - y0), sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = x0, y = y0;
    int64_t steps = 0, maxsteps = int64_t(maxside) * 4;
    for (;;) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_)
            pixels_[size_t(y) * size_t(width_) + size_t(x)] = colour;
        if ((x == x1 && y == y1) || ++steps > maxsteps)
            break;
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TRgbaImage::draw(const TRgbaImage& source, int x, int y, bool transparent)
{
    for (int row = 0; row < source.height(); ++row)
        for (int col = 0; col < source.width(); ++col) {
            Trgba c = source.pixel(col, row);
            if (transparent && rgbaalpha(c) == 0)
                continue;
            setpixel(x + col, y + row, c);
        }
}

const Trgba* TRgbaImage::scanline(int y) const
{
    if (y < 0 || y >= height_)
        return nullptr;
    return pixels_.data() + size_t(y) * size_t(width_);
}

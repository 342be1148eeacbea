// The core's plain 32-bit image and its few drawing helpers.
#include "common/rgbaimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Clearing first makes a refused size leave the image empty rather than holding its old contents.
TRgbaImage::TRgbaImage(int width, int height, Trgba fill)
{
    create(width, height, fill);
}

// Each side is capped at maxside and the area at maxpixels. The product is taken in 64 bits, so
// 8192 x 8192 is compared as 67108864: it passes both side tests but fails the area test against
// 16777216.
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
    // Pixels are stored row by row at y * width + x in size_t, so in a 10-wide image (3, 2) is
    // element 23.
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
    // The edges are clipped in 64 bits so x + w cannot overflow int. A non-positive w or h, or a
    // rectangle wholly outside, gives right <= left or bottom <= top, and the loops then write
    // nothing.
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
    // Each side is a one-pixel fillrect, so clipping comes from fillrect. Corners are written
    // twice with the same colour.
    if (w <= 0 || h <= 0)
        return;
    fillrect(x, y, w, 1, colour);
    fillrect(x, y + h - 1, w, 1, colour);
    fillrect(x, y, 1, h, colour);
    fillrect(x + w - 1, y, 1, h, colour);
}

void TRgbaImage::line(int x0, int y0, int x1, int y1, Trgba colour)
{
    if (empty())
        return;
    // Far-away end points are first cut to the image (Liang-Barsky), so the
    // walk below never takes more steps than the image is wide or high.
    double fx0 = x0, fy0 = y0, fx1 = x1, fy1 = y1;
    // Clipping runs only when an end lies outside the window 0..width-1, 0..height-1. Each edge i
    // is tested as p[i] * t <= q[i].
    if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0 || x0 >= width_ || x1 >= width_ || y0 >= height_ ||
        y1 >= height_) {
        const double dx = fx1 - fx0, dy = fy1 - fy0;
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {fx0, width_ - 1 - fx0, fy0, height_ - 1 - fy0};
        for (int i = 0; i < 4; ++i) {
            // A zero p means the line runs parallel to that edge; a negative q then puts it wholly
            // outside, and nothing is drawn.
            if (p[i] == 0) {
                if (q[i] < 0)
                    return;
                continue;
            }
            const double t = q[i] / p[i];
            // A negative p marks an edge the line enters, which raises t0; a positive p marks one
            // it leaves, which lowers t1.
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        // An entry later than the exit means the line misses the image.
        if (t0 > t1)
            return;
        // The new end is computed before fx0 and fy0 are overwritten, because both new points are
        // taken from the original start.
        fx1 = fx0 + t1 * dx;
        fy1 = fy0 + t1 * dy;
        fx0 = fx0 + t0 * dx;
        fy0 = fy0 + t0 * dy;
    }
    // This is Bresenham's walk, with dy kept negative so that one err tracks both axes. For (0,0)
    // to (3,1): dx 3, dy -1, err 2, giving pixels (0,0), (1,0), (2,1), (3,1).
    int x = int(std::lround(fx0)), y = int(std::lround(fy0));
    const int ex = int(std::lround(fx1)), ey = int(std::lround(fy1));
    const int dx = std::abs(ex - x), sx = x < ex ? 1 : -1;
    const int dy = -std::abs(ey - y), sy = y < ey ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        setpixel(x, y, colour);
        if (x == ex && y == ey)
            break;
        const int e2 = 2 * err;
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
    // Reading through pixel and writing through setpixel drops every source pixel that falls
    // outside this image.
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
    // Any row outside the image gives nullptr, and so does every row of an empty image, since
    // height_ is then 0.
    if (y < 0 || y >= height_)
        return nullptr;
    return pixels_.data() + size_t(y) * size_t(width_);
}

// A one-bit picture: what a screen's pixels become before they are written as
// paint-program picture text, and what such a text's pixel rows parse into.
// A pixel is black (a set Spectrum bit, a "1" in picture text) or white. Its
// size is capped like the core's RGBA image, so a picture text cannot ask for
// more memory than a picture may have.
#pragma once

#include "common/rgbaimage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TMonoBitmap {
public:
    TMonoBitmap() = default;

    // A white picture of the size; false (and an empty picture) beyond the caps.
    bool create(int width, int height)
    {
        width_ = height_ = 0;
        pixels_.clear();
        if (!TRgbaImage::validsize(width, height))
            return false;
        width_ = width;
        height_ = height;
        pixels_.assign(size_t(width) * size_t(height), 0);
        return true;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Outside the picture a pixel reads white and a write does nothing.
    bool black(int x, int y) const
    {
        return contains(x, y) && pixels_[size_t(y) * size_t(width_) + size_t(x)] != 0;
    }
    void setblack(int x, int y, bool value)
    {
        if (contains(x, y))
            pixels_[size_t(y) * size_t(width_) + size_t(x)] = value ? 1 : 0;
    }

    bool operator==(const TMonoBitmap&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

// Picture files made in the tests by the libraries made for them (libpng,
// libjpeg, giflib; a Windows bitmap is written byte by byte from its layout),
// hostile headers built on them, and the golden-picture check: an image is
// written as PNG and compared byte for byte with the file kept beside the
// tests (TAMSEL_UPDATE_GOLDEN=1 writes the file instead, to be looked at).
#pragma once

#include "common/rgbaimage.h"

#include <gtest/gtest.h>

#include <string>

// A PNG of the image: 8-bit indexed when it has at most 256 colours, else
// RGB (RGBA when any pixel is not opaque); no filters, zlib level 9.
std::string encodepng(const TRgbaImage& image);
// A baseline JPEG of the image at the quality.
std::string encodejpeg(const TRgbaImage& image, int quality = 95);
// A GIF of an image of at most 256 colours; with transparentindex >= 0 that
// palette index is transparent (a graphics control block before the frame);
// interlaced stores the lines in the four passes.
std::string encodegif(const TRgbaImage& image, int transparentindex = -1, bool interlaced = false);
// A bottom-up 24-bit Windows bitmap (BITMAPINFOHEADER).
std::string encodebmp24(const TRgbaImage& image);
// An 8-bit Windows bitmap with a colour table of the image's colours.
std::string encodebmp8(const TRgbaImage& image);

// The PNG with its IHDR size replaced (and the chunk's CRC made right).
std::string pngwithsize(std::string png, uint32_t width, uint32_t height);
// The JPEG with its frame header's size replaced.
std::string jpegwithsize(std::string jpeg, uint16_t width, uint16_t height);
// A GIF whose screen and frame claim width x height, with a few bytes of
// image data (a decompression bomb's shape).
std::string gifbomb(uint16_t width, uint16_t height);

// Compares the image's PNG with golden/<name>.png beside the tests; the
// message says what differs.
::testing::AssertionResult matchesgolden(const TRgbaImage& image, const std::string& name);

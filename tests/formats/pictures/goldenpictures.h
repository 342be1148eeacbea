// The golden-picture check: an image is written as PNG and compared byte for
// byte with the file kept beside the tests (TAMSEL_UPDATE_GOLDEN=1 writes the
// file instead, to be looked at).
#pragma once

#include "common/rgbaimage.h"

#include <gtest/gtest.h>

#include <string>

// Compares the image's PNG with golden/<name>.png beside the tests; the
// message says what differs.
::testing::AssertionResult matchesgolden(const TRgbaImage& image, const std::string& name);

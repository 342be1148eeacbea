// The layout size of the program's windows: icons of 16, 24 or 32 pixels.
// It lives in the core because the document's block icons follow it too.
#pragma once

#include <cstdint>

enum Ticonscaling : uint8_t { ics_small = 0, ics_medium = 1, ics_large = 2 };

constexpr int iconscalingsize(Ticonscaling scaling)
{
    return scaling == ics_large ? 32 : scaling == ics_medium ? 24 : 16;
}

// Screens built from the display layout for the tests.
#include "screens.h"

std::string displayfile(const Tpixelrule& set)
{
    std::string bytes(screenpixelsize, '\0');
    for (int y = 0; y < screenheight; ++y)
        for (int x = 0; x < screenwidth; ++x)
            if (set(x, y))
                bytes[size_t(screenpixeloffset(y, x / 8))] |= char(0x80 >> (x % 8));
    return bytes;
}

std::string standardscreen(const Tpixelrule& set, const Tattributerule& attribute)
{
    std::string bytes = displayfile(set);
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            bytes += char(attribute(row * 8, column));
    return bytes;
}

std::string hicolourscreen(const Tpixelrule& set, const Tattributerule& attribute)
{
    std::string attributes(screenpixelsize, '\0');
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 32; ++column)
            attributes[size_t(screenpixeloffset(y, column))] = char(attribute(y, column));
    return displayfile(set) + attributes;
}

std::string mltscreen(const Tpixelrule& set, const Tattributerule& attribute)
{
    std::string attributes;
    for (int y = 0; y < screenheight; ++y)
        for (int column = 0; column < 32; ++column)
            attributes += char(attribute(y, column));
    return displayfile(set) + attributes;
}

std::string hiresscreen(const Tpixelrule& set, uint8_t portff)
{
    // Even byte columns of the 512-pixel line come from the first display
    // file, odd ones from the second.
    const std::string first = displayfile([&](int x, int y) {
        return set((x / 8) * 16 + x % 8, y);
    });
    const std::string second = displayfile([&](int x, int y) {
        return set((x / 8) * 16 + 8 + x % 8, y);
    });
    return first + second + char(portff);
}

bool goldenpixels(int x, int y)
{
    return (x + y) % 8 < 3 || (x / 16 + y / 16) % 5 == 0;
}

uint8_t goldencellattribute(int y, int column)
{
    return uint8_t((y / 8) * 32 + column);
}

uint8_t goldenlineattribute(int y, int column)
{
    return uint8_t(y * 7 + column * 13);
}

std::string rampulaplus()
{
    std::string bytes;
    for (int i = 0; i < 64; ++i)
        bytes += char(i * 4 + 3);
    return bytes;
}

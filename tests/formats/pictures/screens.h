// Screens built in the tests from the display layout: pixels set by screen
// position, attributes by cell, each layout's bytes put where the layout
// keeps them.
#pragma once

#include "formats/pictures/scrformat.h"

#include <functional>
#include <string>

// A pixel is set where the function says so (x 0..255, or 0..511 for hi-res).
using Tpixelrule = std::function<bool(int x, int y)>;
// An attribute by pixel line (y 0..191) and column (0..31).
using Tattributerule = std::function<uint8_t(int y, int column)>;

// 6144 display bytes.
std::string displayfile(const Tpixelrule& set);
// 6912 bytes: attributes by 8 x 8 cell (the rule is asked for the cell's top line).
std::string standardscreen(const Tpixelrule& set, const Tattributerule& attribute);
// 12288 bytes, attributes per 8 x 1 cell in hi-colour (display) order.
std::string hicolourscreen(const Tpixelrule& set, const Tattributerule& attribute);
// 12288 bytes, attributes per 8 x 1 cell in MLT (line) order.
std::string mltscreen(const Tpixelrule& set, const Tattributerule& attribute);
// 12288 bytes of a 512 x 192 picture and the port FFh byte.
std::string hiresscreen(const Tpixelrule& set, uint8_t portff);

// The patterns of the golden pictures.
bool goldenpixels(int x, int y);
uint8_t goldencellattribute(int y, int column);
uint8_t goldenlineattribute(int y, int column);
std::string rampulaplus();

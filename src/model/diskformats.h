// The disk formats a new disk image can be given: for each the composer's
// format block type, its number in the format builder of its disk system,
// the index of its name in that system's format-name table (the +3DOS names
// stand in the order of the +3DOS format byte, not in the builder's) and its
// geometry and file-system layout.
#pragma once

#include "model/spectrumfile.h"

#include <array>
#include <cstdint>

enum Tdiskformatgroup : uint8_t { dfg_dsk = 0, dfg_trd = 1, dfg_mgt = 2 };

struct Tdiskformatrow {
    uint16_t blocktype;
    Tdiskformatgroup group;
    int format;     // 1..4 (DSK, TR-DOS) or 1..2 (M.G.T.) in the builder
    int nameindex;  // dskformatnames, trddisktypenames or mgtformatnames
    Tdiskdescription description;
};

extern const std::array<Tdiskformatrow, 10> diskformats;

// The row of a builder's format number; none for another number.
const Tdiskformatrow* finddiskformat(Tdiskformatgroup group, int format);
// The row of a composer format block type; none for another type.
const Tdiskformatrow* finddiskformatblock(int blocktype);

// Tables that give every block type a kind in runs of consecutive types
// (the icons' families, the snapshot records' kinds) are laid out here: each
// type takes the kind of the one run that names it, and the build stops on a
// type no run names or two runs name, so a type added without its row in such
// a table cannot slip through.
#pragma once

#include "model/blocktypes.h"

#include <array>
#include <cstddef>

template <class Kind>
struct Tblocktyperun {
    blocktypes first, last;
    Kind kind;
};

// Every type's kind; a type named by no run or by two keeps `unplaced`.
template <class Kind, std::size_t N>
constexpr std::array<Kind, blocktypecount> placeblocktyperuns(const Tblocktyperun<Kind> (&runs)[N],
                                                              Kind unplaced)
{
    std::array<Kind, blocktypecount> kinds{};
    kinds.fill(unplaced);
    std::array<bool, blocktypecount> named{};
    for (const auto& run : runs)
        for (int type = run.first; type <= run.last; ++type) {
            kinds[std::size_t(type)] = named[std::size_t(type)] ? unplaced : run.kind;
            named[std::size_t(type)] = true;
        }
    return kinds;
}

// Whether the runs name every type exactly once.
template <class Kind, std::size_t N>
constexpr bool everyblocktypeinonerun(const Tblocktyperun<Kind> (&runs)[N])
{
    std::array<int, blocktypecount> named{};
    int placed = 0;
    for (const auto& run : runs)
        for (int type = run.first; type <= run.last; ++type) {
            if (type < 0 || type >= blocktypecount)
                return false;
            ++named[std::size_t(type)];
            ++placed;
        }
    if (placed != blocktypecount)
        return false;
    for (int count : named)
        if (count != 1)
            return false;
    return true;
}

// The meta block's packing, filled on first use (see metapacking.h).
#include "model/metapacking.h"

const Tmetapacking& metapacking()
{
    static const Tmetapacking packing = [] {
        Tmetapacking p;
        registermetapacking(p);
        return p;
    }();
    return packing;
}

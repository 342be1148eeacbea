// The meta block's packing, filled on first use (see metapacking.h).
#include "model/metapacking.h"

#include "model/filledtable.h"

const Tmetapacking& metapacking()
{
    return filledonfirstuse(registermetapacking);
}

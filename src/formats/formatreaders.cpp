// Every reader the load dispatch can reach, in one place: each format module
// adds its rows here. Called once, when the dispatch first needs its table,
// so no reader depends on static registration surviving the linker.
#include "model/loaddispatch.h"

#include "formats/disks/trdosfiles.h"
#include "formats/meta/metafile.h"
#include "formats/snapshots/sltfile.h"
#include "formats/snapshots/snafile.h"
#include "formats/snapshots/szxfile.h"
#include "formats/snapshots/z80file.h"
#include "formats/tape/tapfile.h"

void registerformatreaders(Treadertable& table)
{
    registertapreaders(table);
    registermetareaders(table);
    registertrdosreaders(table);
    registerz80readers(table);
    registersltreaders(table);
    registersnareaders(table);
    registerszxreaders(table);
}
